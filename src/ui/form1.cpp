/*
 * Builds the program's main window from positions given in twips and connects its controls to
 * functions that work on the record store. The constructor runs the Build methods once; many of
 * the handlers they connect pass the store and this window on, so that results come back through
 * the window's own setters. A click on a bar or on a point in the chart window first moves the
 * navigator, then asks for the record at its position. Imports end with a flush of the archive
 * feed. The live client is built after the other parts, because it is handed the window they make
 * up.
 */
#include "form1.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>

#include "archive/archive_feed.h"
#include "delivery/live_delivery.h"
#include "chart_window.h"
#include "keyboard_help.h"
#include "sharing_lamps.h"
#include "archive_range_dialog.h"
#include "channel_chart_view.h"
#include "config/program_info.h"
#include "outputs/tlm_report.h"
#include "decoding/channel_chart.h"
#include "decoding/channel_selection.h"
#include "decoding/record_view.h"
#include "eliding_line_edit.h"
#include "info_box.h"
#include "navigator_bar.h"
#include "screenshot.h"
#include "sources/import_command.h"
#include "sources/kiss_file_import.h"
#include "sources/live_client.h"
#include "sources/live_client_controls.h"
#include "sources/named_files_import.h"
#include "sources/satnogs_import.h"
#include "twips.h"
#include "widget_colors.h"

