// A window as it shows on the screen, saved as a PNG: under a real display server (Xvfb) the
// server's pixels of the window, elsewhere the window rendered by itself. Screenshots are for
// people to look at, never compared pixel for pixel.
#pragma once

#include <QString>
#include <QWidget>

namespace pexora::qt::harness {

// Shows the window if it is not, lets it paint, and saves it; false when nothing could be saved.
bool SaveScreenshot(QWidget& window, const QString& path);

} // namespace pexora::qt::harness
