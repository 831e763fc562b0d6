/*
 * Feeds a KissStreamSplitter hand-cut reads and checks three things: the frames that Feed()
 * returns, the bytes still held for an unfinished frame, and the bytes counted as dropped. A
 * splitter keeps its state between calls, so each test is a sequence in which earlier reads decide
 * what a later one yields. Expected frames are written without their delimiters, and KISS escapes
 * stay as they came.
 */
#include "sources/live_kiss_stream.h"

#include <gtest/gtest.h>

#include <QList>

namespace orventa {
namespace {

// '|' stands for FEND, so that the cases read like the stream.
QByteArray Bytes(const char* text) {
    // The text ends at its first NUL, so a case cannot hold a zero byte.
    QByteArray bytes(text);
    bytes.replace('|', '\xC0');
    return bytes;
}

QList<QByteArray> BytesList(std::initializer_list<const char*> texts) {
    QList<QByteArray> list;
    for (const char* text : texts) {
        list.append(Bytes(text));
    }
    return list;
}

struct SplitCase {
    const char* name;
    // These lists do not own their arrays, which live only as long as the braced table they are
    // written in; a SplitCase must not outlive it.
    std::initializer_list<const char*> reads;
    std::initializer_list<const char*> frames;
    // Bytes held after the last read, without the FEND that opened them: "|abc|de" leaves 2, and
    // "abc" with no FEND before it leaves 0.
    qsizetype unfinished;
};

TEST(KissStreamSplitter, CutsTheStreamAtFendWhateverTheReads) {
    const SplitCase cases[] = {
        {"one frame in one read", {"|abc|"}, {"abc"}, 0},
        {"one frame over three reads", {"|ab", "cd", "e|"}, {"abcde"}, 0},
        {"three frames in one read", {"|a||b||c|"}, {"a", "b", "c"}, 0},
        {"frames sharing their delimiters", {"|a|b|c|"}, {"a", "b", "c"}, 0},
        {"end of one frame and start of the next", {"|ab", "c|de", "f|"}, {"abc", "def"}, 0},
        {"reads holding only a delimiter", {"|", "ab", "|", "|", "c", "|"}, {"ab", "c"}, 0},
        {"bytes before the first FEND", {"xyz|abc|"}, {"abc"}, 0},
        {"bytes before the first FEND over reads", {"xy", "z", "|abc|"}, {"abc"}, 0},
        {"empty frames", {"||||a||"}, {"a"}, 0},
        {"unfinished tail", {"|abc|de"}, {"abc"}, 2},
        {"unfinished tail over reads", {"|abc|d", "e"}, {"abc"}, 2},
        {"no FEND at all", {"abc", "def"}, {}, 0},
        {"escapes are left to the frame", {"|\xDB\xDC\xDB", "\xDD|"}, {"\xDB\xDC\xDB\xDD"}, 0},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new splitter for each case, or the tail of one would begin the first frame of the
        // next.
        KissStreamSplitter splitter;
        QList<QByteArray> frames;
        for (const char* read : c.reads) {
            // Frames are gathered over all reads: "|ab" gives none, "c|de" gives "abc" and holds
            // "de", "f|" gives "def".
            frames += splitter.Feed(Bytes(read));
        }
        EXPECT_EQ(frames, BytesList(c.frames));
        EXPECT_EQ(splitter.UnfinishedBytes(), c.unfinished);
        EXPECT_EQ(splitter.TakeOversizeDroppedBytes(), 0);
    }
}

TEST(KissStreamSplitter, ResetDropsTheUnfinishedFrameAndWaitsForAFendAgain) {
    KissStreamSplitter splitter;
    EXPECT_EQ(splitter.Feed(Bytes("|abc")), QList<QByteArray>());

    EXPECT_EQ(splitter.Reset(), 3);

    EXPECT_EQ(splitter.UnfinishedBytes(), 0);
    // "de" now precedes the first FEND and is discarded; without the reset it would have completed
    // "abcde".
    EXPECT_EQ(splitter.Feed(Bytes("de|fg|")), BytesList({"fg"}));
    EXPECT_EQ(splitter.Reset(), 0);
}

TEST(KissStreamSplitter, FrameBeyondTheLimitIsDroppedAndCountedWholeUpToTheNextFend) {
    KissStreamSplitter splitter;
    const QByteArray atLimit(kMaxUnfinishedKissFrame, 'a');
    EXPECT_EQ(splitter.Feed(Bytes("|") + atLimit), QList<QByteArray>());
    EXPECT_EQ(splitter.UnfinishedBytes(), kMaxUnfinishedKissFrame);
    // A frame of exactly the limit is still delivered. Its closing FEND also opens the next frame,
    // which is why the following read starts without one.
    EXPECT_EQ(splitter.Feed(Bytes("|")), QList<QByteArray>({atLimit}));

    // A frame that never ends: its bytes count until its FEND, however
    // many reads it takes, and only then is the drop said.
    EXPECT_EQ(splitter.Feed(atLimit), QList<QByteArray>());
    EXPECT_EQ(splitter.Feed("bb"), QList<QByteArray>());
    const QByteArray megabyte(1 << 20, 'c');
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(splitter.Feed(megabyte), QList<QByteArray>());
    }
    // Nothing is held once the limit is passed, and the count of dropped bytes stays back until
    // the frame's end is known.
    EXPECT_EQ(splitter.UnfinishedBytes(), 0);
    EXPECT_EQ(splitter.TakeOversizeDroppedBytes(), 0);
    EXPECT_EQ(splitter.Feed(Bytes("ddd|xyz|")), BytesList({"xyz"}));
    // The limit, "bb", three megabytes and "ddd": the three bytes before the FEND belong to the
    // dropped frame too. Taking the count clears it.
    EXPECT_EQ(splitter.TakeOversizeDroppedBytes(), kMaxUnfinishedKissFrame + 2 + 3 * (1 << 20) + 3);
    EXPECT_EQ(splitter.TakeOversizeDroppedBytes(), 0);

    // A connection that ends within such a frame drops all of it.
    EXPECT_EQ(splitter.Feed(Bytes("|") + atLimit + "e"), QList<QByteArray>());
    EXPECT_EQ(splitter.Feed(megabyte), QList<QByteArray>());
    // Reset() stands in for the missing FEND, and its count includes bytes that were discarded
    // long before.
    EXPECT_EQ(splitter.Reset(), kMaxUnfinishedKissFrame + 1 + (1 << 20));
}

}  // namespace
}  // namespace orventa
