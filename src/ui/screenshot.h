#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

#include "config/settings.h"
#include "decoding/main_window_elements.h"
#include "decoding/record_store.h"

class QWidget;

namespace orventa {

// The name that screenshots taken before any file was opened start with.
inline constexpr const char* kScreenshotProgramName = "orventa-telemetry";

// The base name of the screenshot files: the file name of the current path
// without its extension, or, while no file has been opened (empty path), the
// program's name and the UTC date-time, "orventa-telemetry_2026-12-13_09-30-00".
QString ScreenshotBaseName(const QString& currentPath, const QDateTime& utcNow);

// Image folder + base name + ".bmp" / ".png".
QString ScreenshotBitmapPath(const QString& imageFolder, const QString& baseName);
QString ScreenshotPngPath(const QString& imageFolder, const QString& baseName);

// The converter's arguments: PNG of at most 256 colours, quiet, the bitmap
// deleted afterwards. The bitmap is named by its absolute path, which no
// converter takes for an option, whatever the file's name begins with.
QStringList ConverterArguments(const QString& bitmapPath);

// The converter "nconvert": in the given program folder first, then in the
// private helper folder of an installed program, then on the PATH. Empty
// when there is none.
QString FindConverter(const QString& programFolder);

// Finds the converter beside the running program or on the PATH and starts
// it detached. False when it is not found or does not start.
bool StartConverterDetached(const QStringList& arguments);

// What the screenshot command takes from outside; tests replace them.
struct ScreenshotTools {
    std::function<QDateTime()> utcNow = [] { return QDateTime::currentDateTimeUtc(); };
    // Starts the converter without waiting for it; false when it cannot.
    std::function<bool(const QStringList& arguments)> startConverter = StartConverterDetached;
};

// The click of Command1 ("S"): hides Check1 and Command1, lets the window
// repaint, copies the client area into Picture2, saves it as a BMP in the
// image folder, shows the two again and has the converter turn the BMP into
// a 256-colour PNG. Progress and failures go to the status line; a missing
// converter is reported in a message box.
void TakeScreenshot(QWidget* clientArea, QWidget* check1, QWidget* command1, QImage& picture2,
                    const Settings& settings, const RecordStore& store, MainWindowElements& window,
                    const ScreenshotTools& tools = {});

}  // namespace orventa
