#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <charconv>
#include <functional>
#include <limits>
#include <vector>

namespace orventa::testing {

constexpr int kProcessWaitMs = 30000;  // only an upper bound

struct DecodeRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline QProcessEnvironment EnvironmentWithLocale(const QString& locale) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    return env;
}

// orventa-decode run to its end.
inline DecodeRun Decode(const QStringList& args, const QString& locale = QStringLiteral("C")) {
    QProcess process;
    process.setProcessEnvironment(EnvironmentWithLocale(locale));
    process.start(QStringLiteral(ORVENTA_DECODE_PATH), args);
    process.waitForFinished(kProcessWaitMs);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// The lines of a text, without the empty one after the last line end.
inline QList<QByteArray> Lines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// The channel values of a CSV row of stored values: the fields after
// record and rx_time, read back as doubles (NaN for one that is no number).
inline std::vector<double> RowValues(const QByteArray& row) {
    std::vector<double> values;
    const QList<QByteArray> fields = row.split(',');
    for (qsizetype i = 2; i < fields.size(); ++i) {
        double value = 0;
        const auto result = std::from_chars(fields[i].begin(), fields[i].end(), value);
        values.push_back(result.ptr == fields[i].end() ? value
                                                       : std::numeric_limits<double>::quiet_NaN());
    }
    return values;
}

// orventa-decode --live against a server of the test's own on 127.0.0.1,
// with its standard output and error collected as they come.
class LiveDecoder {
  public:
    // Starts the server and the decoder, which is given --live and args.
    // childSetup runs in the decoder's process before the program starts.
    LiveDecoder(const QStringList& args,
                const QProcessEnvironment& env = EnvironmentWithLocale(QStringLiteral("C")),
                const std::function<void()>& childSetup = {}) {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        process.setProcessEnvironment(env);
        if (childSetup) {
            process.setChildProcessModifier(childSetup);
        }
        process.start(QStringLiteral(ORVENTA_DECODE_PATH),
                      QStringList{QStringLiteral("--live"),
                                  QStringLiteral("127.0.0.1:%1").arg(server.serverPort())} +
                          args);
    }
    ~LiveDecoder() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kProcessWaitMs);
        }
    }

    // The decoder's next connection, or nullptr when none came.
    QTcpSocket* Accept() {
        return server.waitForNewConnection(kProcessWaitMs) ? server.nextPendingConnection()
                                                           : nullptr;
    }
    static void Send(QTcpSocket* peer, const QByteArray& bytes) {
        peer->write(bytes);
        peer->waitForBytesWritten(kProcessWaitMs);
    }
    static void Close(QTcpSocket* peer) {
        peer->disconnectFromHost();
        if (peer->state() != QAbstractSocket::UnconnectedState) {
            peer->waitForDisconnected(kProcessWaitMs);
        }
    }

    // Collects output until the condition holds; false when it never did.
    bool WaitFor(const std::function<bool()>& condition) {
        QElapsedTimer waited;
        waited.start();
        while (!condition()) {
            if (waited.elapsed() > kProcessWaitMs || process.state() == QProcess::NotRunning) {
                Collect();
                return condition();
            }
            process.waitForReadyRead(50);
            Collect();
        }
        return true;
    }
    // The header and rows records of CSV have been printed.
    bool WaitForRows(int rows) {
        return WaitFor([&] { return out.count('\n') >= rows + 1; });
    }

    // Ends the decoder as Ctrl-C would; returns its exit status.
    int Stop() {
        process.terminate();
        return Finish();
    }
    // Waits for the decoder to end by itself; returns its exit status.
    int Finish() {
        const bool finished = process.waitForFinished(kProcessWaitMs);
        Collect();
        EXPECT_TRUE(finished);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTcpServer server;
    QProcess process;
    QByteArray out;
    QByteArray err;

  private:
    void Collect() {
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
    }
};

}  // namespace orventa::testing
