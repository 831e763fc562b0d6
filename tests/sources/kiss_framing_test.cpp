/*
 * Tests the framing of KISS logs on bytes in memory, step by step as a reader uses it: a stream is
 * split at its delimiters, each piece is unescaped, and the frame is then checked for a timestamp.
 * Splitting has to come first, because unescaping brings back C0 bytes that are data and not
 * delimiters. The time taken from a frame goes into the store's CurrentRxTime. The writer sets the
 * same field, and its output is checked byte for byte and by reading it back.
 */
#include "sources/kiss_framing.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/frames.h"

namespace orventa {
namespace {

// Takes numbers rather than a string literal, so zero bytes are kept and values above 0x7F need no
// cast where the cases are written.
QByteArray Bytes(std::initializer_list<std::uint8_t> bytes) {
    QByteArray out;
    for (std::uint8_t b : bytes) {
        out.append(static_cast<char>(b));
    }
    return out;
}

// The frame as it stands after unescaping: the command byte, then the text.
QByteArray TextTimestampFrame(const QByteArray& text) {
    return QByteArray(1, kTimestampCommand) + text;
}

// --- SplitKissStream ---

// The stream with every '|' written as FEND.
QByteArray Fends(const char* text) {
    // Read as a C string, so a case can hold neither a zero byte nor a '|' that is meant as data.
    QByteArray bytes(text);
    bytes.replace('|', kFend);
    return bytes;
}

QList<QByteArray> Pieces(QByteArrayView stream) {
    QList<QByteArray> pieces;
    for (QByteArrayView piece : SplitKissStream(stream)) {
        // The pieces are views into the stream. Copying them lets callers pass a temporary stream
        // that is gone by the time the pieces are compared.
        pieces.append(piece.toByteArray());
    }
    return pieces;
}

struct SplitCase {
    const char* stream;  // '|' stands for FEND
    QList<QByteArray> pieces;
};

// Back-to-back delimiters give no empty piece: a file of nothing but
// delimiters must not cost memory for each of them.
TEST(SplitKissStream, ReturnsTheNonEmptyPiecesBetweenTheFirstAndTheLastDelimiter) {
    // A piece counts only with a delimiter on both sides. In "junk|a||b|lost" the text before the
    // first and after the last is dropped, and the empty gap between a and b gives nothing, which
    // leaves a and b. With one delimiter or none there is no piece at all.
    const SplitCase cases[] = {
        {"", {}},
        {"abc", {}},
        {"ab|cd", {}},
        {"||", {}},
        {"|||", {}},
        {"|abc|", {"abc"}},
        {"|a|b|", {"a", "b"}},
        {"|a||b|", {"a", "b"}},
        {"|||a|||b|||", {"a", "b"}},
        {"junk|a|", {"a"}},
        {"|a|lost", {"a"}},
        {"junk|a||b|lost", {"a", "b"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(Pieces(Fends(c.stream)), c.pieces) << c.stream;
    }
}

TEST(SplitKissStream, KeepsEscapesInsideAPiece) {
    // The piece also starts with a zero byte, which must not end it early.
    const QByteArray piece = Bytes({0x00, 0xDB, 0xDC, 0xDB, 0xDD, 0x41});
    EXPECT_EQ(Pieces("\xC0" + piece + "\xC0"), QList<QByteArray>{piece});
}

// --- UnescapeKissFrame and UnescapeKissChunk ---

struct UnescapeCase {
    QByteArray in;
    QByteArray out;
};

TEST(UnescapeKissFrame, UndoesTheDelimiterEscapeBeforeTheEscapeEscape) {
    // The order shows in DB DD DC. Looking for DB DC first finds nothing, and DB DD then becomes
    // DB, which gives DB DC. The other way round, the new DB would join the DC and turn into C0.
    // DB DB DD DC works the same way: only the middle pair is replaced, leaving DB DB DC.
    const UnescapeCase cases[] = {
        {QByteArray(), QByteArray()},
        {"plain", "plain"},
        {Bytes({0xDB, 0xDC}), Bytes({0xC0})},
        {Bytes({0xDB, 0xDD}), Bytes({0xDB})},
        {Bytes({0x01, 0xDB, 0xDC, 0x02, 0xDB, 0xDD, 0x03}), Bytes({0x01, 0xC0, 0x02, 0xDB, 0x03})},
        // The escaped form of DB DC must come back as DB DC, not as C0.
        {Bytes({0xDB, 0xDD, 0xDC}), Bytes({0xDB, 0xDC})},
        {Bytes({0xDB, 0xDC, 0xDD}), Bytes({0xC0, 0xDD})},
        {Bytes({0xDB, 0xDB, 0xDC}), Bytes({0xDB, 0xC0})},
        {Bytes({0xDB, 0xDC, 0xDC}), Bytes({0xC0, 0xDC})},
        // Each replacement is one pass: its output is not scanned again.
        {Bytes({0xDB, 0xDD, 0xDD}), Bytes({0xDB, 0xDD})},
        {Bytes({0xDB, 0xDB, 0xDD, 0xDC}), Bytes({0xDB, 0xDB, 0xDC})},
        // A FESC before any other byte, or at the end, stays.
        {Bytes({0xDB, 0x41}), Bytes({0xDB, 0x41})},
        {Bytes({0x41, 0xDB}), Bytes({0x41, 0xDB})},
        {Bytes({0xDB, 0xDB}), Bytes({0xDB, 0xDB})},
    };
    for (const UnescapeCase& c : cases) {
        EXPECT_EQ(UnescapeKissFrame(c.in), c.out) << c.in.toHex(' ').constData();
    }
}

TEST(UnescapeKissFrame, RestoresEveryByteValueThatWasEscaped) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        all.append(static_cast<char>(b));
    }
    // Adds raw data that looks like escape pairs, and runs of both special bytes. A raw DB DC is
    // escaped to DB DD DC and must come back as the same two bytes.
    all += Bytes({0xDB, 0xDC, 0xDB, 0xDD, 0xC0, 0xDB, 0xDB, 0xC0, 0xC0});
    EXPECT_EQ(UnescapeKissFrame(testing::KissEscape(all)), all);
}

TEST(UnescapeKissChunk, RemovesDelimitersThenEscapesThenTheCommandByte) {
    // The third case holds two frames. Removing the delimiters leaves 00 A1 00 B2, and only the
    // very first byte is dropped, so the second command byte stays in the result. In the last case
    // DB DC first becomes C0, which is then dropped as the command byte; dropping a byte before
    // unescaping would leave DC 41.
    const UnescapeCase cases[] = {
        {QByteArray(), QByteArray()},
        {Bytes({0xC0}), QByteArray()},
        {Bytes({0xC0, 0x00, 0xA1, 0xC0, 0xC0, 0x00, 0xB2, 0xC0}), Bytes({0xA1, 0x00, 0xB2})},
        {Bytes({0x00, 0x41, 0x42}), Bytes({0x41, 0x42})},
        {Bytes({0x09, 0x41}), Bytes({0x41})},
        {Bytes({0xC0, 0x00, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0}), Bytes({0xC0, 0xDB})},
        // A delimiter inside an escape pair is removed first, so the pair joins.
        {Bytes({0x00, 0xDB, 0xC0, 0xDC}), Bytes({0xC0})},
        // The command byte is dropped after unescaping.
        {Bytes({0xDB, 0xDC, 0x41}), Bytes({0x41})},
    };
    for (const UnescapeCase& c : cases) {
        EXPECT_EQ(UnescapeKissChunk(c.in), c.out) << c.in.toHex(' ').constData();
    }
}

// --- TimestampFromKissFrame ---

constexpr char kUnchanged[] = "earlier time";

struct MillisecondCase {
    quint64 milliseconds;
    const char* text;
};

TEST(TimestampFromKissFrame, NineByteFrameIsABigEndianMillisecondCount) {
    // The eight bytes after the command byte are read with the highest first: 00 00 01 77 67 4A 8E
    // 93 is the first count. A count past the year 9999 still makes a timestamp frame and still
    // replaces the time, though only with ".000 UTC".
    const MillisecondCase cases[] = {
        {0x0000017767'4A8E93, "2021-02-03 09:47:55.411 UTC"},
        {0x0000017767'C0DB00, "2021-02-03 11:57:08.224 UTC"},
        // The first second of a day keeps its time of day.
        {1612310400000, "2021-02-03 00:00:00.000 UTC"},
        {1612310400001, "2021-02-03 00:00:00.001 UTC"},
        {1612310400250, "2021-02-03 00:00:00.250 UTC"},
        {1612310400999, "2021-02-03 00:00:00.999 UTC"},
        {1612310401000, "2021-02-03 00:00:01.000 UTC"},
        {1612396799999, "2021-02-03 23:59:59.999 UTC"},
        {0, "1970-01-01 00:00:00.000 UTC"},
        {253402300799999, "9999-12-31 23:59:59.999 UTC"},
        {253402300800000, ".000 UTC"},  // the year 10000: no date
    };
    for (const MillisecondCase& c : cases) {
        RecordStore store;
        store.CurrentRxTime = kUnchanged;
        // If the stream gave no piece, value(0) would return an empty array, and the size check
        // below would stop the test.
        const QByteArray piece = Pieces(testing::KissMillisecondTimestamp(c.milliseconds)).value(0);
        // The size is checked only after unescaping. The count holding C0 and DB takes 11 bytes in
        // the stream, because each of the two is written as a pair, and is nine bytes long again
        // here.
        const QByteArray frame = UnescapeKissFrame(piece);
        ASSERT_EQ(frame.size(), 9);
        EXPECT_TRUE(IsKissTimestampFrame(frame));
        TimestampFromKissFrame(store, frame);
        EXPECT_EQ(store.CurrentRxTime, QString::fromLatin1(c.text)) << c.milliseconds;
    }
}

struct TextCase {
    const char* name;
    QByteArray text;     // after the command byte
    const char* rxTime;  // nullptr: CurrentRxTime stays
};

// A frame from which no time can be taken is no timestamp frame but data,
// whatever its command byte.
TEST(TimestampFromKissFrame, TextFormTakesThe27CharactersEndingInTheFirstUtc) {
    // Counting from 0 at the command byte, the text taken starts 24 before the first "UTC". With
    // "UTC" at index 25 it starts at 1, right after the command byte; at index 24 it starts at 0
    // and includes that byte. At index 23 it would start before the frame, so nothing is taken. A
    // later "UTC" is not tried when the first comes too early.
    const TextCase cases[] = {
        {"as written by the log", "2021-02-03 09:47:55.411 UTC", "2021-02-03 09:47:55.411 UTC"},
        {"surrounded by other text", "rx 2021-02-03 09:47:55.411 UTC, more UTC",
         "2021-02-03 09:47:55.411 UTC"},
        {"UTC at position 25 takes the command byte", "2021-02-03 09:47:55.411UTC",
         "\x09"
         "2021-02-03 09:47:55.411UTC"},
        {"UTC at position 24", "2021-02-03 09:47:55.41UTC", nullptr},
        {"no thousandths", "2021-02-03 14:05:09 UTC", nullptr},
        {"first UTC too early", "UTC 2021-02-03 09:47:55.411 UTC", nullptr},
        {"lower case", "2021-02-03 09:47:55.411 utc", nullptr},
        {"no UTC", "2021-02-03 09:47:55.411 GMT and more text", nullptr},
        {"nothing", QByteArray(), nullptr},
        {"bytes read as Latin-1", "2021-02-03 09:47:55.41\xB5 UTC",
         "2021-02-03 09:47:55.41\xB5 UTC"},
        // Only exactly nine bytes hold a count; eight or ten are text.
        {"eight bytes", Bytes({0x00, 0x00, 0x01, 0x77, 0x67, 0x4A, 0x8E}), nullptr},
        {"ten bytes", Bytes({0x00, 0x00, 0x01, 0x77, 0x67, 0x4A, 0x8E, 0x93, 0x00}), nullptr},
    };
    for (const TextCase& c : cases) {
        RecordStore store;
        store.CurrentRxTime = kUnchanged;
        TimestampFromKissFrame(store, TextTimestampFrame(c.text));
        EXPECT_EQ(store.CurrentRxTime, QString::fromLatin1(c.rxTime ? c.rxTime : kUnchanged))
            << c.name;
        // The check and the reading must agree: a frame counts as a timestamp exactly when a time
        // can be taken from it.
        EXPECT_EQ(IsKissTimestampFrame(TextTimestampFrame(c.text)), c.rxTime != nullptr) << c.name;
        // The same text under command byte 0x00 is data, even when it holds a complete time.
        EXPECT_FALSE(IsKissTimestampFrame('\x00' + c.text)) << c.name;
    }
}

// --- WriteKissTimestampFrame ---

TEST(WriteKissTimestampFrame, WritesThe30ByteRecordAndReadsBackAsItsText) {
    QBuffer log;
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    RecordStore store;
    // The text is given without its zone; the writer adds " UTC" itself.
    ASSERT_TRUE(WriteKissTimestampFrame(log, store, QStringLiteral("2021-02-03 09:47:55.411")));

    const QByteArray expected = QByteArray("\xC0\x09", 2) + "2021-02-03 09:47:55.411 UTC\xC0";
    EXPECT_EQ(log.data(), expected);
    // One delimiter, the command byte, 27 characters of time and the closing delimiter make 30
    // bytes.
    EXPECT_EQ(log.data().size(), kTimestampRecordLength);
    EXPECT_EQ(store.CurrentRxTime, QStringLiteral("2021-02-03 09:47:55.411 UTC"));

    // A store of its own, so the time compared below can only have come from the bytes written.
    RecordStore reader;
    // The pieces point into the buffer's own data, so the log must not be written to while they
    // are in use.
    const QList<QByteArrayView> pieces = SplitKissStream(log.data());
    ASSERT_EQ(pieces.size(), 1);
    TimestampFromKissFrame(reader, UnescapeKissFrame(pieces[0]));
    EXPECT_EQ(reader.CurrentRxTime, store.CurrentRxTime);
}

TEST(WriteKissTimestampFrame, AppendsToAnOpenLogFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile log(dir.filePath(QStringLiteral("log.kss")));
    const QByteArray earlier = testing::KissDataFrame(testing::BeaconFrame());
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    ASSERT_EQ(log.write(earlier), earlier.size());
    log.close();

    ASSERT_TRUE(log.open(QIODevice::Append));
    RecordStore store;
    EXPECT_TRUE(WriteKissTimestampFrame(log, store, QStringLiteral("2022-12-31 23:59:59.999")));
    // Closing writes out what is still buffered, so that the file read back below is complete.
    log.close();

    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), earlier + testing::KissTextTimestamp("2022-12-31 23:59:59.999 UTC"));
}

TEST(WriteKissTimestampFrame, WithoutATextWritesTheClockTime) {
    QBuffer log;
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    RecordStore store;
    ASSERT_TRUE(WriteKissTimestampFrame(log, store));

    // The clock's value cannot be known in advance, so only the form is checked: 27 characters
    // with three digits of thousandths.
    static const QRegularExpression kTimestamp(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} UTC$"));
    EXPECT_TRUE(kTimestamp.match(store.CurrentRxTime).hasMatch())
        << store.CurrentRxTime.toStdString();
    // The log must carry the very text left in the store, not a second reading of the clock.
    EXPECT_EQ(log.data(), testing::KissTextTimestamp(store.CurrentRxTime.toLatin1()));
}

TEST(WriteKissTimestampFrame, FailsOnALogThatCannotBeWritten) {
    RecordStore store;
    // Never opened, so the write itself fails and the writer has to pass that on as false.
    QBuffer closed;
    EXPECT_FALSE(WriteKissTimestampFrame(closed, store, QStringLiteral("2021-02-03 09:47:55.411")));

    QBuffer readOnly;
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    EXPECT_FALSE(
        WriteKissTimestampFrame(readOnly, store, QStringLiteral("2021-02-03 09:47:55.411")));
    // The refused write must leave no part of a record behind.
    EXPECT_TRUE(readOnly.data().isEmpty());
}

}  // namespace
}  // namespace orventa
