// What an operator reads in the main window: whole numbers or a visible
// cut, a counter that fits, tooltips, plain-text labels.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>

#include "decoding/channel_selection.h"
#include "ui/channel_chart_view.h"
#include "ui/eliding_line_edit.h"
#include "ui/form1_fixture.h"

namespace orventa {
namespace {

class Form1Display : public Form1Test {};

TEST_F(Form1Display, CounterShowsTheLargestRecordNumberWhole) {
    auto* text2 = Find<QLineEdit>("Text2");
    auto* text4 = Find<QLineEdit>("Text4");
    window.ShowCounterText(QStringLiteral("#10000 / 10000"));

    // The text fits inside the box's margins at the box's own font.
    const int textWidth = text2->fontMetrics().horizontalAdvance(text2->text());
    EXPECT_LE(textWidth + 4, text2->width());
    // The box keeps its right edge beside the navigator; the status line
    // ends before it.
    EXPECT_EQ(text2->geometry().right(), 544 + 65 - 1);
    EXPECT_EQ(text2->y(), 728);
    EXPECT_LT(text4->geometry().right(), text2->x());
    EXPECT_EQ(text4->x(), 48);
}

TEST_F(Form1Display, ValueTooWideForItsBoxShowsThatItIsCut) {
    auto* nbTc = Find<ElidingLineEdit>("Text1(7)");
    auto* swMode = Find<ElidingLineEdit>("Text1(0)");
    auto* volts = Find<ElidingLineEdit>("Text1(13)");
    window.SetText1(7, QStringLiteral("1432363588.00"));
    window.SetText1(0, QStringLiteral("OPERATIONAL"));
    window.SetText1(13, QStringLiteral("3.21"));

    for (ElidingLineEdit* box : {nbTc, swMode}) {
        SCOPED_TRACE(box->text().toStdString());
        EXPECT_GT(box->fontMetrics().horizontalAdvance(box->text()), box->width());
        EXPECT_FALSE(box->TextFits());
        EXPECT_TRUE(box->ShownText().endsWith(u'\u2026'));
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->ShownText()), box->width());
    }
    // The box itself, and so the TLM report, keeps the whole text.
    EXPECT_EQ(window.Text1(7), QStringLiteral("1432363588.00"));
    EXPECT_TRUE(volts->TextFits());
    EXPECT_EQ(volts->ShownText(), QStringLiteral("3.21"));

    // A box with the focus shows the whole text for editing.
    window.show();
    window.activateWindow();
    nbTc->setFocus();
    if (nbTc->hasFocus()) {
        EXPECT_EQ(nbTc->ShownText(), QStringLiteral("1432363588.00"));
    }
}

TEST_F(Form1Display, EveryElidingLineEditTooltipHoldsCaptionWholeTextAndUnit) {
    window.SetText1(7, QStringLiteral("1432363588.00"));
    window.SetText1(13, QStringLiteral("3.21"));
    EXPECT_EQ(Find<QLineEdit>("Text1(7)")->toolTip(), QStringLiteral("NB TC: 1432363588.00"));
    EXPECT_EQ(Find<QLineEdit>("Text1(13)")->toolTip(), QStringLiteral("TRXVU TX Volt: 3.21 V"));
    EXPECT_EQ(Find<QLineEdit>("Text1(40)")->toolTip(), QStringLiteral("Temp raw"));

    // Typed text is what the box holds, so the tooltip follows it too.
    Find<QLineEdit>("Text1(13)")->setText(QStringLiteral("typed"));
    EXPECT_EQ(Find<QLineEdit>("Text1(13)")->toolTip(), QStringLiteral("TRXVU TX Volt: typed V"));
}

