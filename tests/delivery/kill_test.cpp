// Nothing lost under crashes: while a KISS server on 127.0.0.1 sends
// beacons, orventa-decode --live --archive --forward is killed with SIGKILL
// at random moments and started again. At the end every frame of the daily
// log is in the archive and has reached the SiDS test server; a frame may
// reach the server twice only when a kill fell between its answer and the
// note of it, and those are counted, not hidden.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <csignal>

#include "support/frames.h"
#include "support/http_test_server.h"
#include "support/known_beacon.h"

namespace orventa {
namespace {

using testing::HttpTestServer;

// A KISS server that sends beacon after beacon, each with a count of its
// own, to whoever is connected, every few milliseconds.
class BeaconServer : public QObject {
  public:
    BeaconServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* peer = server_.nextPendingConnection()) {
                peers_.append(peer);
                ++connections_;
            }
        });
        connect(&timer_, &QTimer::timeout, this, [this] {
            const QByteArray frame = testing::KissDataFrame(testing::KnownBeacon(++sent_));
            for (QTcpSocket* peer : peers_) {
                if (peer->state() == QAbstractSocket::ConnectedState) {
                    peer->write(frame);
                }
            }
        });
        timer_.start(7);
    }
    void Pause() { timer_.stop(); }
    int Connections() const { return connections_; }
    quint16 Port() const { return server_.serverPort(); }

  private:
    QTcpServer server_;
    QList<QTcpSocket*> peers_;
    QTimer timer_;
    std::uint32_t sent_ = 0;
    int connections_ = 0;
};

// The data frames of the daily logs: "time hex" for each, time as the
// timestamp record before the frame says it.
QStringList LoggedFrames(const QString& folder) {
    QStringList frames;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*_orventa.kss")})) {
        QFile file(QDir(folder).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QString time;
        for (const QByteArray& piece : file.readAll().split('\xC0')) {
            if (piece.startsWith('\x09') && piece.endsWith(" UTC")) {
                time = QString::fromLatin1(piece.sliced(1, 23));
            } else if (piece.size() > 10 && piece[0] == '\0' && !time.isEmpty()) {
                QByteArray frame;  // without the KISS escapes
                for (qsizetype i = 1; i < piece.size(); ++i) {
                    if (piece[i] == '\xDB' && i + 1 < piece.size()) {
                        frame += piece[++i] == '\xDC' ? '\xC0' : '\xDB';
                    } else {
                        frame += piece[i];
                    }
                }
                frames << time + u' ' + QString::fromLatin1(frame.toHex().toUpper());
                time.clear();
            }
        }
    }
    return frames;
}

// "time hex" of each frame the SiDS server took, as many times as it took it.
QMap<QString, int> Delivered(const HttpTestServer& server) {
    QMap<QString, int> counts;
    for (const QByteArray& body : server.DeliveredBodies()) {
        const QUrlQuery form(QString::fromLatin1(body).replace(u'+', u' '));
        QString time = form.queryItemValue(QStringLiteral("timestamp"), QUrl::FullyDecoded);
        time.replace(u'T', u' ').chop(1);  // "2026-…T09:00:00.250Z"
        counts[time + u' ' + form.queryItemValue(QStringLiteral("frame"))] += 1;
    }
    return counts;
}

QMap<QString, int> Archived(const QString& path) {
    QMap<QString, int> counts;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kill"));
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT r.rx_time, hex(f.frame), r.station, r.source FROM "
                                              "receptions r JOIN frames f ON f.id = r.frame_id")));
        while (query.next()) {
            counts[query.value(0).toString() + u' ' + query.value(1).toString()] += 1;
            // Live frames, with the station that received them.
            EXPECT_EQ(query.value(2).toString() + u' ' + query.value(3).toString(),
                      QStringLiteral("OK1KPI live"));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("kill"));
    return counts;
}

