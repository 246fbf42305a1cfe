/*
 * Keeps the curve editor's state and turns mouse positions into changes of points, tables or
 * levels. An edit in smooth mode changes the channel's point list, rebuilds its curve table from
 * the spline and composes that with input table and levels into the tone table; a freehand stroke
 * writes the curve table directly and skips the spline. Dragging an end point alters levels alone.
 * A drag lives in dragIndex_ and pointRemoved_, a stroke in drawX_ and drawLast_, both set by
 * MouseDown and cleared by MouseUp. SetClientSize must come before mouse input or Scene, since
 * pixel conversions need the interior.
 */
#include "app/qt/curve/curve_model.h"

#include <algorithm>
#include <cstdlib>

#include "app/core/correction/tone_table.h"

namespace pexora::qt {
namespace {

using core::LevelsSetting;

// A point within this distance in x (curve space) or in pixels is the same place.
constexpr std::int32_t kNear = 4;

// The first and last points of a list stand for the black and white ends when dragged, so a fresh
// list starts with exactly these two.
std::vector<CurvePointXY> straightLine() { return {{0, 0}, {255, 255}}; }

// Where a freehand drawing is sampled when it becomes points.
constexpr std::array<std::int32_t, 5> kDrawingSamples{42, 84, 127, 168, 210};

bool isIdentity(const CurveTable& table) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i] != static_cast<std::int32_t>(i)) return false;
    return true;
}

} // namespace

// The sink is only stored here. ResetAll sends no notice, which matters because a control may pass
// itself while it is still being constructed.
CurveModel::CurveModel(ui::ControlNoticeSink* sink) : sink_(sink) { ResetAll(); }

// Integer division drops the remainder: a width of 263 gives 8 * 32 + 2 = 258, whose interior runs
// from 1 to 257, a span of 256 that the eight grid steps divide evenly.
std::int32_t CurveModel::CreateSide(std::int32_t requestedWidth) { return 8 * (requestedWidth / 8) + 2; }

std::int32_t CurveModel::SquareSide(std::int32_t width, std::int32_t height) { return std::min(width, height); }

void CurveModel::SetClientSize(std::int32_t width, std::int32_t height) {
    left_ = 1;
    top_ = 1;
    right_ = width - 1;
    bottom_ = height - 1;
}

CurveCursor CurveModel::Cursor() const {
    switch (mode_) {
    case kCurveSmooth: return CurveCursor::Cross;
    case kCurveFreehand: return CurveCursor::Freehand;
    default: return CurveCursor::Arrow;
    }
}

// The result tells whether a drawing was converted, not whether the mode changed: a plain switch
// to freehand also returns false. Values outside the three modes are ignored, and only the current
// channel is converted.
bool CurveModel::SetMode(int m) {
    if (m == mode_ || m < kCurveDisplayOnly || m > kCurveFreehand) return false;
    bool converted = false;
    if (m == kCurveSmooth && CurrentCurveIsDrawn()) {
        convertDrawingToPoints();
        converted = true;
    }
    mode_ = m;
    return converted;
}

void CurveModel::SetChannel(int c) {
    if (c < 0 || c > 3) return;
    channel_ = c;
}

// Recomposes from the stored curve tables without consulting the points, so a freehand drawing
// survives a change of levels.
void CurveModel::SetLevels(const std::array<LevelsSetting, 4>& levels) {
    levels_ = levels;
    composeAll();
}

void CurveModel::SetInputTable(const core::ToneTable& table) {
    inputTable_ = table;
    composeAll();
}

// Takes only the curves and their tables from the record; levels_ and inputTable_ keep their
// values and go into the composition at the end. Nothing is sent to the sink.
void CurveModel::Load(const core::CCorrectParam& record) {
    for (int c = 0; c < 4; ++c) {
        const core::CurveSetting& curve = record.curves[static_cast<std::size_t>(c)];
        auto& points = points_[static_cast<std::size_t>(c)];
        points.clear();
        // The count comes from the record, so it is limited to the array's size before it is used
        // as a loop bound.
        const std::int32_t count = std::clamp<std::int32_t>(curve.count, 0, static_cast<std::int32_t>(curve.points.size()));
        for (std::int32_t i = 0; i < count; ++i) {
            // One word holds a point, x in the low 16 bits and y in the high 16: 0x00800040 is x =
            // 64, y = 128. Store packs them again through CurvePoint.
            const std::uint32_t word = curve.points[static_cast<std::size_t>(i)];
            points.push_back({static_cast<std::int32_t>(word & 0xFFFF), static_cast<std::int32_t>(word >> 16)});
        }
    }
    // The record's curve tables stand, drawn or not; every channel is composed from them, so a
    // freehand drawing on a channel that is not the current one is shown and stored too.
    curveTable_ = record.curveTable;
    composeAll();
}

