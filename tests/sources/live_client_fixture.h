#pragma once

// The live client against a server of the test's own on 127.0.0.1, with a
// clock that the test sets.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <functional>
#include <vector>

#include "decoding/channel_catalogue.h"
#include "decoding/in_memory_main_window.h"
#include "live_expected_output.h"
#include "sources/kiss_file_import.h"
#include "sources/live_client.h"
#include "support/frames.h"

namespace orventa::testing {

inline constexpr int kWaitMs = 10000;  // only an upper bound: every wait ends at its condition

inline bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kWaitMs);
}

class LiveClient : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(logDir.isValid());
        ASSERT_TRUE(dataDir.isValid());
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        InitChannelCatalogue(window);
        window.showsChart = true;
        client.SetFallbackLogFolder(dataDir.filePath(QStringLiteral("orventa")));
        client.SetClock([this] { return Reading(clockReadings++); });
        client.SetServer(QStringLiteral("127.0.0.1"), server.serverPort());
    }

    // The clock's text at reading i: one second later at each reading.
    QString Reading(int i) const {
        return clockStart.addMSecs(clockStepMs * i)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }

    // Connects the client, or the box Check5, and returns the server's end.
    QTcpSocket* Accept() {
        if (!WaitFor([this] { return server.hasPendingConnections(); })) {
            return nullptr;
        }
        QTcpSocket* peer = server.nextPendingConnection();
        return WaitFor([this] { return client.State() == LiveState::Connected; }) ? peer : nullptr;
    }
    QTcpSocket* ConnectPeer() {
        client.Connect();
        return Accept();
    }

    static void Send(QTcpSocket* peer, const QByteArray& bytes) {
        peer->write(bytes);
        peer->flush();
    }

    // Sends the bytes and waits until the client has counted `records`.
    bool SendAndWaitForRecords(QTcpSocket* peer, const QByteArray& bytes, int records) {
        Send(peer, bytes);
        return WaitFor([&] { return store.RecordCount == records; });
    }

    QString LogPath(const QString& day) const {
        return logDir.filePath(day + QStringLiteral("_orventa.kss"));
    }

    // Importing the written log gives the same records, with the log's times.
    void ExpectImportGivesTheSameRecords(const QStringList& paths) {
        RecordStore imported;
        InMemoryMainWindow importWindow;
        InitChannelCatalogue(importWindow);
        for (const QString& path : paths) {
            EXPECT_EQ(ReadKissFile(imported, importWindow, path), QString());
        }
        ASSERT_EQ(imported.RecordCount, store.RecordCount);
        for (int n = 1; n <= store.RecordCount; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(imported.Slot(n).Values, store.Slot(n).Values);
            EXPECT_EQ(imported.Slot(n).RxTime, store.Slot(n).RxTime + QStringLiteral(" UTC"));
        }
    }

    QTemporaryDir logDir;
    QTemporaryDir dataDir;
    QDateTime clockStart{QDate(2021, 2, 3), QTime(10, 0), Qt::UTC};
    qint64 clockStepMs = 1000;
    int clockReadings = 0;
    RecordStore store;
    InMemoryMainWindow window;
    QTcpServer server;
    LiveKissClient client{store, window, logDir.path()};
};

}  // namespace orventa::testing
