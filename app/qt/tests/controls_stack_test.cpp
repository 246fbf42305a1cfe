// The gallery and the image view over the real core: a simulated scanner's index scan and
// preview through lib/libQFSLib.so, the frame store's thumbnails reaching the gallery through its
// callbacks and the preview shown in the view; the gallery's own bitmaps in temporary files that
// go with it, or in memory when the temporary folder takes no files; and the user-interface
// thread kept free while thumbnails scroll and the preview zooms.
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "app/qt/control_painting.h"
#include "app/qt/dib_draw.h"
#include "app/qt/display.h"
#include "app/qt/gallery/gallery_ctrl.h"
#include "app/qt/image_view/image_ctrl.h"
#include "app/qt/tests/harness/latency_probe.h"
#include "app/qt/tests/notification_log.h"
#include "app/qt/tests/shown_on_screen.h"
#include "app/qt/tests/simulated_film.h"
#include "tests/support/temp_dir.h"

namespace pexora::qt::testing {
namespace {

namespace fs = std::filesystem;
constexpr core::FilmFormatCode kFormat = SimulatedFilm::kFormat;
constexpr qint64 kWorstGap = 250;   // milliseconds the user-interface thread may go without events

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
}

// The bitmap as the gallery draws it into a place of that size.
QImage AsDrawnInto(const core::CDibBitmap& bitmap, const core::Rect& place) {
    QImage surface(place.width(), place.height(), QImage::Format_RGB32);
    DrawTarget target(surface);
    const core::BitmapSize size = bitmap.GetSize();
    EXPECT_EQ(DrawSmooth(bitmap, target, {0, 0, size.cx, size.cy}, {0, 0, place.width(), place.height()}), 1);
    return surface;
}

// Where two pictures of one size differ: empty when they agree pixel for pixel.
std::string Differences(const QImage& seen, const QImage& expected) {
    if (seen.size() != expected.size()) return "sizes differ";
    int count = 0;
    std::string first;
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x)
            if (seen.pixel(x, y) != expected.pixel(x, y) && count++ == 0)
                first = " first at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                        QColor(seen.pixel(x, y)).name().toStdString() + " for " + QColor(expected.pixel(x, y)).name().toStdString();
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ," + first;
}

// Every visible item's picture on the screen is its bitmap, drawn where the model places it.
void ExpectThumbnailsShown(CGalleryCtrl& gallery, const std::function<core::CDibBitmap(std::int32_t)>& bitmapOf) {
    const ui::GalleryModel& model = gallery.Model();
    const QImage shown = ShownOnScreen(*gallery.viewport());
    for (std::int32_t i = model.GetFirstVisible(); i < model.GetCount() && i < model.GetFirstVisible() + model.Columns() * model.WholeRows(); ++i) {
        SCOPED_TRACE(i);
        const core::CDibBitmap bitmap = bitmapOf(i);
        const core::Rect place = model.PlaceImage(i, bitmap.GetSize());
        ASSERT_FALSE(place.isEmpty());
        EXPECT_EQ(Differences(shown.copy(ToQRect(place)), AsDrawnInto(bitmap, place)), "");
    }
}

class ControlsStackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        film_ = new SimulatedFilm(6);
        ASSERT_TRUE(film_->Connected()) << film_->Error();
        ASSERT_TRUE(film_->IndexScan());
        ASSERT_TRUE(film_->Preview(0));
    }
    static void TearDownTestSuite() {
        delete film_;
        film_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(film_, nullptr);
        parent.resize(820, 620);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }

    core::CFrameStore& Store() { return film_->Store(); }
    core::CDibBitmap Thumbnail(std::int32_t index) {
        core::CDibBitmap bitmap;
        EXPECT_TRUE(Store().LoadIndexThumbnail(kFormat, index, bitmap));
        return bitmap;
    }
    // The index page's gallery: label-only items whose thumbnails and sizes the frame store gives.
    CGalleryCtrl& IndexGallery(int items, const QRect& place, std::map<std::int32_t, int>* loads = nullptr) {
        auto* gallery = new CGalleryCtrl(&parent, 2160);
        gallery->setGeometry(place);
        ui::GalleryModel& model = gallery->Model();
        model.SetMultiSelect(true);
        model.SetCornerResize(false);
        model.SetCellRect({0, 0, 120, 120});
        film_->SupplyThumbnails(model, [loads](std::int32_t index) {
            if (loads) ++(*loads)[index];
        });
        model.SetLabelInside(false);
        model.SetLabelPosition(1);
        model.SetClearOnEmptyClick(false);
        for (int i = 0; i < items; ++i) model.AddItem((i < 9 ? " " : "") + std::to_string(i + 1), false);
        model.RecalcLayout(true);
        gallery->show();
        return *gallery;
    }

    static SimulatedFilm* film_;
    NotificationLog parent;
};

