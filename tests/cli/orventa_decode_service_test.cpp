// orventa-decode --service: the station's logger as conf.ini sets it up,
// against a KISS server and a SiDS server of the test's own on 127.0.0.1,
// served by this test's event loop while the decoder runs.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "support/frames.h"
#include "support/archive_receptions.h"
#include "support/http_test_server.h"
#include "support/known_beacon.h"
#include "support/qt_printers.h"

namespace orventa {
namespace {

using testing::HttpTestServer;

constexpr int kWaitMs = 30000;  // only an upper bound

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


class OrventaDecodeService : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(kiss_.listen(QHostAddress::LocalHost));
        ASSERT_TRUE(sids_.Start());
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }

    QByteArray ServerKeys() const {
        return "TCP_SERVER=127.0.0.1\nTCP_PORT=" + QByteArray::number(kiss_.serverPort()) + '\n';
    }
    QByteArray SidsKeys() const {
        return "SIDS_URL=http://127.0.0.1:" + QByteArray::number(sids_.serverPort()) +
               "/api/telemetry/\nSIDS_CALLSIGN=DL1ABC\nSIDS_LATITUDE=52.52\n"
               "SIDS_LONGITUDE=13.405\nSIDS_NORAD_ID=99999\n";
    }

    // Starts orventa-decode --service with this conf.ini; its data folder
    // is the test's.
    void Start(const QByteArray& conf) {
        QFile file(Path(QStringLiteral("conf.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(conf), conf.size());
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), Path(QStringLiteral("data")));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process_.setProcessEnvironment(env);
        process_.start(QStringLiteral(ORVENTA_DECODE_PATH),
                       {QStringLiteral("--service"), QStringLiteral("--config"),
                        Path(QStringLiteral("conf.ini")), QStringLiteral("--log-dir"),
                        Path(QStringLiteral("logs")), QStringLiteral("--output"),
                        Path(QStringLiteral("live.csv"))});
    }
    // Waits for the end; its exit status, -1 for a crash or none.
    int Finish() {
        const bool ended =
            QTest::qWaitFor([&] { return process_.state() == QProcess::NotRunning; }, kWaitMs);
        err_ += process_.readAllStandardError();
        EXPECT_TRUE(ended);
        return ended && process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    // Sends two beacons once the decoder has connected and waits until the
    // condition holds, then ends the decoder with SIGTERM; its exit status.
    int Receive(const std::function<bool()>& done) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return kiss_.hasPendingConnections(); }, kWaitMs))
            << process_.readAllStandardError().constData();
        QTcpSocket* peer = kiss_.nextPendingConnection();
        if (peer == nullptr) {
            return -1;
        }
        peer->write(testing::KissDataFrame(testing::KnownBeacon(1)) +
                    testing::KissDataFrame(testing::KnownBeacon(2)));
        peer->flush();
        EXPECT_TRUE(QTest::qWaitFor(done, kWaitMs)) << process_.readAllStandardError().constData();
        process_.terminate();
        return Finish();
    }

    QTemporaryDir dir_;
    QTcpServer kiss_;
    HttpTestServer sids_;
    QProcess process_;
    QByteArray err_;
};

// All keys set: frames from the server of TCP_SERVER and TCP_PORT, logged,
// appended to the CSV, archived in the user's data folder with the
// station's callsign and shared with the SiDS server. SIGTERM ends it
// cleanly.
TEST_F(OrventaDecodeService, TakesServerArchiveAndForwardingFromConfIni) {
    Start(ServerKeys() + SidsKeys());
    const QString archive = Path(QStringLiteral("data/orventa-telemetry/archive.sqlite"));
    EXPECT_EQ(Receive([&] {
                  return sids_.DeliveredBodies().size() == 2 && testing::ArchivedReceptions(archive).size() == 2;
              }),
              0);

    EXPECT_EQ(testing::ArchivedReceptions(archive),
              QStringList({QStringLiteral("DL1ABC live"), QStringLiteral("DL1ABC live")}));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("live.csv"))).count('\n'), 3);
    const QStringList logs = QDir(Path(QStringLiteral("logs"))).entryList({"*_orventa.kss"});
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(ReadAll(Path(QStringLiteral("logs/")) + logs[0])
                    .endsWith(testing::KissDataFrame(testing::KnownBeacon(2))));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("data/orventa-telemetry/sids-outbox"))));
    EXPECT_TRUE(err_.contains(
        QStringLiteral("orventa-decode: the station's logger, set up by %1: frames archived into "
                       "the SQLite file %2, shared with http://127.0.0.1:%3/api/telemetry/\n")
            .arg(Path(QStringLiteral("conf.ini")), archive)
            .arg(sids_.serverPort())
            .toLocal8Bit()))
        << err_.constData();
    EXPECT_TRUE(err_.contains("ended: 2 records received")) << err_.constData();
}

