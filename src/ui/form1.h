#pragma once

#include <QImage>
#include <QMainWindow>
#include <array>
#include <memory>
#include <optional>

#include "archive/archive_target.h"
#include "config/settings.h"
#include "decoding/main_window_elements.h"
#include "decoding/record_store.h"
#include "key_tracker.h"
#include "open_file_dialog.h"
#include "pending_debug_text.h"
#include "save_file_dialog.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabBar;
class QStackedWidget;

namespace orventa {

class SidsForwarder;
class ArchiveWriter;
class ArchiveFeed;
class LiveDelivery;
class SharingLamps;
class ChartWindow;
class ArchiveRangeDialog;
class QtArchiveRangeDialog;

class ChannelChartView;
class NavigatorBar;
class ElidingLineEdit;
class LiveKissClient;
class LiveClientControls;

// The program's one working window: the channel grid on two tabs, the debug
// pane, the chart, the navigator, the status line and the TCP controls.
// Elements carry their form names as object names ("Text1(13)", "HScroll1").
// What the window does on a click is the core's: it only hands events on.
class Form1 : public QMainWindow, public MainWindowElements {
    Q_OBJECT
  public:
    Form1(RecordStore& store, Settings& settings, QWidget* parent = nullptr);
    ~Form1() override;

    // MainWindowElements
    int HScroll1Value() const override;
    int HScroll1Max() const override;
    void SetHScroll1Value(int value) override;
    void AppendDebugLine(const QString& text) override;
    void AppendDebugFrame(const QString& rxTime, std::span<const std::uint8_t> frame,
                          QByteArrayView hexText) override;
    void ClearDebugPane() override;
    void ExpectDebugFrames(qsizetype fileBytes) override;
    void SetLabel5Caption(const QString& text) override;
    QString Option1Caption(int channel) const override;
    void SetOption1Caption(int channel, const QString& text) override;
    void SetOption1Checked(int channel, bool checked) override;
    QString Text1(int channel) const override;
    void SetText1(int channel, const QString& text) override;
    void SetText1Highlighted(int channel, bool highlighted) override;
    QString Label1Caption(int channel) const override;
    void SetLabel1Caption(int channel, const QString& text) override;
    void ClearChannelValues() override;
    void SetLabel3Caption(const QString& text) override;
    void SetLabel4Caption(const QString& text) override;
    void SetFrame1Caption(const QString& text) override;
    bool Check1Checked() const override;
    void ShowChart(const ChartData& chart) override;
    void SetLabel2Caption(const QString& text) override;
    void SetCommand1Visible(bool visible) override;
    void SetShape10FillColor(std::uint32_t rgb) override;
    void SetShape10ToolTip(const QString& text) override;
    void SetText1Limit(int channel, LimitLevel level, const QString& text) override;
    void ShowStatus(const QString& text) override;
    void ShowCounterText(const QString& text) override;
    void SetBusyPointer(bool busy) override;
    void ProcessPendingEvents() override;
    std::int16_t AsyncKeyState(int virtualKey) override;
    void ShowMessageBox(const QString& text, const QString& title) override;

    // The debug pane's whole text, lines not yet shown included.
    QString DebugText();

    // Where the live client writes its daily logs (the program's folder
    // unless told otherwise).
    void SetLiveLogFolder(const QString& folder);

    // Imports files named on the command line as if chosen in the dialog;
    // returns the files that could not be read.
    QList<FileFailure> ImportFilesAtStart(const QStringList& paths);

    // Hands every data frame the TCP client receives to the forwarder. The
    // lamp's tooltip keeps its counts; the status line says when forwarding
    // stops working, and keeps saying it before every status until it works
    // again, which it says once.
    void ShareLiveFrames(SidsForwarder& forwarder);

