// The main window's pages as far as they go yet: each is an empty page with the page steps'
// default behaviour, and the index page keeps a selection of the current format's frames that
// starts at the first frame whenever it is reloaded.
#pragma once

#include <cstdint>
#include <vector>

#include "app/main/pages/main_window_page.h"

namespace pexora::core {
class CoreContext;
}

namespace pexora::app {

class CIndexPlaceholderPage final : public MainWindowPage, public FrameSelection {
    Q_OBJECT
public:
    CIndexPlaceholderPage(core::CoreContext& context, QWidget* parent);

    // The first frame of the current format, when it has one.
    void Reload() override;
    std::vector<std::int32_t> SelectedFrames() const override { return selected_; }
    void SelectFrames(std::vector<std::int32_t> frames) { selected_ = std::move(frames); }

private:
    core::CoreContext& context_;
    std::vector<std::int32_t> selected_;
};

} // namespace pexora::app