// ARCHIVE=off and no SIDS_* keys: the frames are logged and printed only.
TEST_F(OrventaDecodeService, WithoutArchiveAndSidsKeysItOnlyLogs) {
    Start(ServerKeys() + "ARCHIVE=off\n");
    const QString csv = Path(QStringLiteral("live.csv"));
    EXPECT_EQ(Receive([&] { return ReadAll(csv).count('\n') == 3; }), 0);

    EXPECT_TRUE(err_.contains(QStringLiteral("orventa-decode: the station's logger, set up by %1: "
                                             "frames not archived (ARCHIVE=off), not shared (no "
                                             "SIDS_* keys)\n")
                                  .arg(Path(QStringLiteral("conf.ini")))
                                  .toLocal8Bit()))
        << err_.constData();
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("data/orventa-telemetry/archive.sqlite"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("data/orventa-telemetry/sids-outbox"))));
    EXPECT_TRUE(sids_.Requests().isEmpty());
}

struct RefusedCase {
    const char* name;
    QByteArray conf;                    // beside the server's keys, or instead of them
    bool withServer;                    // the valid TCP_SERVER and TCP_PORT first
    std::vector<const char*> problems;  // what is said of conf.ini, in order
};

// A conf.ini that names no server or holds a key that is not valid: every
// problem is said, the logger does not start (exit status 2) and never
// connects.
TEST_F(OrventaDecodeService, RefusesAConfIniWithoutServerOrWithInvalidKeys) {
    const RefusedCase cases[] = {
        {"no server", "SCREENSHOT=YES\n", false, {"TCP_SERVER names no KISS server"}},
        {"empty server",
         "TCP_SERVER=\nTCP_PORT=8001\n",
         false,
         {"TCP_SERVER names no KISS server"}},
        {"no port", "TCP_SERVER=127.0.0.1\n", false, {"TCP_PORT is missing"}},
        {"port out of range",
         "TCP_SERVER=127.0.0.1\nTCP_PORT=65536\n",
         false,
         {"TCP_PORT \"65536\" is not a port number 1\u201365535"}},
        {"some SIDS_* keys",
         "SIDS_CALLSIGN=DL1ABC\n",
         true,
         {"forwarding needs SIDS_URL, SIDS_CALLSIGN, SIDS_LATITUDE, SIDS_LONGITUDE and "
          "SIDS_NORAD_ID; missing: SIDS_URL, SIDS_LATITUDE, SIDS_LONGITUDE, SIDS_NORAD_ID"}},
        {"archive", "ARCHIVE=mysql://db/telemetry\n", true, {}},
        {"log limit", "LOG_LIMIT_MB=lots\n", true, {"LOG_LIMIT_MB \"lots\" is not a number of MB"}},
        {"same beacon",
         "SAME_BEACON_SECONDS=61\n",
         true,
         {"SAME_BEACON_SECONDS \"61\" is not a number of seconds from 0 to 60"}},
        {"two at once",
         "TCP_PORT=0\nSAME_BEACON_SECONDS=x\n",
         false,
         {"TCP_SERVER names no KISS server",
          "SAME_BEACON_SECONDS \"x\" is not a number of seconds from 0 to 60"}},
    };
    const QString conf = Path(QStringLiteral("conf.ini"));
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        err_.clear();
        Start((c.withServer ? ServerKeys() : QByteArray()) + c.conf);
        EXPECT_EQ(Finish(), 2);
        QByteArray expected;
        for (const char* problem : c.problems) {
            expected += "orventa-decode: " + conf.toLocal8Bit() + ": " + problem + '\n';
        }
        const QByteArray last = "orventa-decode: the station's logger does not start until " +
                                conf.toLocal8Bit() +
                                " names the KISS server (TCP_SERVER and TCP_PORT) and its keys "
                                "are valid\n";
        if (c.problems.empty()) {
            // The archive's own words for a URL it does not take.
            EXPECT_TRUE(err_.startsWith("orventa-decode: " + conf.toLocal8Bit() + ": ARCHIVE"))
                << err_.constData();
            EXPECT_EQ(err_.count('\n'), 2) << err_.constData();
            EXPECT_TRUE(err_.endsWith(last)) << err_.constData();
        } else {
            EXPECT_EQ(err_.toStdString(), (expected + last).toStdString());
        }
        EXPECT_FALSE(kiss_.hasPendingConnections());
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("live.csv"))));
    }

    err_.clear();
    process_.start(QStringLiteral(ORVENTA_DECODE_PATH),
                   {QStringLiteral("--service"), QStringLiteral("--config"),
                    Path(QStringLiteral("missing.ini"))});
    EXPECT_EQ(Finish(), 2);
    EXPECT_EQ(err_.toStdString(),
              QStringLiteral("orventa-decode: cannot read %1: No such file or directory\n")
                  .arg(Path(QStringLiteral("missing.ini")))
                  .toStdString());
}

}  // namespace
}  // namespace orventa