// Writes points, curve tables and composed tone tables, but neither the levels nor the input
// table. Points beyond the record's fixed capacity are left out, and unused slots stay zero.
void CurveModel::Store(core::CCorrectParam& record) const {
    for (int c = 0; c < 4; ++c) {
        const auto& points = points_[static_cast<std::size_t>(c)];
        core::CurveSetting curve;
        curve.points.fill(0);
        const std::size_t count = std::min(points.size(), curve.points.size());
        curve.count = static_cast<std::int32_t>(count);
        for (std::size_t i = 0; i < count; ++i) curve.points[i] = core::CurvePoint(points[i].x, points[i].y);
        record.curves[static_cast<std::size_t>(c)] = curve;
    }
    record.curveTable = curveTable_;
    record.toneTable = toneTable_;
}

// The tone tables are set to the identity directly instead of being composed. Mode, channel,
// colours and client size stay as they are, and no notice is sent.
void CurveModel::ResetAll() {
    core::SetDefaultLevels4(levels_.data());
    for (auto& points : points_) points = straightLine();
    core::SetIdentityToneTable(toneTable_);
    core::SetIdentityToneTable(curveTable_);
    core::SetIdentityToneTable(inputTable_);
    freehandDrawn_.fill(0);
}

bool CurveModel::ResetIfNotIdentity() {
    if (IsIdentity()) return false;
    ResetAll();
    return true;
}

// Judges the composed result, so levels or an input table that alter the tones count as a change
// even while the curves are straight.
bool CurveModel::IsIdentity() const {
    return std::all_of(toneTable_.begin(), toneTable_.end(), isIdentity);
}

// Drawn curves are recognised by comparing tables, not by freehandDrawn_, so a drawing that came
// in through Load is found as well. Entry 255 is left out of the comparison.
bool CurveModel::CurrentCurveIsDrawn() const {
    const CurveTable spline = CurveTableFromPoints(current());
    const CurveTable& table = curveTable_[static_cast<std::size_t>(channel_)];
    return !std::equal(spline.begin(), spline.end() - 1, table.begin());
}

std::int32_t CurveModel::AddOrReplacePoint(std::int32_t x, std::int32_t y) {
    const std::int32_t index = addOrReplace(x, y);
    recomputeCurrent();
    return index;
}

std::int32_t CurveModel::MovePoint(std::int32_t i, std::int32_t x, std::int32_t y) {
    const std::int32_t index = move(i, x, y);
    recomputeCurrent();
    return index;
}

// Returns the index where the point ended up, and leaves the curve table to the caller so that
// several list changes cost one recomputation.
std::int32_t CurveModel::addOrReplace(std::int32_t x, std::int32_t y) {
    auto& points = current();
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (std::abs(points[i].x - x) > kNear) continue;
        // The replacing point must stay between its neighbours: where two points lie within
        // reach, the first one that keeps x strictly increasing is replaced (there always is
        // one: the nearest).
        const bool afterPrevious = i == 0 || points[i - 1].x < x;
        // With points at x = 100 and 103 and a new x of 104, both are within reach. Replacing the
        // first would put 104 before 103, so it is skipped and the second is replaced.
        const bool beforeNext = i + 1 == n || x < points[i + 1].x;
        if (!afterPrevious || !beforeNext) continue;
        points[i] = {x, y};
        return static_cast<std::int32_t>(i);
    }
    // Inserting before the first larger x keeps the list sorted, which the neighbour tests here
    // and in CanPlace depend on.
    const auto at = std::find_if(points.begin(), points.end(), [x](const CurvePointXY& p) { return p.x > x; });
    const auto inserted = points.insert(at, CurvePointXY{x, y});
    return static_cast<std::int32_t>(inserted - points.begin());
}

