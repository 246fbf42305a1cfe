/*
 * Keeps a frame selection that each reload resets to frame 0, or to nothing when the current film
 * format has no frames.
 */
#include "app/main/pages/placeholder_pages.h"

#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"

namespace pexora::app {

CIndexPlaceholderPage::CIndexPlaceholderPage(core::CoreContext& context, QWidget* parent)
    : MainWindowPage(parent), context_(context) {}

void CIndexPlaceholderPage::Reload() {
    selected_.clear();
    if (context_.frames().GetFrameCount(context_.GetCurrentFilmFormat()) > 0) selected_.push_back(0);
}

} // namespace pexora::app
