/*
 * Checks the exact text of the SiDS form body, the conversion of source time texts to ISO UTC, and
 * the key that identifies a frame. The three belong together: the ISO form that SidsTimestamp
 * yields is the form a ForwardFrame carries here, and both SidsRequestBody and ForwardKey read it
 * from there. The body tests start from one sample station and one sample frame and compare whole
 * strings or tails, so a change in field order, rounding or encoding fails them.
 */
#include "forwarding/sids_request.h"

#include <gtest/gtest.h>

#include "printers.h"

namespace orventa {
namespace {

// Initialised by position: address, callsign, latitude, longitude, NORAD ID. The two coordinates
// are both doubles, so a swap would still compile. Returned by value, so a test can change its own
// copy.
SidsStation Berlin() {
    return {QUrl(QStringLiteral("https://db.satnogs.org/api/telemetry/")), QStringLiteral("DL1ABC"),
            52.52, 13.405, 99999};
}

const ForwardFrame kFrame{QByteArray("\xC0\xFF\xEE", 3),
                          QStringLiteral("2021-02-03T09:00:00.250Z")};

TEST(SidsRequestBody, FieldsInOrderWithTheTimestampFormEncoded) {
    EXPECT_EQ(SidsRequestBody(Berlin(), kFrame, QStringLiteral("0.2")),
              "noradID=99999&source=DL1ABC&timestamp=2021-02-03T09%3A00%3A00.250Z&frame=C0FFEE"
              "&locator=longLat&longitude=13.4050E&latitude=52.5200N&version=0.2");
}

TEST(SidsRequestBody, WestSouthSlashBlankAndPlusAreEncodedAsAFormDoes) {
    const SidsStation santiago{QUrl(QStringLiteral("http://127.0.0.1/send")),
                               QStringLiteral("CE3/DL1ABC"), -33.4489, -70.6693, 25544};
    // The length must be given: the first byte is zero, and without a length QByteArray would stop
    // there and hold nothing.
    const ForwardFrame frame{QByteArray("\x00\x0A\xFF", 3),
                             QStringLiteral("2021-12-31T23:59:59.999Z")};
    // In the version a blank becomes "+", so a real plus has to become "%2B" to stay distinct,
    // while "~" goes out as it is. Negative coordinates lose their sign and take W or S.
    EXPECT_EQ(SidsRequestBody(santiago, frame, QStringLiteral("0.2 beta+1~")),
              "noradID=25544&source=CE3%2FDL1ABC&timestamp=2021-12-31T23%3A59%3A59.999Z"
              "&frame=000AFF&locator=longLat&longitude=70.6693W&latitude=33.4489S"
              "&version=0.2+beta%2B1~");
}

TEST(SidsRequestBody, CoordinatesRoundToFourDecimalsAndZeroIsEastAndNorth) {
    struct Row {
        double latitude, longitude;
        const char* tail;
    };
    // The side follows the rounded value, not the sign of the input: -0.00004 rounds to zero and
    // is written 0.0000N, while -0.00006 rounds to 0.0001 and keeps its S. Rounding may also reach
    // the limit, as 179.99999 gives 180.0000E.
    const Row table[] = {
        {0, 0, "&longitude=0.0000E&latitude=0.0000N&version=1"},
        {-0.00004, -0.00004, "&longitude=0.0000E&latitude=0.0000N&version=1"},
        {-0.00006, 179.99999, "&longitude=180.0000E&latitude=0.0001S&version=1"},
        {90, -180, "&longitude=180.0000W&latitude=90.0000N&version=1"},
        {-90, 5.5, "&longitude=5.5000E&latitude=90.0000S&version=1"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.tail);
        SidsStation station = Berlin();
        station.latitude = row.latitude;
        station.longitude = row.longitude;
        const QByteArray body = SidsRequestBody(station, kFrame, QStringLiteral("1"));
        EXPECT_TRUE(body.endsWith(row.tail)) << body.toStdString();
    }
}

TEST(SidsTimestamp, TheSourcesTimeTextsBecomeIsoUtcWithMilliseconds) {
    struct Row {
        const char* text;
        const char* iso;
    };
    // A date followed directly by thousandths means midnight, and a text without thousandths gets
    // ".000". The years 0100 and 9999 are the edges of the range taken.
    const Row table[] = {
        {"2021-02-03 09:00:00.250", "2021-02-03T09:00:00.250Z"},      // live
        {"2021-02-03 09:00:00.250 UTC", "2021-02-03T09:00:00.250Z"},  // KISS log record
        {"2021-02-03.250 UTC", "2021-02-03T00:00:00.250Z"},           // KISS log, midnight
        {"2021-02-03 09:00:00", "2021-02-03T09:00:00.000Z"},          // SatNOGS export
        {"2024-02-29 23:59:59.999", "2024-02-29T23:59:59.999Z"},
        {"0100-01-01.000 UTC", "0100-01-01T00:00:00.000Z"},
        {"9999-12-31 23:59:59.999 UTC", "9999-12-31T23:59:59.999Z"},
    };
    for (const Row& row : table) {
        EXPECT_EQ(SidsTimestamp(QString::fromLatin1(row.text)), QString::fromLatin1(row.iso))
            << row.text;
    }
}

TEST(SidsTimestamp, AnyOtherTextGivesNone) {
    // Near misses of the accepted forms. The " UTC" suffix is taken only after thousandths, and
    // ISO text is refused too, so a converted timestamp cannot be passed through a second time.
    // 2023-02-29 fails because 2023 is no leap year.
    const char* const table[] = {
        "",
        ".250 UTC",                 // a millisecond count out of the years 100 to 9999
        "2021-02-03 09:00:00 UTC",  // a timestamp record without thousandths
        "2021-02-03 09:00:00.250 utc",
        "2021-02-03 09:00:00.250 UTC ",
        "2021-02-03 09:00:00.250Z",
        "2021-02-03T09:00:00.250Z",
        "2021-02-03T09:00:00",
        "2021-02-03 09:00:00.25",
        "2021-02-03 09:00:00,250",
        "2021-02-03  9:00:00.250",
        " 2021-02-03 09:00:00",
        "03.02.2021 09:00:00",
        "2021/02/03 09:00:00",
        "2021-02-03 09:00:0x",
        "2021-02-30 09:00:00",
        "2023-02-29 09:00:00",
        "2021-13-03 09:00:00",
        "0000-01-01 00:00:00",
        "2021-02-03 24:00:00.000",
        "2021-02-03 09:60:00.000",
        "2021-02-03 09:00:60.000",
        "2021-02-03 09:00:00.250 UTC1",
        "2021-02-03.250UTC",
        "2021-02-03.2500 UTC",
    };
    for (const char* text : table) {
        EXPECT_EQ(SidsTimestamp(QString::fromLatin1(text)), QString()) << text;
    }
    // Digits of another script are no digits here.
    EXPECT_EQ(SidsTimestamp(QStringLiteral("\uFF12021-02-03 09:00:00")), QString());
}

// The key is 32 hex digits, the first half of the 64 that SHA-256 gives. The outbox lines in the
// forwarder's tests carry these same two keys, so another hash input or length would no longer
// match frames already written to an outbox.
TEST(ForwardKey, IsTheStartOfTheSha256OfTimestampAndBytes) {
    // printf '2021-02-03T09:00:00.250Z\xc0\xff\xee' | sha256sum
    EXPECT_EQ(ForwardKey(kFrame), "9ee0ccf824ee20051b543426de35d414");
    // ... '2021-02-03T09:00:10.500Z\x01\x02'
    EXPECT_EQ(ForwardKey({QByteArray("\x01\x02", 2), QStringLiteral("2021-02-03T09:00:10.500Z")}),
              "086a1dbc260c99dedcc84eb4dc18c56a");
}

// One millisecond, or one bit in the last byte, is enough to make a different key.
TEST(ForwardKey, SameBytesAtAnotherTimeAreAnotherFrame) {
    const ForwardFrame later{kFrame.bytes, QStringLiteral("2021-02-03T09:00:00.251Z")};
    const ForwardFrame otherBytes{QByteArray("\xC0\xFF\xEF", 3), kFrame.timestamp};
    EXPECT_NE(ForwardKey(later), ForwardKey(kFrame));
    EXPECT_NE(ForwardKey(otherBytes), ForwardKey(kFrame));
}

}  // namespace
}  // namespace orventa
