// The tone controls' scenes of pexora-ui-shot: the tone curve (smooth and freehand), the histogram
// (bars and line), the level sliders, both levels panels and the eyedropper values dialog in
// colour and monochrome, each in a window of its own with data for people to look at.
#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace pexora::core {
class CoreContext;
}

namespace pexora::app::shots {

// The scene's window, or null for a scene that is not one of these.
std::unique_ptr<QWidget> MakeToneScene(const std::string& scene, core::CoreContext& context);

} // namespace pexora::app::shots
