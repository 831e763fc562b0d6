#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "record_store.h"

namespace orventa {

class MainWindowElements;

// What the chart shows: one series, one category per record.
struct ChartData {
    QString legend;              // the channel's caption, without unit
    bool bars = true;            // bars, else a line
    std::vector<double> values;  // row r-1 holds record r
    QStringList rxTimes;         // each record's reception time as stored
    QString unit;                // the channel's unit; empty when it has none
    int labelSpacing = 0;        // label and tick at every k-th row; 0: the chart decides

    // The label of record r (from 1): the time of day of its reception,
    // made when it is asked for (a chart shows about fifty of them); empty
    // past the records.
    QString Label(int r) const;
};

// Label and tick spacing for n rows: automatic up to 100 rows, above that
// n / 50 rounded half to even, so about 50 labels.
int CategorySpacing(int rows);

// Characters 12 to 19 of a reception time: its time of day; as a view into
// the time, for measuring without a copy.
QStringView TimeOfDay(QStringView rxTime);
QString TimeOfDayLabel(const QString& rxTime);

ChartData BuildChartData(const RecordStore& store, int channel, const QString& legend, bool bars);

// Redraws the chart of the channel over all counted records (on a window
// that shows one), then shows the navigator's record again. With no record
// nothing happens.
void PlotChannel(const RecordStore& store, MainWindowElements& window, int channel);

}  // namespace orventa
