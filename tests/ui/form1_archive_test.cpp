// The window and the telemetry archive: frames of the TCP client and of the
// imports go in, "Open from archive…" loads a range back as an import does.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "archive/archive_writer.h"
#include "archive/telemetry_archive.h"
#include "outputs/csv_export.h"
#include "support/frames.h"
#include "ui/archive_range_dialog.h"
#include "ui/form1_fixture.h"

namespace orventa {
namespace {

const QString kSampleLog = QStringLiteral(ORVENTA_DAY_DATA_DIR "/station-day.kss");

// Answers the dialog as the user would have.
class FixedRange : public ArchiveRangeDialog {
  public:
    std::optional<ArchiveRange> range;
    std::optional<ArchiveRange> AskRange() override { return range; }
};

class Form1Archive : public Form1Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        target.path = dir.filePath(QStringLiteral("archive.sqlite"));
        window.SetArchiveRangeDialog(dialog);
    }

    QString Status() { return Find<QLineEdit>("Text4")->text(); }

    // (source, station) of every archived reception, in time order.
    QStringList ArchivedFrames() {
        QStringList rows;
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(target.path);
            EXPECT_TRUE(db.open());
            QSqlQuery query(QStringLiteral("SELECT source, CASE station WHEN '' THEN '-' ELSE "
                                           "station END FROM receptions ORDER BY rx_time"),
                            db);
            while (query.next()) {
                rows << query.value(0).toString() + u' ' + query.value(1).toString();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return rows;
    }

    // The CSV of the window's store, as Write CSV File and orventa-decode write it.
    QByteArray StoreCsv() {
        std::string csv = CsvHeader();
        for (int n = 1; n <= store.RecordCount; ++n) {
            AppendCsvValueRow(csv, store, n);
        }
        return QByteArray::fromStdString(csv);
    }

    QTemporaryDir dir;
    ArchiveTarget target;
    FixedRange dialog;
};

// An import and a live frame go into the archive, each frame once; the
// day loaded back from it gives the CSV orventa-decode makes of the log.
TEST_F(Form1Archive, ImportsAndLiveFramesGoInAndADayComesBackWhole) {
    ArchiveWriter writer(target, dir.filePath(QStringLiteral("queue")));
    ASSERT_EQ(writer.Start(), QString());
    window.UseArchive(target, &writer, QStringLiteral("DL1ABC"));

    ASSERT_TRUE(window.ImportFilesAtStart({kSampleLog}).isEmpty());
    ASSERT_TRUE(window.ImportFilesAtStart({kSampleLog}).isEmpty());  // again: nothing new

    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    settings.RemoteHost = QStringLiteral("LOCALHOST");
    settings.RemotePort = server.serverPort();
    window.SetLiveLogFolder(dir.path());
    QTest::mouseClick(Find<QCheckBox>("Check5"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 5000));
    QTcpSocket* peer = server.nextPendingConnection();
    peer->write(testing::KissDataFrame(testing::PatternBeacon(7)));
    // Every frame handed over reached the archive: the log twice, the live one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.Written() == 2 * 288 + 1; }, 5000))
        << writer.Written();
    ASSERT_TRUE(writer.WaitUntilSettled(5000));

    const QStringList frames = ArchivedFrames();
    ASSERT_EQ(frames.size(), 289);
    EXPECT_EQ(frames.count(QStringLiteral("kiss -")), 288);
    EXPECT_EQ(frames.last(),
              QStringLiteral("live DL1ABC"));  // received today, after the sample day

    dialog.range = ArchiveRange{QStringLiteral("2026-06-21 00:00:00.000"),
                                QStringLiteral("2026-06-21 23:59:59.999")};
    window.OpenFromArchive();
    EXPECT_EQ(Status(),
              "288 beacons loaded from the archive, 2026-06-21 00:00:00 to "
              "2026-06-21 23:59:59 UTC");
    QProcess decode;
    decode.start(QStringLiteral(ORVENTA_DECODE_PATH), {kSampleLog});
    ASSERT_TRUE(decode.waitForFinished(30000));
    EXPECT_EQ(StoreCsv(), decode.readAllStandardOutput());
}

// The bundled sample (simulated beacons) is shown like any log, but none of
// its frames reaches the archive, and the status line says why.
TEST_F(Form1Archive, TheSampleIsShownButNeverArchived) {
    ArchiveWriter writer(target, dir.filePath(QStringLiteral("queue")));
    ASSERT_EQ(writer.Start(), QString());
    window.UseArchive(target, &writer, QStringLiteral("DL1ABC"));

    for (const char* name : {"orventa-sample.kss", "orventa-sample-satnogs.csv"}) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral(ORVENTA_EXAMPLES_DIR "/") + QLatin1String(name);
        ASSERT_TRUE(window.ImportFilesAtStart({path}).isEmpty());
        EXPECT_EQ(store.RecordCount, 288);
        EXPECT_TRUE(Status().startsWith(
            "Sample data (simulated beacons), not archived or shared: " + path))
            << Status().toStdString();
    }
    ASSERT_TRUE(writer.WaitUntilSettled(5000));
    EXPECT_EQ(writer.Written(), 0);
    EXPECT_EQ(ArchivedFrames(), QStringList());
}

