/*
 * Checks how the catalogue labels the window and what happens when a channel is selected.
 * InitChannelCatalogue writes the captions and then the units, and SelectChannel later reads those
 * labels back to build its title. Selecting also stores the current channel, moves the highlight,
 * rewrites the counter and redraws the chart unless a key state suppresses that. Two windows
 * derived from the in-memory one log calls before passing them on, which makes the order of calls
 * testable without losing the window's state.
 */
#include "decoding/channel_selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "decoding/channel_catalogue.h"
#include "decoding/in_memory_main_window.h"
#include "decoding/record_store.h"
#include "support/import_fixture.h"

namespace orventa {
namespace {

// --- the catalogue ---

TEST(ChannelCatalogue, CaptionsKeepTheirExactSpelling) {
    InMemoryMainWindow window;
    InitChannelCatalogue(window);
    // The trailing blank of channel 6 belongs to the caption and must not be trimmed. Channels 18
    // and 27 share a caption, as do 19 and 28, so a caption cannot serve as a key and channels are
    // told apart by number.
    const std::pair<int, const char*> captions[] = {
        {0, "SW Mode"},  {6, "NB TM "},   {13, "TRXVU TX Volt"}, {18, "PA Temp"},
        {27, "PA Temp"}, {19, "LO Temp"}, {28, "LO Temp"},       {100, "Panel Temp 6"},
    };
    for (const auto& [ch, caption] : captions) {
        EXPECT_EQ(window.option1Caption[ch], QString::fromLatin1(caption)) << ch;
    }
    for (int ch = 0; ch < kChannelCount; ++ch) {
        EXPECT_FALSE(window.option1Caption[ch].isEmpty()) << ch;
    }
}

// A channel without a unit must not be written at all, not even with an empty text, so that its
// label keeps what it held before.
TEST(ChannelCatalogue, UnitsGoOnlyToChannelsThatHaveOne) {
    struct UnitGroup {
        const char* unit;
        std::vector<int> channels;
    };
    const UnitGroup groups[] = {
        {"V", {13, 22, 54, 57, 60, 63, 66, 69}},
        {"mA", {14, 15, 16, 17, 23, 24, 25, 26, 30, 31, 32, 55, 58, 61, 64, 67, 70}},
        {"mW", {11, 12, 56, 59, 62, 65, 68, 71}},
        {"C", {18, 19, 27, 28, 33, 34, 35}},
        {"Hz", {20}},
        {"dBm", {21}},
    };
    // The marker "x" stands for an untouched label, which an empty text could not be told from a
    // label set to empty.
    std::array<QString, kChannelCount> expected;
    expected.fill(QStringLiteral("x"));
    for (const UnitGroup& g : groups) {
        for (int ch : g.channels) {
            expected[ch] = QString::fromLatin1(g.unit);
        }
    }

    InMemoryMainWindow window;
    // The marker has to be in place before the catalogue runs, otherwise untouched labels would
    // not show it.
    window.label1Caption.fill(QStringLiteral("x"));
    InitChannelCatalogue(window);
    int withUnit = 0;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        EXPECT_EQ(window.label1Caption[ch], expected[ch]) << ch;
        withUnit += window.label1Caption[ch] != QStringLiteral("x");
    }
    // The groups above add up to 8 + 17 + 8 + 7 + 1 + 1 = 42.
    EXPECT_EQ(withUnit, 42);
}

// Logs the caption writes of the catalogue.
class CaptionLoggingWindow : public InMemoryMainWindow {
  public:
    void SetOption1Caption(int channel, const QString& text) override {
        // Logs first and then forwards, so the window also ends up with the caption.
        log.push_back({'O', channel});
        InMemoryMainWindow::SetOption1Caption(channel, text);
    }
    void SetLabel1Caption(int channel, const QString& text) override {
        log.push_back({'L', channel});
        InMemoryMainWindow::SetLabel1Caption(channel, text);
    }
    std::vector<std::pair<char, int>> log;
};

TEST(ChannelCatalogue, WritesAllCaptionsInOrderBeforeAnyUnit) {
    CaptionLoggingWindow window;
    InitChannelCatalogue(window);
    // ASSERT, because the loop below indexes the log by channel. With 101 channels and 42 units
    // there are 143 entries.
    ASSERT_EQ(window.log.size(), std::size_t{kChannelCount + 42});
    for (int ch = 0; ch < kChannelCount; ++ch) {
        EXPECT_EQ(window.log[ch], std::make_pair('O', ch));
    }
    for (std::size_t i = kChannelCount; i < window.log.size(); ++i) {
        // Only the kind of write is checked, so the order of the units among themselves is left
        // open.
        EXPECT_EQ(window.log[i].first, 'L');
    }
}

// --- selecting a channel ---

// Logs the key queries of the selection.
class KeyLoggingWindow : public InMemoryMainWindow {
  public:
    std::int16_t AsyncKeyState(int virtualKey) override {
        // The order and number of queries matter: on Windows, asking for a key's state can clear
        // its mark for a press since the last query, so a query that is left out could let an old
        // press affect the next selection.
        keyQueries.push_back(virtualKey);
        return InMemoryMainWindow::AsyncKeyState(virtualKey);
    }
    std::vector<int> keyQueries;
};

class SelectChannelTest : public ::testing::Test {
  protected:
    // Two records with 12 and 14 in channel 13 and the navigator on the second one, so a correct
    // grid shows 14.00 and the counter reads #2 / 2.
    void SetUp() override {
        store.DisplayLocale = testing::EnglishDisplayLocale();
        InitChannelCatalogue(window);
        window.showsChart = true;
        store.RecordCount = 2;
        store.Slot(1).Values[13] = 12;
        store.Slot(2).Values[13] = 14;
        window.SetNavigatorMax(2);
        window.SetHScroll1Value(2);
    }

