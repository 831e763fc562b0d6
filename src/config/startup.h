#pragma once

#include <QString>
#include <QStringList>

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
    // The archive's SQLite file when conf.ini names no archive; empty: no
    // archive then.
    QString archiveFile;
};

// The places of this user on this machine: ~/.config/orventa-telemetry/conf.ini,
// then each XDG system config folder (/etc/xdg/orventa-telemetry/conf.ini),
// then the one the package installs if it is none of these; and the user's
// pictures folder; the archive in the user's data folder.
StartupPlaces UserStartupPlaces(const QString& programFolder);

// The conf.ini startup reads: the first of the places that exists; empty
// when there is none.
QString FindConfigFile(const StartupPlaces& places);

// The program's start, before the window is shown: the channel catalogue,
// the default screenshot folder (the program's folder), then the first
// conf.ini found. The status line says which conf.ini was read (or that
// none was found) and anything in it that was not taken.
void RunStartup(const StartupPlaces& places, Settings& settings, MainWindowElements& window);

// Only the program's folder: its conf.ini and nothing further.
void RunStartup(const QString& programFolder, Settings& settings, MainWindowElements& window);

}  // namespace orventa