// a and b are the indices of the left and right neighbours; a negative a or a b at the list's size
// means there is none on that side. Neighbours at 100 and 120 leave 105 to 115 as free places.
bool CurveModel::CanPlace(std::int32_t a, std::int32_t b, std::int32_t x) const {
    const auto& points = current();
    if (a >= 0 && points[static_cast<std::size_t>(a)].x + kNear >= x) return false;
    if (b >= static_cast<std::int32_t>(points.size())) return true;
    return x + kNear < points[static_cast<std::size_t>(b)].x;
}

// CanPlace has made sure that both neighbours are more than kNear away, so after the erase
// addOrReplace finds nothing to replace and inserts at index i again. If the place is taken, the
// point stays put and i is returned, so a caller can still go on dragging it.
std::int32_t CurveModel::move(std::int32_t i, std::int32_t x, std::int32_t y) {
    if (!CanPlace(i - 1, i + 1, x)) return i;
    current().erase(current().begin() + i);
    return addOrReplace(x, y);
}

// The order is input table, input levels, curve, output levels. The level serves as an index into
// the curve table, so it has to lie in 0..255.
void CurveModel::compose(int c) {
    const auto ci = static_cast<std::size_t>(c);
    const LevelsSetting& l = levels_[ci];
    for (std::size_t i = 0; i < 256; ++i) {
        const std::int32_t level = core::LevelsCurve(inputTable_[ci][i], l);
        toneTable_[ci][i] = core::OutputLevel(curveTable_[ci][static_cast<std::size_t>(level)], l);
    }
}

void CurveModel::composeAll() {
    for (int c = 0; c < 4; ++c) compose(c);
}

// Overwrites the channel's curve table with the spline through its points, which discards a
// freehand drawing there. Code that writes the table itself must call compose instead.
void CurveModel::recomputeCurrent() {
    curveTable_[static_cast<std::size_t>(channel_)] = CurveTableFromPoints(current());
    compose(channel_);
}

// The ends and samples have to be read before recomputeCurrent, which replaces both tables they
// come from.
void CurveModel::convertDrawingToPoints() {
    const auto ci = static_cast<std::size_t>(channel_);
    const CurveTable& tone = toneTable_[ci];
    const CurveTable& curve = curveTable_[ci];
    std::int32_t black = std::min(tone[0], 253);
    const std::int32_t white = std::max(tone[255], 2);
    // Keeps the output levels at least 2 apart and in order, even for a falling curve: ends of 200
    // and 100 give white = 100 and black = 98.
    if (white - black < 2) black = white - 2;
    // Sampled at seven places; the drawn ends then move into the output levels and the curve
    // itself starts at (0,0) and ends at (255,255).
    auto& points = current();
    points.clear();
    points.push_back({0, 0});
    for (std::int32_t x : kDrawingSamples) points.push_back({x, curve[static_cast<std::size_t>(x)]});
    points.push_back({255, 255});
    currentLevels().outputBlack = black;
    currentLevels().outputWhite = white;
    freehandDrawn_[ci] = 0;
    recomputeCurrent();
}

// The sink is called at once, before the mouse method returns, so tables and levels must be up to
// date by then. Without a sink the notice is dropped.
void CurveModel::notify(int code) const {
    if (sink_) sink_->OnControlNotice({code, 0, {}});
}

// Geometry --------------------------------------------------------------------------------------

PixelPoint CurveModel::PixelOf(std::int32_t vx, std::int32_t vy) const {
    // Multiplies before dividing to keep precision, and counts y upwards from the bottom. With an
    // interior from 1 to 257, value 128 lies at x = 1 + 256 * 128 / 255 = 129, and ValueX(129)
    // gives 127: truncation can cost one step on the way back.
    return {left_ + (right_ - left_) * vx / 255, bottom_ - (bottom_ - top_) * vy / 255};
}

// Both edges belong to the interior, so the values 0 and 255 can be reached with the mouse. An
// empty interior contains no position.
bool CurveModel::Inside(std::int32_t x, std::int32_t y) const {
    return right_ > left_ && bottom_ > top_ && left_ <= x && x <= right_ && top_ <= y && y <= bottom_;
}

std::int32_t CurveModel::ValueX(std::int32_t x) const {
    return right_ > left_ ? (x - left_) * 255 / (right_ - left_) : 0;
}

