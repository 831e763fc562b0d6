#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <QWidget>

#include "config/settings.h"
#include "decoding/beacon_decoder.h"
#include "decoding/channel_catalogue.h"
#include "decoding/record_store.h"
#include "support/frames.h"
#include "ui/form1.h"

namespace orventa {

// The real main window over a store, with the channel catalogue written.
class Form1Test : public ::testing::Test {
  protected:
    Form1Test() : window(store, settings) {
        store.DisplayLocale = QLocale::c();
        InitChannelCatalogue(window);
    }

    template <class W>
    W* Find(const QString& name) {
        W* widget = window.findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    QPoint InTabs(QWidget* widget) { return widget->mapTo(Find<QWidget>("SSTab1"), QPoint()); }

    void AddRecords(int count) {
        for (int i = 0; i < count; ++i) {
            store.CurrentRxTime =
                QStringLiteral("2021-02-03 10:%1:00.000 UTC").arg(i % 60, 2, 10, QLatin1Char('0'));
            DecodeBeaconFrame(store, window, testing::PatternBeacon(i));
        }
        // The navigator takes its new maximum on the next turn of the
        // event loop, as between the frames of an import.
        QCoreApplication::processEvents();
    }

    RecordStore store;
    Settings settings;
    Form1 window;
};

}  // namespace orventa
