#pragma once

#include <QString>
#include <QStringList>

namespace orventa {

// The version, e.g. "0.2".
QString ProgramVersion();

// "<program> <version>" and the build date, for --version.
QString VersionText(const QString& program);

// Where a helper program (nconvert, orventa-decode-live) is looked for, in
// this order: beside the program (a build tree), the private helper folder
// seen from the program's folder (an installed tree wherever it was
// unpacked), and the private helper folder where the package puts it.
QStringList HelperProgramPlaces(const QString& programFolder, const QString& name);

// The conf.ini the package installs (/etc/xdg/orventa-telemetry/conf.ini).
QString InstalledConfigFile();

// The installed conf.ini as the program in programFolder finds it: seen from
// the program's folder when that is an installed tree whose settings folder
// lies under the prefix (a tree installed with --prefix DIR), then where
// the build put it (InstalledConfigFile).
QStringList InstalledConfigFiles(const QString& programFolder);

// Where the package installs a helper program.
QString InstalledHelperPath(const QString& name);

// Whether the program's folder belongs to an installed tree (/usr/bin, or
// the same layout unpacked elsewhere): the private helper folder stands
// beside it. Such a folder is no place for the user's files.
bool IsInstalledTree(const QString& programFolder);

// Where output goes by default: the program's folder (a build tree, an
// unpacked copy), or the user's own folder when the program is installed.
QString DefaultOutputFolder(const QString& programFolder, const QString& userFolder);

// The first of those places that holds an executable file; empty when none
// does.
QString FindHelperProgram(const QString& programFolder, const QString& name);

}  // namespace orventa
