#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "settings.h"

namespace orventa {

class MainWindowElements;

// Where startup looks. The program's folder comes first, so that a build
// tree or an unpacked copy keeps its own conf.ini beside the program; an
// installed program (in a folder the user cannot write) continues with the
// user's and then the system's config folder.
struct StartupPlaces {
    QString programFolder;
    // Further conf.ini paths, in the order they are tried.
    QStringList furtherConfigFiles;
    // The screenshots' folder when the program's folder cannot be written
    // and conf.ini names none; empty for none.
    QString picturesFolder;
};

// The places of this user on this machine: ~/.config/orventa-telemetry/conf.ini,
// then each XDG system config folder (/etc/xdg/orventa-telemetry/conf.ini),
// then the one the package installs if it is none of these; and the user's
// pictures folder.
StartupPlaces UserStartupPlaces(const QString& programFolder);

// The conf.ini startup reads: the first of the places that exists; empty
// when there is none.
QString FindConfigFile(const StartupPlaces& places);

// A look at the settings conf.ini gave, by a subsystem that reads its own keys
// from them (forwarding, the archive): what it could not take, one text
// per problem, in the words of the status line; none when all is well.
using SettingsCheck = std::function<QStringList(const Settings&)>;

// The program's start, before the window is shown: the channel catalogue,
// the default screenshot folder (the program's folder), then the first
// conf.ini found. The status line says which conf.ini was read (or that
// none was found) and anything in it that was not taken: startup's own
// problems first, then those of the checks in their order. The checks run
// once conf.ini has been read; without a conf.ini that could be read the
// settings are the defaults, and they do not run.
void RunStartup(const StartupPlaces& places, Settings& settings, MainWindowElements& window,
                const QList<SettingsCheck>& checks = {});

// Only the program's folder: its conf.ini and nothing further.
void RunStartup(const QString& programFolder, Settings& settings, MainWindowElements& window);

}  // namespace orventa
