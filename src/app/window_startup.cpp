/*
 * Extends the common startup with two checks that turn raw setting texts into the services the
 * window uses. Each check receives the settings read, stores its result in the returned
 * WindowServices and hands back its problems as texts. The archive is set once beforehand, so it
 * has a value even if neither check is called.
 */
#include "app/window_startup.h"

#include <QList>
#include <QStringList>

namespace orventa {

WindowServices RunWindowStartup(const StartupPlaces& places, Settings& settings,
                                MainWindowElements& window, const QString& archiveFile) {
    WindowServices services;
    // Without a conf.ini to read, the checks do not run: the default file.
    services.archive = ParseArchiveSetting({}, archiveFile).target;

    const SettingsCheck sids = [&services](const Settings& read) {
        SidsStationResult result = ParseSidsKeys(read.SidsKeyTexts);
        services.sids = result.station;
        return result.problems;
    };
    const SettingsCheck archive = [&services, &archiveFile](const Settings& read) {
        QStringList problems;
        const ArchiveSetting setting = ParseArchiveSetting(read.ArchiveText, archiveFile);
        services.archive = setting.target;
        if (!setting.problem.isEmpty()) {
            problems << setting.problem;
        }
        // Comes after the archive target is replaced, because the seconds are stored inside that
        // target and would be lost with the old one. With the archive off, a valid number has
        // nowhere to go and is ignored.
        const SameBeaconSetting sameBeacon = ParseSameBeaconSetting(read.SameBeaconText);
        if (!sameBeacon.problem.isEmpty()) {
            // The archive keeps its spread of clocks.
            problems << sameBeacon.problem + QStringLiteral("; it stays ") +
                            QString::number(ArchiveTarget{}.sameBeaconSeconds);
        } else if (sameBeacon.seconds && services.archive) {
            services.archive->sameBeaconSeconds = *sameBeacon.seconds;
        }
        return problems;
    };
    RunStartup(places, settings, window, {sids, archive});
    return services;
}

}  // namespace orventa
