/*
 * Allocates all record slots up front and rewinds the store between imports.
 */
#include "record_store.h"

namespace orventa {

namespace {
QLocale DefaultDisplayLocale() {
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}
}  // namespace

RecordStore::RecordStore() : Records(kRecordCapacity), DisplayLocale(DefaultDisplayLocale()) {}

void RecordStore::Reset() {
    // Old slot contents stay readable, so readers must check the count.
    RecordCount = 0;
    StoreFullReported = false;
    CurrentFileIsSample = false;
}

}  // namespace orventa