std::int32_t CurveModel::ValueY(std::int32_t y) const {
    return bottom_ > top_ ? (bottom_ - y) * 255 / (bottom_ - top_) : 0;
}

// x takes the inverse of the input levels because these act before the curve, while y takes the
// output levels forwards because they act after it. CurveOf runs each the other way.
PixelPoint CurveModel::DisplayOf(int c, CurvePointXY point) const {
    const LevelsSetting& l = levels_[static_cast<std::size_t>(c)];
    return {core::LevelsCurveInverse(point.x, l), core::OutputLevel(point.y, l)};
}

CurvePointXY CurveModel::CurveOf(int c, std::int32_t vx, std::int32_t vy) const {
    const LevelsSetting& l = levels_[static_cast<std::size_t>(c)];
    return {core::LevelsCurve(vx, l), core::OutputLevelInverse(vy, l)};
}

// Mouse -----------------------------------------------------------------------------------------

void CurveModel::MouseDown(std::int32_t x, std::int32_t y) {
    if (mode_ == kCurveSmooth) {
        smoothDown(x, y);
    } else if (mode_ == kCurveFreehand && Inside(x, y)) {
        drawLast_ = CurveOf(channel_, ValueX(x), ValueY(y));
        drawX_ = drawLast_.x;
    }
}

// Picks what the following moves will drag. Grabbing an end changes nothing yet; an inner click
// moves or adds a point right away and reports it.
void CurveModel::smoothDown(std::int32_t x, std::int32_t y) {
    dragIndex_ = -1;
    const auto& points = current();
    if (points.empty()) return;
    const auto pixelX = [&](const CurvePointXY& p) { return PixelOf(DisplayOf(channel_, p).x, 0).x; };
    const std::int32_t last = static_cast<std::int32_t>(points.size()) - 1;
    // The ends first: they drag the levels.
    if (x <= pixelX(points.front()) + kNear) {
        dragIndex_ = 0;
        return;
    }
    if (x >= pixelX(points.back()) - kNear) {
        dragIndex_ = last;
        return;
    }
    const CurvePointXY at = CurveOf(channel_, ValueX(x), ValueY(y));
    std::int32_t index = -1;
    for (std::int32_t i = 1; i < last; ++i) {
        // Compared in pixels as displayed, since levels can stretch or squeeze distances in curve
        // space.
        if (std::abs(pixelX(points[static_cast<std::size_t>(i)]) - x) <= kNear) {
            index = move(i, at.x, at.y);
            break;
        }
    }
    if (index < 0 && Inside(x, y)) index = addOrReplace(at.x, at.y);
    dragIndex_ = index;
    pointRemoved_ = false;
    recomputeCurrent();
    notify(kCurveChanged);
}

void CurveModel::MouseMove(std::int32_t x, std::int32_t y) {
    if (mode_ == kCurveSmooth) smoothMove(x, y);
    else if (mode_ == kCurveFreehand) freehandMove(x, y);
    // Runs after the edit so that the read-outs show the dragged point at its new place.
    updateReadouts(x, y);
}

// The list can shrink in mid-drag, for instance through ResetAll. Index 3 with two points left is
// then invalid, and further moves do nothing.
bool CurveModel::dragIsValid() const {
    // A taken-out point may come back after the last one; a point in the list must be there.
    const auto size = static_cast<std::int32_t>(current().size());
    return dragIndex_ >= 0 && (pointRemoved_ ? dragIndex_ <= size : dragIndex_ < size);
}

