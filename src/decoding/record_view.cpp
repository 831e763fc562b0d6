#include "record_view.h"

#include <cmath>

#include "channel_catalogue.h"
#include "main_window_elements.h"

namespace orventa {

namespace {

// The locale's decimal mark. Arabic and Persian locales name U+066B, which
// belongs to their own digits; beside Latin digits they write ".", which
// also keeps a TLM report (one byte per character) free of "?".
QChar DecimalMark(const QLocale& locale) {
    const QString mark = locale.decimalPoint();
    if (mark.size() == 1 && mark[0].unicode() < 0x100) {
        return mark[0];
    }
    return u'.';
}

// A code the enumeration does not name, as the number it is: the shortest
// digits that read back as the value, never in exponent form for a byte.
QString UnnamedCodeText(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        return QString::number(value + 0.0, 'f', 0);  // never "-0"
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

QString ChannelDisplayText(int channel, double value, const QLocale& locale) {
    const ChannelInfo& info = Channel(channel);
    switch (info.rule) {
        case DisplayRule::Enumeration:
            for (const EnumText& name : info.names) {
                if (value == name.code) {
                    return QString::fromLatin1(name.text);
                }
            }
            return UnnamedCodeText(value);
        case DisplayRule::WholeNumber:
            return QString::number(std::floor(value) + 0.0, 'f', 0);  // never "-0"
        case DisplayRule::TwoDecimals: {
            // The locale chooses the decimal mark only: its own digits and
            // minus sign (U+2212 in Swedish) would not survive a TLM report.
            QString text = QString::number(value, 'f', 2);
            if (const QChar mark = DecimalMark(locale); mark != u'.') {
                text.replace(u'.', mark);
            }
            return text;
        }
    }
    return {};
}

void ShowRecord(const RecordStore& store, MainWindowElements& window, int n) {
    if (!RecordStore::IsSlot(n)) {
        return;
    }
    const TelemetryRecord& record = store.Slot(n);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        window.SetText1(ch, ChannelDisplayText(ch, record.Values[ch], store.DisplayLocale));
    }
    if (!store.Limits.IsEmpty()) {
        for (int ch = 0; ch < kChannelCount; ++ch) {
            const LimitVerdict verdict = store.Limits.Judge(ch, record.Values[ch]);
            window.SetText1Limit(ch, verdict.level, verdict.text);
        }
    }
    window.SetLabel3Caption(QStringLiteral("OBC Timestamp: "));
    window.SetLabel4Caption(QStringLiteral("RX Timestamp: ") + record.RxTime);
}

QString NavigatorCounterText(const RecordStore& store, const MainWindowElements& window) {
    if (store.RecordCount == 0) {
        return {};
    }
    return u'#' + QString::number(window.HScroll1Value()) + QStringLiteral(" / ") +
           QString::number(window.HScroll1Max());
}

void ShowRecordAtNavigator(const RecordStore& store, MainWindowElements& window) {
    // A slot beyond the count holds what an earlier import left there.
    const int position = window.HScroll1Value();
    if (position <= store.RecordCount) {
        ShowRecord(store, window, position);
    }
}

void ShowNavigatorRecord(const RecordStore& store, MainWindowElements& window) {
    window.ShowCounterText(NavigatorCounterText(store, window));
    ShowRecordAtNavigator(store, window);
}

}  // namespace orventa
