/*
 * Sets up a gallery's model for film frames and connects its picture and size requests to the
 * frame store.
 */
#include "app/qt/gallery/frame_gallery.h"

#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/qt/gallery/gallery_ctrl.h"

namespace pexora::qt {

void ShowFrameThumbnails(CGalleryCtrl& gallery, core::CoreContext& context, int cellSize) {
    ui::GalleryModel& model = gallery.Model();
    model.SetMultiSelect(true);
    model.SetCornerResize(false);
    model.SetCellRect({0, 0, cellSize, cellSize});
    // Both callbacks keep a reference to the context, which must therefore outlive their use by
    // the model. They ask for the film format on each call, so they follow a change of format
    // without a new set-up.
    model.SetCallbacks(
        [&context](std::int32_t index, core::CDibBitmap& bitmap) {
            return context.frames().LoadIndexThumbnail(context.GetCurrentFilmFormat(), index, bitmap);
        },
        [&context](std::int32_t index) {
            const core::Size size = context.frames().GetThumbnailSize(context.GetCurrentFilmFormat(), index);
            return core::BitmapSize{size.cx, size.cy};
        });
    model.SetLabelInside(false);
    model.SetLabelPosition(1);
    model.SetClearOnEmptyClick(false);
}

} // namespace pexora::qt