namespace orventa {

namespace {

const QColor kFormBackground(240, 240, 240);
const QColor kGreyText(128, 128, 128);
const QColor kLampGrey(192, 192, 192);

// The client area in twips. The tab control and the chart frame start at 120 and are 10455 wide,
// so they end at 10575 and leave 105 free at the right edge. A wider part needs a larger value
// here, since the window cannot be resized.
constexpr int kClientWidth = 10680;
constexpr int kClientHeight = 11385;
constexpr int kTabHeaderHeight = 360;  // twips; the pages start below it

// The layout was made for an 8.25-point sans serif of Arial's width.
QFont WindowFont() {
    QFont font;
    // The families are tried in this order, so the first one installed sets the text widths the
    // fixed cells have to hold.
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(8.25);
    return font;
}

// Returns a bold copy of the base font. A point size of 0 keeps the size of the base.
QFont BoldFont(const QFont& base, qreal pointSize = 0) {
    QFont font = base;
    font.setBold(true);
    if (pointSize > 0) {
        font.setPointSizeF(pointSize);
    }
    return font;
}

// Names and places a widget and returns the same pointer with its own type, so that creation,
// placing and assignment fit in one expression. The geometry counts from the widget's parent.
template <class W>
W* Place(W* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// Cell of a channel on its tab: column and row.
std::pair<int, int> GridCell(int channel) {
    // Channels 0 to 20 fill rows 0 to 6 from left to right: channel 13 gives 13 % 3 = 1 and 13 / 3
    // = 4, so column 1, row 4.
    if (channel <= 20) {
        return {channel % 3, channel / 3};
    }
    if (channel <= 22) {  // 21 and 22 stand alone in row 7
        return {channel - 21, 7};
    }
    // Row 7 has no third cell, so from here on the count is shifted by one to start again at
    // column 0: channel 23 gives 24 % 3 = 0 and 24 / 3 = 8. Channel 49 ends the page at column 2,
    // row 16.
    if (channel <= 49) {
        return {(channel + 1) % 3, (channel + 1) / 3};
    }
    // From channel 50 on the cells are on the second page, so the count starts again at column 0,
    // row 0.
    return {(channel - 50) % 3, (channel - 50) / 3};
}

}  // namespace

// The store and the settings are held by reference and must outlive the window; the destructor
// still writes to the store. The window flags leave out the maximize button, in keeping with the
// fixed size set at the end.
Form1::Form1(RecordStore& store, Settings& settings, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      store_(store),
      settings_(settings) {
    setObjectName(QStringLiteral("Form1"));
    qtRangeDialog_ = std::make_unique<QtArchiveRangeDialog>(this);
    // The window's own dialog is the default. SetArchiveRangeDialog can point this at another one,
    // which the window does not own.
    rangeDialog_ = qtRangeDialog_.get();
    setWindowTitle(QStringLiteral("ORVENTA Telemetry Decoder"));
    setWindowIcon(QIcon(QPixmap::fromImage(InfoPicture(QSize(64, 64)))));
    // Must come before the Build methods: they derive bold fonts from the window's font, and
    // FitCounterWidth measures text with it.
    setFont(WindowFont());

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(Px(kClientWidth), Px(kClientHeight));
    SetColors(client, kFormBackground);
    setCentralWidget(client);

    BuildTopRow(client);
    BuildTabs(client);
    BuildChartFrame(client);
    BuildBottomRow(client);
    BuildMenus();
    BuildLiveClient();

    // The size hint takes in the menu bar as well as the fixed client area, so this has to follow
    // BuildMenus.
    setFixedSize(sizeHint());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void Form1::BuildTopRow(QWidget* client) {
    check5_ = Place(new QCheckBox(QStringLiteral("TCP client"), client), "Check5",
                    TwipRect(120, 120, 1215, 255));
    shape10_ = Place(new QFrame(client), "Shape10", TwipRect(1560, 180, 255, 135));
    shape10_->setFrameShape(QFrame::Box);
    // The lamp starts grey; SetShape10FillColor gives it its later colours.
    SetColors(shape10_, kLampGrey);
    label2_ = Place(new QLabel(client), "Label2", TwipRect(1920, 120, 3400, 255));
    label2_->setTextFormat(Qt::PlainText);
    SetColors(label2_, kFormBackground, kGreyText);
    // Labels show what frames and files hold, so never as rich text.
    // Forwarding and the archive: their lamps beside the connection's.
    sharingLamps_ = new SharingLamps(client);
    sharingLamps_->setObjectName(QStringLiteral("SharingLamps"));
    // Just the position is taken from the rectangle; its zero size is not used.
    sharingLamps_->move(TwipRect(5400, 120, 0, 0).topLeft());
    label5_ = Place(new QLabel(client), "Label5", TwipRect(7650, 120, 2805, 255));
    label5_->setTextFormat(Qt::PlainText);
    label5_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label5_->setFont(BoldFont(font()));
    SetColors(label5_, kFormBackground, QColor(0, 0, 255));
}

void Form1::BuildLiveClient() {
    // The daily log goes to the program's folder, or to the user's data
    // folder when the program is installed.
    winsock1_ = new LiveKissClient(
        store_, *this, DefaultOutputFolder(QCoreApplication::applicationDirPath(), UserLogFolder()),
        this);
    liveControls_ = new LiveClientControls(*winsock1_, *this, this);  // Timer1 runs from here
    // The clicked signal comes from the user or from click(), not from setChecked(), so code that
    // sets the tick does not run this handler.
    connect(check5_, &QCheckBox::clicked, this, [this](bool checked) {
        // The server comes from conf.ini, read at start after the window was made.
        winsock1_->SetServer(settings_.RemoteHost, settings_.RemotePort, settings_.ServerProblem);
        winsock1_->SetDailyLogLimit(settings_.LogLimitMegabytes * LiveKissLog::kMegabyte);
        liveControls_->Check5Click(checked);
    });
}

// The chart window is made on first use and then kept, so a later call brings the same one back
// with the channels it had.
void Form1::OpenChartWindow() {
    if (chartWindow_ == nullptr) {
        chartWindow_ = new ChartWindow(store_, this);
        // UseArchive passes the target on just to a chart window that exists, so one made later
        // has to get it here.
        chartWindow_->UseArchive(archiveTarget_);
        // A click on a point shows that record in the grid.
        connect(chartWindow_, &ChartWindow::recordChosen, this, [this](int record) {
            // Records count from 1. The store may have changed since the chart was drawn, so a
            // number outside its present range is ignored.
            if (record >= 1 && record <= store_.RecordCount) {
                SetHScroll1Value(record);
                ShowRecordAtNavigator(store_, *this);
            }
        });
    }
    // The selected channel is added just when the window shows none. Otherwise the user's choice
    // stays and its curves are drawn anew.
    if (chartWindow_->Channels().isEmpty()) {
        chartWindow_->AddChannel(store_.CurrentChannel);
    } else {
        chartWindow_->Refresh();
    }
    chartWindow_->show();
    chartWindow_->raise();
    chartWindow_->activateWindow();
}

void Form1::ConnectAtStart() {
    // click() turns the tick over, so without this check a second call would switch the client
    // off.
    if (!check5_->isChecked()) {
        check5_->click();
    }
}

void Form1::SetLiveLogFolder(const QString& folder) {
    winsock1_->SetLogFolder(folder);
}

void Form1::BuildTabs(QWidget* client) {
    sstab1_ = Place(new QWidget(client), "SSTab1", TwipRect(120, 480, 10455, 4815));
    tabBar_ = Place(new QTabBar(sstab1_), "SSTab1.tabs", TwipRect(0, 0, 10455, kTabHeaderHeight));
    tabBar_->setExpanding(false);
    tabBar_->setDrawBase(false);
    tabPages_ = Place(new QStackedWidget(sstab1_), "SSTab1.pages",
                      TwipRect(0, kTabHeaderHeight, 10455, 4815 - kTabHeaderHeight));
    tabPages_->setFrameShape(QFrame::StyledPanel);
    // Tabs and pages are added in the same order, so the index of a tab is also the index of its
    // page.
    connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
        tabPages_->setCurrentIndex(index);
        if (DebugPaneShown()) {
            FlushDebugLines();  // the lines received while the pane was hidden
        }
    });

    // Radio buttons exclude each other by themselves just within one parent. The channels are
    // spread over two pages, so this group is what keeps a single channel selected.
    option1Group_ = new QButtonGroup(this);
    option1Group_->setExclusive(true);
    const char* titles[] = {"Beacon #1", "RAW", "debug"};
    QWidget* pages[3];
    for (int t = 0; t < 3; ++t) {
        pages[t] = new QWidget(tabPages_);
        pages[t]->setObjectName(QString::fromLatin1(titles[t]));
        // The page goes in before its tab: adding the first tab already emits currentChanged, and
        // the handler then finds a page at that index.
        tabPages_->addWidget(pages[t]);
        tabBar_->addTab(QString::fromLatin1(titles[t]));
    }
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const auto [column, row] = GridCell(ch);
        BuildChannelCell(pages[ch < 50 ? 0 : 1], ch, column, row, kTabHeaderHeight);
    }
    // The button id is the channel number. idClicked does not fire on setChecked(), so the program
    // can mark a channel without selecting it a second time.
    connect(option1Group_, &QButtonGroup::idClicked, this,
            [this](int channel) { SelectChannel(store_, *this, channel); });

