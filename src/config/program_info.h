#pragma once

#include <QString>
#include <QStringList>

namespace orventa {

// "<program> <version>" and the build date, for --version.
QString VersionText(const QString& program);

// Where a helper program (nconvert, orventa-decode-live) is looked for, in
// this order: beside the program (a build tree), the private helper folder
// seen from the program's folder (an installed tree wherever it was
// unpacked), and the private helper folder where the package puts it.
QStringList HelperProgramPlaces(const QString& programFolder, const QString& name);

// The conf.ini the package installs (/etc/xdg/orventa-telemetry/conf.ini).
QString InstalledConfigFile();

// Where the package installs a helper program.
QString InstalledHelperPath(const QString& name);

// The first of those places that holds an executable file; empty when none
// does.
QString FindHelperProgram(const QString& programFolder, const QString& name);

}  // namespace orventa
