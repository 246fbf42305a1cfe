// A window as it shows on the screen, saved as a PNG: under a real display server (Xvfb) the
// server's pixels of the window, elsewhere the window rendered by itself. Screenshots are for
// people to look at, never compared pixel for pixel.
#pragma once

#include <QString>
#include <QWidget>

#include <string>

namespace pexora::qt::harness {

// Shows the window if it is not, lets it paint, and saves it; false when nothing could be saved.
bool SaveScreenshot(QWidget& window, const QString& path);
// A screenshot tool's scene: saved as folder/scene.png and told on the standard output with its
// size, or a failure told on the standard error.
bool SaveScene(QWidget& window, const QString& folder, const char* scene);

} // namespace pexora::qt::harness
