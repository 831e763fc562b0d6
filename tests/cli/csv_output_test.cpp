/*
 * Checks CSV text piece by piece: numbers against what std::to_chars gives for the same double,
 * strings against quoted forms written out by hand. Each case appends to a fresh string, so
 * nothing carries over.
 */
#include "cli/csv_output.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace orventa {
namespace {

std::string ShortestForm(double value) {
    // The longest shortest form of a double has 24 characters; to_chars writes no terminator, so
    // result.ptr marks the end.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

TEST(CsvOutput, ValuesAreWrittenInTheirShortestRoundTripForm) {
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -515.0,
                             99999.0,
                             -99999.0,
                             100000.0,
                             1000000.0,
                             4294967295.0,
                             0.1,
                             593.69019588,
                             -118.44184999999999,
                             1e-300,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()};
    RecordStore store;
    for (double value : values) {
        store.Slot(1).Values.fill(value);
        std::string row;
        AppendCsvValueRow(row, store, 1);
        // Takes the last field without the row's line end: with 10 characters and the last comma
        // at 5, it copies 10 - 5 - 2 = 3 from 6.
        const std::string field = row.substr(row.rfind(',') + 1, row.size() - row.rfind(',') - 2);
        // Compared as text, since NaN never equals itself and -0.0 equals 0.0 as numbers.
        EXPECT_EQ(field, ShortestForm(value)) << value;
    }
}

TEST(CsvOutput, FieldsAreQuotedOnlyWhenTheyNeedIt) {
    // A comma, quote or line break inside the text forces the quotes, and an inner quote is
    // doubled.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"2021-02-03 09:47:55.411 UTC", "2021-02-03 09:47:55.411 UTC"},
        {"-515,00", "\"-515,00\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendCsvField(out, QString::fromUtf8(c.text));
        EXPECT_EQ(out, c.expected);
    }
}

}  // namespace
}  // namespace orventa
