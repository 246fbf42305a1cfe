// The tone-curve control without its window: the four tone curves of a correction (red, green,
// blue, master) as control points and curve tables, composed with the channel's levels and an
// input table into the tables the correction engine applies; smooth (spline through points) and
// freehand editing driven by mouse positions in the control's pixels; read-outs, the marker and
// what the view paints. The Qt view forwards its mouse events and paints Scene().
//
// Curve space is the curve alone (0..255 both ways); display values are what the control shows:
// a point (x, y) appears at (LevelsCurveInverse(x), OutputLevel(y)) of its channel's levels, so
// the drawn curve is the whole tonal mapping and its two end points move the levels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/correction/correct_param.h"
#include "app/qt/curve/spline.h"
#include "app/qt/ui_models/control_notice.h"

namespace pexora::qt {

// Notices of the curve control to its owner.
enum CurveNotice : int {
    kCurveMouseReleased = 1025,
    kCurveChanged = 1026,
    kCurveBlackDragged = 1027,
    kCurveBlackReleased = 1028,
    kCurveWhiteDragged = 1029,
    kCurveWhiteReleased = 1030,
};

enum CurveMode : int { kCurveDisplayOnly = 0, kCurveSmooth = 1, kCurveFreehand = 2 };

enum class CurveCursor { Arrow, Cross, Freehand };
inline constexpr int kFreehandCursorId = 2231;

// A colour as red | green << 8 | blue << 16.
using Rgb = std::uint32_t;
constexpr Rgb MakeRgb(int r, int g, int b) {
    return static_cast<Rgb>(r) | (static_cast<Rgb>(g) << 8) | (static_cast<Rgb>(b) << 16);
}

struct PixelPoint {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// What the view paints, in client pixels.
struct CurveScene {
    struct Rect { std::int32_t left = 0, top = 0, right = 0, bottom = 0; };
    struct GridLine { PixelPoint from, to; bool grey = false; };
    struct Polyline { Rgb colour = 0; std::array<PixelPoint, 256> points{}; };
    struct Square { PixelPoint centre; Rgb colour = 0; };  // 5 x 5, filled
    Rect frame;     // black frame around the client area
    Rect interior;  // filled with the button face colour
    std::vector<GridLine> grid;    // seven across and seven down, dotted
    std::vector<Polyline> curves;  // in painting order
    std::vector<Square> points;    // smooth mode: the current channel's control points
    bool hasMarker = false;
    PixelPoint marker;  // centre of a 10 x 10 ellipse
};

class CurveModel {
public:
    explicit CurveModel(ui::ControlNoticeSink* sink = nullptr);

    void SetNoticeSink(ui::ControlNoticeSink* sink) { sink_ = sink; }

    // Window size: a rectangle w wide makes a square control 8 x (w / 8) + 2 on a side, so the
    // interior is a multiple of 8; a window of any other size is made square on its smaller side.
    static std::int32_t CreateSide(std::int32_t requestedWidth);
    static std::int32_t SquareSide(std::int32_t width, std::int32_t height);
    // The client area the view has; the interior is that area less the 1-pixel frame.
    void SetClientSize(std::int32_t width, std::int32_t height);

    // False (nothing done) when m is the mode already. Switching to smooth mode turns a freehand
    // drawing of the current channel into seven points and moves its drawn ends into the output
    // levels; true then.
    bool SetMode(int m);
    int Mode() const { return mode_; }
    CurveCursor Cursor() const;

    void SetChannel(int c);  // 0 red, 1 green, 2 blue, 3 master; others are ignored
    int Channel() const { return channel_; }

    void SetLevels(const std::array<core::LevelsSetting, 4>& levels);
    const std::array<core::LevelsSetting, 4>& Levels() const { return levels_; }
    void SetInputTable(const core::ToneTable& table);

    // Points and tables from a record whose curves passed CCorrectParam::Clamp (at least two
    // points, x strictly increasing, all inside 0..255). The record's curve tables are kept as
    // they are, so freehand drawings survive.
    void Load(const core::CCorrectParam& record);
    void Store(core::CCorrectParam& record) const;

    void ResetAll();
    // ResetAll when some channel's composed table is not the identity; true then.
    bool ResetIfNotIdentity();
    bool IsIdentity() const;
    // The current channel's curve table is not the spline through its points (in 0..254): it was
    // drawn freehand.
    bool CurrentCurveIsDrawn() const;

    // Current channel's points (curve space). `AddOrReplacePoint` replaces a point within 4 in x
    // instead of adding; `MovePoint` moves only to a place more than 4 from both neighbours.
    // Both recompute the channel's curve table and compose it.
    std::int32_t AddOrReplacePoint(std::int32_t x, std::int32_t y);
    bool CanPlace(std::int32_t a, std::int32_t b, std::int32_t x) const;
    std::int32_t MovePoint(std::int32_t i, std::int32_t x, std::int32_t y);
    const std::vector<CurvePointXY>& Points(int c) const { return points_[static_cast<std::size_t>(c)]; }

