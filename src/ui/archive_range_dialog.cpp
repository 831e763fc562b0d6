/*
 * Asks for a UTC time range in a modal dialog and returns it as a pair of texts. The fields start
 * from the remembered range, a check run on each change keeps OK in step with them, and only an
 * accepted dialog stores its fields back for the next call.
 */
#include "archive_range_dialog.h"

#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeZone>

namespace orventa {

ArchiveRange RangeOfSeconds(const QDateTime& from, const QDateTime& to) {
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // The fields show whole seconds, so ".999" keeps the last one whole: with `to` at 09:00:00, a
    // beacon at 09:00:00.500 is still included.
    return {from.toUTC().toString(format) + QStringLiteral(".000"),
            to.toUTC().toString(format) + QStringLiteral(".999")};
}

std::optional<ArchiveRange> QtArchiveRangeDialog::AskRange() {
    if (!lastFrom_.isValid()) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        lastTo_ = QDateTime(now.date(), QTime(23, 59, 59), QTimeZone::utc());
        // Today is one of the seven days, hence -6: on the 10th the range runs from the 4th at
        // 00:00:00 to the 10th at 23:59:59.
        lastFrom_ = QDateTime(now.date().addDays(-6), QTime(0, 0), QTimeZone::utc());
    }
    QDialog dialog(parent_);
    dialog.setObjectName(QStringLiteral("ArchiveRangeDialog"));
    dialog.setWindowTitle(QStringLiteral("Open from archive"));
    auto* layout = new QFormLayout(&dialog);
    layout->addRow(new QLabel(QStringLiteral("The beacons received in this time (UTC); the "
                                             "newest 10000 when there are more."),
                              &dialog));
    const auto field = [&](const QDateTime& value, const char* name) {
        // The dialog owns the field and deletes it when AskRange returns, so the pointers must not
        // be kept beyond that.
        auto* edit = new QDateTimeEdit(value, &dialog);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setTimeSpec(Qt::UTC);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setCalendarPopup(true);
        return edit;
    };
    QDateTimeEdit* from = field(lastFrom_, "ArchiveFrom");
    QDateTimeEdit* to = field(lastTo_, "ArchiveTo");
    layout->addRow(QStringLiteral("From:"), from);
    layout->addRow(QStringLiteral("To:"), to);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const auto check = [&] {
        // Equal times are allowed and mean a range of one second. The captured references stay
        // valid because exec() below runs within this call.
        buttons->button(QDialogButtonBox::Ok)->setEnabled(from->dateTime() <= to->dateTime());
    };
    QObject::connect(from, &QDateTimeEdit::dateTimeChanged, &dialog, check);
    QObject::connect(to, &QDateTimeEdit::dateTimeChanged, &dialog, check);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    lastFrom_ = from->dateTime();
    lastTo_ = to->dateTime();
    return RangeOfSeconds(lastFrom_, lastTo_);
}

}  // namespace orventa