    // Text5 stands at 120, 360 of the tab control, right below the tabs.
    text5_ = Place(new QPlainTextEdit(pages[2]), "Text5",
                   TwipRect(120, 360 - kTabHeaderHeight, 10215, 4335));
    text5_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamilies({QStringLiteral("Consolas"), mono.family()});
    mono.setPointSizeF(8.25);
    text5_->setFont(mono);
    text5_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text5_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// Places one channel's button, value box and unit label and enters them in the arrays under the
// channel number. The channel is also the button's id and part of the object names, so the three
// must stay in step.
void Form1::BuildChannelCell(QWidget* page, int channel, int column, int row, int pageTop) {
    const int x = 120 + 3480 * column;
    // Rows are measured from the top of the tab control, while the page starts below the tabs, so
    // pageTop is taken off. Row 4 gives 480 + 960 - 360 = 1080 on the page.
    const int y = 480 + 240 * row - pageTop;
    const QString index = QStringLiteral("(%1)").arg(channel);

    auto* option = new QRadioButton(page);
    option->setObjectName(QStringLiteral("Option1") + index);
    option->setGeometry(TwipRect(x, y, 1815, 255));
    SetColors(option, kFormBackground);
    option1Group_->addButton(option, channel);
    option1_[channel] = option;

    auto* text = new ElidingLineEdit(Qt::ElideRight, page);
    text->setObjectName(QStringLiteral("Text1") + index);
    text->setGeometry(TwipRect(x + 1920, y, 735, 285));
    // Negative margins give the text two pixels more at the top and at the bottom, so that it is
    // not cut in the low box.
    text->setTextMargins(0, -2, 0, -2);
    SetColors(text, Qt::white);
    text1_[channel] = text;
    // Typed text counts as the box's value as much as a decoded one.
    connect(text, &QLineEdit::textChanged, this, [this, channel] { UpdateValueToolTip(channel); });

    auto* unit = new QLabel(page);
    unit->setTextFormat(Qt::PlainText);
    unit->setObjectName(QStringLiteral("Label1") + index);
    unit->setGeometry(TwipRect(x + 2760, y, 495, 255));
    SetColors(unit, kFormBackground);
    label1_[channel] = unit;
}

void Form1::BuildChartFrame(QWidget* client) {
    label3_ = Place(new QLabel(client), "Label3", TwipRect(2520, 5520, 3255, 255));
    label3_->setTextFormat(Qt::PlainText);
    label4_ = Place(new QLabel(client), "Label4", TwipRect(5880, 5520, 4575, 255));
    label4_->setTextFormat(Qt::PlainText);
    label4_->setFont(BoldFont(font()));

    frame1_ = Place(new QGroupBox(client), "Frame1", TwipRect(120, 5880, 10455, 4935));
    // The chart is made outside the frame, so that it takes the window's
    // font and not the frame's bold caption font.
    chart_ = Place(new ChannelChartView(client), "MSChart1", TwipRect(120, 240, 10215, 4575));
    // A double-click opens the chart window with the chart's channel.
    connect(chart_, &QCustomPlot::mouseDoubleClick, this, [this] { OpenChartWindow(); });
    // A click on a bar shows that record in the grid.
    connect(chart_, &ChannelChartView::recordClicked, this, [this](int record) {
        if (record >= 1 && record <= store_.RecordCount) {
            // ShowRecordAtNavigator is not told the record, so the navigator has to stand on it
            // first.
            SetHScroll1Value(record);
            ShowRecordAtNavigator(store_, *this);
        }
    });
    // A font set on the widget itself is kept for what it sets, so the frame's bold font does not
    // replace it when the chart moves into the frame.
    chart_->setFont(font());
    chart_->setParent(frame1_);
    // setParent() moves a widget to the frame's top left corner, so the position has to be set
    // again.
    chart_->setGeometry(TwipRect(120, 240, 10215, 4575));
    frame1_->setFont(BoldFont(font(), 9.75));
    chart_->setToolTip(QStringLiteral("graphical value"));
    check1_ = Place(new QCheckBox(QStringLiteral("B"), frame1_), "Check1",
                    TwipRect(9720, 4560, 375, 255));
    check1_->setFont(font());
    check1_->setStyleSheet(QStringLiteral("QCheckBox { spacing: 1px; }"));
    check1_->setChecked(true);
    // The box overlaps the chart: both end at 4815 twips in the frame. It has to stay on top to be
    // seen and clicked.
    check1_->raise();
    // "B" stands over the chart's lower right corner: the time labels end
    // above it.
    chart_->ReserveBelowLabels(chart_->geometry().bottom() - check1_->geometry().top() + 2);
    connect(check1_, &QCheckBox::clicked, this,
            [this] { PlotChannel(store_, *this, store_.CurrentChannel); });
}

void Form1::BuildBottomRow(QWidget* client) {
    command1_ = Place(new QPushButton(QStringLiteral("S"), client), "Command1",
                      TwipRect(120, 10920, 495, 315));
    connect(command1_, &QPushButton::clicked, this, [this] {
        TakeScreenshot(centralWidget(), check1_, command1_, picture2_, settings_, store_, *this);
    });

    // A status too long for the line keeps its start (what happened) and
    // its end (the reason), with "…" where the middle is left out.
    text4_ = Place(new ElidingLineEdit(Qt::ElideMiddle, client), "Text4",
                   TwipRect(720, 10920, 7335, 285));
    text4_->setFrame(false);
    text4_->setReadOnly(true);
    // Without focus the line keeps to its shortened form; an ElidingLineEdit that has the focus
    // shows its text whole. The complete status can still be read with text().
    text4_->setFocusPolicy(Qt::NoFocus);
    SetColors(text4_, kFormBackground, kGreyText);

    // A plain line edit, which marks no cut, so FitCounterWidth makes sure the counter fits.
    text2_ = Place(new QLineEdit(client), "Text2", TwipRect(8160, 10920, 975, 285));
    text2_->setFrame(false);
    text2_->setReadOnly(true);
    text2_->setFocusPolicy(Qt::NoFocus);
    text2_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetColors(text2_, kFormBackground, palette().color(QPalette::WindowText));
    FitCounterWidth();

    hscroll1_ = Place(new NavigatorBar(client), "HScroll1", TwipRect(9240, 10920, 1335, 375));
    // Range and value are set before valueChanged is connected, so building the window does not
    // ask for a record.
    hscroll1_->setRange(1, 1);
    hscroll1_->setValue(1);
    // Only the user moves the navigator; the program changes its range with
    // signals blocked, so a move always means "show this record".
    connect(hscroll1_, &QScrollBar::valueChanged, this,
            [this] { ShowNavigatorRecord(store_, *this); });
    // New records, or an import: the chart window draws them too.
    connect(hscroll1_, &NavigatorBar::maximumTaken, this, [this] {
        // A hidden chart window is left as it is; OpenChartWindow refreshes it when it is opened
        // again.
        if (chartWindow_ != nullptr && chartWindow_->isVisible()) {
            chartWindow_->Refresh();
        }
    });
}

void Form1::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    QAction* openKiss = file->addAction(QStringLiteral("Open KISS File"));
    openKiss->setObjectName(QStringLiteral("MnuOpenKISSFile"));
    connect(openKiss, &QAction::triggered, this, [this] { RunImport(KissImportCommand()); });
    QAction* openCsv = file->addAction(QStringLiteral("Open SatNOGS CSV"));
    openCsv->setObjectName(QStringLiteral("MnuOpenServerLog"));
    connect(openCsv, &QAction::triggered, this, [this] { RunImport(SatnogsImportCommand()); });
    QAction* fromArchive = file->addAction(QStringLiteral("Open from archive…"));
    fromArchive->setObjectName(QStringLiteral("MnuOpenFromArchive"));
    connect(fromArchive, &QAction::triggered, this, [this] { OpenFromArchive(); });
    QAction* exit = file->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("MenuFileExit"));
    connect(exit, &QAction::triggered, qApp, &QCoreApplication::quit);

