// orventa-decode: the headless decoder. Reads KISS log files the way the
// window's import does and writes one CSV row per counted record.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "csv_output.h"
#include "decoding/in_memory_main_window.h"
#include "decoding/record_store.h"
#include "sources/import_command.h"
#include "sources/kiss_file_import.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFileError = 1;

void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

QString HelpText(const QCommandLineParser& parser) {
    return parser.helpText() + QStringLiteral(
                                   "\nOutput: a header row, then one row per counted record: the "
                                   "record number,\nits reception time and the 101 channels in "
                                   "channel order.\n\nExample:\n  orventa-decode "
                                   "2021-02-03_orventa.kss 2021-02-04_orventa.kss > beacons.csv\n");
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orventa-decode"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Decodes the ORVENTA beacons of KISS log files into CSV on standard "
                       "output.\nSeveral files are read in ascending order of their paths "
                       "(letter case ignored) into one record store."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit."));
    const QCommandLineOption displayOption(
        QStringLiteral("display"),
        QStringLiteral("Write the texts the window shows (names, whole numbers, two decimals "
                       "in the user's locale) instead of the stored values."));
    parser.addOption(helpOption);
    parser.addOption(displayOption);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("KISS log files (.kss)."),
                                 QStringLiteral("FILE..."));

    if (!parser.parse(QCoreApplication::arguments())) {
        Print(stderr,
              QStringLiteral("orventa-decode: ") + parser.errorText() + u'\n' + HelpText(parser));
        return kExitUsage;
    }
    if (parser.isSet(helpOption)) {
        Print(stdout, HelpText(parser));
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        Print(stderr, QStringLiteral("orventa-decode: no file given\n") + HelpText(parser));
        return kExitUsage;
    }

    orventa::RecordStore store;
    orventa::InMemoryMainWindow window(orventa::InMemoryMainWindow::DebugPane::Discard);
    orventa::PrepareImport(store, window);
    const auto failures =
        orventa::ImportFiles(store, window, orventa::SortedPathList(files),
                             orventa::PumpEvents::BeforeEachFile, orventa::ReadKissFile);
    for (const auto& failure : failures) {
        Print(stderr, QStringLiteral("orventa-decode: cannot read %1: %2\n")
                          .arg(failure.path, failure.reason));
    }
    if (store.StoreFullReported) {
        Print(stderr, QStringLiteral("orventa-decode: ") + window.statusText + u'\n');
    }

    // Written out in slices that stay in the cache instead of one growing text.
    constexpr std::size_t kFlushSize = 1 << 16;
    std::string out;
    out.reserve(2 * kFlushSize);
    out = orventa::CsvHeader();
    const bool display = parser.isSet(displayOption);
    window.ClearChannelValues();
    for (int n = 1; n <= store.RecordCount; ++n) {
        if (display) {
            orventa::AppendCsvDisplayRow(out, store, window, n);
        } else {
            orventa::AppendCsvValueRow(out, store, n);
        }
        if (out.size() > kFlushSize) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return failures.isEmpty() ? 0 : kExitFileError;
}
