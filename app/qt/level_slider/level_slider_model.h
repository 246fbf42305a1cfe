// The level slider without its window: a track with up to three handles (low, middle, high) over
// LevelSliderValues, where each handle sits, which handle a press takes, the drag that moves it
// and what the view paints. The Qt view forwards its mouse events and paints Scene(); the model
// tells its owner about a drag through the notice sink: 1025 on every step (value: the handle),
// 1026 when the button is released.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "app/core/util/geometry.h"
#include "app/qt/level_slider/level_slider_values.h"
#include "app/qt/ui_models/control_notice.h"

namespace pexora::qt {

enum LevelSliderNotice : int { kLevelSliderDragging = 1025, kLevelSliderReleased = 1026 };

// The track is the client area narrowed by this on each side; a handle reaches this far to the
// left of its position and one pixel further to the right, and is as high as the control.
inline constexpr std::int32_t kLevelSliderInset = 6;
inline constexpr std::int32_t kLevelSliderHandleHeight = 7;

struct LevelSliderScene {
    struct Handle {
        int handle = kHandleLow;
        core::Point topLeft;  // where the handle's picture goes
    };
    core::Rect band;               // filled with the button face colour
    std::vector<Handle> handles;   // shown handles in painting order: middle, low, high on top
};

class LevelSliderModel {
public:
    explicit LevelSliderModel(ui::ControlNoticeSink* sink = nullptr) : sink_(sink) {}
    void SetNoticeSink(ui::ControlNoticeSink* sink) { sink_ = sink; }

    LevelSliderValues& Values() { return values_; }
    const LevelSliderValues& Values() const { return values_; }

    void ShowHandles(bool low, bool middle, bool high) { shown_ = {low, middle, high}; }
    bool Shown(int handle) const { return handle >= 0 && handle < 3 && shown_[static_cast<std::size_t>(handle)]; }

    // The handles are as high as the control whatever its height; only the width counts.
    void SetClientWidth(std::int32_t width);
    std::int32_t TrackLeft() const { return kLevelSliderInset; }
    std::int32_t TrackRight() const { return width_ - kLevelSliderInset; }

    // Value to x on the track, and x back to a value (the ends of the range beyond the track).
    std::int32_t XOf(std::int32_t value) const;
    std::int32_t ValueAt(std::int32_t x) const;
    core::Rect HandleRect(int handle) const;

    // The shown handle whose rectangle holds the point, tested high, low, middle; -1 for none.
    int HandleAt(std::int32_t x, std::int32_t y) const;
    // The shown handle nearest in x: the high one unless low or middle is strictly nearer; none
    // (-1) when the high handle is hidden.
    int NearestHandle(std::int32_t x) const;

    // A press takes the handle under the point, else the nearest one, which jumps to the point.
    void MouseDown(std::int32_t x, std::int32_t y);
    void MouseMove(std::int32_t x, std::int32_t y);
    void MouseUp();
    int Dragged() const { return dragged_; }

    LevelSliderScene Scene() const;

private:
    void dragTo(std::int32_t x);
    void notify(int code, std::int32_t value) const;

    ui::ControlNoticeSink* sink_ = nullptr;
    LevelSliderValues values_;
    std::array<bool, 3> shown_{true, true, true};
    std::int32_t width_ = 0;
    int dragged_ = -1;
};

} // namespace pexora::qt
