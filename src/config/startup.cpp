#include "config/startup.h"

#include "config/conf_ini.h"
#include "decoding/channel_catalogue.h"

namespace orventa {

void RunStartup(const QString& programFolder, Settings& settings, MainWindowElements& window) {
    InitChannelCatalogue(window);
    settings = Settings{};
    settings.ImageFolder = programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';
    ReadConfigFile(programFolder + QStringLiteral("/conf.ini"), settings, window);
}

}  // namespace orventa
