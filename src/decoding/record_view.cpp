#include "record_view.h"

#include <cmath>

#include "channel_catalogue.h"
#include "main_window_elements.h"

namespace orventa {

std::optional<QString> ChannelDisplayText(int channel, double value, const QLocale& locale) {
    const ChannelInfo& info = Channel(channel);
    switch (info.rule) {
        case DisplayRule::Enumeration:
            for (const EnumText& name : info.names) {
                if (value == name.code) {
                    return QString::fromLatin1(name.text);
                }
            }
            return std::nullopt;
        case DisplayRule::WholeNumber:
            return QString::number(std::floor(value) + 0.0, 'f', 0);  // never "-0"
        case DisplayRule::TwoDecimals:
            return locale.toString(value, 'f', 2);
    }
    return std::nullopt;
}

void ShowRecord(const RecordStore& store, MainWindowElements& window, int n) {
    if (!RecordStore::IsSlot(n)) {
        return;
    }
    const TelemetryRecord& record = store.Slot(n);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        if (auto text = ChannelDisplayText(ch, record.Values[ch], store.DisplayLocale)) {
            window.SetText1(ch, *text);
        }
    }
    window.SetLabel3Caption(QStringLiteral("OBC Timestamp: ") + record.ObcTime);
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
