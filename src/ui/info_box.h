#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

namespace orventa {

inline constexpr const char* kVersionLine = "Version 0.2    (03 Feb 2021)";

// The about box "Info": a window of its own that does not block the main
// window. Opens it, or brings forward the one already open.
QWidget* ShowInfoBox(QWidget* mainWindow);

// The picture of the about box, drawn by the program itself.
QImage InfoPicture(QSize size);

}  // namespace orventa
