// The programs' pictures by resource id, one id space per kind: bitmaps (our PNG files in
// resources/bitmaps, else the core's BMP of that id), icons (resources/icons) and cursors
// (resources/cursors). A missing picture gives an empty one, and a missing cursor the arrow.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>

namespace pexora::qt {

QPixmap LoadBitmap(int id);
QIcon LoadIcon(int id);
// The cursor's hot spot is the middle of its picture.
QCursor LoadCursor(int id);

} // namespace pexora::qt