    RecordStore store;
    KeyLoggingWindow window;
};

// The unit follows the caption in parentheses. A channel without a unit gets the bare caption,
// with no empty parentheses, and channel 6 keeps its trailing blank.
TEST_F(SelectChannelTest, FrameNamesTheChannelWithItsUnit) {
    const std::pair<int, const char*> titles[] = {
        {13, "TRXVU TX Volt (V)"},
        {21, "RX RSSI (dBm)"},
        {27, "PA Temp (C)"},
        {0, "SW Mode"},
        {6, "NB TM "},
        {100, "Panel Temp 6"},
    };
    for (const auto& [ch, title] : titles) {
        SelectChannel(store, window, ch);
        EXPECT_EQ(window.frame1Caption, QString::fromLatin1(title)) << ch;
        EXPECT_EQ(store.CurrentChannel, ch);
    }
}

TEST_F(SelectChannelTest, TitleFollowsWhatTheLabelsShow) {
    // The catalogue gives channel 40 no unit and channel 13 the unit V. Both are changed in the
    // window here, and the title has to follow the window.
    window.label1Caption[40] = QStringLiteral("raw");
    window.label1Caption[13].clear();
    SelectChannel(store, window, 40);
    EXPECT_EQ(window.frame1Caption, QStringLiteral("Temp raw (raw)"));
    SelectChannel(store, window, 13);
    EXPECT_EQ(window.frame1Caption, QStringLiteral("TRXVU TX Volt"));
}

TEST_F(SelectChannelTest, HighlightsOnlyTheChosenBoxAndUnchecksTheOthers) {
    // Each box starts out highlighted and checked, so one that the selection forgets to clear is
    // found.
    window.text1Highlighted.fill(true);
    window.option1Checked.fill(true);
    SelectChannel(store, window, 40);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        EXPECT_EQ(window.text1Highlighted[ch], ch == 40) << ch;
        EXPECT_EQ(window.option1Checked[ch], ch == 40) << ch;
    }

    // The chosen option itself is left as the click set it.
    window.option1Checked.fill(false);
    SelectChannel(store, window, 40);
    // Selecting clears the other options but never checks the chosen one. A caller that selects a
    // channel without a click has to set that option itself.
    EXPECT_FALSE(window.option1Checked[40]);
}

