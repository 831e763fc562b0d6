#pragma once

#include <QLocale>
#include <QString>

#include "record_store.h"

namespace orventa {

class MainWindowElements;

// The display text of a channel value: an enumeration name, a whole number
// (rounded down) or two decimals with the locale's decimal mark (digits and
// minus sign as in the C locale). An enumeration code without a name shows
// as the plain number ("255"), so that no box keeps an earlier record's name.
QString ChannelDisplayText(int channel, double value, const QLocale& locale);

// Writes slot n into the channel grid and the two timestamp lines. n = 0,
// or a number outside the store, changes nothing.
void ShowRecord(const RecordStore& store, MainWindowElements& window, int n);

// "#position / maximum" of the navigator; empty while the store holds no
// record, so that an empty store names no record.
QString NavigatorCounterText(const RecordStore& store, const MainWindowElements& window);

// Writes the navigator's record into the grid, when it has been counted.
void ShowRecordAtNavigator(const RecordStore& store, MainWindowElements& window);

// The navigator moved: the counter and the record at its position, when
// that record has been counted.
void ShowNavigatorRecord(const RecordStore& store, MainWindowElements& window);

}  // namespace orventa
