#pragma once

#include <QString>
#include <optional>

namespace orventa {

// A frame's reception time in one form, "YYYY-MM-DD HH:MM:SS.mmm" (UTC), as
// the frames' onward paths (forwarding, the archive) take it.
struct ReceptionTime {
    QString text;
    bool wholeSecond = false;  // the source gave no milliseconds (".000" added)
};

// The reception time texts the sources carry: "2021-02-03 09:00:00" (a
// SatNOGS export), "2021-02-03 09:00:00.250" (the live client's clock) and
// the same with " UTC" behind it (a KISS timestamp record), and
// "2021-02-03.250 UTC" (the first second of a day as earlier versions wrote
// it, without the time of day; still read from old files, never written).
// Nothing for any other text, or a date or time that does not exist.
std::optional<ReceptionTime> ParseReceptionTime(const QString& rxTimeText);

}  // namespace orventa
