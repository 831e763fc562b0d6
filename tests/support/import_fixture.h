#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QTemporaryDir>

#include "decoding/channel_catalogue.h"
#include "decoding/in_memory_main_window.h"
#include "decoding/record_store.h"
#include "support/files.h"

namespace orventa::testing {

// The display locale the tests pin: English, without group separators.
inline QLocale EnglishDisplayLocale() {
    QLocale locale(QLocale::English, QLocale::UnitedStates);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// A store, an in-memory window with its catalogue, and a folder for the
// files an import test writes.
class ImportFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        InitChannelCatalogue(window);
        window.showsChart = true;  // the imports end by charting channel 0
    }

    // A new store and window, for each case of a table.
    void Fresh() {
        store = RecordStore();
        window = InMemoryMainWindow();
        InitChannelCatalogue(window);
        window.showsChart = true;
    }

    QString WriteFile(const QString& name, const QByteArray& content) {
        return testing::WriteFile(dir, name, content);
    }

    QTemporaryDir dir;
    RecordStore store;
    InMemoryMainWindow window;
};

}  // namespace orventa::testing