    QMenu* tlm = menuBar()->addMenu(QStringLiteral("TLM File"));
    tlm->setObjectName(QStringLiteral("MnuSettings"));
    QAction* csv = tlm->addAction(QStringLiteral("Write CSV File"));
    csv->setObjectName(QStringLiteral("WriteCSVFile"));
    // The save dialog is a member that the command borrows, as the imports do with the open
    // dialog.
    connect(csv, &QAction::triggered, this,
            [this] { WriteCsvFileCommand(store_, *this, saveDialog_); });
    QAction* tlmFile = tlm->addAction(QStringLiteral("Write TLM File"));
    tlmFile->setObjectName(QStringLiteral("WriteTLMFile"));
    connect(tlmFile, &QAction::triggered, this, [this] { WriteTlmFile(store_, *this); });

    QMenu* chart = menuBar()->addMenu(QStringLiteral("Chart"));
    chart->setObjectName(QStringLiteral("MnuChart"));
    QAction* chartWindow = chart->addAction(QStringLiteral("Chart window…"));
    chartWindow->setObjectName(QStringLiteral("MnuChartWindow"));
    // The shortcut does the same as a double-click on the chart: both end in OpenChartWindow.
    chartWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(chartWindow, &QAction::triggered, this, [this] { OpenChartWindow(); });

