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
    if (!settings.ServerProblem.isEmpty()) {
        window.ShowStatus(path + QStringLiteral(": ") + settings.ServerProblem);
    }
}

}  // namespace orventa