SimulatedFilm* ControlsStackTest::film_ = nullptr;

TEST_F(ControlsStackTest, TheGalleryShowsTheFrameStoresIndexThumbnailsThroughItsCallbacks) {
    ASSERT_EQ(Store().GetFrameCount(kFormat), 6);
    std::map<std::int32_t, int> loads;
    CGalleryCtrl& gallery = IndexGallery(6, {0, 0, 420, 110}, &loads);   // one row of three shows
    ExpectThumbnailsShown(gallery, [&](std::int32_t i) { return Thumbnail(i); });
    for (const auto& [index, count] : loads) EXPECT_LT(index, 3) << "only the cells shown read their bitmaps";

    // A frame turned in the store comes back upright in its cell, taller than wide.
    core::CFilmFrame* frame = Store().GetFrame(kFormat, 1);
    frame->Rotate(90);
    gallery.Model().RecalcLayout(true);
    const core::Rect place = gallery.Model().PlaceImage(1, Thumbnail(1).GetSize());
    EXPECT_GT(place.height(), place.width());
    ExpectThumbnailsShown(gallery, [&](std::int32_t i) { return Thumbnail(i); });
    frame->Rotate(270);

    // Scrolled to the second row: frames 4-6.
    gallery.Model().ScrollLine(-1);
    EXPECT_EQ(gallery.Model().GetFirstVisible(), 3);
    ExpectThumbnailsShown(gallery, [&](std::int32_t i) { return Thumbnail(i); });
}

TEST_F(ControlsStackTest, TheViewShowsASimulatedPreviewFittedAndZoomed) {
    auto preview = std::make_unique<core::CDibBitmap>();
    ASSERT_TRUE(Store().LoadPreviewBitmap(kFormat, 0, *preview));
    const core::BitmapSize size = preview->GetSize();
    std::printf("[ figure ] simulated preview of a 35 mm frame: %d x %d\n", size.cx, size.cy);
    CImageCtrl* view = CImageCtrl::CreateControl(true, {0, 0, 400, 300}, parent, 2356);
    ui::ImageViewModel& model = view->Model();
    model.SetImage(std::move(preview));
    model.SetZoomMode(ui::ZoomMode::Fitted, true);

    // Each sampled point shows the pixel the view names there, or a neighbour of it (a picture
    // shown smaller than it is skips rows and columns).
    const core::CDibBitmap& picture = *model.Image();
    const auto expectShownAsReported = [&] {
        const QImage shown = ShownOnScreen(*view->viewport());
        int sampled = 0;
        for (int y = 3; y < shown.height(); y += 23)
            for (int x = 3; x < shown.width(); x += 23) {
                core::Point pixel;
                if (!model.ClientToPixel({x, y}, pixel)) continue;
                ++sampled;
                core::ColourRef reported = 0;
                ASSERT_TRUE(model.GetPixelColor({x, y}, reported));
                EXPECT_EQ(reported, static_cast<core::ColourRef>(picture.GetPixel(pixel.x, pixel.y)));
                const auto seen = static_cast<std::int64_t>(ToColourRef(shown.pixelColor(x, y)));
                bool found = false;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) found = found || picture.GetPixel(pixel.x + dx, pixel.y + dy) == seen;
                EXPECT_TRUE(found) << x << "," << y << " zoom " << model.Zoom();
            }
        EXPECT_GT(sampled, 50);
    };
    expectShownAsReported();
    model.SetZoomMode(ui::ZoomMode::Zoomed, true);
    model.SetZoom(20000, true);
    expectShownAsReported();
}

