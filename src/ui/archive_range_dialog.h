#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

class QWidget;

namespace orventa {

// A time range of the archive, in its form ("YYYY-MM-DD HH:MM:SS.mmm", UTC),
// both ends included.
struct ArchiveRange {
    QString from;
    QString to;
};

// Asks for the range "Open from archive…" loads.
class ArchiveRangeDialog {
  public:
    virtual ~ArchiveRangeDialog() = default;
    // Nothing when the user cancelled.
    virtual std::optional<ArchiveRange> AskRange() = 0;
};

// The range of two UTC times to the second: from the first millisecond of
// `from` to the last of `to`.
ArchiveRange RangeOfSeconds(const QDateTime& from, const QDateTime& to);

// Two date and time fields in UTC, "From" and "To", with OK and Cancel. It
// starts with the last seven days, then with the range chosen last; OK
// stays disabled while "To" lies before "From".
class QtArchiveRangeDialog : public ArchiveRangeDialog {
  public:
    explicit QtArchiveRangeDialog(QWidget* parent) : parent_(parent) {}
    std::optional<ArchiveRange> AskRange() override;

  private:
    QWidget* parent_;
    QDateTime lastFrom_;
    QDateTime lastTo_;
};

}  // namespace orventa
