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

// A shot tool's scene: the window saved as FOLDER/SCENE.png, its path and size printed; false
// (reported on the error stream in the tool's name) when it could not be saved.
bool SaveScene(QWidget& window, const std::string& folder, const char* scene, const char* tool);

} // namespace pexora::qt::harness
