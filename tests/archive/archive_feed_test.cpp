/*
 * Follows frames from a record store's import tap and from live reception through one ArchiveFeed
 * into a packed batch, then unpacks that batch and compares each frame with what went in. The sink
 * only collects batches, so no archive is needed.
 */
#include "archive/archive_feed.h"

#include <gtest/gtest.h>

#include "decoding/record_store.h"

namespace orventa {
namespace {

// Frames of two imports and a live frame in one packed batch come out of it
// with their own bytes, times and sources, the station kept with the live
// frame only.
TEST(ArchiveFeedTest, PackedBatchKeepsEachFramesSource) {
    QList<PackedFrames> batches;
    ArchiveFeed feed(ArchiveFeed::PackedSink([&](const PackedFrames& b) { batches.append(b); }),
                     QStringLiteral("Station 7"));
    RecordStore store;
    // This connects the store's tap to the feed, so it has to come before the calls of
    // DataFrameTap below.
    feed.TapImports(store);
    using Origin = RecordStore::FrameOrigin;
    // The frames differ in length, so a wrong boundary in the packed bytes would show. KISS frames
    // stand on both sides of the SatNOGS one, so the source must be able to change back within a
    // batch.
    store.DataFrameTap("k1", QStringLiteral("2026-06-21 00:00:01.000"), Origin::KissLog);
    store.DataFrameTap("k22", QStringLiteral("2026-06-21 00:00:02.000"), Origin::KissLog);
    store.DataFrameTap("s333", QStringLiteral("2026-06-21 00:00:03"), Origin::SatnogsExport);
    store.DataFrameTap("k4", QStringLiteral("2026-06-21 00:00:04.000"), Origin::KissLog);
    // The one batch holds this frame too, so the four imported frames were still waiting when it
    // came.
    feed.AddLive(QByteArray("L5"), QStringLiteral("2026-06-21 00:00:05.000 UTC"));
    ASSERT_EQ(batches.size(), 1);

    const QList<ArchiveFrame> frames = batches[0].Unpacked();
    struct Expected {
        const char* bytes;
        const char* time;
        const char* source;
        const char* station;
    };
    const Expected expected[] = {
        {"k1", "2026-06-21 00:00:01.000", "kiss", ""},
        {"k22", "2026-06-21 00:00:02.000", "kiss", ""},
        {"s333", "2026-06-21 00:00:03", "satnogs", ""},
        {"k4", "2026-06-21 00:00:04.000", "kiss", ""},
        {"L5", "2026-06-21 00:00:05.000 UTC", "live", "Station 7"},
    };
    // The loop indexes expected by the number of frames, so the sizes must agree first.
    ASSERT_EQ(frames.size(), std::size(expected));
    for (qsizetype i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].bytes, QByteArray(expected[i].bytes));
        EXPECT_EQ(frames[i].rxTime, QString::fromLatin1(expected[i].time));
        EXPECT_EQ(frames[i].source, QString::fromLatin1(expected[i].source));
        EXPECT_EQ(frames[i].station, QString::fromLatin1(expected[i].station));
        EXPECT_TRUE(frames[i].timeToRead);
    }
}

}  // namespace
}  // namespace orventa
