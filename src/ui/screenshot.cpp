/*
 * Takes a picture of a widget, writes it as a bitmap and hands that file to an outside converter.
 * TakeScreenshot runs the steps in order, and the small functions above it work out the names, the
 * arguments and the converter's place. The bitmap has to be complete before the converter starts,
 * since only its path is passed on. The clock and the converter's start come in through
 * ScreenshotTools.
 */
#include "ui/screenshot.h"

#include <QBuffer>
#include <QDir>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageWriter>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include "config/program_info.h"
#include "sources/file_bytes.h"

namespace orventa {

namespace {

const QString kConverterName = QStringLiteral("nconvert");

void ShowControls(QWidget* check1, QWidget* command1, bool visible) {
    check1->setVisible(visible);
    command1->setVisible(visible);
}

// Saves the picture as a BMP file, whole or not at all: the reason of a
// failure, or an empty text.
QString SaveScreenshotBitmap(const QImage& picture, const QString& path) {
    // Encoded in memory first, so that every write of the file is checked.
    QByteArray bitmap;
    QBuffer buffer(&bitmap);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "BMP");
    // An encoding failure returns here, before any folder or file is touched.
    if (!writer.write(picture)) {
        return writer.errorString();
    }
    // A new user's pictures folder comes with the first screenshot.
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("the folder %1 cannot be made").arg(folder);
    }
    return SaveFileContent(path, bitmap);
}

}  // namespace

QString ScreenshotBaseName(const QString& currentPath, const QDateTime& utcNow) {
    if (currentPath.isEmpty()) {
        return QLatin1String(kScreenshotProgramName) + u'_' +
               utcNow.toUTC().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    }
    // Without a slash lastIndexOf gives -1, so the name is taken from position 0. Only the last
    // extension goes: "/data/pass.07.log" gives "pass.07".
    QString name = currentPath.mid(currentPath.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) {
        name.truncate(dot);
    }
    return name;
}

QString ScreenshotBitmapPath(const QString& imageFolder, const QString& baseName) {
    // Plain joining: the folder has to end with its separator, or its last part runs into the file
    // name.
    return imageFolder + baseName + QStringLiteral(".bmp");
}

QString ScreenshotPngPath(const QString& imageFolder, const QString& baseName) {
    return imageFolder + baseName + QStringLiteral(".png");
}

QStringList ConverterArguments(const QString& bitmapPath) {
    return {QStringLiteral("-out"),
            QStringLiteral("png"),
            QStringLiteral("-colors"),
            QStringLiteral("256"),
            QStringLiteral("-quiet"),
            QStringLiteral("-D"),
            QFileInfo(bitmapPath).absoluteFilePath()};
}

QString FindConverter(const QString& programFolder) {
    if (QString path = FindHelperProgram(programFolder, kConverterName); !path.isEmpty()) {
        return path;
    }
    return QStandardPaths::findExecutable(kConverterName);
}

bool StartConverterDetached(const QStringList& arguments) {
    const QString program = FindConverter(QCoreApplication::applicationDirPath());
    // Reported like a failed start, so the caller has one case to handle.
    if (program.isEmpty()) {
        return false;
    }
    // An argument list, never a shell: the path comes from a file name.
    return QProcess::startDetached(program, arguments);
}

void TakeScreenshot(QWidget* clientArea, QWidget* check1, QWidget* command1, QImage& picture2,
                    const Settings& settings, const RecordStore& store, MainWindowElements& window,
                    const ScreenshotTools& tools) {
    // Hidden first and the pending events handled before the grab, so that the two controls are
    // not in the picture. Each way out from here on has to show them again.
    ShowControls(check1, command1, false);
    window.ProcessPendingEvents();

    picture2 = clientArea->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // At a scale of 1.5 an area of 800 x 600 is grabbed as 1200 x 900 and brought back to 800 x
    // 600.
    if (picture2.size() != clientArea->size()) {
        // A scaled screen: the picture keeps the window's own pixel size.
        picture2 =
            picture2.scaled(clientArea->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    // The clock is asked only when there is no path; otherwise the invalid date-time is passed but
    // never read.
    const QString baseName = ScreenshotBaseName(
        store.CurrentPath, store.CurrentPath.isEmpty() ? tools.utcNow() : QDateTime());
    const QString bitmapPath = ScreenshotBitmapPath(settings.ImageFolder, baseName);
    if (const QString reason = SaveScreenshotBitmap(picture2, bitmapPath); !reason.isEmpty()) {
        window.ShowStatus(bitmapPath + QStringLiteral(" could not be saved: ") + reason);
        ShowControls(check1, command1, true);
        return;
    }
    window.ShowStatus(bitmapPath + QStringLiteral(" saved"));
    // Shown again before the converter is tried, so they are back while the message box is open.
    ShowControls(check1, command1, true);

    if (!tools.startConverter(ConverterArguments(bitmapPath))) {
        window.ShowMessageBox(QStringLiteral("nconvert.exe not found"), QStringLiteral("Error"));
        return;
    }
    window.ShowStatus(ScreenshotPngPath(settings.ImageFolder, baseName) +
                      QStringLiteral(" converted and saved"));
}

}  // namespace orventa