void CurveModel::smoothMove(std::int32_t x, std::int32_t y) {
    if (!dragIsValid()) return;
    auto& points = current();
    const std::int32_t last = static_cast<std::int32_t>(points.size()) - 1;
    const bool inside = Inside(x, y);
    LevelsSetting& l = currentLevels();
    if (dragIndex_ == 0) {
        if (!inside) return;
        // The end's curve point stays where it is; only the levels that place it on screen change.
        // With inputWhite at 255, inputBlack can reach 253 at most, so the ends cannot cross.
        l.inputBlack = std::min(ValueX(x), l.inputWhite - 2);
        l.outputBlack = std::min(ValueY(y), l.outputWhite - 1);
        composeAll();
        notify(kCurveBlackDragged);
        return;
    }
    // The pointRemoved_ test is needed because taking a point out shortens the list: of three
    // points, dragging index 1 out leaves last = 1, and the drag would be mistaken for the white
    // end.
    if (dragIndex_ == last && !pointRemoved_) {
        if (!inside) return;
        l.inputWhite = std::max(ValueX(x), l.inputBlack + 2);
        l.outputWhite = std::max(ValueY(y), l.outputBlack + 1);
        composeAll();
        notify(kCurveWhiteDragged);
        return;
    }
    // An inner point: off the control or onto a neighbour it is taken out of the list, and it
    // comes back once it is dragged to a free place between its neighbours.
    if (!inside) {
        if (pointRemoved_) return;
        points.erase(points.begin() + dragIndex_);
        pointRemoved_ = true;
    } else {
        const CurvePointXY at = CurveOf(channel_, ValueX(x), ValueY(y));
        if (pointRemoved_) {
            // With the point out of the list, its right neighbour has moved down to dragIndex_
            // itself; below, with the point still in place, it is at dragIndex_ + 1.
            if (!CanPlace(dragIndex_ - 1, dragIndex_, at.x)) return;
            dragIndex_ = addOrReplace(at.x, at.y);
            pointRemoved_ = false;
        } else if (CanPlace(dragIndex_ - 1, dragIndex_ + 1, at.x)) {
            dragIndex_ = move(dragIndex_, at.x, at.y);
        } else {
            points.erase(points.begin() + dragIndex_);
            pointRemoved_ = true;
        }
    }
    recomputeCurrent();
    notify(kCurveChanged);
}

void CurveModel::freehandMove(std::int32_t x, std::int32_t y) {
    // A negative drawX_ means no stroke is under way: the button is up, or it was pressed outside
    // the interior.
    if (drawX_ < 0 || !Inside(x, y)) return;
    const CurvePointXY at = CurveOf(channel_, ValueX(x), ValueY(y));
    CurveTable& table = curveTable_[static_cast<std::size_t>(channel_)];
    // Handled apart because the line formula would divide by zero when both positions share an x.
    if (at.x == drawLast_.x) {
        table[static_cast<std::size_t>(at.x)] = at.y;
    } else {
        // The straight line from the last position, each of its two terms truncated.
        const CurvePointXY a = at.x < drawLast_.x ? at : drawLast_;
        const CurvePointXY b = at.x < drawLast_.x ? drawLast_ : at;
        // Fills the columns the mouse skipped, in either direction, since a is always the left
        // end. From (10,20) to (14,40), u = 12 gives 20 * -2 / -4 + 40 * 2 / 4 = 10 + 20 = 30; at
        // both ends the formula yields their exact y.
        for (std::int32_t u = a.x; u <= b.x; ++u)
            table[static_cast<std::size_t>(u)] = a.y * (u - b.x) / (a.x - b.x) + b.y * (u - a.x) / (b.x - a.x);
    }
    drawLast_ = at;
    freehandDrawn_[static_cast<std::size_t>(channel_)] = 1;
    // The old points no longer describe the curve. From here on the table alone holds the drawing,
    // hence compose and not recomputeCurrent.
    current() = straightLine();
    compose(channel_);
    notify(kCurveChanged);
}

// An end's release notice is sent only inside the interior and comes before the general one, which
// is sent wherever the button goes up.
void CurveModel::MouseUp(std::int32_t x, std::int32_t y) {
    if (mode_ == kCurveSmooth) {
        const std::int32_t last = static_cast<std::int32_t>(current().size()) - 1;
        if (Inside(x, y)) {
            if (dragIndex_ == 0) notify(kCurveBlackReleased);
            else if (dragIndex_ == last && !pointRemoved_) notify(kCurveWhiteReleased);
        }
        dragIndex_ = -1;
        pointRemoved_ = false;
        notify(kCurveMouseReleased);
    } else if (mode_ == kCurveFreehand) {
        drawX_ = -1;
        notify(kCurveMouseReleased);
    }
}

void CurveModel::MouseLeave() { clearReadouts(); }

