#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <span>

#include "limits/channel_limits.h"
#include "number_text.h"

namespace orventa {

struct ChartData;

// Virtual-key codes the channel selection asks about.
inline constexpr int kVkRightButton = 2;
inline constexpr int kVkShift = 16;

// The main window as the core sees it: its elements, named by their form
// names, and the few operations the rest of the program performs on them.
// The desktop window implements it with real widgets; InMemoryMainWindow
// keeps the same state in plain members for the headless decoder and the
// tests. Nothing behind this interface makes decisions of its own: logic
// that both windows share lives in the non-virtual members below or in the
// core procedures that call them.
class MainWindowElements {
  public:
    virtual ~MainWindowElements() = default;

    // --- HScroll1, the record navigator (minimum 1) ---
    virtual int HScroll1Value() const = 0;
    virtual int HScroll1Max() const = 0;
    // Moves the navigator without the effect of a user's move; a position
    // outside 1..maximum is clamped.
    virtual void SetHScroll1Value(int value) = 0;
    // The navigator never offers a record that cannot exist: its maximum
    // stays within 1 and the store's capacity, and the position follows a
    // maximum that drops below it.
    void SetNavigatorMax(int n);

    // --- Text5, the debug pane ---
    // Appends the text and CR LF.
    virtual void AppendDebugLine(const QString& text) = 0;
    // Appends the line of a decoded frame: its reception time, " | ", and
    // hexText, or the frame's bytes in upper-case hexadecimal when hexText
    // is empty. A window may keep the bytes and write the digits only when
    // the pane is seen; this one appends the line at once.
    virtual void AppendDebugFrame(const QString& rxTime, std::span<const std::uint8_t> frame,
                                  QByteArrayView hexText) {
        QString line = rxTime + QLatin1String(" | ");
        if (hexText.isEmpty()) {
            AppendHexDigits(line, reinterpret_cast<const char*>(frame.data()),
                            static_cast<qsizetype>(frame.size()));
        } else {
            line += QString::fromLatin1(hexText);
        }
        AppendDebugLine(line);
    }
    virtual void ClearDebugPane() = 0;
    // An import of a file of this many bytes begins: a window that keeps
    // its frames' lines may take room for about as many bytes at once.
    virtual void ExpectDebugFrames(qsizetype /*fileBytes*/) {}
    // A window that shows no debug pane lets the decoder skip building lines.
    virtual bool KeepsDebugLines() const { return true; }

    // --- Label5, address line of the last decoded beacon ---
    virtual void SetLabel5Caption(const QString& text) = 0;
    // A window that shows no address line lets the decoder skip building it.
    virtual bool ShowsAddressLine() const { return true; }

    // --- the channel grid: Option1(i), Text1(i), Label1(i), i = 0..100 ---
    virtual QString Option1Caption(int channel) const = 0;
    virtual void SetOption1Caption(int channel, const QString& text) = 0;
    virtual void SetOption1Checked(int channel, bool checked) = 0;
    virtual QString Text1(int channel) const = 0;
    virtual void SetText1(int channel, const QString& text) = 0;
    virtual void SetText1Highlighted(int channel, bool highlighted) = 0;
    // A value beyond its channel's limits: the box coloured yellow for a
    // warning, red for an alarm, its tooltip naming the limit (text).
    virtual void SetText1Limit(int /*channel*/, LimitLevel /*level*/, const QString& /*text*/) {}
    virtual QString Label1Caption(int channel) const = 0;
    virtual void SetLabel1Caption(int channel, const QString& text) = 0;
    // Text1(0) to Text1(100) become empty.
    virtual void ClearChannelValues() = 0;

    // --- Label3 and Label4, the timestamp lines of the shown record ---
    virtual void SetLabel3Caption(const QString& text) = 0;
    virtual void SetLabel4Caption(const QString& text) = 0;

    // --- Frame1 and the chart inside it ---
    virtual void SetFrame1Caption(const QString& text) = 0;
    // Check1: checked means bars, unchecked a line.
    virtual bool Check1Checked() const = 0;
    virtual void ShowChart(const ChartData& chart) = 0;
    // A window that shows no chart lets the chart data go unbuilt.
    virtual bool ShowsChart() const { return true; }

    // --- Label2, the server address and then the connection state ---
    virtual void SetLabel2Caption(const QString& text) = 0;

    // --- Shape10, the connection lamp: its fill colour as 0xRRGGBB ---
    virtual void SetShape10FillColor(std::uint32_t rgb) = 0;
    // ... and its tooltip: the connection's state, and when the last frame came.
    virtual void SetShape10ToolTip(const QString& /*text*/) {}

    // --- Command1, the screenshot button "S" ---
    virtual void SetCommand1Visible(bool visible) = 0;

    // --- Text4, the status line; Text2, the record counter ---
    virtual void ShowStatus(const QString& text) = 0;
    virtual void ShowCounterText(const QString& text) = 0;

    // --- the mouse pointer, the event loop, keys, message boxes ---
    virtual void SetBusyPointer(bool busy) = 0;
    virtual void ProcessPendingEvents() = 0;
    // Like the platform's asynchronous key query: bit 15 (the sign) is set
    // while the key is down, bit 0 when it was pressed since the previous
    // query of the same key.
    virtual std::int16_t AsyncKeyState(int virtualKey) = 0;
    virtual void ShowMessageBox(const QString& text, const QString& title) = 0;

  protected:
    virtual void SetHScroll1Max(int n) = 0;
};

}  // namespace orventa
