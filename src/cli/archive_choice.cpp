/*
 * Settles which archive a run uses and which station name goes with live frames. A --db value wins
 * and leaves the conf.ini unread; otherwise the ARCHIVE text of the settings decides, with the
 * default path to fall back on. Both functions read the conf.ini afresh into settings of their
 * own, so neither needs the other to have run first.
 */
#include "archive_choice.h"

#include <QFile>

#include "config/conf_ini.h"
#include "config/settings.h"
#include "console.h"
#include "decoding/in_memory_main_window.h"

namespace orventa {

std::optional<ArchiveTarget> ChooseArchive(const CliOptions& options) {
    const QString& db = options.database;
    if (!db.isEmpty()) {
        // Only these prefixes, in lower case, make the value a URL to be parsed. Other text is
        // taken as a file path, so --db off names a file called off.
        if (db.startsWith(QStringLiteral("postgresql:")) ||
            db.startsWith(QStringLiteral("postgres:")) ||
            db.startsWith(QStringLiteral("sqlite:"))) {
            const ArchiveSetting setting = ParseArchiveSetting(db, {});
            if (!setting.problem.isEmpty()) {
                PrintError(QStringLiteral("--db: ") + setting.problem);
                return std::nullopt;
            }
            return setting.target;
        }
        ArchiveTarget file;
        file.path = db;
        return file;
    }
    Settings settings;
    if (!options.configFile.isEmpty()) {
        QFile file(options.configFile);
        if (!file.open(QIODevice::ReadOnly)) {
            PrintError(
                QStringLiteral("cannot read %1: %2").arg(options.configFile, file.errorString()));
            return std::nullopt;
        }
        InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
        ApplyConfigText(file.readAll(), settings, window);
    }
    const ArchiveSetting setting = ParseArchiveSetting(settings.ArchiveText, DefaultArchivePath());
    // A problem is reported but does not end the choice: if the setting still carries a target,
    // the run goes on with it.
    if (!setting.problem.isEmpty()) {
        PrintError(options.configFile + QStringLiteral(": ") + setting.problem);
    }
    if (!setting.target) {
        PrintError(
            QStringLiteral("the archive is off (ARCHIVE=off in %1)").arg(options.configFile));
    }
    return setting.target;
}

QString ArchiveStation(const CliOptions& options) {
    QFile file(options.configFile);
    if (options.configFile.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};  // ChooseArchive has said why
    }
    Settings settings;
    InMemoryMainWindow window(InMemoryMainWindow::DebugPane::Discard);
    ApplyConfigText(file.readAll(), settings, window);
    return settings.SidsKeyTexts.callsign.trimmed();
}

}  // namespace orventa
