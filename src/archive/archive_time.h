#pragma once

#include <QString>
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

}  // namespace orventa
