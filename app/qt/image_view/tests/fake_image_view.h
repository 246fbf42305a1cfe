// The image view's window without a toolkit: it records what the model asks of it.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/qt/image_view/image_view_model.h"

namespace pexora::ui::testing {

// A window of 200 x 200 whose scroll bars take 16 pixels each when shown.
class FakeImageView final : public ImageViewPort {
public:
    // A shown bar takes its 16 pixels from the other dimension: the vertical one narrows the
    // client, the horizontal one lowers it, so with both up the rectangle is 184 x 184. It is
    // computed afresh at each call, so a ShowScrollBar takes effect at once.
    core::Rect ClientRect() const override {
        return {0, 0, width - (bars[ScrollAxis::Vertical] ? 16 : 0), height - (bars[ScrollAxis::Horizontal] ? 16 : 0)};
    }
    void ShowScrollBar(ScrollAxis axis, bool show) override { bars[axis] = show; }
    void SetScrollBar(ScrollAxis axis, std::int32_t maximum, std::int32_t page, std::int32_t position) override {
        ranges[axis] = {maximum, page, position};
    }
    void ScrollContent(std::int32_t dx, std::int32_t dy) override { contentMoves.push_back({dx, dy}); }
    // Both kinds of invalidation add to the same counter, and the rectangle is dropped.
    void Invalidate() override { ++invalidations; }
    void InvalidateRect(const core::Rect&) override { ++invalidations; }
    void PaintNow() override { ++paintsNow; }
    void SetCapture(bool on) override { captured = on; }
    void SetCursor(const CursorChoice& c) override { cursor = c; }
    void StartTimer(int id, int ms) override { timers[id] = ms; }
    void StopTimer(int id) override { timers.erase(id); }
    bool IsKeyDown(int key) const override { return keys.count(key) != 0; }
    std::optional<core::Point> CursorInClient() const override { return cursorInClient; }

    std::int32_t width = 200, height = 200;
    // Mutable because the const ClientRect reads it with operator[], which inserts false for an
    // axis not yet mentioned.
    mutable std::map<ScrollAxis, bool> bars;
    struct Range {
        std::int32_t maximum = 0, page = 0, position = 0;
    };
    std::map<ScrollAxis, Range> ranges;
    std::vector<core::Point> contentMoves;
    int invalidations = 0;
    int paintsNow = 0;
    bool captured = false;
    CursorChoice cursor;
    // Keyed by timer id: starting a running timer again replaces its interval, and stopping one
    // that is not there does nothing.
    std::map<int, int> timers;
    std::set<int> keys;
    std::optional<core::Point> cursorInClient;
};

} // namespace pexora::ui::testing
