// The preview page as a window, off screen, on the frames of the frame store over the scripted
// model-6 scanner: the exclusive view tools, Shift's AE-area mode,
// Digital ROC clearing both AE locks, and the frame counter (also of a reversed strip) and the stepping arrows.
#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "app/core/tests/frame_store_fixture.h"
#include "app/core/util/modifier_keys.h"
#include "app/main/pages/preview_page.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/image_view/image_ctrl.h"

namespace pexora::app {
namespace {

namespace page = mainui::preview_page;

// Requests to preview or to focus are answered with false, so no test here depends on a scan
// taking place. Of what the page asks for, the calls for the current frame, the rebuilds and the
// selected indexes are kept for checking.
class HostLog final : public PreviewPageHost {
public:
    int previews = 0, rebuilds = 0;
    std::vector<std::int32_t> selected;
    // The comma operator counts the call first and then yields false as the return value.
    bool PreviewCurrentFrame(bool) override { return ++previews, false; }
    bool PreviewFrames(std::int32_t, bool, bool, std::int32_t, std::int32_t) override { return false; }
    bool PreviewFrameArea(bool, bool, std::int32_t, std::int32_t) override { return false; }
    bool ManualFocus(core::CFrameSetting&, std::int32_t, std::int32_t) override { return false; }
    void RebuildFramesForHolder() override { ++rebuilds; }
    void SelectIndexFrame(std::int32_t index) override { selected.push_back(index); }
};

class PreviewPageView : public core::fixtures::FrameStoreTest {
protected:
    HostLog host;
    // The context is given the address of this object, so a test changes the modifier state by
    // setting a field, without sending key events.
    core::ScriptedModifierKeys keys;
    QWidget parent;
    CPQTrimPage* pageWidget = nullptr;

