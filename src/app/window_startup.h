#pragma once

#include <QString>
#include <optional>

#include "archive/archive_target.h"
#include "config/settings.h"
#include "config/startup.h"
#include "forwarding/sids_station.h"

namespace orventa {

class MainWindowElements;

// What the window's start makes of the settings beyond startup's own: the
// SiDS station frames are shared with, and the archive they go into.
struct WindowServices {
    std::optional<SidsStation> sids;       // nothing: forwarding is off
    std::optional<ArchiveTarget> archive;  // nothing: the archive is off
};

// The window's start: RunStartup, with the SIDS_* keys, ARCHIVE and
// SAME_BEACON_SECONDS checked once conf.ini is read and their problems
// said after startup's own in the status line. The archive is the SQLite
// file archiveFile when conf.ini names none (and when there is no conf.ini);
// an empty archiveFile leaves it off then.
WindowServices RunWindowStartup(const StartupPlaces& places, Settings& settings,
                                MainWindowElements& window, const QString& archiveFile);

}  // namespace orventa