TEST_F(SelectChannelTest, RewritesTheCounterAndRedrawsTheChart) {
    window.counterText = QStringLiteral("stale");
    SelectChannel(store, window, 13);
    EXPECT_EQ(window.counterText, QStringLiteral("#2 / 2"));
    EXPECT_EQ(window.chartDraws, 1);
    EXPECT_EQ(window.chart.legend, QStringLiteral("TRXVU TX Volt"));
    EXPECT_EQ(window.chart.values, (std::vector<double>{12, 14}));
    // After the chart the grid shows the navigator's record again.
    EXPECT_EQ(window.text1[13], QStringLiteral("14.00"));
    EXPECT_EQ(window.HScroll1Value(), 2);
    EXPECT_EQ(window.counterText, QStringLiteral("#2 / 2"));
}

// The redraw is skipped when at least one of the two keys has both marks, held now and pressed
// since the last query. The sign bit means held and the lowest bit means pressed since, so -32767
// carries both, while -32768 and 1 carry one each and still allow the redraw.
TEST_F(SelectChannelTest, ShiftOrRightButtonPressedSinceLastTimeAndHeldSkipsTheRedraw) {
    constexpr std::int16_t kUp = 0;
    constexpr std::int16_t kHeld = -32768;              // down, pressed earlier
    constexpr std::int16_t kHeldNewlyPressed = -32767;  // down, pressed since last query
    constexpr std::int16_t kReleasedAgain = 1;          // pressed since, no longer down
    struct Case {
        std::int16_t shift;
        std::int16_t rightButton;
        bool redraws;
    };
    const Case cases[] = {
        {kUp, kUp, true},
        {kHeld, kUp, true},
        {kUp, kHeld, true},
        {kHeld, kHeld, true},
        {kReleasedAgain, kReleasedAgain, true},
        {kHeldNewlyPressed, kUp, false},
        {kUp, kHeldNewlyPressed, false},
        {kHeldNewlyPressed, kHeldNewlyPressed, false},
        {kHeldNewlyPressed, kHeld, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "shift " << c.shift << " right " << c.rightButton);
        window.keyStates = {{kVkShift, c.shift}, {kVkRightButton, c.rightButton}};
        window.keyQueries.clear();
        // The fixture's window is shared by the cases, so draw count, chart and grid text are put
        // back before each selection.
        window.chartDraws = 0;
        window.chart = ChartData{};
        window.text1[13] = QStringLiteral("untouched");
        SelectChannel(store, window, 13);

        // Both keys are asked every time, Shift first.
        EXPECT_EQ(window.keyQueries, (std::vector<int>{kVkShift, kVkRightButton}));
        EXPECT_EQ(window.chartDraws, c.redraws ? 1 : 0);
        EXPECT_EQ(window.chart.legend.isEmpty(), !c.redraws);
        EXPECT_EQ(window.text1[13],
                  c.redraws ? QStringLiteral("14.00") : QStringLiteral("untouched"));
        // The rest of the selection happens either way.
        EXPECT_EQ(store.CurrentChannel, 13);
        EXPECT_EQ(window.frame1Caption, QStringLiteral("TRXVU TX Volt (V)"));
        EXPECT_TRUE(window.text1Highlighted[13]);
    }
}

TEST_F(SelectChannelTest, EmptyStoreSelectsWithoutDrawing) {
    // Only the count goes to zero; the navigator still stands at 2, so it is the record count that
    // prevents the drawing.
    store.RecordCount = 0;
    SelectChannel(store, window, 13);
    EXPECT_EQ(store.CurrentChannel, 13);
    EXPECT_EQ(window.frame1Caption, QStringLiteral("TRXVU TX Volt (V)"));
    EXPECT_EQ(window.chartDraws, 0);
    // Both keys are asked even though there is nothing to draw.
    EXPECT_EQ(window.keyQueries.size(), 2u);
}

}  // namespace
}  // namespace orventa
