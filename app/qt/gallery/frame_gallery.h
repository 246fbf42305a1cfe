// A gallery that shows the frames of the current film format: multiple selection, square cells
// of the given size without corner resizing, each cell's picture the frame's index thumbnail
// (flipped and turned as the frame is) and its label drawn over the cell at the top, a click on
// empty space keeping the selection. Used by the index page and the easy wizard's frame page.
#pragma once

namespace pexora::core {
class CoreContext;
}

namespace pexora::qt {

class CGalleryCtrl;

void ShowFrameThumbnails(CGalleryCtrl& gallery, core::CoreContext& context, int cellSize);

} // namespace pexora::qt