// During a drag or stroke the read-outs follow the edited point, not the mouse, and stay empty
// while that point is out of the list.
void CurveModel::updateReadouts(std::int32_t x, std::int32_t y) {
    const bool overClient = x >= 0 && y >= 0 && x <= right_ && y <= bottom_;
    if (!overClient) {
        clearReadouts();
    } else if (dragIsValid() && mode_ == kCurveSmooth) {
        if (pointRemoved_) clearReadouts();
        else setReadouts(DisplayOf(channel_, current()[static_cast<std::size_t>(dragIndex_)]));
    } else if (drawX_ >= 0 && mode_ == kCurveFreehand) {
        setReadouts(DisplayOf(channel_, drawLast_));
    } else if (Inside(x, y)) {
        setReadouts({ValueX(x), ValueY(y)});
    }
}

void CurveModel::setReadouts(PixelPoint display) {
    inReadout_ = std::to_string(display.x);
    outReadout_ = std::to_string(display.y);
}

void CurveModel::clearReadouts() {
    inReadout_.clear();
    outReadout_.clear();
}

// Display ---------------------------------------------------------------------------------------

void CurveModel::SetMarker(Rgb pixel, bool show) {
    if (!show) {
        // Scene takes this position to mean that there is no marker.
        marker_ = {-1, -1};
        return;
    }
    const std::int32_t red = pixel & 0xFF, green = (pixel >> 8) & 0xFF, blue = (pixel >> 16) & 0xFF;
    // The master channel uses the mean of the three: red 20, green 30 and blue 40 give level 30.
    // The result is stored as a pixel position, so a later change of channel, table or size needs
    // another call to move the marker.
    const std::array<std::int32_t, 4> level{red, green, blue, (red + green + blue) / 3};
    const std::int32_t v = level[static_cast<std::size_t>(channel_)];
    marker_ = PixelOf(v, toneTable_[static_cast<std::size_t>(channel_)][static_cast<std::size_t>(v)]);
}

void CurveModel::SetShown(int c, bool shown) {
    if (c >= 0 && c < 4) shown_[static_cast<std::size_t>(c)] = shown ? 1 : 0;
}

void CurveModel::SetStrongColor(int c, Rgb colour) {
    if (c >= 0 && c < 4) strongColor_[static_cast<std::size_t>(c)] = colour;
}

CurveScene CurveModel::Scene() const {
    CurveScene scene;
    scene.frame = {left_ - 1, top_ - 1, right_ + 1, bottom_ + 1};
    scene.interior = {left_, top_, right_, bottom_};
    const std::int32_t stepX = (right_ - left_) / 8, stepY = (bottom_ - top_) / 8;
    for (std::int32_t i = 1; i <= 7; ++i) {
        const bool grey = i % 2 == 1;
        scene.grid.push_back({{left_ + i * stepX, top_}, {left_ + i * stepX, bottom_}, grey});
        scene.grid.push_back({{left_, top_ + i * stepY}, {right_, top_ + i * stepY}, grey});
    }

    // Works on a copy, so composing for display leaves the tables that Store writes untouched.
    core::ToneTable table = toneTable_;
    if (composeForDisplay_) core::ComposeToneTable(table, false);
    auto addCurve = [&](int c, Rgb colour) {
        CurveScene::Polyline line;
        line.colour = colour;
        for (std::int32_t i = 0; i < 256; ++i)
            line.points[static_cast<std::size_t>(i)] = PixelOf(i, table[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]);
        scene.curves.push_back(line);
    };
    // With the overlay on, the shown curves are painted in light colours first and the current one
    // again in its strong colour, so that it ends up on top.
    for (int c = 0; c < 4; ++c)
        if (Shown(c)) addCurve(c, overlay_ ? lightColor_[static_cast<std::size_t>(c)] : strongColor_[static_cast<std::size_t>(c)]);
    if (overlay_ && Shown(channel_)) addCurve(channel_, strongColor_[static_cast<std::size_t>(channel_)]);

    if (mode_ == kCurveSmooth && Shown(channel_)) {
        for (const CurvePointXY& p : current()) {
            const PixelPoint display = DisplayOf(channel_, p);
            scene.points.push_back({PixelOf(display.x, display.y), strongColor_[static_cast<std::size_t>(channel_)]});
        }
    }
    scene.hasMarker = marker_ != PixelPoint{-1, -1};
    scene.marker = marker_;
    return scene;
}

} // namespace pexora::qt