    const core::ToneTable& ToneTable() const { return toneTable_; }
    const core::ToneTable& CurveTables() const { return curveTable_; }
    const core::ToneTable& InputTable() const { return inputTable_; }
    bool FreehandDrawn(int c) const { return freehandDrawn_[static_cast<std::size_t>(c)] != 0; }

    // Mouse, in client pixels. Moves outside the client area count as the mouse leaving: the
    // read-outs are emptied. MouseLeave is the cursor going to another window.
    void MouseDown(std::int32_t x, std::int32_t y);
    void MouseMove(std::int32_t x, std::int32_t y);
    void MouseUp(std::int32_t x, std::int32_t y);
    void MouseLeave();
    const std::string& InputReadout() const { return inReadout_; }
    const std::string& OutputReadout() const { return outReadout_; }
    std::int32_t DragIndex() const { return dragIndex_; }
    bool PointRemoved() const { return pointRemoved_; }

    // Pixel colour as red | green << 8 | blue << 16; the marker sits on the current channel's
    // curve at that pixel's level.
    void SetMarker(Rgb pixel, bool show);

    void SetShown(int c, bool shown);
    bool Shown(int c) const { return shown_[static_cast<std::size_t>(c)] != 0; }
    void SetStrongColor(int c, Rgb colour);
    void SetOverlay(bool overlay) { overlay_ = overlay; }
    void SetComposeForDisplay(bool compose) { composeForDisplay_ = compose; }

    // Conversions of the control's geometry (integer, as painted).
    PixelPoint PixelOf(std::int32_t vx, std::int32_t vy) const;
    bool Inside(std::int32_t x, std::int32_t y) const;
    // Display values (0..255) of a pixel inside.
    std::int32_t ValueX(std::int32_t x) const;
    std::int32_t ValueY(std::int32_t y) const;
    // A point of a channel in display values, and back.
    PixelPoint DisplayOf(int c, CurvePointXY point) const;
    CurvePointXY CurveOf(int c, std::int32_t vx, std::int32_t vy) const;

    CurveScene Scene() const;

private:
    std::vector<CurvePointXY>& current() { return points_[static_cast<std::size_t>(channel_)]; }
    const std::vector<CurvePointXY>& current() const { return points_[static_cast<std::size_t>(channel_)]; }
    core::LevelsSetting& currentLevels() { return levels_[static_cast<std::size_t>(channel_)]; }
    void compose(int c);
    void composeAll();
    void recomputeCurrent();
    void convertDrawingToPoints();
    void notify(int code) const;
    std::int32_t addOrReplace(std::int32_t x, std::int32_t y);
    std::int32_t move(std::int32_t i, std::int32_t x, std::int32_t y);
    bool dragIsValid() const;
    void smoothDown(std::int32_t x, std::int32_t y);
    void smoothMove(std::int32_t x, std::int32_t y);
    void freehandMove(std::int32_t x, std::int32_t y);
    void updateReadouts(std::int32_t x, std::int32_t y);
    void setReadouts(PixelPoint display);
    void clearReadouts();

    ui::ControlNoticeSink* sink_ = nullptr;
    int mode_ = kCurveSmooth;
    int channel_ = core::kMaster;
    std::array<int, 4> freehandDrawn_{};
    std::array<std::vector<CurvePointXY>, 4> points_;
    core::ToneTable toneTable_{};
    core::ToneTable inputTable_{};
    core::ToneTable curveTable_{};
    std::array<core::LevelsSetting, 4> levels_{};
    std::array<int, 4> shown_{1, 1, 1, 1};
    std::array<Rgb, 4> strongColor_{MakeRgb(192, 0, 0), MakeRgb(0, 192, 0), MakeRgb(0, 0, 192), MakeRgb(0, 0, 0)};
    std::array<Rgb, 4> lightColor_{MakeRgb(255, 128, 128), MakeRgb(128, 255, 128), MakeRgb(128, 128, 255),
                                   MakeRgb(128, 128, 128)};
    bool overlay_ = true;
    bool composeForDisplay_ = false;

    // Interior (client area less the frame): left, top, right, bottom.
    std::int32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    std::int32_t dragIndex_ = -1;
    bool pointRemoved_ = false;
    std::int32_t drawX_ = -1;
    CurvePointXY drawLast_;
    PixelPoint marker_{-1, -1};
    std::string inReadout_, outReadout_;
};

} // namespace pexora::qt
