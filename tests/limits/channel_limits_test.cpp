// Channel limits: the verdict on values against hand-picked limits, each
// side, each kind, and just at a limit; and limits.ini as it is written,
// with the lines that cannot be read named.

#include "limits/channel_limits.h"

#include <gtest/gtest.h>

namespace orventa {
namespace {

// Judge compares strictly on both sides: 7.0 and 8.6 are still Normal, and 6.5 is still a Warning
// because it equals the alarm limit without passing it. Once a value is past both limits of a
// side, the alarm is the one reported, so 6.49 names 6.5 and not 7.
TEST(ChannelLimitsTest, ValuesBeyondALimitAreWarningsOrAlarms) {
    ChannelLimits limits;
    limits.Set(13, ChannelLimit{6.5, 7.0, 8.6, 9.0});
    // With no alarm limit on either side, values as far out as -1000 and 1000 stay warnings.
    limits.Set(99, ChannelLimit{std::nullopt, -30, 60, std::nullopt});  // warnings only
    const struct {
        int channel;
        double value;
        LimitLevel level;
        const char* text;
    } cases[] = {
        {13, 7.8, LimitLevel::Normal, ""},
        {13, 7.0, LimitLevel::Normal, ""},  // just at a limit: within
        {13, 8.6, LimitLevel::Normal, ""},
        {13, 6.99, LimitLevel::Warning, "below the low warning limit 7"},
        {13, 8.61, LimitLevel::Warning, "above the high warning limit 8.6"},
        {13, 6.5, LimitLevel::Warning, "below the low warning limit 7"},
        {13, 6.49, LimitLevel::Alarm, "below the low alarm limit 6.5"},
        {13, 9.0, LimitLevel::Warning, "above the high warning limit 8.6"},
        {13, 9.01, LimitLevel::Alarm, "above the high alarm limit 9"},
        {13, std::nan(""), LimitLevel::Normal, ""},
        {99, -1000, LimitLevel::Warning, "below the low warning limit -30"},
        {99, 1000, LimitLevel::Warning, "above the high warning limit 60"},
        {0, 1e9, LimitLevel::Normal, ""},  // a channel without limits
    };
    for (const auto& c : cases) {
        // All rows share the same two checks, so the trace is what tells which channel and value
        // failed.
        SCOPED_TRACE(testing::Message() << c.channel << " " << c.value);
        const LimitVerdict verdict = limits.Judge(c.channel, c.value);
        EXPECT_EQ(verdict.level, c.level);
        EXPECT_EQ(verdict.text, QString::fromLatin1(c.text));
    }
    EXPECT_FALSE(limits.IsEmpty());
    EXPECT_TRUE(ChannelLimits().IsEmpty());
}

// Names as the grid shows them; "TRXVU TX Volt" is channel 13 of the test.
int TestChannelOfName(const QString& name) {
    return name.compare(QStringLiteral("TRXVU TX Volt"), Qt::CaseInsensitive) == 0 ? 13 : -1;
}

// A bad line does not stop the reading: the good lines before and after it still set their limits.
// Line numbers in the problems count from 1 and include comments and blank lines.
TEST(ChannelLimitsTest, LimitsFileGivesEachChannelItsLimitsAndNamesWhatItCannotRead) {
    const QByteArray text =
        "\xEF\xBB\xBF; a comment\r\n"
        "# another\n"
        "\n"
        "trxvu tx volt = 6.5, 7.0, 8.6, 9.0\r\n"    // line 4: by name, any case
        "100 = , -30, 60,\n"                       // line 5: by number, some empty
        "Nothing Like It = 1, 2, 3, 4\n"           // line 6
        "102 = 1, 2, 3, 4\n"                       // line 7
        "1 = 1, 2, 3\n"                            // line 8
        "2 = 1, 2e1, 3, 4\n"                       // line 9
        "3 = 4, 3, 2, 1\n"                         // line 10
        "4 = , , ,\n"                              // line 11
        "5: 1, 2, 3, 4\n"                          // line 12
        "6 = -1.5, , , +2.25\n";                   // line 13
    const LimitsFile file = ParseLimits(text, TestChannelOfName);

    ASSERT_TRUE(file.limits.Of(13).has_value());
    EXPECT_EQ(file.limits.Of(13)->alarmLow, 6.5);
    EXPECT_EQ(file.limits.Of(13)->warningLow, 7.0);
    EXPECT_EQ(file.limits.Of(13)->warningHigh, 8.6);
    EXPECT_EQ(file.limits.Of(13)->alarmHigh, 9.0);
    ASSERT_TRUE(file.limits.Of(99).has_value());
    // An empty place between commas means no limit there, which must stay distinct from a limit of
    // 0.
    EXPECT_EQ(file.limits.Of(99)->alarmLow, std::nullopt);
    EXPECT_EQ(file.limits.Of(99)->warningLow, -30);
    EXPECT_EQ(file.limits.Of(99)->warningHigh, 60);
    EXPECT_EQ(file.limits.Of(99)->alarmHigh, std::nullopt);
    ASSERT_TRUE(file.limits.Of(5).has_value());
    EXPECT_EQ(file.limits.Of(5)->alarmLow, -1.5);
    EXPECT_EQ(file.limits.Of(5)->alarmHigh, 2.25);
    for (const int unset : {0, 1, 2, 3, 4}) {
        EXPECT_FALSE(file.limits.Of(unset).has_value()) << unset;
    }

    // One problem per bad line, in file order. 102 is just past the last number allowed, and 2e1
    // is refused because the exponent form is not accepted in this file.
    const QStringList expected{
        "line 6: \"Nothing Like It\" is no channel (a number from 1 to 101, or a name as the "
        "grid shows it)",
        "line 7: \"102\" is no channel (a number from 1 to 101, or a name as the grid shows it)",
        "line 8: 3 limits given; four are needed (alarm low, warning low, warning high, alarm "
        "high; leave one empty for none)",
        "line 9: \"2e1\" is not a number",
        "line 10: the limits must rise from alarm low to alarm high",
        "line 11: no limit given",
        "line 12: no \"=\" between a channel and its limits",
    };
    EXPECT_EQ(file.problems, expected);
}

}  // namespace
}  // namespace orventa
