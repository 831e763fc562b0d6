#include "config/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "config/conf_ini.h"
#include "config/program_info.h"
#include "decoding/channel_catalogue.h"
#include "decoding/main_window_elements.h"

namespace orventa {

namespace {

const QString kConfigName = QStringLiteral("conf.ini");
const QString kLimitsName = QStringLiteral("limits.ini");
const QString kConfigSubfolder = QStringLiteral("orventa-telemetry");

QString WithSeparator(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QStringList ConfigCandidates(const StartupPlaces& places) {
    return QStringList{places.programFolder + u'/' + kConfigName} + places.furtherConfigFiles;
}

// The channel of a name as the grid shows it, letter case and the blanks
// around it ignored; -1 for none.
int ChannelOfName(const QString& name) {
    for (int ch = 0; ch < kChannelCount; ++ch) {
        if (QString::fromLatin1(Channel(ch).caption).trimmed().compare(name.trimmed(),
                                                                      Qt::CaseInsensitive) == 0) {
            return ch;
        }
    }
    return -1;
}

// limits.ini, where conf.ini is looked for: the first found. Returns what
// the status line says of it; empty when there is none.
QString ReadLimits(const StartupPlaces& places, Settings& settings) {
    for (QString path : ConfigCandidates(places)) {
        path = QFileInfo(path).dir().filePath(kLimitsName);
        if (!QFileInfo(path).isFile()) {
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return path + QStringLiteral(" cannot be read: ") + file.errorString() +
                   QStringLiteral(": no limits");
        }
        const LimitsFile limits = ParseLimits(file.readAll(), ChannelOfName);
        settings.Limits = limits.limits;
        settings.LimitsFile = path;
        return limits.problems.isEmpty()
                   ? QString()
                   : path + QStringLiteral(": ") + limits.problems.join(QStringLiteral("; "));
    }
    return {};
}

}  // namespace

StartupPlaces UserStartupPlaces(const QString& programFolder) {
    StartupPlaces places;
    places.programFolder = programFolder;
    // The user's config folder first, then the system's (XDG_CONFIG_DIRS).
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        places.furtherConfigFiles << folder + u'/' + kConfigSubfolder + u'/' + kConfigName;
    }
    // Installed elsewhere than /etc (a /usr/local build, or a tree installed
    // with --prefix DIR), the program still finds its own.
    for (const QString& file : InstalledConfigFiles(programFolder)) {
        if (!places.furtherConfigFiles.contains(file)) {
            places.furtherConfigFiles << file;
        }
    }
    places.picturesFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return places;
}

QString FindConfigFile(const StartupPlaces& places) {
    for (const QString& path : ConfigCandidates(places)) {
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return {};
}

void RunStartup(const StartupPlaces& places, Settings& settings, MainWindowElements& window,
                const QList<SettingsCheck>& checks) {
    InitChannelCatalogue(window);
    settings = Settings{};
    const QString programImageFolder = WithSeparator(places.programFolder);
    settings.ImageFolder = programImageFolder;

    QStringList status;
    const QString path = FindConfigFile(places);
    if (path.isEmpty()) {
        status << QStringLiteral("No conf.ini found (looked for %1): default settings")
                      .arg(ConfigCandidates(places).join(QStringLiteral(", ")));
    } else if (QFile file(path); !file.open(QIODevice::ReadOnly)) {
        status << path + QStringLiteral(" cannot be read: ") + file.errorString() +
                      QStringLiteral(": default settings");
    } else {
        ApplyConfigText(file.readAll(), settings, window);
        QStringList problems;
        for (const QString& problem : {settings.ServerProblem, settings.LogLimitProblem}) {
            if (!problem.isEmpty()) {
                problems << problem;
            }
        }
        for (const SettingsCheck& check : checks) {
            problems << check(settings);
        }
        status << (problems.isEmpty() ? QStringLiteral("Settings read from ") + path
                                      : path + QStringLiteral(": ") +
                                            problems.join(QStringLiteral("; ")));
    }

    if (const QString limits = ReadLimits(places, settings); !limits.isEmpty()) {
        status << limits;
    }

    // An installed program's folder is not the user's to write: screenshots
    // then go to the user's pictures, unless conf.ini chose a folder.
    if (settings.ImageFolder == programImageFolder && !places.picturesFolder.isEmpty() &&
        (IsInstalledTree(places.programFolder) || !QFileInfo(places.programFolder).isWritable())) {
        settings.ImageFolder = WithSeparator(places.picturesFolder);
        // A new user may have no pictures folder yet: the first screenshot
        // makes it (starting, or --paths, makes nothing).
        status << QStringLiteral("screenshots go to ") + settings.ImageFolder;
    }
    window.ShowStatus(status.join(QStringLiteral("; ")));
}

void RunStartup(const QString& programFolder, Settings& settings, MainWindowElements& window) {
    RunStartup(StartupPlaces{programFolder, {}, {}}, settings, window);
}

}  // namespace orventa