    void SetUp() override {
        FrameStoreTest::SetUp();
        store.GetJobStore().CreateFolders();
        // The frame list and its current frame exist before the page is built on the same context.
        rebuild();
        context.setModifierKeys(&keys);
        parent.resize(700, 300);
        pageWidget = new CPQTrimPage(context, host, &parent);
        pageWidget->resize(700, 300);
    }
    void TearDown() override {
        // The page goes before the base class takes down the store it works on. Deleting a child
        // widget also detaches it from its parent, so the destructor of parent does not delete it
        // a second time.
        delete pageWidget;
        FrameStoreTest::TearDown();
    }
    // Gives a strip of two frames with index 0 current, which is where the "1/2" of the counter
    // test comes from. The current frame is chosen after the rebuild, since it is an index into
    // the new list.
    void rebuild() {
        store.RebuildFrameList(core::film::k35mm, core::film::kWithoutGlass, core::film::kColourPositive, 2);
        store.SetCurrentFrame(core::film::k35mm, 0);
    }
    QAbstractButton* button(int id) const { return qt::Control<QAbstractButton>(*pageWidget, id); }
    ui::ImageViewModel& view() const { return pageWidget->View().Model(); }
};

TEST_F(PreviewPageView, ToolButtonsExcludeEachOtherAndSetTheViewTool) {
    // click() on a disabled button does nothing, so the four tools are enabled by hand first.
    for (int id : {page::kZoomTool, page::kHandTool, page::kAfPoint, page::kManualFocus}) button(id)->setEnabled(true);

    button(page::kHandTool)->click();
    EXPECT_EQ(view().Tool(), 1);
    button(page::kZoomTool)->click();
    EXPECT_TRUE(button(page::kZoomTool)->isChecked());
    EXPECT_FALSE(button(page::kHandTool)->isChecked());
    EXPECT_EQ(view().Tool(), 3);
    button(page::kAfPoint)->click();
    EXPECT_FALSE(button(page::kZoomTool)->isChecked());
    EXPECT_EQ(view().Tool(), 0);
    button(page::kManualFocus)->click();
    EXPECT_FALSE(button(page::kAfPoint)->isChecked());
    // A second click on the active tool releases it: the page falls back to Selection, which the
    // view knows as tool 4.
    button(page::kManualFocus)->click();
    EXPECT_EQ(pageWidget->Tool(), mainui::PreviewTool::Selection);
    EXPECT_EQ(view().Tool(), 4);
}

TEST_F(PreviewPageView, ShiftSwapsTheSelectionToTheAeRectangleAndBack) {
    keys.shift = true;
    // The Shift state is read on a tick, so a change in keys shows only after the next Tick().
    pageWidget->Tick();
    EXPECT_TRUE(pageWidget->AeAreaMode());
    EXPECT_FALSE(view().AnimatedOutline());
    EXPECT_EQ(view().MinimumSelection(), (core::BitmapSize{32, 32}));

    keys.shift = false;
    pageWidget->Tick();
    EXPECT_FALSE(pageWidget->AeAreaMode());
    EXPECT_TRUE(view().AnimatedOutline());
    EXPECT_EQ(view().MinimumSelection(), (core::BitmapSize{1, 1}));
}

TEST_F(PreviewPageView, DigitalRocClearsAndDisablesBothAeLocks) {
    core::CFilmFrame& f = *store.GetCurrentFrame();
    // Both locks are set in the data and not through their buttons, so the single Tick() below has
    // to bring the buttons and the stored values into line with the preference.
    f.GetScanSetting().aeOption = 1;
    store.SetExposureLock(core::film::k35mm, true);
    context.GetPreferences().Word(core::pref::kRocOn) = 1;
    pageWidget->Tick();
    for (int id : {page::kAeAreaLock, page::kAeLock}) {
        EXPECT_FALSE(button(id)->isEnabled()) << id;
        EXPECT_FALSE(button(id)->isChecked()) << id;
    }
    EXPECT_EQ(f.GetScanSetting().aeOption, 0);
    EXPECT_FALSE(store.IsExposureLocked(core::film::k35mm));
}

TEST_F(PreviewPageView, CounterAndArrowsFollowTheStrip) {
    const auto* counter = qt::Control<QLabel>(*pageWidget, page::kFrameCounter);
    pageWidget->Notify(PageNotice::FrameChanged);
    EXPECT_EQ(counter->text(), "1/2");
    // The parent window is never shown, so isVisible() would be false for both arrows.
    // isVisibleTo() tells whether the arrow would appear if the page did.
    EXPECT_FALSE(qt::FindControl(*pageWidget, page::kPreviousFrame)->isVisibleTo(pageWidget));
    EXPECT_TRUE(qt::FindControl(*pageWidget, page::kNextFrame)->isVisibleTo(pageWidget));

    // The click alone moves the store to index 1, updates the counter and tells the host; no
    // notice is sent from here.
    QTest::mouseClick(qt::FindControl(*pageWidget, page::kNextFrame), Qt::LeftButton);
    EXPECT_EQ(store.GetCurrentFrameIndex(), 1);
    EXPECT_EQ(counter->text(), "2/2");
    EXPECT_EQ(host.selected, (std::vector<std::int32_t>{1}));
    EXPECT_TRUE(qt::FindControl(*pageWidget, page::kPreviousFrame)->isVisibleTo(pageWidget));
    EXPECT_FALSE(qt::FindControl(*pageWidget, page::kNextFrame)->isVisibleTo(pageWidget));

    // Reversed order: the first frame of the list is the last on the film.
    store.ReverseFrameOrder(core::film::k35mm);
    // Index 0 read "1/2" before the reversal and reads "2/2" now, so the counter gives the
    // position on the film and not the list index plus one.
    store.SetCurrentFrame(core::film::k35mm, 0);
    pageWidget->Notify(PageNotice::FrameChanged);
    EXPECT_EQ(counter->text(), "2/2");
}

} // namespace
} // namespace pexora::app
