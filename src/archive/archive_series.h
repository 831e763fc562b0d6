#pragma once

// What a chart reads of the archive for a time range: the hours of the range
// for a long one (beacon_hours), each beacon of it for a short one. Times
// are seconds since 1970-01-01 00:00:00 UTC with the milliseconds as the
// fraction, as the archive keeps them. A value the archive holds no number
// for (NULL) is NaN.

#include <vector>

namespace orventa {

// One channel's values in an hour of the archive: the mean of the hour's
// beacons, the least and the greatest value among them.
struct HourValues {
    double mean = 0;
    double minimum = 0;
    double maximum = 0;
};

// The hours of a range that hold beacons, in time order; every vector has
// one entry an hour.
struct ArchiveHours {
    std::vector<double> hourSeconds;  // the hour's first second
    std::vector<int> beacons;         // how many beacons the hour holds
    // [i][hour]: the values of the i-th channel asked for.
    std::vector<std::vector<HourValues>> channels;
};

// The beacons of a range, in time order (beacons of the same time in the
// order they were archived); every vector has one entry a beacon.
struct ArchiveBeacons {
    std::vector<double> seconds;  // the reception time
    // [i][beacon]: the values of the i-th channel asked for.
    std::vector<std::vector<double>> channels;
};

}  // namespace orventa