    QAction* info = menuBar()->addAction(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("MnuInfo"));
    connect(info, &QAction::triggered, this, [this] { ShowInfoBox(this); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("MnuHelp"));
    QAction* keys = help->addAction(QStringLiteral("Keys…"));
    keys->setObjectName(QStringLiteral("MnuKeys"));
    connect(keys, &QAction::triggered, this,
            [this] { ShowMessageBox(KeyboardHelpText(), QStringLiteral("Keys")); });
}

void Form1::closeEvent(QCloseEvent* event) {
    // Closing this window ends the program outright, without relying on Qt's rule about the last
    // window closed.
    event->accept();
    QCoreApplication::quit();
}

// Text2 must show every counter up to "#10000 / 10000" whole. Where the
// window's font makes that wider than the box, the box grows to the left,
// into the end of the status line; its right edge, next to the navigator,
// stays.
void Form1::FitCounterWidth() {
    // arg() replaces both places marked %1, so a capacity of 10000 gives "#10000 / 10000".
    const QString widest = QStringLiteral("#%1 / %1").arg(kRecordCapacity);
    constexpr int kLineEditMargins = 2 * 2 + 2;
    const int needed = text2_->fontMetrics().horizontalAdvance(widest) + kLineEditMargins;
    if (needed <= text2_->width()) {
        return;
    }
    // The gap has to be read before either box changes, because it is restored from the counter's
    // new left edge.
    const int gap = text2_->x() - (text4_->x() + text4_->width());
    QRect counter = text2_->geometry();
    // right() is the last column inside, hence the + 1. With the right edge at 608 and 80 pixels
    // needed, the left edge becomes 529 and the width is exactly 80.
    counter.setLeft(counter.right() + 1 - needed);
    text2_->setGeometry(counter);
    text4_->resize(counter.left() - gap - text4_->x(), text4_->height());
}

void Form1::RunImport(const ImportCommand& command) {
    RunImportCommand(store_, *this, openDialog_, command);
    // The feed may still hold frames of this import, so they are handed on now instead of waiting
    // for more. With the archive off there is no feed and this does nothing.
    FlushArchiveFeed();
}

QList<FileFailure> Form1::ImportFilesAtStart(const QStringList& paths) {
    // What the start said (which conf.ini was read) stays beside what the
    // import says.
    const QString started = text4_->text();
    // The start's message has to be read before this call, since the import writes its own status
    // over it.
    QList<FileFailure> failures = ImportNamedFiles(store_, *this, paths, true);
    FlushArchiveFeed();
    // Nothing is added when the start said nothing or when the import left the status as it was,
    // which would show the same message twice. Otherwise the import's message comes first, then ";
    // " and the start's.
    if (!started.isEmpty() && text4_->text() != started) {
        ShowStatus(text4_->text() + QStringLiteral("; ") + started);
    }
    return failures;
}

}  // namespace orventa
