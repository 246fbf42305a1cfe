// A gallery model over a recording window: a fixed client area, the editor's text, the scroll
// bar and the scrolls and captures the model asked for.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/qt/gallery/gallery_model.h"
#include "app/qt/ui_models/tests/notice_log.h"

namespace pexora::ui::testing {

// Stands in for the window without drawing: each call the model makes is counted or stored in a
// public field for the test to read. Input works the other way, through client, screenDepth and
// editorText, which a test may set.
class FakeGalleryView final : public GalleryViewPort {
public:
    core::Rect ClientRect() const override { return client; }
    void Invalidate() override { ++invalidations; }
    // Partial and full repaints share one counter, so a test cannot tell them apart from it.
    void InvalidateRect(const core::Rect&, bool) override { ++invalidations; }
    void PaintNow() override { ++paintsNow; }
    void ScrollContent(std::int32_t dy, const core::Rect& area) override {
        // Each scroll distance is kept in order, but just the area of the latest one.
        scrolls.push_back(dy);
        scrollArea = area;
    }
    void SetScrollBar(std::int32_t limit, std::int32_t position, bool visible) override {
        barLimit = limit;
        barPosition = position;
        barVisible = visible;
    }
    void SetCapture(bool on) override { captured = on; }
    void ShowEditor(const core::Rect& rect, const std::string& text) override {
        editorVisible = true;
        editorRect = rect;
        editorText = text;
    }
    // Moves the editor without touching its text or visibility, so an edit in progress survives.
    void MoveEditor(const core::Rect& rect) override { editorRect = rect; }
    void HideEditor() override { editorVisible = false; }
    std::string EditorText() const override { return editorText; }
    void SetEditorLimit(std::int32_t characters) override { editorLimit = characters; }
    // Labels measure 7 pixels per character and one line of 12.
    core::Rect MeasureLabel(const std::string& text, const core::Rect& area, std::uint32_t) const override {
        // Counts bytes and ignores area's width: "Item 0" has 6, so it measures 42 x 12.
        return {area.left, area.top, area.left + 7 * static_cast<std::int32_t>(text.size()), area.top + 12};
    }
    int ScreenDepth() const override { return screenDepth; }

    // Room for 3.5 x 2.5 cells of 120; a test that wants another size sets it before the layout is
    // computed.
    core::Rect client{0, 0, 420, 300};
    int screenDepth = 24;
    int invalidations = 0;
    int paintsNow = 0;
    std::vector<std::int32_t> scrolls;
    core::Rect scrollArea;
    // Starts at -1, which is not a scroll limit, so a bar that was never set shows up in a
    // comparison.
    std::int32_t barLimit = -1;
    std::int32_t barPosition = -1;
    bool barVisible = false;
    bool captured = false;
    bool editorVisible = false;
    core::Rect editorRect;
    std::string editorText;
    std::int32_t editorLimit = 0;
};

// Label-only items with thumbnails of 100 x 100 from the callbacks, cells of 120 x 120.
struct GalleryBench {
    GalleryBench() {
        // The first callback supplies the picture and reports whether it could be created, the
        // second gives its size.
        gallery.SetCallbacks([](std::int32_t, core::CDibBitmap& b) { return b.Create({100, 100}, 24) == 1; },
                             [](std::int32_t) { return core::BitmapSize{100, 100}; });
        gallery.SetCellRect({0, 0, 120, 120});
    }

    void AddItems(int count) {
        for (int i = 0; i < count; ++i) gallery.AddItem("Item " + std::to_string(i), false);
        gallery.RecalcLayout(true);
    }

    // The centre of an item's cell as laid out now.
    core::Point CentreOf(std::int32_t index) const {
        const core::Rect c = gallery.CellRect(index);
        return {(c.left + c.right) / 2, (c.top + c.bottom) / 2};
    }

    std::vector<std::int32_t> Selected() const {
        std::vector<std::int32_t> out;
        for (std::int32_t i = 0; i < gallery.GetCount(); ++i)
            if (gallery.IsSelected(i)) out.push_back(i);
        return out;
    }

    // The model is built on references to view and log, so both must be declared before it and
    // outlive it.
    FakeGalleryView view;
    NoticeLog log;
    GalleryModel gallery{view, log};
};

// Gives each TEST_F a fresh bench; table tests build their own GalleryBench for every case
// instead.
class GalleryTest : public ::testing::Test, protected GalleryBench {};

} // namespace pexora::ui::testing
