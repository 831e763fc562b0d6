#pragma once

#include <QString>
#include <QStringView>
#include <optional>

#include "timeutil/reception_time.h"

namespace orventa {

// A reception time as the archive keeps it: "YYYY-MM-DD HH:MM:SS.mmm", UTC,
// read from the texts the sources carry (see ParseReceptionTime).
using ArchiveTime = ReceptionTime;
inline std::optional<ArchiveTime> NormaliseRxTime(const QString& rxTimeText) {
    return ParseReceptionTime(rxTimeText);
}

// The bounds of a range given as "YYYY-MM-DD[ HH:MM[:SS[.mmm]]]" (a "T" may
// stand for the blank), in the archive's form. A bound covers all of the
// time it names: as a start it is its first millisecond, as an end its last
// ("2021-02-03" ends at "2021-02-03 23:59:59.999"). Nothing for a text that
// is no such time.
std::optional<QString> RangeStart(const QString& text);
std::optional<QString> RangeEnd(const QString& text);

// An archive time as milliseconds since 1970-01-01 00:00:00.000 UTC, and
// back, for the years 0000 to 9999; done by hand, quick enough for every row
// of a long range. Nothing for a text that is no such time (the form
// exactly, and a day of the calendar).
std::optional<qint64> ArchiveTimeMilliseconds(QStringView text);
// A count beyond those years gives the first or the last millisecond of them.
QString ArchiveTimeText(qint64 milliseconds);

}  // namespace orventa
