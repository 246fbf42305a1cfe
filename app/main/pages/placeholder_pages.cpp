#include "app/main/pages/placeholder_pages.h"

#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/main/models/command_routing.h"

namespace pexora::app {

CIndexPlaceholderPage::CIndexPlaceholderPage(core::CoreContext& context, QWidget* parent)
    : MainWindowPage(parent), context_(context) {}

bool CIndexPlaceholderPage::HandleCommand(int command) {
    if (command != mainui::command::kSelectAll) return false;
    selected_.clear();
    for (std::int32_t i = 0; i < context_.frames().GetFrameCount(context_.GetCurrentFilmFormat()); ++i) selected_.push_back(i);
    return true;
}

void CIndexPlaceholderPage::Notify(PageNotice notice) {
    if (notice == PageNotice::SelectFirstFrame || notice == PageNotice::FilmFormatChanged) Reload();
    if (notice == PageNotice::FrameChanged) selected_ = {context_.frames().GetCurrentFrameIndex()};
}

void CIndexPlaceholderPage::Reload() {
    selected_.clear();
    if (context_.frames().GetFrameCount(context_.GetCurrentFilmFormat()) > 0) selected_.push_back(0);
}

} // namespace pexora::app