TEST_F(ControlsStackTest, OwnBitmapsLiveInTemporaryFilesThatGoWithTheGalleryOrInMemory) {
    pexora::testing::TempDir tmp;
    std::vector<core::CDibBitmap> indexes(6);
    for (std::int32_t i = 0; i < 6; ++i) ASSERT_TRUE(Store().LoadIndexBitmap(kFormat, i, indexes[static_cast<std::size_t>(i)]));
    const auto fill = [&] {
        auto* gallery = new CGalleryCtrl(&parent, 2160);
        gallery->setGeometry(0, 0, 420, 300);
        for (const core::CDibBitmap& bitmap : indexes) gallery->Model().AddBitmapItem(bitmap, "コマ", false);
        gallery->Model().RecalcLayout(true);
        gallery->show();
        return gallery;
    };
    const auto bitmapOf = [&](std::int32_t i) { return core::CDibBitmap(&indexes[static_cast<std::size_t>(i)]); };
    {
        pexora::testing::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
        CGalleryCtrl* gallery = fill();
        const std::vector<fs::path> files = FilesIn(tmp.path());
        ASSERT_EQ(files.size(), 6u);
        for (const fs::path& file : files) EXPECT_EQ(file.filename().string().rfind("Gal", 0), 0u) << file;
        ExpectThumbnailsShown(*gallery, bitmapOf);
        delete gallery;
        EXPECT_TRUE(FilesIn(tmp.path()).empty());
    }
    // A temporary folder that is a file takes no files, not even for root.
    pexora::testing::writeFile(tmp.path() / "not-a-folder", "x");
    pexora::testing::ScopedEnv tmpdir("TMPDIR", (tmp.path() / "not-a-folder").c_str());
    CGalleryCtrl* gallery = fill();
    for (std::int32_t i = 0; i < 6; ++i) EXPECT_FALSE(gallery->Model().Item(i)->UsesTemporaryFile());
    ExpectThumbnailsShown(*gallery, bitmapOf);
    delete gallery;
    EXPECT_EQ(FilesIn(tmp.path()).size(), 1u);
}

TEST_F(ControlsStackTest, TheUserInterfaceStaysFreeWhileThumbnailsScrollAndThePreviewZooms) {
    CGalleryCtrl& gallery = IndexGallery(40, {0, 0, 420, 600});
    auto preview = std::make_unique<core::CDibBitmap>();
    ASSERT_TRUE(Store().LoadPreviewBitmap(kFormat, 0, *preview));
    const core::BitmapSize size = preview->GetSize();
    CImageCtrl* view = CImageCtrl::CreateControl(true, {420, 0, 400, 600}, parent, 2356);
    ui::ImageViewModel& model = view->Model();
    model.SetImage(std::move(preview));
    model.SetZoomMode(ui::ZoomMode::Zoomed, true);
    model.SetZoomLimits(10000, 80000);
    model.SetToolMode(ui::view_tool::kZoomInDouble);
    model.SetSelection({size.cx / 4, size.cy / 4, size.cx * 3 / 4, size.cy * 3 / 4}, false);
    QTest::qWait(50);

    // The wheel down the gallery and back, zoom clicks up to the limit and back with Ctrl.
    std::vector<std::function<void()>> steps;
    const auto wheel = [&](int delta) {
        return [&gallery, delta] {
            QWheelEvent event(QPointF(100, 100), gallery.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(gallery.viewport(), &event);
        };
    };
    const auto zoom = [view](Qt::KeyboardModifiers keys) {
        return [view, keys] { QTest::mouseClick(view->viewport(), Qt::LeftButton, keys, view->viewport()->rect().center()); };
    };
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < gallery.Model().ScrollLimit(); ++i) steps.push_back(wheel(-120));
        for (int i = 0; i < 3; ++i) steps.push_back(zoom(Qt::NoModifier));
        for (int i = 0; i < gallery.Model().ScrollLimit(); ++i) steps.push_back(wheel(120));
        for (int i = 0; i < 3; ++i) steps.push_back(zoom(Qt::ControlModifier));
    }
    // Each step waits until the probe has ticked twice after the one before (its paint is done),
    // as a user's actions come one after another: the gap measures one action with its painting.
    harness::LatencyProbe probe;
    std::size_t next = 0;
    int ticksAtStep = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (next == steps.size() || probe.Ticks() < ticksAtStep + 2) return;
        steps[next++]();
        ticksAtStep = probe.Ticks();
    });
    probe.Start();
    driver.start(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return next == steps.size(); }, 60000));
    QTest::qWait(50);
    probe.Stop();
    driver.stop();
    EXPECT_EQ(gallery.Model().ScrollPosition(), 0);
    EXPECT_EQ(model.Zoom(), 10000);
    EXPECT_LT(probe.WorstGap(), kWorstGap);
    std::printf("[ figure ] %zu steps of scrolling 40 thumbnails and zooming a %d x %d preview to 800 %%: "
                "worst gap %lld ms over %d ticks\n",
                steps.size(), size.cx, size.cy, probe.WorstGap(), probe.Ticks());
}

} // namespace
} // namespace pexora::qt::testing