    // The telemetry archive (nothing: it is off). With a writer, every data
    // frame of the TCP client and of the imports goes to it; the status
    // line says when the archive stops taking frames and when it takes
    // them again. "Open from archive…" reads the target.
    void UseArchive(const std::optional<ArchiveTarget>& target, ArchiveWriter* writer,
                    const QString& station);
    // Opens the chart window (or brings it up), with the selected channel
    // when it shows none.
    void OpenChartWindow();
    ChartWindow* Charts() const { return chartWindow_; }
    // Ticks "TCP client" as a click would, unless it is ticked.
    void ConnectAtStart();
    // Hands the last frames of the newest daily log to forwarding and the
    // archive again, once both are set up: a frame that the end of the last
    // run caught between the log and their journals goes on now.
    void ResumeLiveDelivery();
    // The dialog "Open from archive…" asks for its range with (tests).
    void SetArchiveRangeDialog(ArchiveRangeDialog& dialog);
    void OpenFromArchive();

  protected:
    void SetHScroll1Max(int n) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildTopRow(QWidget* client);
    void BuildTabs(QWidget* client);
    void BuildChannelCell(QWidget* page, int channel, int column, int row, int pageTop);
    void BuildChartFrame(QWidget* client);
    void BuildBottomRow(QWidget* client);
    void BuildMenus();
    void BuildLiveClient();
    void FlushDebugLines();
    void QueueDebugFlush();
    bool DebugPaneShown() const;
    void FitCounterWidth();
    void UpdateValueToolTip(int channel);
    void PaintText1(int channel);
    void RunImport(const ImportCommand& command);
    void FlushArchiveFeed();
    LiveDelivery& Delivery();
    void ShowForwardingState(const SidsForwarder& forwarder);
    void ShowArchiveState();

    RecordStore& store_;
    Settings& settings_;
    KeyTracker keys_;
    QtOpenFileDialog openDialog_{this};
    QtSaveFileDialog saveDialog_{this};

    QCheckBox* check5_ = nullptr;
    QFrame* shape10_ = nullptr;
    SharingLamps* sharingLamps_ = nullptr;
    ChartWindow* chartWindow_ = nullptr;
    QString forwardingProblem_;  // while forwarding fails
    ArchiveWriter* archiveWriter_ = nullptr;
    QString archiveNote_;  // the writer's last problem or notice
    // While forwarding does not work: why, said before every status.
    std::optional<ArchiveTarget> archiveTarget_;
    std::unique_ptr<ArchiveFeed> archiveFeed_;
    std::unique_ptr<LiveDelivery> delivery_;
    std::unique_ptr<QtArchiveRangeDialog> qtRangeDialog_;
    ArchiveRangeDialog* rangeDialog_ = nullptr;
    QLabel* label2_ = nullptr;
    QLabel* label5_ = nullptr;
    QWidget* sstab1_ = nullptr;
    QTabBar* tabBar_ = nullptr;
    QStackedWidget* tabPages_ = nullptr;
    QPlainTextEdit* text5_ = nullptr;
    QButtonGroup* option1Group_ = nullptr;
    std::array<QRadioButton*, kChannelCount> option1_{};
    std::array<ElidingLineEdit*, kChannelCount> text1_{};
    std::array<bool, kChannelCount> text1Highlighted_{};
    std::array<LimitLevel, kChannelCount> text1Limit_{};
    std::array<QString, kChannelCount> text1LimitText_;
    std::array<QLabel*, kChannelCount> label1_{};
    QLabel* label3_ = nullptr;
    QLabel* label4_ = nullptr;
    QGroupBox* frame1_ = nullptr;
    ChannelChartView* chart_ = nullptr;
    QCheckBox* check1_ = nullptr;
    QPushButton* command1_ = nullptr;
    ElidingLineEdit* text4_ = nullptr;
    QLineEdit* text2_ = nullptr;
    NavigatorBar* hscroll1_ = nullptr;

    LiveKissClient* winsock1_ = nullptr;
    LiveClientControls* liveControls_ = nullptr;
    QImage picture2_;               // the screenshot buffer, never shown
    PendingDebugText pendingDebug_;  // not yet in the pane
    bool debugFlushQueued_ = false;
    bool busy_ = false;
};

}  // namespace orventa
