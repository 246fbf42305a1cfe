/*
 * Converts between slider values and pixels and runs the drag of a handle. MouseDown chooses a
 * handle and stores it in dragged_, MouseMove sets its value from the mouse position, and MouseUp
 * lets go of it; the sink is told of steps and release. The same XOf places the handles for hit
 * testing and for Scene, so what is drawn is what can be grabbed.
 */
#include "app/qt/level_slider/level_slider_model.h"

#include <cstdlib>

namespace pexora::qt {

void LevelSliderModel::SetClientWidth(std::int32_t width) { width_ = width; }

std::int32_t LevelSliderModel::XOf(std::int32_t value) const {
    // In 64 bits, since the difference of two 32-bit limits can overflow. An empty range puts the
    // value at the left end and avoids a division by zero.
    const std::int64_t span = static_cast<std::int64_t>(values_.Maximum()) - values_.Minimum();
    if (span == 0) return TrackLeft();
    return static_cast<std::int32_t>(TrackLeft() + (TrackRight() - TrackLeft()) * (value - std::int64_t{values_.Minimum()}) / span);
}

// Positions beyond the track give the limits; these two tests also keep a track without width away
// from the division. Both conversions round down for a rising range: with 0 to 255 on 100 pixels,
// value 128 lies at 50, but 50 gives 127.
std::int32_t LevelSliderModel::ValueAt(std::int32_t x) const {
    if (x <= TrackLeft()) return values_.Minimum();
    if (x >= TrackRight()) return values_.Maximum();
    const std::int64_t span = static_cast<std::int64_t>(values_.Maximum()) - values_.Minimum();
    return static_cast<std::int32_t>(values_.Minimum() + (x - TrackLeft()) * span / (TrackRight() - TrackLeft()));
}

core::Rect LevelSliderModel::HandleRect(int handle) const {
    const std::int32_t x = XOf(values_.Handle(handle));
    return {x - kLevelSliderInset, 0, x + kLevelSliderInset + 1, kLevelSliderHandleHeight};
}

// Where handles overlap, high wins over low and low over middle, the reverse of the drawing order
// in Scene, so the one on top is taken.
int LevelSliderModel::HandleAt(std::int32_t x, std::int32_t y) const {
    // A hidden handle is not there to be taken: the output slider's middle value would otherwise
    // hold an invisible handle in the middle of its track.
    for (int handle : {kHandleHigh, kHandleLow, kHandleMiddle}) {
        if (!Shown(handle)) continue;
        const core::Rect r = HandleRect(handle);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return handle;
    }
    return -1;
}

int LevelSliderModel::NearestHandle(std::int32_t x) const {
    int nearest = -1;
    std::int32_t distance = 0;
    if (Shown(kHandleHigh)) {
        nearest = kHandleHigh;
        distance = std::abs(XOf(values_.High()) - x);
    }
    for (int handle : {kHandleLow, kHandleMiddle}) {
        if (!Shown(handle)) continue;
        const std::int32_t d = std::abs(XOf(values_.Handle(handle)) - x);
        // Strictly less, so with the high handle shown a tie leaves it chosen: high at 60, low at
        // 40 and a press at 50 takes high.
        if (d < distance) {
            nearest = handle;
            distance = d;
        }
    }
    return nearest;
}

// A press on a handle only takes hold of it, without changing its value or sending a notice. A
// press elsewhere moves the nearest handle there at once and continues as a drag.
void LevelSliderModel::MouseDown(std::int32_t x, std::int32_t y) {
    dragged_ = HandleAt(x, y);
    if (dragged_ >= 0) return;
    dragged_ = NearestHandle(x);
    if (dragged_ >= 0) dragTo(x);
}

void LevelSliderModel::MouseMove(std::int32_t x, std::int32_t) {
    if (dragged_ >= 0) dragTo(x);
}

void LevelSliderModel::MouseUp() {
    if (dragged_ < 0) return;
    const int released = dragged_;
    // Cleared before the notice, so a sink that calls back finds the drag finished; the number is
    // kept in released.
    dragged_ = -1;
    notify(kLevelSliderReleased, released);
}

void LevelSliderModel::dragTo(std::int32_t x) {
    // The values may limit the new position, and the step is reported even if nothing changed.
    values_.SetHandle(dragged_, ValueAt(x));
    notify(kLevelSliderDragging, dragged_);
}

void LevelSliderModel::notify(int code, std::int32_t value) const {
    if (sink_) sink_->OnControlNotice({code, value, {}});
}

LevelSliderScene LevelSliderModel::Scene() const {
    LevelSliderScene scene;
    // From the handle's rectangle at the minimum to the one at the maximum.
    scene.band = {XOf(values_.Minimum()) - kLevelSliderInset, 0, XOf(values_.Maximum()) + kLevelSliderInset + 1,
                  kLevelSliderHandleHeight};
    for (int handle : {kHandleMiddle, kHandleLow, kHandleHigh}) {
        if (!Shown(handle)) continue;
        const core::Rect r = HandleRect(handle);
        scene.handles.push_back({handle, {r.left, r.top}});
    }
    return scene;
}

} // namespace pexora::qt
