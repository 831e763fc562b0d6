#include "decoding/record_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "decoding/channel_catalogue.h"
#include "decoding/in_memory_main_window.h"
#include "decoding/record_store.h"

namespace orventa {
namespace {

QLocale DisplayLocale(QLocale::Language language, QLocale::Country country) {
    QLocale locale(language, country);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

const QLocale kEnglish = DisplayLocale(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman = DisplayLocale(QLocale::German, QLocale::Germany);

constexpr int kEnumerationChannels[] = {0, 1, 2, 5, 29, 78, 80};

bool InRanges(int ch, std::initializer_list<std::pair<int, int>> ranges) {
    for (const auto& [first, last] : ranges) {
        if (ch >= first && ch <= last) {
            return true;
        }
    }
    return false;
}

bool IsWholeNumberChannel(int ch) {
    return InRanges(ch, {{3, 4}, {39, 53}, {72, 77}, {79, 79}, {81, 100}});
}

bool IsTwoDecimalChannel(int ch) {
    return InRanges(ch, {{6, 28}, {30, 38}, {54, 71}});
}

class RecordViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store.DisplayLocale = kEnglish;
        InitChannelCatalogue(window);
    }

    // The text that channel ch shows for value, written through record 1.
    QString Shown(int ch, double value) {
        store.Slot(1).Values[ch] = value;
        ShowRecord(store, window, 1);
        return window.Text1(ch);
    }

    RecordStore store;
    InMemoryMainWindow window;
};

TEST_F(RecordViewTest, EachChannelFollowsItsDisplayRule) {
    // 2.5 is no enumeration code (shown as it is), a whole number 2 and two
    // decimals 2.50.
    for (int ch = 0; ch < kChannelCount; ++ch) {
        window.text1[ch] = QStringLiteral("before");
        store.Slot(1).Values[ch] = 2.5;
    }
    ShowRecord(store, window, 1);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        SCOPED_TRACE(ch);
        if (IsWholeNumberChannel(ch)) {
            EXPECT_EQ(window.text1[ch], QStringLiteral("2"));
        } else if (IsTwoDecimalChannel(ch)) {
            EXPECT_EQ(window.text1[ch], QStringLiteral("2.50"));
        } else {
            EXPECT_NE(std::ranges::find(kEnumerationChannels, ch), std::end(kEnumerationChannels));
            EXPECT_EQ(window.text1[ch], QStringLiteral("2.5"));
        }
    }
}

TEST_F(RecordViewTest, NeverFilledSlotShowsTheZeroOfEveryChannel) {
    ShowRecord(store, window, 7);
    const std::pair<int, const char*> names[] = {
        {0, "INIT"},  {1, "FIRST START"}, {2, "NO ORDER"}, {5, "NOMINAL"},
        {29, "IDLE"}, {78, "STARTUP"},    {80, "POWER ON"}};
    for (const auto& [ch, name] : names) {
        EXPECT_EQ(window.text1[ch], QString::fromLatin1(name)) << ch;
    }
    for (int ch = 0; ch < kChannelCount; ++ch) {
        if (IsWholeNumberChannel(ch)) {
            EXPECT_EQ(window.text1[ch], QStringLiteral("0")) << ch;
        } else if (IsTwoDecimalChannel(ch)) {
            EXPECT_EQ(window.text1[ch], QStringLiteral("0.00")) << ch;
        }
    }
    EXPECT_EQ(window.label3, QStringLiteral("OBC Timestamp: "));
    EXPECT_EQ(window.label4, QStringLiteral("RX Timestamp: "));
}

struct EnumCase {
    int channel;
    double code;
    const char* name;
};

TEST_F(RecordViewTest, EnumerationCodesShowTheirNames) {
    const EnumCase cases[] = {
        {0, 3, "OPERATIONAL"},
        {0, 5, "TRANSPONDER"},
        {1, 128, "TC INIT RECEIVED"},
        {1, 129, "NO TC SINCE 4 DAYS"},
        {1, 130, "UNKNOWN"},
        {2, 202, "BY TC"},
        {5, 17, "NO DEPLOY"},
        {5, 219, "DEPLOYMENT DEBUG"},
        {29, 2, "DETUMBLE"},
        {78, 3, "EMERGENCY LOW POWER 8"},
        {80, 3, "CONTROL SYSTEM RESET"},
        {80, 4, "EMERGENCY LOW POWER"},
    };
    for (const EnumCase& c : cases) {
        EXPECT_EQ(Shown(c.channel, c.code), QString::fromLatin1(c.name))
            << "channel " << c.channel << " code " << c.code;
    }
}

struct UnknownCodeCase {
    int channel;
    double knownCode;  // shown first, so that a stale name would stay in the box
    const char* knownName;
    double code;  // not in the channel's enumeration
    const char* shown;
};

// A code the enumeration does not name shows as the number it is, never as
// the name the record before left in the box; the grid, --display and the
// TLM report all take this text.
TEST_F(RecordViewTest, UnknownEnumerationCodeShowsAsItsNumber) {
    const UnknownCodeCase cases[] = {
        {0, 0, "INIT", 255, "255"},                  // past the last code
        {0, 5, "TRANSPONDER", 6, "6"},               // just past it
        {0, 1, "DETUMB", -1, "-1"},                  // below the first
        {0, 0, "INIT", 0.5, "0.5"},                  // no whole number
        {1, 0, "FIRST START", 1, "1"},               // between named codes
        {1, 130, "UNKNOWN", 131, "131"},             // "UNKNOWN" is a name, 131 is not
        {1, 128, "TC INIT RECEIVED", 201.5, "201.5"},
        {2, 202, "BY TC", 201, "201"},
        {5, 219, "DEPLOYMENT DEBUG", 18, "18"},
        {29, 2, "DETUMBLE", 3, "3"},
        {78, 3, "EMERGENCY LOW POWER 8", 4, "4"},
        {80, 4, "EMERGENCY LOW POWER", 5, "5"},
    };
    store.DisplayLocale = kGerman;  // a plain number: no decimal comma either
    for (const UnknownCodeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "channel " << c.channel << " code " << c.code);
        EXPECT_EQ(Shown(c.channel, c.knownCode), QString::fromLatin1(c.knownName));
        EXPECT_EQ(Shown(c.channel, c.code), QString::fromLatin1(c.shown));
        EXPECT_EQ(Shown(c.channel, c.knownCode), QString::fromLatin1(c.knownName));  // and back
    }
}

