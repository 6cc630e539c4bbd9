#pragma once

#include <QIcon>
#include <QImage>

namespace raster {

// The about box's background, drawn by the program itself.
QImage aboutBackground();
// The program's icon, for the sheet and the about box.
QIcon programIcon();

} // namespace raster