// More beacons than the store holds: the newest 10,000, and the status line
// says how many there were.
TEST_F(Form1Archive, ALargeRangeLoadsTheNewestAndSaysHowManyMatched) {
    {
        TelemetryArchive archive;
        ASSERT_EQ(archive.Open(target), QString());
        QList<ArchiveFrame> frames;
        for (int i = 0; i < kRecordCapacity + 5; ++i) {
            // One a minute from 2021-02-03 00:00 on.
            const QString time = QStringLiteral("2021-02-%1 %2:%3:00.000")
                                     .arg(3 + i / 1440, 2, 10, QLatin1Char('0'))
                                     .arg(i / 60 % 24, 2, 10, QLatin1Char('0'))
                                     .arg(i % 60, 2, 10, QLatin1Char('0'));
            frames.append({testing::ToBytes(testing::PatternBeacon(i)),
                           time,
                           false,
                           QStringLiteral("kiss"),
                           {}});
        }
        ASSERT_EQ(archive.AddFrames(frames), kRecordCapacity + 5);
    }
    window.UseArchive(target, nullptr, {});
    dialog.range = ArchiveRange{QStringLiteral("2021-01-01 00:00:00.000"),
                                QStringLiteral("2021-12-31 23:59:59.999")};
    window.OpenFromArchive();
    EXPECT_EQ(Status(),
              "10005 beacons in the archive from 2021-01-01 00:00:00 to 2021-12-31 "
              "23:59:59 UTC; the newest 10000 are loaded");
    ASSERT_EQ(store.RecordCount, kRecordCapacity);
    // Frame 5 (00:05) is the oldest kept, frame 10004 (02-09 22:44) the newest.
    EXPECT_EQ(store.Slot(1).RxTime, "2021-02-03 00:05:00.000 UTC");
    EXPECT_EQ(store.Slot(kRecordCapacity).RxTime, "2021-02-09 22:44:00.000 UTC");
}

TEST_F(Form1Archive, WithoutAnArchiveOrWithAMissingFileTheStatusLineSaysWhy) {
    dialog.range = ArchiveRange{QStringLiteral("2021-01-01 00:00:00.000"),
                                QStringLiteral("2021-12-31 23:59:59.999")};
    window.UseArchive(std::nullopt, nullptr, {});
    window.OpenFromArchive();
    EXPECT_EQ(Status(), "The archive is off (ARCHIVE=off in conf.ini)");

    window.UseArchive(target, nullptr, {});
    window.OpenFromArchive();
    EXPECT_EQ(Status(), "The archive cannot be opened: " + target.path + " does not exist");
}

}  // namespace
}  // namespace orventa
