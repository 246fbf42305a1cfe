// The tone-curve model: the spline against GSL's natural cubic spline, the curve tables, point
// placement, the mouse editing of points, ends and freehand drawings, loading and storing the
// correction record, read-outs and what is painted.
#include <gsl/gsl_errno.h>
#include <gsl/gsl_spline.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/core/correction/tone_table.h"
#include "app/qt/curve/curve_model.h"

namespace pexora::qt {
namespace {

using core::LevelsSetting;

struct NoticeLog : ui::ControlNoticeSink {
    std::vector<int> codes;
    void OnControlNotice(const ui::ControlNotice& notice) override { codes.push_back(notice.code); }
};

// GSL's natural cubic spline through the points (through two points it is their line, which
// GSL's spline does not take: its linear interpolation stands in).
class GslSpline {
public:
    explicit GslSpline(const std::vector<CurvePointXY>& points) {
        gsl_set_error_handler_off();
        for (const auto& p : points) {
            x_.push_back(p.x);
            y_.push_back(p.y);
        }
        spline_.reset(gsl_spline_alloc(points.size() > 2 ? gsl_interp_cspline : gsl_interp_linear, points.size()));
        accel_.reset(gsl_interp_accel_alloc());
        EXPECT_EQ(gsl_spline_init(spline_.get(), x_.data(), y_.data(), x_.size()), GSL_SUCCESS);
    }
    double operator()(double x) const { return gsl_spline_eval(spline_.get(), x, accel_.get()); }

private:
    struct SplineFree { void operator()(gsl_spline* s) const { gsl_spline_free(s); } };
    struct AccelFree { void operator()(gsl_interp_accel* a) const { gsl_interp_accel_free(a); } };
    std::vector<double> x_, y_;
    std::unique_ptr<gsl_spline, SplineFree> spline_;
    std::unique_ptr<gsl_interp_accel, AccelFree> accel_;
};

TEST(CurveSpline, AgreesWithGslNaturalSplineAndTruncatesIntoTheTable) {
    const std::vector<std::vector<CurvePointXY>> cases = {
        {{0, 0}, {128, 200}, {255, 255}},
        {{0, 0}, {30, 90}, {90, 60}, {170, 210}, {255, 255}},
        {{12, 40}, {200, 180}},  // two points that are not the straight line: evaluated
        {{0, 255}, {40, 0}, {80, 255}, {120, 0}, {160, 255}, {200, 0}, {255, 255}},  // overshoots both ways
        {{5, 10}, {10, 250}, {250, 5}, {255, 245}},  // short segments next to long ones
    };
    for (const auto& points : cases) {
        SCOPED_TRACE(::testing::PrintToString(points.size()) + " points from x " + std::to_string(points.front().x));
        const GslSpline gsl(points);
        const std::vector<double> slopes = SplineSlopes(points);
        const CurveTable table = CurveTableFromPoints(points);
        for (double x = points.front().x; x <= points.back().x; x += 0.5)
            ASSERT_NEAR(EvalSpline(points, slopes, x), gsl(x), 1e-9) << "x " << x;
        for (int i = 0; i < 256; ++i) {
            if (i < points.front().x) {
                ASSERT_EQ(table[i], points.front().y) << i;
            } else if (i >= points.back().x) {
                ASSERT_EQ(table[i], points.back().y) << i;
            } else {
                const double g = gsl(i);
                // Where GSL lands on a whole number to within its rounding, either side is right.
                if (std::abs(g - std::round(g)) < 1e-9) continue;
                ASSERT_EQ(table[i], std::clamp(std::trunc(g), 0.0, 255.0)) << i;
            }
        }
    }
}

TEST(CurveSpline, ThreePointCurvePassesItsMiddlePointAndStaysInRange) {
    const CurveTable table = CurveTableFromPoints(std::vector<CurvePointXY>{{0, 0}, {128, 200}, {255, 255}});
    EXPECT_EQ(table[128], 200);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[255], 255);
    for (int v : table) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 255);
    }
}

TEST(CurveSpline, StraightLineTakesTheIdentityShortcut) {
    const std::vector<CurvePointXY> line{{0, 0}, {255, 255}};
    const CurveTable table = CurveTableFromPoints(line);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i);
    // Evaluated, the same line lands a hair below some whole levels and loses them to the
    // truncation; the shortcut is what keeps a default curve exact.
    const std::vector<double> slopes = SplineSlopes(line);
    int truncatedBelow = 0;
    for (int i = 0; i < 256; ++i) truncatedBelow += std::trunc(EvalSpline(line, slopes, i)) < i;
    EXPECT_GT(truncatedBelow, 0);
}