// The SiDS test server, the beacons' server and a folder for one program's
// runs; Run() kills the program again and again, then lets a last run send
// and write what waits, and counts.
class KillTest : public ::testing::Test {
  protected:
    static constexpr int kKills = 12;

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(sids_.Start());
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("XDG_DATA_HOME"), Path("data"));
        env_.insert(QStringLiteral("HOME"), Path("home"));
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    // conf.ini for the station: the servers of this test, and for the window
    // also the archive, which orventa-decode is given by --db.
    void WriteConfig(const QString& path) {
        QFile conf(path);
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(QStringLiteral("TCP_SERVER=127.0.0.1\r\nTCP_PORT=%1\r\n"
                                  "ARCHIVE=sqlite:%2\r\n"
                                  "SIDS_URL=http://127.0.0.1:%3/api/telemetry/\r\n"
                                  "SIDS_CALLSIGN=OK1KPI\r\nSIDS_LATITUDE=50.1\r\n"
                                  "SIDS_LONGITUDE=14.4\r\nSIDS_NORAD_ID=99999\r\n")
                       .arg(kiss_.Port())
                       .arg(Path("archive.sqlite"))
                       .arg(sids_.serverPort())
                       .toLatin1());
    }

    void Run(const QString& program, const QStringList& args, const QString& logFolder) {
        const auto start = [&](QProcess& process) {
            process.setProcessEnvironment(env_);
            process.setStandardOutputFile(QProcess::nullDevice());
            process.start(program, args);
            return process.waitForStarted(10000);
        };
        QRandomGenerator random(20261213);
        for (int kill = 0; kill < kKills; ++kill) {
            QProcess process;
            const int connections = kiss_.Connections();
            ASSERT_TRUE(start(process));
            // From its connection on (a build with sanitizers starts slowly).
            ASSERT_TRUE(QTest::qWaitFor([&] { return kiss_.Connections() > connections; }, 30000));
            QTest::qWait(static_cast<int>(random.bounded(100, 1000)));
            // Killed as a power cut or the OOM killer would: no chance to end well.
            ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
            ASSERT_TRUE(process.waitForFinished(10000));
        }
        kiss_.Pause();

        // A last run sends and writes what the others left waiting.
        const QStringList logged = LoggedFrames(logFolder);
        ASSERT_GT(logged.size(), 3 * kKills) << "the server's beacons did not arrive";
        QProcess last;
        ASSERT_TRUE(start(last));
        const auto allIn = [&](const QMap<QString, int>& got) {
            return std::all_of(logged.cbegin(), logged.cend(),
                               [&](const QString& frame) { return got.contains(frame); });
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return allIn(Delivered(sids_)); }, 60000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return allIn(Archived(Path("archive.sqlite"))); }, 60000));
        ::kill(static_cast<pid_t>(last.processId()), SIGKILL);
        ASSERT_TRUE(last.waitForFinished(20000));
        const QByteArray err = last.readAllStandardError();

        const QMap<QString, int> archived = Archived(Path("archive.sqlite"));
        const QMap<QString, int> delivered = Delivered(sids_);
        int missingInArchive = 0;
        int missingAtServer = 0;
        int twice = 0;
        for (const QString& frame : logged) {
            missingInArchive += archived.value(frame) == 1 ? 0 : 1;
            missingAtServer += delivered.contains(frame) ? 0 : 1;
            twice += std::max(0, delivered.value(frame) - 1);
        }
        RecordProperty("logged", static_cast<int>(logged.size()));
        RecordProperty("sent_twice", twice);
        std::printf("%s: %lld frames logged over %d kills: %d missing from the archive, %d "
                    "missing at the SiDS server, %d sent twice\n",
                    qPrintable(QFileInfo(program).fileName()),
                    static_cast<long long>(logged.size()), kKills, missingInArchive,
                    missingAtServer, twice);
        EXPECT_EQ(missingInArchive, 0) << err.constData();
        EXPECT_EQ(missingAtServer, 0) << err.constData();
        // Each kill can catch one frame of the one server between its answer
        // and the note of it.
        EXPECT_LE(twice, kKills);
        // Nothing reached the archive or the server that the log does not hold.
        EXPECT_EQ(archived.size(), logged.size());
        EXPECT_EQ(delivered.size(), logged.size());
    }

    QTemporaryDir dir_;
    HttpTestServer sids_;
    BeaconServer kiss_;
    QProcessEnvironment env_;
};

TEST_F(KillTest, HeadlessLoggerLosesNoLoggedFrame) {
    WriteConfig(Path("conf.ini"));
    Run(QStringLiteral(ORVENTA_DECODE_PATH),
        {QStringLiteral("--config"), Path("conf.ini"), QStringLiteral("--live"),
         QStringLiteral("127.0.0.1:%1").arg(kiss_.Port()), QStringLiteral("--archive"),
         QStringLiteral("--db"), Path("archive.sqlite"), QStringLiteral("--forward"),
         QStringLiteral("--log-dir"), Path("logs")},
        Path("logs"));
}

// The window, connected at its start, logs beside itself: a copy of it in a
// folder of its own, with the test's conf.ini there.
TEST_F(KillTest, WindowLosesNoLoggedFrame) {
    ASSERT_TRUE(QDir().mkpath(Path("window")));
    const QString program = Path("window/orventa-telemetry");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVENTA_TELEMETRY_PATH), program));
    WriteConfig(Path("window/conf.ini"));
    Run(program, {QStringLiteral("--connect")}, Path("window"));
}

}  // namespace
}  // namespace orventa