TEST_F(RecordViewTest, UnknownCodeInALaterRecordReplacesTheEarlierName) {
    store.Slot(1).Values[0] = 0;  // INIT
    store.Slot(1).Values[1] = 128;
    store.Slot(1).Values[3] = 5;
    store.Slot(2).Values[0] = 255;
    store.Slot(2).Values[1] = 131;
    store.Slot(2).Values[3] = 6;
    ShowRecord(store, window, 1);
    ShowRecord(store, window, 2);
    EXPECT_EQ(window.text1[0], QStringLiteral("255"));
    EXPECT_EQ(window.text1[1], QStringLiteral("131"));
    EXPECT_EQ(window.text1[3], QStringLiteral("6"));
}

struct NumberCase {
    int channel;
    double value;
    const char* point;  // in a locale whose decimal mark is "."
    const char* comma;  // in one whose decimal mark is ","
};

// The locale chooses the decimal mark and nothing else: Swedish writes its
// minus as U+2212 and Arabic its own digits and decimal separator (U+066B),
// none of which a TLM report of one byte per character can hold.
TEST_F(RecordViewTest, NumbersFollowTheRuleAndTheLocalesDecimalMark) {
    const NumberCase cases[] = {
        // Whole numbers: rounded down, plain digits in every locale.
        {3, -2.5, "-3", "-3"},
        {3, -0.4, "-1", "-1"},
        {3, -0.0, "0", "0"},
        {40, 2.999, "2", "2"},
        {81, 160, "160", "160"},
        {81, 1234567.9, "1234567", "1234567"},
        {81, 4294967295.0, "4294967295", "4294967295"},
        // Two decimals: the locale's decimal mark, no group separators.
        {13, 12, "12.00", "12,00"},
        {30, -515, "-515.00", "-515,00"},
        {6, 1234567.89, "1234567.89", "1234567,89"},
        {6, 4294967294.0, "4294967294.00", "4294967294,00"},
        {18, -118.44184999999999, "-118.44", "-118,44"},
        {19, 195.6037, "195.60", "195,60"},
    };
    const std::pair<QLocale, bool> locales[] = {
        {kEnglish, false},
        {QLocale::c(), false},
        {kGerman, true},
        {QLocale(QStringLiteral("sv_SE")), true},
        {QLocale(QStringLiteral("ar_EG")), false},
    };
    for (const auto& [locale, comma] : locales) {
        store.DisplayLocale = locale;
        for (const NumberCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << locale.name().toStdString() << ", channel "
                                              << c.channel << " value " << c.value);
            EXPECT_EQ(Shown(c.channel, c.value), QString::fromLatin1(comma ? c.comma : c.point));
        }
    }
}

