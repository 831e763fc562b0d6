#pragma once

// Receptions worked out by hand on top of the hand-made archive
// (hand_archive.h): other stations hearing its beacons a few milliseconds
// and a few seconds apart, before and after, an export with times to the
// second, and a beacon's frame sent again half a minute later.

#include "hand_archive.h"

namespace orventa::testing {

struct HandReception {
    const char* heardAs;  // the hand beacon whose frame it is (its time)
    const char* time;
    const char* station;
    const char* source;
    bool wholeSecond;
    int added;  // new receptions: 1 or 0
};

inline const HandReception kHandReceptions[] = {
    // 4 ms after the first reception: the same beacon.
    {"2026-06-21 10:00:00.000", "2026-06-21 10:00:00.004", "DK0XYZ", "live", false, 1},
    // 3 s after.
    {"2026-06-21 10:20:00.250", "2026-06-21 10:20:03.250", "DK0XYZ", "live", false, 1},
    // 2.5 s before: a clock behind.
    {"2026-06-21 11:00:00.000", "2026-06-21 10:59:57.500", "DK0XYZ", "live", false, 1},
    // An export's time of the second after.
    {"2026-06-21 13:30:00.500", "2026-06-21 13:30:01.000", "OK2ABC", "satnogs", true, 1},
    // Half a minute after: the frame sent again, a beacon of its own.
    {"2026-06-21 13:45:00.000", "2026-06-21 13:45:30.000", "", "kiss", false, 1},
    // The first again: nothing new.
    {"2026-06-21 10:00:00.000", "2026-06-21 10:00:00.004", "DK0XYZ", "live", false, 0},
    // An export in the second of a reception whose station is unknown:
    // that reception.
    {"2026-06-21 10:00:00.000", "2026-06-21 10:00:00.000", "OK2ABC", "satnogs", true, 0},
    // An export 2 s after: another reception.
    {"2026-06-21 11:00:00.000", "2026-06-21 11:00:02.000", "OK2ABC", "satnogs", true, 1},
};

inline ArchiveFrame HandReceptionFrame(const HandReception& reception) {
    for (const HandBeacon& beacon : kHandBeacons) {
        if (QLatin1String(beacon.time) == QLatin1String(reception.heardAs)) {
            ArchiveFrame frame = HandFrame(beacon);
            frame.rxTime = QString::fromLatin1(reception.time);
            frame.station = QString::fromLatin1(reception.station);
            frame.source = QString::fromLatin1(reception.source);
            frame.wholeSecond = reception.wholeSecond;
            return frame;
        }
    }
    ADD_FAILURE() << "no hand beacon of " << reception.heardAs;
    return {};
}

// After them: 7 beacons, 12 receptions; hour 13 holds the beacons of 13:30
// and 13:45 and the frame of 13:45 again: NB Reset 2, 6 and 6, A Ant Temp
// 10, 20 and 20, Panel Temp 6 -1, -3 and -3.
inline constexpr int kBeaconsHeard = 7;
inline constexpr int kReceptionsHeard = 12;
inline const HandHour kHour13Heard = {
    kHour13, 3, {14.0 / 3, 2, 6}, {50.0 / 3, 10, 20}, {-7.0 / 3, -3, -1}};

// Who heard the beacon of 11:00:00.000, in time order: "station source
// time", "?" for an unknown station.
inline const char kHeardAt11[] =
    "DK0XYZ live 2026-06-21 10:59:57.500,? kiss 2026-06-21 11:00:00.000,"
    "OK2ABC satnogs 2026-06-21 11:00:02.000";

}  // namespace orventa::testing