// A value beyond a limit colours its box yellow (warning) or red (alarm),
// also the selected channel's, and its tooltip names the limit; within
// them again, the box is as it was.
TEST_F(Form1Display, ValueBeyondALimitColoursItsBoxAndItsTooltipNamesTheLimit) {
    auto* volts = Find<QLineEdit>("Text1(13)");
    const auto base = [&] { return volts->palette().color(QPalette::Base); };
    window.SetText1(13, QStringLiteral("9.50"));
    window.SetText1Limit(13, LimitLevel::Alarm, QStringLiteral("above the high alarm limit 9"));
    EXPECT_EQ(base(), QColor(255, 96, 96));
    EXPECT_EQ(volts->toolTip(),
              QStringLiteral("TRXVU TX Volt: 9.50 V, above the high alarm limit 9"));
    window.SetText1Highlighted(13, true);
    window.SetText1Limit(13, LimitLevel::Warning, QStringLiteral("above the high warning limit 8.6"));
    EXPECT_EQ(base(), QColor(255, 215, 0));
    window.SetText1Limit(13, LimitLevel::Normal, QString());
    EXPECT_EQ(base(), QColor(255, 255, 192));  // the selected channel's colour
    EXPECT_EQ(volts->toolTip(), QStringLiteral("TRXVU TX Volt: 9.50 V"));
    window.SetText1Highlighted(13, false);
    EXPECT_EQ(base(), QColor(Qt::white));
}

TEST_F(Form1Display, DebugPaneIsFilledWhenItsTabIsShown) {
    AddRecords(3);
    QCoreApplication::processEvents();
    auto* pane = Find<QPlainTextEdit>("Text5");
    EXPECT_TRUE(pane->toPlainText().isEmpty());  // its tab is hidden

    Find<QTabBar>("SSTab1.tabs")->setCurrentIndex(2);
    EXPECT_EQ(pane->toPlainText().count(QStringLiteral(" UTC | ")), 3);
    // While it is shown, new lines follow as the window gets to them.
    AddRecords(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->toPlainText().count(QStringLiteral(" UTC | ")), 4);
}

TEST_F(Form1Display, TabsKeepTheirCaptionsAndOrder) {
    auto* tabs = Find<QTabBar>("SSTab1.tabs");
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i) {
        captions << tabs->tabText(i);
    }
    EXPECT_EQ(captions, QStringList({"Beacon #1", "RAW", "debug"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(Form1Display, LabelsShowFrameAndFileTextsAsWritten) {
    window.SetLabel5Caption(QStringLiteral("<B>-1-><i>x</i>"));
    window.SetLabel4Caption(QStringLiteral("RX Timestamp: <b>late</b>"));
    window.SetLabel2Caption(QStringLiteral("[<B>:8001]"));
    for (const char* name : {"Label2", "Label3", "Label4", "Label5", "Label1(13)"}) {
        EXPECT_EQ(Find<QLabel>(QString::fromLatin1(name))->textFormat(), Qt::PlainText) << name;
    }
}

TEST_F(Form1Display, LongStatusKeepsItsStartAndItsReasonInView) {
    const QString status = QStringLiteral("242 bytes has been added to /a/very/long/path/") +
                           QString(200, u'x') +
                           QStringLiteral(".kss; store full (10000 records): not shown");
    window.ShowStatus(status);
    auto* text4 = Find<ElidingLineEdit>("Text4");
    EXPECT_EQ(text4->text(), status);
    EXPECT_EQ(text4->toolTip(), status);
    const QString shown = text4->ShownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("242 bytes has been added to ")))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("not shown"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u'\u2026'));
}

TEST_F(Form1Display, TimeLabelsEndAboveTheBarBox) {
    auto* chart = Find<ChannelChartView>("MSChart1");
    auto* check1 = Find<QWidget>("Check1");
    AddRecords(300);
    window.SetOption1Checked(0, true);
    SelectChannel(store, window, 0);
    // Below the labels the chart keeps free at least the part of "B" that
    // stands over it.
    const int overlap = chart->geometry().bottom() - check1->geometry().top() + 1;
    EXPECT_GE(chart->xAxis->padding(), overlap);
    // The legend stands above the highest bar.
    double highest = -qInf();
    for (double v : chart->Shown().values) {
        highest = std::max(highest, v);
    }
    EXPECT_LT(chart->legend->outerRect().bottom(), chart->yAxis->coordToPixel(highest));
}

}  // namespace
}  // namespace orventa
