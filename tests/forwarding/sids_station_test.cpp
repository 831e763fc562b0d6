/*
 * Checks how five configuration texts become a station to forward to, or a list of problems to
 * show the user. ParseSidsKeys has three outcomes here: with no key set it gives neither station
 * nor problem, with five valid keys it gives a station, and otherwise it gives problems and no
 * station. Tables cover the edges of the accepted values and the texts for refused ones, changing
 * one key at a time against a valid set. The last tests fix how missing and invalid keys are
 * reported together, and in which order.
 */
#include "forwarding/sids_station.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "printers.h"

namespace orventa {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The texts stand in the order address, callsign, latitude, longitude, NORAD ID. All five are
// QStrings, so a wrong order would compile and only show up as failing tests.
SidsKeys ValidKeys() {
    return {QStringLiteral("https://db.satnogs.org/api/telemetry/"), QStringLiteral("DL1ABC"),
            QStringLiteral("52.52"), QStringLiteral("13.405"), QStringLiteral("99999")};
}

// Forwarding is optional: a user who sets none of the keys must not be told that some are missing.
// As soon as one is set, the others are required.
TEST(ParseSidsKeys, NoKeyAtAllLeavesForwardingOffWithoutComplaint) {
    const SidsStationResult result = ParseSidsKeys({});
    EXPECT_FALSE(result.station);
    EXPECT_THAT(result.problems, IsEmpty());
}

TEST(ParseSidsKeys, FiveValidKeysGiveTheStation) {
    const SidsStationResult result = ParseSidsKeys(ValidKeys());
    EXPECT_THAT(result.problems, IsEmpty());
    // ASSERT rather than EXPECT, because the lines below read through the station and must not run
    // without one.
    ASSERT_TRUE(result.station);
    EXPECT_EQ(result.station->url, QUrl(QStringLiteral("https://db.satnogs.org/api/telemetry/")));
    EXPECT_EQ(result.station->callsign, QStringLiteral("DL1ABC"));
    EXPECT_DOUBLE_EQ(result.station->latitude, 52.52);
    EXPECT_DOUBLE_EQ(result.station->longitude, 13.405);
    EXPECT_EQ(result.station->noradId, 99999);
}

// Values at the edges of what is allowed, each with the other keys valid.
struct Accepted {
    // Shown by SCOPED_TRACE when a check fails, to tell which row it was.
    const char* name;
    SidsKeys keys;
    // Written out by hand, not parsed. Rows that leave out the last member, moreUrls, expect no
    // further servers.
    SidsStation expected;
};

TEST(ParseSidsKeys, ValuesAtTheEdgesAreTaken) {
    const QUrl satnogs(QStringLiteral("https://db.satnogs.org/api/telemetry/"));
    // In the row with several servers, three addresses are separated by a comma with a blank and
    // by a tab. The first becomes url, the second goes to moreUrls, and the third repeats the
    // first and is dropped, so no server would get a frame twice. Coordinates may carry a plus
    // sign and include their limits. Leading zeros in the NORAD ID do not change its value:
    // 00025544 is 25544.
    const Accepted table[] = {
        {"http with a port",
         {QStringLiteral("http://127.0.0.1:5000/send"), QStringLiteral("DL1ABC"),
          QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")},
         {QUrl(QStringLiteral("http://127.0.0.1:5000/send")), QStringLiteral("DL1ABC"), 0, 0, 1}},
        {"several servers, separated by commas and blanks, one named twice",
         {QStringLiteral("http://127.0.0.1:5000/send, https://db.satnogs.org/api/telemetry/\t"
                         "http://127.0.0.1:5000/send"),
          QStringLiteral("DL1ABC"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")},
         {QUrl(QStringLiteral("http://127.0.0.1:5000/send")), QStringLiteral("DL1ABC"), 0, 0, 1,
          {satnogs}}},
        {"upper-case scheme, callsign kept as written",
         {QStringLiteral("HTTPS://db.satnogs.org/api/telemetry/"), QStringLiteral("ce3/dl1abc-1"),
          QStringLiteral("-90"), QStringLiteral("+180"), QStringLiteral("999999999")},
         {satnogs, QStringLiteral("ce3/dl1abc-1"), -90, 180, 999999999}},
        {"twenty characters, signed decimals, leading zeros",
         {QStringLiteral("https://db.satnogs.org/api/telemetry/"),
          QStringLiteral("ABCDEFGHIJ0123456789"), QStringLiteral("+90.000"),
          QStringLiteral("-180.0"), QStringLiteral("00025544")},
         {satnogs, QStringLiteral("ABCDEFGHIJ0123456789"), 90, -180, 25544}},
    };
    for (const Accepted& row : table) {
        SCOPED_TRACE(row.name);
        const SidsStationResult result = ParseSidsKeys(row.keys);
        EXPECT_THAT(result.problems, IsEmpty());
        // A failure here ends the whole test, so the rows after it are not tried.
        ASSERT_TRUE(result.station);
        EXPECT_EQ(result.station->url, row.expected.url);
        EXPECT_EQ(result.station->moreUrls, row.expected.moreUrls);
        EXPECT_EQ(result.station->callsign, row.expected.callsign);
        // Exact comparison works for the coordinates because the table expects whole numbers only,
        // which a double holds exactly. A row with a value such as 52.52 would better use
        // EXPECT_DOUBLE_EQ, as the test above does.
        EXPECT_EQ(result.station->latitude, row.expected.latitude);
        EXPECT_EQ(result.station->longitude, row.expected.longitude);
        EXPECT_EQ(result.station->noradId, row.expected.noradId);
    }
}

// One key set to an invalid value, the other four valid.
struct Rejected {
    // A pointer to member, so that a row can choose which of the five fields to overwrite.
    QString SidsKeys::*key;
    const char* value;
    // The complete expected text, with the refused value quoted as the user wrote it.
    const char* problem;
};

TEST(ParseSidsKeys, EachInvalidValueIsNamedWithItsKeyAndNoStationIsMade) {
    const Rejected table[] = {
        {&SidsKeys::url, "ftp://x", "SIDS_URL \"ftp://x\" is not an http or https address"},
        {&SidsKeys::url, "http://", "SIDS_URL \"http://\" is not an http or https address"},
        {&SidsKeys::url, "http:///telemetry",
         "SIDS_URL \"http:///telemetry\" is not an http or https address"},
        {&SidsKeys::url, "db.satnogs.org/api/telemetry/",
         "SIDS_URL \"db.satnogs.org/api/telemetry/\" is not an http or https address"},
        // Blanks and commas separate servers: each address is judged alone.
        {&SidsKeys::url, "https://db.satnogs.org/api telemetry/",
         "SIDS_URL \"telemetry/\" is not an http or https address"},
        {&SidsKeys::url, "https://db.satnogs.org/api/telemetry/,ftp://x",
         "SIDS_URL \"ftp://x\" is not an http or https address"},
        {&SidsKeys::url, " , ", "SIDS_URL \" , \" is not an http or https address"},
        {&SidsKeys::url, "", "SIDS_URL \"\" is not an http or https address"},
        {&SidsKeys::callsign, "",
         "SIDS_CALLSIGN \"\" is not a callsign of 1 to 20 letters, digits, \"/\" and \"-\""},
        {&SidsKeys::callsign, "DL1ABC DL2XYZ",
         "SIDS_CALLSIGN \"DL1ABC DL2XYZ\" is not a callsign of 1 to 20 letters, digits, \"/\" "
         "and \"-\""},
        {&SidsKeys::callsign, "ABCDEFGHIJ0123456789K",
         "SIDS_CALLSIGN \"ABCDEFGHIJ0123456789K\" is not a callsign of 1 to 20 letters, digits, "
         "\"/\" and \"-\""},
        {&SidsKeys::callsign, "DL_1ABC",
         "SIDS_CALLSIGN \"DL_1ABC\" is not a callsign of 1 to 20 letters, digits, \"/\" and "
         "\"-\""},
        {&SidsKeys::callsign, "D\u00C41ABC",
         "SIDS_CALLSIGN \"D\u00C41ABC\" is not a callsign of 1 to 20 letters, digits, \"/\" and "
         "\"-\""},
        {&SidsKeys::latitude, "95", "SIDS_LATITUDE \"95\" is not a latitude from -90 to 90"},
        {&SidsKeys::latitude, "-90.0001",
         "SIDS_LATITUDE \"-90.0001\" is not a latitude from -90 to 90"},
        {&SidsKeys::latitude, "52,52", "SIDS_LATITUDE \"52,52\" is not a latitude from -90 to 90"},
        {&SidsKeys::latitude, "5e1", "SIDS_LATITUDE \"5e1\" is not a latitude from -90 to 90"},
        {&SidsKeys::latitude, "nan", "SIDS_LATITUDE \"nan\" is not a latitude from -90 to 90"},
        {&SidsKeys::latitude, " 52.5", "SIDS_LATITUDE \" 52.5\" is not a latitude from -90 to 90"},
        {&SidsKeys::latitude, "52.", "SIDS_LATITUDE \"52.\" is not a latitude from -90 to 90"},
        {&SidsKeys::latitude, "--5", "SIDS_LATITUDE \"--5\" is not a latitude from -90 to 90"},
        {&SidsKeys::latitude, "", "SIDS_LATITUDE \"\" is not a latitude from -90 to 90"},
        {&SidsKeys::longitude, "180.5",
         "SIDS_LONGITUDE \"180.5\" is not a longitude from -180 to 180"},
        {&SidsKeys::longitude, "-181",
         "SIDS_LONGITUDE \"-181\" is not a longitude from -180 to 180"},
        {&SidsKeys::longitude, "0x10",
         "SIDS_LONGITUDE \"0x10\" is not a longitude from -180 to 180"},
        {&SidsKeys::longitude, "inf", "SIDS_LONGITUDE \"inf\" is not a longitude from -180 to 180"},
        {&SidsKeys::noradId, "0", "SIDS_NORAD_ID \"0\" is not a NORAD ID from 1 to 999999999"},
        {&SidsKeys::noradId, "-5", "SIDS_NORAD_ID \"-5\" is not a NORAD ID from 1 to 999999999"},
        {&SidsKeys::noradId, "+25544",
         "SIDS_NORAD_ID \"+25544\" is not a NORAD ID from 1 to 999999999"},
        {&SidsKeys::noradId, "1000000000",
         "SIDS_NORAD_ID \"1000000000\" is not a NORAD ID from 1 to 999999999"},
        {&SidsKeys::noradId, "25544.0",
         "SIDS_NORAD_ID \"25544.0\" is not a NORAD ID from 1 to 999999999"},
        {&SidsKeys::noradId, " 25544",
         "SIDS_NORAD_ID \" 25544\" is not a NORAD ID from 1 to 999999999"},
        {&SidsKeys::noradId, "\uFF12\uFF15\uFF15\uFF14\uFF14",
         "SIDS_NORAD_ID \"\uFF12\uFF15\uFF15\uFF14\uFF14\" is not a NORAD ID from 1 to 999999999"},
        {&SidsKeys::noradId, "", "SIDS_NORAD_ID \"\" is not a NORAD ID from 1 to 999999999"},
    };
    for (const Rejected& row : table) {
        SCOPED_TRACE(row.problem);
        // A fresh copy for each row; otherwise the invalid value of one row would still be there
        // in the next and add a second problem.
        SidsKeys keys = ValidKeys();
        // The table holds UTF-8, which matters for the callsign with an umlaut and the full-width
        // digits. Read as Latin-1, they would become other characters.
        keys.*row.key = QString::fromUtf8(row.value);
        const SidsStationResult result = ParseSidsKeys(keys);
        // One bad address is enough to refuse the station, even when a good one stands beside it
        // in the same key.
        EXPECT_FALSE(result.station);
        // ElementsAre also fixes the count: exactly one problem, so the four valid keys, or a
        // valid address next to a bad one, add nothing.
        EXPECT_THAT(result.problems, ElementsAre(QString::fromUtf8(row.problem)));
    }
}

TEST(ParseSidsKeys, SomeKeysMissingNamesTheMissingOnesInOneText) {
    // Fields that are not assigned stay null QStrings, and those are what the parser reports as
    // missing. The two keys set here are valid and so add no text of their own.
    SidsKeys keys;
    keys.url = QStringLiteral("https://db.satnogs.org/api/telemetry/");
    keys.longitude = QStringLiteral("13.405");
    const SidsStationResult result = ParseSidsKeys(keys);
    EXPECT_FALSE(result.station);
    EXPECT_THAT(result.problems, ElementsAre(QStringLiteral(
                                     "forwarding needs SIDS_URL, SIDS_CALLSIGN, "
                                     "SIDS_LATITUDE, SIDS_LONGITUDE and SIDS_NORAD_ID; "
                                     "missing: SIDS_CALLSIGN, SIDS_LATITUDE, SIDS_NORAD_ID")));
}

TEST(ParseSidsKeys, MissingAndInvalidKeysAreAllReportedInKeyOrder) {
    // The NORAD ID is set before the address on purpose: the problems must follow the order of the
    // keys, not of the assignments.
    SidsKeys keys;
    keys.noradId = QStringLiteral("0");
    keys.url = QStringLiteral("ftp://x");
    const SidsStationResult result = ParseSidsKeys(keys);
    EXPECT_FALSE(result.station);
    // The text about missing keys comes first, then one text for each invalid key. A key that is
    // set but invalid is not listed as missing, so the user can correct everything in one go.
    EXPECT_THAT(result.problems,
                ElementsAre(QStringLiteral("forwarding needs SIDS_URL, SIDS_CALLSIGN, "
                                           "SIDS_LATITUDE, SIDS_LONGITUDE and SIDS_NORAD_ID; "
                                           "missing: SIDS_CALLSIGN, SIDS_LATITUDE, SIDS_LONGITUDE"),
                            QStringLiteral("SIDS_URL \"ftp://x\" is not an http or https address"),
                            QStringLiteral("SIDS_NORAD_ID \"0\" is not a NORAD ID from 1 to "
                                           "999999999")));
}

}  // namespace
}  // namespace orventa
