/*
 * Stands in for a real window by keeping what callers set and answering from it, with nothing
 * drawn. Code that works through MainWindowElements, such as PlotChannel, runs on it unchanged,
 * and the results are then read from the members. A few calls do more than store: the navigator
 * value is held within its maximum, debug lines are kept only on request, and chart draws and
 * event runs are counted. Writing a member directly goes past these rules. Channel numbers index
 * the arrays unchecked, so they must lie in 0 to kChannelCount - 1.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <map>

#include "channel_chart.h"
#include "main_window_elements.h"
#include "record_store.h"

namespace orventa {

// The main window's elements held in plain members: the window of the
// headless decoder, and of the tests, which read and preset them directly.
class InMemoryMainWindow : public MainWindowElements {
  public:
    // Discard makes AppendDebugLine drop its text, so debugText does not grow over a long run.
    enum class DebugPane { Keep, Discard };
    explicit InMemoryMainWindow(DebugPane debugPane = DebugPane::Keep);

    int HScroll1Value() const override { return navigatorValue; }
    int HScroll1Max() const override { return navigatorMax; }
    void SetHScroll1Value(int value) override;

    void AppendDebugLine(const QString& text) override;
    void ClearDebugPane() override { debugText.clear(); }
    bool KeepsDebugLines() const override { return keepDebugLines; }

    void SetLabel5Caption(const QString& text) override { label5 = text; }
    bool ShowsAddressLine() const override { return showsAddressLine; }

    QString Option1Caption(int channel) const override { return option1Caption[channel]; }
    void SetOption1Caption(int channel, const QString& text) override {
        option1Caption[channel] = text;
    }
    void SetOption1Checked(int channel, bool checked) override {
        option1Checked[channel] = checked;
    }
    QString Text1(int channel) const override { return text1[channel]; }
    void SetText1(int channel, const QString& text) override { text1[channel] = text; }
    // Level and text are stored as a pair apart from text1, so setting a limit leaves the shown
    // value as it is.
    void SetText1Limit(int channel, LimitLevel level, const QString& text) override {
        text1Limit[static_cast<std::size_t>(channel)] = level;
        text1LimitText[static_cast<std::size_t>(channel)] = text;
    }
    void SetText1Highlighted(int channel, bool highlighted) override {
        text1Highlighted[channel] = highlighted;
    }
    QString Label1Caption(int channel) const override { return label1Caption[channel]; }
    void SetLabel1Caption(int channel, const QString& text) override {
        label1Caption[channel] = text;
    }
    // Empties only the value texts; limit levels, limit texts and highlights stay until they are
    // set again.
    void ClearChannelValues() override { text1.fill(QString()); }

    void SetLabel3Caption(const QString& text) override { label3 = text; }
    void SetLabel4Caption(const QString& text) override { label4 = text; }

    void SetFrame1Caption(const QString& text) override { frame1Caption = text; }
    bool Check1Checked() const override { return check1Checked; }
    void ShowChart(const ChartData& data) override;
    // PlotChannel asks this before it gathers any data, so false saves building the chart, while
    // the record is still shown.
    bool ShowsChart() const override { return showsChart; }

    void SetLabel2Caption(const QString& text) override { label2 = text; }
    void SetCommand1Visible(bool visible) override { command1Visible = visible; }
    void SetShape10FillColor(std::uint32_t rgb) override { shape10Color = rgb; }
    void SetShape10ToolTip(const QString& text) override { shape10ToolTip = text; }

    void ShowStatus(const QString& text) override { statusText = text; }
    void ShowCounterText(const QString& text) override { counterText = text; }
    void SetBusyPointer(bool busy) override { busyPointer = busy; }
    // Only counts the call. No event is handled, so no other code can run in the middle of the
    // caller's work.
    void ProcessPendingEvents() override { ++pendingEventRuns; }
    std::int16_t AsyncKeyState(int virtualKey) override;
    void ShowMessageBox(const QString& text, const QString& title) override;

    // Element state, public so that tests can read and preset it.
    int navigatorValue = 1;
    int navigatorMax = 1;
    // The constructor sets this from its DebugPane argument, which overrides the value given here.
    bool keepDebugLines = true;
    QString debugText;
    QString label5;
    bool showsAddressLine = true;
    std::array<QString, kChannelCount> option1Caption;
    std::array<bool, kChannelCount> option1Checked{};
    std::array<QString, kChannelCount> text1;
    std::array<LimitLevel, kChannelCount> text1Limit{};
    std::array<QString, kChannelCount> text1LimitText;
    std::array<bool, kChannelCount> text1Highlighted{};
    std::array<QString, kChannelCount> label1Caption;
    QString label3;
    QString label4;
    QString frame1Caption;
    bool check1Checked = true;
    // No chart is built unless a test asks for one: the headless decoder
    // never looks at it.
    bool showsChart = false;
    ChartData chart;
    // Goes up by one with each ShowChart, which shows a redraw even when the new chart equals the
    // last; chart itself holds only the latest.
    int chartDraws = 0;
    QString label2;
    bool command1Visible = true;
    std::uint32_t shape10Color = 0xC0C0C0;
    QString shape10ToolTip;
    QString statusText;
    QString counterText;
    bool busyPointer = false;
    int pendingEventRuns = 0;
    // What each key query answers; unset keys answer 0 (up, not pressed).
    std::map<int, std::int16_t> keyStates;
    QStringList messageBoxes;  // "title: text" of every box shown

  protected:
    // Protected, so outside code cannot call it on this type. A test that writes navigatorMax
    // directly has to adjust navigatorValue itself, as only this call pulls it down.
    void SetHScroll1Max(int n) override;
};

}  // namespace orventa
