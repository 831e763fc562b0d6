#include "live_mode.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <string>

#include "config/csv_export.h"
#include "console.h"
#include "decoding/in_memory_main_window.h"
#include "sources/live_client.h"

namespace orventa {

namespace {

constexpr int kFirstRetrySeconds = 1;
constexpr int kLastRetrySeconds = 60;

// Ctrl-C and SIGTERM end the event loop through a socket pair, so that the
// program leaves by its normal path.
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

void WriteOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int RunLiveMode(const CliOptions& options) {
    RecordStore store;
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    const QString logFolder =
        options.logDir.isEmpty() ? QCoreApplication::applicationDirPath() : options.logDir;
    LiveKissClient client(store, window, logFolder);
    client.SetServer(options.liveHost, options.livePort);

    const QString address = options.liveHost + u':' + QString::number(options.livePort);
    int retrySeconds = kFirstRetrySeconds;
    QObject::connect(&client, &LiveKissClient::connected, [&] {
        retrySeconds = kFirstRetrySeconds;
        PrintError(QStringLiteral("connected to %1").arg(address));
    });
    // The reason itself has been shown as a status text already.
    QObject::connect(&client, &LiveKissClient::connectionEnded, [&](const QString&) {
        PrintError(QStringLiteral("connecting again in %1 s").arg(retrySeconds));
        QTimer::singleShot(retrySeconds * 1000, &client, &LiveKissClient::Connect);
        retrySeconds = std::min(2 * retrySeconds, kLastRetrySeconds);
    });
    QObject::connect(&client, &LiveKissClient::statusShown, [](const QString& text) {
        if (!text.contains(QStringLiteral(" bytes has been added to "))) {
            PrintError(text);
        }
    });
    QObject::connect(&client, &LiveKissClient::recordCounted, [&](int n) {
        std::string row;
        AppendCsvValueRow(row, store, n);
        WriteOut(row);
    });

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &client);
        QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
    }
    if (options.duration) {
        QTimer::singleShot(static_cast<int>(*options.duration * 1000),
                           [] { QCoreApplication::quit(); });
    }

    WriteOut(CsvHeader());
    PrintError(QStringLiteral("connecting to %1, logging to %2").arg(address, logFolder));
    client.Connect();
    QCoreApplication::exec();
    client.Disconnect();
    return 0;
}

}  // namespace orventa
