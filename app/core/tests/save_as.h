// The save dialog of a batch answered without a window: a path, and a quality button when set.
#pragma once

#include <string>

#include "app/core/export/output_choice.h"

namespace pexora::core::fixtures {

class SaveAs final : public OutputFileDialog {
public:
    std::string path;
    int qualityButton = 0;
    int DoModal(CJpegOutDialogModel& model, std::string& chosen) override {
        if (qualityButton) model.ClickQuality(qualityButton);
        chosen = path;
        return kIdOk;
    }
};

} // namespace pexora::core::fixtures