TEST(CurveModel, PointsWithinFourReplaceAndStayInOrder) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> added;
        std::vector<CurvePointXY> expected;
    };
    const Case cases[] = {
        {"four away replaces", {{100, 50}, {104, 60}}, {{0, 0}, {104, 60}, {255, 255}}},
        {"five away is a new point", {{100, 50}, {105, 60}}, {{0, 0}, {100, 50}, {105, 60}, {255, 255}}},
        {"near an end replaces the end", {{3, 20}}, {{3, 20}, {255, 255}}},
        // 110 is within four of 106 and of 113; the first (106) is replaced.
        {"two in reach: the first", {{106, 50}, {113, 90}, {110, 70}}, {{0, 0}, {110, 70}, {113, 90}, {255, 255}}},
        // Now 110 and 113 are three apart; 114 reaches 110 first, but replacing it would put it
        // past 113, so 113 is the one replaced and the curve keeps x strictly increasing.
        {"replacing never passes a neighbour", {{106, 50}, {113, 90}, {110, 70}, {114, 95}},
         {{0, 0}, {110, 70}, {114, 95}, {255, 255}}},
        {"landing on a neighbour's x replaces that one", {{106, 50}, {113, 90}, {110, 70}, {113, 99}},
         {{0, 0}, {110, 70}, {113, 99}, {255, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurveModel model;
        for (auto [x, y] : c.added) model.AddOrReplacePoint(x, y);
        EXPECT_EQ(model.Points(core::kMaster), c.expected);
    }
}

TEST(CurveModel, CreatesASquareWhoseInteriorIsAMultipleOfEight) {
    for (auto [requested, side] : {std::pair{100, 98}, {258, 258}, {263, 258}, {264, 266}, {9, 10}}) {
        EXPECT_EQ(CurveModel::CreateSide(requested), side) << requested;
        EXPECT_EQ((side - 2) % 8, 0);
    }
    EXPECT_EQ(CurveModel::SquareSide(300, 180), 180);
    EXPECT_EQ(CurveModel::SquareSide(120, 300), 120);
}

// A control whose interior is 255 pixels wide and high: pixel = level + 1 across, and
// 256 - level down.
class CurveMouse : public ::testing::Test {
protected:
    void SetUp() override { model.SetClientSize(257, 257); }
    static std::int32_t px(std::int32_t level) { return 1 + level; }
    static std::int32_t py(std::int32_t level) { return 256 - level; }
    NoticeLog log;
    CurveModel model{&log};
};

TEST_F(CurveMouse, BlackAndWhiteEndsDragTheLevelsWithinTheirLimits) {
    std::array<LevelsSetting, 4> levels{};
    levels[core::kMaster] = {10, 200, 5, 150, 100};
    model.SetLevels(levels);
    const auto& l = model.Levels()[core::kMaster];

    // The black end sits at input black 10; dragged right beyond white - 2 and above the output
    // white, it stops at 198 and 149.
    model.MouseDown(px(10) + 3, py(5));
    EXPECT_EQ(model.DragIndex(), 0);
    model.MouseMove(px(120), py(60));
    EXPECT_EQ(l.inputBlack, 120);
    EXPECT_EQ(l.outputBlack, 60);
    model.MouseMove(px(240), py(230));
    EXPECT_EQ(l.inputBlack, 198);
    EXPECT_EQ(l.outputBlack, 149);
    model.MouseMove(300, 10);  // outside: ignored
    EXPECT_EQ(l.inputBlack, 198);
    EXPECT_EQ(model.InputReadout(), "");
    model.MouseUp(px(240), py(230));
    EXPECT_EQ(log.codes, (std::vector<int>{1027, 1027, 1028, 1025}));
    EXPECT_EQ(model.ToneTable()[core::kMaster][198], 149);
    EXPECT_EQ(model.ToneTable()[core::kMaster][200], 150);

    // The white end, dragged left past the black, stops two above it; released outside the
    // control it reports no end release.
    model.SetLevels(levels);
    log.codes.clear();
    model.MouseDown(px(200) - 2, py(150));
    EXPECT_EQ(model.DragIndex(), 1);
    model.MouseMove(px(3), py(0));
    EXPECT_EQ(l.inputWhite, 12);
    EXPECT_EQ(l.outputWhite, 6);
    model.MouseUp(300, 300);
    EXPECT_EQ(log.codes, (std::vector<int>{1029, 1025}));
}

TEST_F(CurveMouse, InnerPointDraggedOntoItsNeighbourOrOffTheControlDisappearsAndComesBack) {
    model.AddOrReplacePoint(100, 80);
    model.AddOrReplacePoint(150, 170);
    model.MouseDown(px(152), py(160));  // hits the point at 150 and moves it there
    EXPECT_EQ(model.DragIndex(), 2);
    EXPECT_EQ(model.Points(core::kMaster)[2], (CurvePointXY{152, 160}));

    model.MouseMove(px(102), py(150));  // onto the neighbour at 100: taken out
    EXPECT_TRUE(model.PointRemoved());
    EXPECT_EQ(model.Points(core::kMaster).size(), 3u);
    EXPECT_EQ(model.InputReadout(), "");
    EXPECT_EQ(model.CurveTables()[core::kMaster], CurveTableFromPoints(model.Points(core::kMaster)));

    model.MouseMove(px(103), py(150));  // still too near: nothing happens
    model.MouseMove(px(130), py(140));  // a free place: back
    EXPECT_FALSE(model.PointRemoved());
    EXPECT_EQ(model.Points(core::kMaster), (std::vector<CurvePointXY>{{0, 0}, {100, 80}, {130, 140}, {255, 255}}));
    EXPECT_EQ(model.InputReadout(), "130");
    EXPECT_EQ(model.OutputReadout(), "140");

    model.MouseMove(-20, py(140));  // off the control: out once
    model.MouseMove(-30, py(140));
    EXPECT_EQ(model.Points(core::kMaster).size(), 3u);
    model.MouseMove(px(140), py(120));
    EXPECT_EQ(model.Points(core::kMaster)[2], (CurvePointXY{140, 120}));
    model.MouseUp(px(140), py(120));
    EXPECT_EQ(log.codes, (std::vector<int>{1026, 1026, 1026, 1026, 1026, 1025}));
    EXPECT_EQ(model.DragIndex(), -1);

    // Released while taken out, the point stays gone.
    model.MouseDown(px(140), py(120));
    model.MouseMove(px(253), py(120));
    model.MouseUp(px(253), py(120));
    EXPECT_EQ(model.Points(core::kMaster), (std::vector<CurvePointXY>{{0, 0}, {100, 80}, {255, 255}}));
}

TEST_F(CurveMouse, ClickOnTheCurveAddsAPointThatFollowsTheMouse) {
    model.MouseDown(px(60), py(90));
    EXPECT_EQ(model.Points(core::kMaster), (std::vector<CurvePointXY>{{0, 0}, {60, 90}, {255, 255}}));
    model.MouseMove(px(70), py(110));
    EXPECT_EQ(model.Points(core::kMaster)[1], (CurvePointXY{70, 110}));
    EXPECT_EQ(model.ToneTable()[core::kMaster][70], 110);
    model.MouseUp(px(70), py(110));
    EXPECT_EQ(log.codes, (std::vector<int>{1026, 1026, 1025}));
}

TEST_F(CurveMouse, PointsLiveBetweenTheLevels) {
    // With input levels 50..150 the curve's 0..255 is drawn over 50..150: a click at display 100
    // is the curve point 127.
    std::array<LevelsSetting, 4> levels{};
    levels[core::kGreen] = {50, 150, 0, 255, 100};
    model.SetLevels(levels);
    model.SetChannel(core::kGreen);
    model.MouseDown(px(100), py(200));
    ASSERT_EQ(model.Points(core::kGreen).size(), 3u);
    EXPECT_EQ(model.Points(core::kGreen)[1], (CurvePointXY{127, 200}));
    EXPECT_EQ(model.DisplayOf(core::kGreen, model.Points(core::kGreen)[1]), (PixelPoint{99, 200}));
    EXPECT_EQ(model.Points(core::kMaster).size(), 2u);
}

TEST_F(CurveMouse, FreehandDrawingBecomesSevenPointsInSmoothMode) {
    ASSERT_FALSE(model.SetMode(kCurveFreehand));
    EXPECT_EQ(model.Cursor(), CurveCursor::Freehand);
    // A stroke from (0, 30) to (255, 230): the curve table is the straight line between.
    model.MouseDown(px(0), py(30));
    model.MouseMove(px(255), py(230));
    model.MouseUp(px(255), py(230));
    EXPECT_EQ(log.codes, (std::vector<int>{1026, 1025}));
    const CurveTable drawn = model.CurveTables()[core::kMaster];
    EXPECT_EQ(drawn[0], 30);
    EXPECT_EQ(drawn[127], 30 * (127 - 255) / (0 - 255) + 230 * 127 / 255);
    EXPECT_TRUE(model.FreehandDrawn(core::kMaster));
    EXPECT_TRUE(model.CurrentCurveIsDrawn());

    EXPECT_TRUE(model.SetMode(kCurveSmooth));
    std::vector<CurvePointXY> expected{{0, 0}};
    for (int x : {42, 84, 127, 168, 210}) expected.push_back({x, drawn[static_cast<std::size_t>(x)]});
    expected.push_back({255, 255});
    EXPECT_EQ(model.Points(core::kMaster), expected);
    // The drawn ends went into the output levels.
    EXPECT_EQ(model.Levels()[core::kMaster].outputBlack, 30);
    EXPECT_EQ(model.Levels()[core::kMaster].outputWhite, 230);
    EXPECT_FALSE(model.FreehandDrawn(core::kMaster));
    EXPECT_FALSE(model.CurrentCurveIsDrawn());
    EXPECT_FALSE(model.SetMode(kCurveSmooth));
}

TEST_F(CurveMouse, FreehandEndsTooCloseAreSpreadTwoApart) {
    model.SetMode(kCurveFreehand);
    model.MouseDown(px(0), py(254));
    model.MouseMove(px(255), py(254));
    model.MouseUp(px(255), py(254));
    model.SetMode(kCurveSmooth);
    EXPECT_EQ(model.Levels()[core::kMaster].outputBlack, 252);
    EXPECT_EQ(model.Levels()[core::kMaster].outputWhite, 254);
}

TEST_F(CurveMouse, ReadoutsFollowTheMouseAndEmptyWhenItLeaves) {
    model.MouseMove(px(40), py(70));
    EXPECT_EQ(model.InputReadout(), "40");
    EXPECT_EQ(model.OutputReadout(), "70");
    model.MouseMove(400, 20);
    EXPECT_EQ(model.InputReadout(), "");
    model.MouseMove(px(41), py(70));
    model.MouseLeave();
    EXPECT_EQ(model.OutputReadout(), "");
}

// A record whose channels carry what the control can make: points, a freehand drawing and levels.
core::CCorrectParam editedRecord() {
    CurveModel model;
    model.SetClientSize(257, 257);
    model.SetChannel(core::kGreen);
    model.AddOrReplacePoint(64, 100);
    model.AddOrReplacePoint(192, 170);
    model.SetChannel(core::kRed);
    model.SetMode(kCurveFreehand);
    model.MouseDown(1 + 10, 256 - 200);
    model.MouseMove(1 + 240, 256 - 20);
    model.MouseUp(1 + 240, 256 - 20);
    std::array<LevelsSetting, 4> levels{};
    levels[core::kRed] = {20, 230, 10, 245, 130};
    model.SetLevels(levels);
    core::CCorrectParam record;
    record.levels = model.Levels();
    model.Store(record);
    return record;
}

TEST(CurveModelRecord, StoreAndLoadKeepPointsDrawingsAndComposedTables) {
    const core::CCorrectParam record = editedRecord();
    EXPECT_EQ(record.curves[core::kGreen].count, 4);
    EXPECT_EQ(record.curves[core::kGreen].points[1], core::CurvePoint(64, 100));
    EXPECT_EQ(record.curves[core::kRed], core::CurveSetting{});
    EXPECT_EQ(record.curveTable[core::kRed][100], 200 * (100 - 240) / (10 - 240) + 20 * (100 - 10) / (240 - 10));

    // A model on the master channel loads it: the red drawing stays and is composed although red
    // is not the current channel.
    CurveModel loaded;
    loaded.SetLevels(record.levels);
    loaded.Load(record);
    EXPECT_EQ(loaded.Channel(), core::kMaster);
    EXPECT_EQ(loaded.ToneTable(), record.toneTable);
    EXPECT_EQ(loaded.CurveTables(), record.curveTable);
    loaded.SetChannel(core::kRed);
    EXPECT_TRUE(loaded.CurrentCurveIsDrawn());
    core::CCorrectParam again;
    loaded.Store(again);
    EXPECT_EQ(again.curves, record.curves);
    EXPECT_EQ(again.toneTable, record.toneTable);

    EXPECT_FALSE(loaded.IsIdentity());
    EXPECT_TRUE(loaded.ResetIfNotIdentity());
    EXPECT_TRUE(loaded.IsIdentity());
    EXPECT_EQ(loaded.Levels(), (std::array<LevelsSetting, 4>{}));
    EXPECT_FALSE(loaded.ResetIfNotIdentity());
}

TEST(CurveModelRecord, MalformedPointListsFromAFileResetTheChannel) {
    auto patched = [](std::vector<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return bytes;
    };
    const std::vector<std::uint8_t> good = editedRecord().ToBytes();
    constexpr std::size_t kGreenCurve = 8808;  // count, then points
    struct Case { const char* what; std::vector<std::uint8_t> bytes; };
    const Case cases[] = {
        {"one point", patched(good, kGreenCurve, 1)},
        {"x going back", patched(good, kGreenCurve + 4 + 8, core::CurvePoint(50, 120))},
        {"x repeated", patched(good, kGreenCurve + 4 + 8, core::CurvePoint(64, 120))},
        {"y past 255", patched(good, kGreenCurve + 4 + 4, core::CurvePoint(64, 300))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::CCorrectParam record;
        ASSERT_TRUE(record.Read(c.bytes));
        CurveModel model;
        model.SetLevels(record.levels);
        model.Load(record);
        EXPECT_EQ(model.Points(core::kGreen), (std::vector<CurvePointXY>{{0, 0}, {255, 255}}));
        // The channel's stored table is whole and stays; with its points gone the control takes
        // it for a drawing, so the picture does not change.
        EXPECT_EQ(model.ToneTable(), editedRecord().toneTable);
        model.SetChannel(core::kGreen);
        EXPECT_TRUE(model.CurrentCurveIsDrawn());
        EXPECT_EQ(model.Points(core::kBlue), (std::vector<CurvePointXY>{{0, 0}, {255, 255}}));
    }
}

TEST(CurveModelDisplay, BalanceCurvesThroughTheInputTableAndPaintingOrder) {
    // The balance palette's use: display only, its balance table as the input table, the master
    // composed into the colour channels and hidden, every curve strong.
    CurveModel model;
    model.SetClientSize(257, 257);
    model.SetMode(kCurveDisplayOnly);
    core::ToneTable balance;
    core::SetIdentityToneTable(balance);
    core::BuildBalanceTable(balance, 50, 0, 0, 0, 0, 128);
    core::ClampToneTable(balance);
    model.SetInputTable(balance);
    model.SetOverlay(false);
    model.SetComposeForDisplay(true);
    model.SetShown(core::kMaster, false);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(model.ToneTable()[core::kRed][i], std::min(255, i * 383 / 256)) << i;

    CurveScene scene = model.Scene();
    ASSERT_EQ(scene.curves.size(), 3u);
    EXPECT_EQ(scene.curves[0].colour, MakeRgb(192, 0, 0));
    EXPECT_EQ(scene.curves[0].points[100], model.PixelOf(100, 149));
    EXPECT_TRUE(scene.points.empty());
    EXPECT_EQ(scene.grid.size(), 14u);
    EXPECT_FALSE(scene.hasMarker);
    // Mouse does nothing in display mode.
    model.MouseDown(100, 100);
    model.MouseUp(100, 100);
    EXPECT_EQ(model.Points(core::kMaster).size(), 2u);

    // The editor: light curves, then the current channel strong on top, with its points; the
    // marker on the current curve at the pixel's level.
    CurveModel editor;
    editor.SetClientSize(257, 257);
    editor.SetChannel(core::kBlue);
    editor.AddOrReplacePoint(128, 64);
    editor.SetMarker(MakeRgb(10, 20, 128), true);
    scene = editor.Scene();
    ASSERT_EQ(scene.curves.size(), 5u);
    EXPECT_EQ(scene.curves[3].colour, MakeRgb(128, 128, 128));
    EXPECT_EQ(scene.curves[4].colour, MakeRgb(0, 0, 192));
    ASSERT_EQ(scene.points.size(), 3u);
    EXPECT_EQ(scene.points[1].centre, editor.PixelOf(128, 64));
    EXPECT_TRUE(scene.hasMarker);
    EXPECT_EQ(scene.marker, editor.PixelOf(128, 64));
}

} // namespace
} // namespace pexora::qt
