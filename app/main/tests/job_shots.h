// The size panel's and the job dialogs' scenes of pexora-ui-shot: the panel on a frame with a
// registered job, the scan-job registration and selection, and the correction-job name and
// selection, each with names of the full 27 characters.
#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace pexora::app::testing {
class ScriptedMainWindowSetup;
}

namespace pexora::app::shots {

bool IsJobScene(const std::string& scene);
// The scene's window over the setup's scanner and folder, or null for a scene that is not one of these.
// It takes the setup's frame store into use: free that after the window is gone.
std::unique_ptr<QWidget> MakeJobScene(const std::string& scene, testing::ScriptedMainWindowSetup& setup);

} // namespace pexora::app::shots
