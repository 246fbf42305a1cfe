/*
 * Each loader builds a Qt resource path from its kind and the id, such as :/icons/7.png, and
 * checks that it exists before loading; only bitmaps have a second source to fall back on.
 */
#include "app/qt/resource_images.h"

#include <QFile>
#include <QImage>

#include "app/core/imaging/bitmap_resources.h"

namespace pexora::qt {
namespace {

QString Path(const char* kind, int id) { return QStringLiteral(":/%1/%2.png").arg(QLatin1String(kind)).arg(id); }

} // namespace

QPixmap LoadBitmap(int id) {
    const QString ours = Path("bitmaps", id);
    if (QFile::exists(ours)) return QPixmap(ours);
    const auto bmp = core::FindBitmapResource(id);
    QPixmap pixmap;
    if (!bmp.empty()) pixmap.loadFromData(bmp.data(), static_cast<uint>(bmp.size()), "BMP");
    return pixmap;
}

QIcon LoadIcon(int id) {
    const QString path = Path("icons", id);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QCursor LoadCursor(int id) {
    const QString path = Path("cursors", id);
    if (!QFile::exists(path)) return QCursor(Qt::ArrowCursor);
    const QPixmap picture(path);
    // Whole-number halves: a picture 33 pixels wide has its hot spot at x 16.
    return QCursor(picture, picture.width() / 2, picture.height() / 2);
}

} // namespace pexora::qt