// With limits, each shown record says of every box whether its value is
// beyond them; the next record takes back what no longer holds.
TEST_F(RecordViewTest, ValuesBeyondTheirLimitsAreMarkedAndUnmarked) {
    store.Limits.Set(13, ChannelLimit{6.5, 7.0, 8.6, 9.0});
    store.Slot(1).Values[13] = 9.5;
    store.Slot(2).Values[13] = 7.5;
    ShowRecord(store, window, 1);
    EXPECT_EQ(window.text1Limit[13], LimitLevel::Alarm);
    EXPECT_EQ(window.text1LimitText[13], QStringLiteral("above the high alarm limit 9"));
    EXPECT_EQ(window.text1Limit[12], LimitLevel::Normal);
    ShowRecord(store, window, 2);
    EXPECT_EQ(window.text1Limit[13], LimitLevel::Normal);
    EXPECT_EQ(window.text1LimitText[13], QString());
}

TEST_F(RecordViewTest, TimestampLinesCarryTheirPrefixes) {
    store.Slot(4).RxTime = QStringLiteral("2022-05-17 08:15:42");
    ShowRecord(store, window, 4);
    EXPECT_EQ(window.label3, QStringLiteral("OBC Timestamp: "));
    EXPECT_EQ(window.label4, QStringLiteral("RX Timestamp: 2022-05-17 08:15:42"));
}

TEST_F(RecordViewTest, RecordZeroOrBeyondTheStoreChangesNothing) {
    for (int n : {0, kRecordCapacity + 1}) {
        SCOPED_TRACE(n);
        for (int ch = 0; ch < kChannelCount; ++ch) {
            window.text1[ch] = QStringLiteral("keep %1").arg(ch);
        }
        window.label3 = QStringLiteral("keep 3");
        window.label4 = QStringLiteral("keep 4");
        ShowRecord(store, window, n);
        for (int ch = 0; ch < kChannelCount; ++ch) {
            EXPECT_EQ(window.text1[ch], QStringLiteral("keep %1").arg(ch));
        }
        EXPECT_EQ(window.label3, QStringLiteral("keep 3"));
        EXPECT_EQ(window.label4, QStringLiteral("keep 4"));
    }
}

TEST_F(RecordViewTest, NavigatorShowsCounterAndTheRecordAtItsPosition) {
    store.Slot(2).Values[3] = 22;
    store.Slot(2).RxTime = QStringLiteral("second");
    store.Slot(3).Values[3] = 33;
    store.RecordCount = 3;
    window.SetNavigatorMax(3);
    window.SetHScroll1Value(2);
    EXPECT_EQ(NavigatorCounterText(store, window), QStringLiteral("#2 / 3"));
    ShowNavigatorRecord(store, window);
    EXPECT_EQ(window.counterText, QStringLiteral("#2 / 3"));
    EXPECT_EQ(window.text1[3], QStringLiteral("22"));
    EXPECT_EQ(window.label4, QStringLiteral("RX Timestamp: second"));
}

TEST_F(RecordViewTest, NavigatorNeverShowsARecordThatWasNotCounted) {
    // An earlier import left a beacon in slot 1; the new one counted nothing.
    store.Slot(1).Values[3] = 11;
    store.Slot(1).RxTime = QStringLiteral("earlier import");
    store.RecordCount = 0;
    window.counterText = QStringLiteral("stale");
    ShowNavigatorRecord(store, window);
    EXPECT_TRUE(window.counterText.isEmpty());  // an empty store names no record
    EXPECT_TRUE(window.text1[3].isEmpty());
    EXPECT_TRUE(window.label4.isEmpty());
}

TEST(Navigator, MaximumStaysWithinTheStoreAndPullsThePositionDown) {
    InMemoryMainWindow window;
    struct Step {
        int max;
        int expectedMax;
        int expectedValue;
    };
    window.SetNavigatorMax(500);
    window.SetHScroll1Value(400);
    const Step steps[] = {
        {600, 600, 400},                               // growing keeps the position
        {120, 120, 120},                               // below the position: it follows
        {0, 1, 1},                                     // never below 1
        {-5, 1, 1},      {20000, kRecordCapacity, 1},  // never above the capacity
    };
    for (const Step& s : steps) {
        window.SetNavigatorMax(s.max);
        EXPECT_EQ(window.HScroll1Max(), s.expectedMax) << s.max;
        EXPECT_EQ(window.HScroll1Value(), s.expectedValue) << s.max;
    }
}

TEST(Navigator, UserMovesStayWithinOneAndTheMaximum) {
    RecordStore store;
    store.RecordCount = 10;
    InMemoryMainWindow window;
    window.SetNavigatorMax(10);
    const std::pair<int, int> moves[] = {{5, 5}, {0, 1}, {11, 10}, {10, 10}, {1, 1}};
    for (const auto& [to, expected] : moves) {
        window.SetHScroll1Value(to);
        EXPECT_EQ(window.HScroll1Value(), expected) << to;
        EXPECT_EQ(NavigatorCounterText(store, window), QStringLiteral("#%1 / 10").arg(expected));
    }
}

}  // namespace
}  // namespace orventa
