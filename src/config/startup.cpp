#include "config/startup.h"

#include "config/conf_ini.h"
#include "decoding/channel_catalogue.h"
#include "decoding/main_window_elements.h"

namespace orventa {

void RunStartup(const QString& programFolder, Settings& settings, MainWindowElements& window) {
    InitChannelCatalogue(window);
    settings = Settings{};
    settings.ImageFolder = programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';
    const QString path = programFolder + QStringLiteral("/conf.ini");
    ReadConfigFile(path, settings, window);
    QStringList problems;
    for (const QString& problem : {settings.ServerProblem, settings.LogLimitProblem}) {
        if (!problem.isEmpty()) {
            problems << problem;
        }
    }
    if (!problems.isEmpty()) {
        window.ShowStatus(path + QStringLiteral(": ") + problems.join(QStringLiteral("; ")));
    }
}

}  // namespace orventa
