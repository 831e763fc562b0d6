#pragma once

#include <QString>
#include <optional>

namespace orventa {

// A reception time as the archive keeps it: "YYYY-MM-DD HH:MM:SS.mmm", UTC.
struct ArchiveTime {
    QString text;
    bool wholeSecond = false;  // the source gave no milliseconds (".000" added)
};

// The archive's form of a reception time text as the imports and the live
// client give it: "2021-02-03 09:00:00" (a SatNOGS export),
// "2021-02-03 09:00:00.250" and the same with " UTC" behind it (the KISS
// timestamp records), and "2021-02-03.250 UTC" (a timestamp record without a
// time of day, read as midnight). Nothing for any other text.
std::optional<ArchiveTime> NormaliseRxTime(const QString& rxTimeText);

// The bounds of a range given as "YYYY-MM-DD[ HH:MM[:SS[.mmm]]]" (a "T" may
// stand for the blank), in the archive's form. A bound covers all of the
// time it names: as a start it is its first millisecond, as an end its last
// ("2021-02-03" ends at "2021-02-03 23:59:59.999"). Nothing for a text that
// is no such time.
std::optional<QString> RangeStart(const QString& text);
std::optional<QString> RangeEnd(const QString& text);

}  // namespace orventa
