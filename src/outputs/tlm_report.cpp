#include "tlm_report.h"

#include "decoding/main_window_elements.h"
#include "decoding/number_text.h"
#include "decoding/record_store.h"
#include "sources/file_bytes.h"

namespace orventa {

namespace {

// Exactly 53 characters.
constexpr char kBanner[] = "ORVENTA Telemetry Decoder - the telemetry of a beacon";
static_assert(sizeof(kBanner) - 1 == 53);
constexpr int kRuleWidth = 55;
constexpr int kCaptionWidth = 20;

void AppendLine(QByteArray& out, const QString& line) {
    out += line.toLatin1();
    out += "\r\n";
}

}  // namespace

QString TlmReportPath(const QString& currentPath) {
    const qsizetype nameStart = currentPath.lastIndexOf(u'/') + 1;
    const qsizetype dot = currentPath.lastIndexOf(u'.');
    // A dot before the name belongs to a folder; one that opens the name
    // marks a hidden file, not an extension.
    if (dot <= nameStart) {
        return currentPath + QStringLiteral(".tlm");
    }
    return currentPath.left(dot) + QStringLiteral(".tlm");
}

QByteArray TlmReportText(const MainWindowElements& window) {
    QByteArray out;
    AppendLine(out, QString::fromLatin1(kBanner));
    AppendLine(out, QString(kRuleWidth, u'='));
    AppendLine(out, QString());
    for (int ch = 0; ch < kChannelCount; ++ch) {
        AppendLine(out, PadRight(window.Option1Caption(ch), kCaptionWidth) + window.Text1(ch) +
                            u' ' + window.Label1Caption(ch));
    }
    return out;
}

bool WriteTlmFile(RecordStore& store, MainWindowElements& window, const QString& reportPath) {
    if (store.CurrentPath.isEmpty()) {
        store.CurrentPath = QString::fromLatin1(kDefaultTlmPath);
    }
    const QString path = reportPath.isEmpty() ? TlmReportPath(store.CurrentPath) : reportPath;
    const QByteArray text = TlmReportText(window);

    // Through a temporary file that takes the report's place once all of it
    // is on the disk; a writable report in a folder that takes no new files
    // is rewritten in place. A failure leaves an earlier report as it was.
    const QString reason = WriteFileContent(path, text);
    if (!reason.isEmpty()) {
        window.ShowStatus(path + QStringLiteral(" could not be written: ") + reason);
        return false;
    }
    window.ShowStatus(path + QStringLiteral(" has been written"));
    return true;
}

}  // namespace orventa
