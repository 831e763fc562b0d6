/*
 * Turns the version and path macros of the generated header into the texts and file paths the
 * program uses. IsInstalledTree tells an installed layout from a build tree by looking for the
 * helper folder, and both the conf.ini list and the default output folder depend on its answer.
 * FindHelperProgram walks the list from HelperProgramPlaces and takes the first usable file.
 * Nothing is cached, so the file system is asked again at each call.
 */
#include "config/program_info.h"

#include <QDir>
#include <QFileInfo>

#include "program_info_generated.h"

namespace orventa {

QString ProgramVersion() {
    return QStringLiteral(ORVENTA_VERSION);
}

QString VersionText(const QString& program) {
    return program + QStringLiteral(" " ORVENTA_VERSION "\nbuilt " ORVENTA_BUILD_DATE "\n");
}

QString InstalledConfigFile() {
    return QStringLiteral(ORVENTA_SYSTEM_CONF_INI);
}

QStringList InstalledConfigFiles(const QString& programFolder) {
    QStringList files;
    if (!QStringLiteral(ORVENTA_SETTINGS_FROM_BIN).isEmpty() && IsInstalledTree(programFolder)) {
        files << QDir::cleanPath(programFolder +
                                 QStringLiteral("/" ORVENTA_SETTINGS_FROM_BIN "/conf.ini"));
    }
    files << InstalledConfigFile();
    // Keeps the first of equal paths, so the order of search stays. The comparison is by text,
    // which is why the path built above is cleaned of its ".." steps first.
    files.removeDuplicates();
    return files;
}

QString InstalledHelperPath(const QString& name) {
    return QStringLiteral(ORVENTA_LIBEXEC_DIR "/") + name;
}

QStringList HelperProgramPlaces(const QString& programFolder, const QString& name) {
    QStringList places{programFolder + u'/' + name,
                       QDir::cleanPath(programFolder +
                                       QStringLiteral("/" ORVENTA_LIBEXEC_FROM_BIN "/") + name),
                       InstalledHelperPath(name)};
    places.removeDuplicates();
    return places;
}

bool IsInstalledTree(const QString& programFolder) {
    return QFileInfo(
               QDir::cleanPath(programFolder + QStringLiteral("/" ORVENTA_LIBEXEC_FROM_BIN)))
        .isDir();
}

QString DefaultOutputFolder(const QString& programFolder, const QString& userFolder) {
    return IsInstalledTree(programFolder) ? userFolder : programFolder;
}

QString FindHelperProgram(const QString& programFolder, const QString& name) {
    for (const QString& path : HelperProgramPlaces(programFolder, name)) {
        const QFileInfo info(path);
        // A folder can carry the execute permission too, so isExecutable alone would accept one.
        if (info.isFile() && info.isExecutable()) {
            return info.absoluteFilePath();
        }
    }
    return {};
}

}  // namespace orventa
