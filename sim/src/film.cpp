#include "sim/src/film.h"

#include <algorithm>
#include <cmath>

namespace pexora::sim {

std::uint32_t mix(std::uint32_t seed, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    // splitmix64 finaliser over the combined inputs
    std::uint64_t z = seed * 0x9E3779B97F4A7C15ull ^ a * 0xBF58476D1CE4E5B9ull ^ b * 0x94D049BB133111EBull ^
                      c * 0xD6E8FEB86659FD93ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>(z ^ (z >> 31));
}

namespace {

constexpr double kTwoPi = 6.283185307179586;
// The focus target: bars of 8 pixels; every 12 positions of focus error blur it by one pixel.
constexpr int kBarPixels = 8;
constexpr double kFocusErrorPerPixel = 12.0;
// Dust specks sit on a coarse grid of this many scene pixels, in one cell of three.
constexpr std::int64_t kDustCell = 256;

// Picture coordinates: a across the landscape (0 at its left edge, 1 at its right), b down it, both
// in landscape widths, so that the sun stays round in every frame shape. The landscape lies along
// the film as a camera exposes it: a runs with the film rows and its top lies at the high end of
// film x, so in the scanner's image (film x across, film rows down) the sky is on the right. The
// programs turn that image by 270 degrees, which stands the landscape upright.
constexpr double kSunA = 0.72, kSunB = 0.12, kSunRadius = 0.08;
constexpr double kBarnWidth = 0.12, kBarnHeight = 0.09;
// The mark: a magenta letter F in the sky at the upper left, one glyph cell per character, so that
// a picture turned or mirrored on its way shows it at a glance (and tests can read it).
constexpr const char* kMarkGlyph[] = {"####", "#...", "###.", "#...", "#..."};
constexpr int kMarkColumns = 4, kMarkRows = 5;
constexpr double kMarkLeft = 0.08, kMarkTop = 0.05, kMarkCell = 0.03;
constexpr double kMarkColour[3] = {0.80, 0.12, 0.75};
// Unexposed base of the slide film the scene is exposed on: nearly opaque.
constexpr double kFilmBase[3] = {0.010, 0.009, 0.012};
// Negatives: transmittance of the unexposed base (the orange mask of colour film lets red through
// most and blue least), the contrast of the dye layers and the light that just starts a density.
constexpr double kColourNegativeBase[3] = {0.60, 0.28, 0.185};
constexpr double kMonoNegativeBase = 0.85;
constexpr double kNegativeGamma = 0.65;
constexpr double kNegativeThreshold = 0.004;
// How much of the fade each channel's dye layer suffers (red: cyan dye, green: magenta, blue: yellow).
constexpr double kFadeShare[3] = {1.0, 0.0, 0.5};

// Transmittance of a negative exposed to linear light e (0..1) over a base of transmittance t0.
double negativeTransmittance(double e, double t0) {
    if (e <= kNegativeThreshold) return t0;
    return t0 * std::pow(e / kNegativeThreshold, -kNegativeGamma);
}

// The wedge's step at picture coordinates (a across, v down in picture heights), or -1 outside it.
int wedgeStep(double a, double v) {
    if (a < kWedgeLeft || a >= kWedgeRight || v < kWedgeTop || v >= kWedgeBottom) return -1;
    return static_cast<int>((a - kWedgeLeft) / (kWedgeRight - kWedgeLeft) * kWedgeStepCount);
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

double horizonAt(double a, double phase, double aspect) {
    return 0.58 * aspect + 0.07 * std::sin(kTwoPi * (1.3 * a + phase)) +
           0.025 * std::sin(kTwoPi * (4.7 * a + 2 * phase));
}

bool markAt(double a, double b) {
    const double column = (a - kMarkLeft) / kMarkCell, row = (b - kMarkTop) / kMarkCell;
    if (column < 0 || column >= kMarkColumns || row < 0 || row >= kMarkRows) return false;
    return kMarkGlyph[static_cast<int>(row)][static_cast<int>(column)] == '#';
}

// The landscape in linear light (0..1): sky with the sun and the mark, hills with furrowed fields
// and a red barn. Sun and mark stand at the same place in every frame; hills and barn differ from
// frame to frame.
void landscape(double a, double b, double horizon, double texture, double aspect, double barnLeft, double barnBase,
               double rgb[3]) {
    if (markAt(a, b)) {
        std::copy(std::begin(kMarkColour), std::end(kMarkColour), rgb);
        return;
    }
    if (a > barnLeft && a < barnLeft + kBarnWidth && b < barnBase && b > barnBase - kBarnHeight) {
        rgb[0] = 0.70, rgb[1] = 0.12, rgb[2] = 0.10;
        return;
    }
    if (b < horizon) {  // sky, lighter towards the horizon
        const double t = b / horizon;
        rgb[0] = 0.30 + 0.35 * t;
        rgb[1] = 0.45 + 0.30 * t;
        rgb[2] = 0.85 + 0.05 * t;
        const double da = a - kSunA, db = b - kSunB;
        if (da * da + db * db < kSunRadius * kSunRadius) rgb[0] = 1.0, rgb[1] = 0.93, rgb[2] = 0.65;
        return;
    }
    const double depth = (b - horizon) / aspect;  // fields, darker towards the viewer
    rgb[0] = 0.32 + 0.25 * depth + 0.05 * texture;
    rgb[1] = 0.50 - 0.15 * depth + 0.06 * texture;
    rgb[2] = 0.18 + 0.05 * texture;
}

} // namespace

FilmRenderer::FilmRenderer(const FilmSpec& film, const Setup& setup, std::vector<std::int64_t> columns)
    : film_(film), setup_(setup), columns_(std::move(columns)) {
    const std::size_t n = columns_.size();
    const double scale = film_.scale ? film_.scale : 1;
    vignette_.resize(n);
    texture_.resize(n);
    focus_.resize(n);
    dustX_.resize(n);
    dustCell_.resize(n);
    const std::int64_t dustScale = film_.scale ? film_.scale : 1;
    const double width = static_cast<double>(std::max<std::int64_t>(setup_.opticsWidth, 1));
    // The bar target is seen through a box blur whose radius grows in proportion to the focus
    // error, the outermost taps weighted by the fractional part: the blur has no steps, and at a
    // radius of 7.5 (one bar period) the bars are gone.
    const double radius = std::min(setup_.focusError / kFocusErrorPerPixel, kBarPixels - 0.5);
    const int whole = static_cast<int>(radius);
    const double edge = radius - whole;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(columns_[i]);
        const double c = (x - width / 2) / width;
        vignette_[i] = static_cast<float>(std::max(1.0 - 0.15 * c * c, 0.5));
        texture_[i] = static_cast<float>(std::sin(x * scale / 9.0));
        double sum = 0;
        for (int d = -whole - 1; d <= whole + 1; ++d) {
            const double weight = std::abs(d) <= whole ? 1.0 : edge;
            sum += weight * (floorDiv(columns_[i] + d, kBarPixels) % 2 ? 56000.0 : 6000.0);
        }
        focus_[i] = static_cast<float>(sum / (2 * whole + 1 + 2 * edge));
        dustX_[i] = columns_[i] * dustScale;
        dustCell_[i] = floorDiv(dustX_[i], kDustCell);
    }
    if (film_.pattern != Pattern::Scene) setup_.pictures.clear();  // the test patterns ignore the frames
    for (const Picture& picture : setup_.pictures) {
        PictureColumns p;
        p.aspect = picture.aspect > 0 ? 1.0 / picture.aspect : 1.0;
        p.phase = static_cast<double>(mix(film_.seed, static_cast<std::uint64_t>(picture.frame)) % 1000) / 1000.0;
        p.barnLeft = 0.08 + 0.6 * p.phase;
        p.barnBase = horizonAt(p.barnLeft + kBarnWidth / 2, p.phase, p.aspect) + 0.01;
        p.down.resize(n);
        const double span = picture.right - picture.left;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = picture.anchorX + (static_cast<double>(columns_[i]) - picture.anchorX) * scale;
            const double u = span > 0 ? (x - picture.left) / span : -1;
            p.down[i] = u >= 0 && u < 1 ? static_cast<float>((1 - u) * p.aspect) : -1.0f;
        }
        pictures_.push_back(std::move(p));
    }
}

FilmRenderer::Speck FilmRenderer::speckIn(std::int64_t cx, std::int64_t cy) const {
    // A disc of a few pixels at a seeded place inside the cell, clear of its edges.
    constexpr std::int64_t cell = kDustCell;
    const std::uint32_t h = mix(film_.seed, static_cast<std::uint64_t>(cx), static_cast<std::uint64_t>(cy),
                                static_cast<std::uint64_t>(setup_.position) + 0x5157);
    if (h % 3 != 0) return {};
    return {true, cx * cell + 16 + (h >> 4) % (cell - 32), cy * cell + 16 + (h >> 12) % (cell - 32), 2 + (h >> 24) % 8};
}

bool FilmRenderer::covered(double x, double row) const {
    if (!film_.opening || film_.pattern != Pattern::Scene) return false;
    const double t = film_.openingTilt / 1000.0;
    for (const Picture& p : setup_.pictures) {
        const double cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2;
        // The point in the opening's own axes (a small turn: first order is exact enough).
        const double u = (x - cx) + t * (row - cy), v = (row - cy) - t * (x - cx);
        if (std::abs(u) <= (p.right - p.left) / 2 && std::abs(v) <= (p.bottom - p.top) / 2) return false;
    }
    return true;
}

void FilmRenderer::render(std::int64_t row, int channel, std::uint32_t sampleIndex,
                          std::span<std::uint16_t> out) const {
    const std::size_t n = std::min(out.size(), columns_.size());
    if (film_.pattern == Pattern::Ramp) {
        for (std::size_t i = 0; i < n; ++i) out[i] = rampValue(columns_[i], row, channel, film_.rampStepRow);
        return;
    }
    if (film_.pattern == Pattern::Flat) {
        std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n),
                  static_cast<std::uint16_t>(film_.level * setup_.transmission));
        return;
    }
    const double scale = film_.scale ? film_.scale : 1;
    // The picture this row crosses, and how far across its landscape the row lies.
    const PictureColumns* crossed = nullptr;
    double across = 0, horizon = 0;
    for (std::size_t p = 0; p < pictures_.size() && !crossed; ++p) {
        const Picture& picture = setup_.pictures[p];
        const double r = picture.anchorRow + (static_cast<double>(row) - picture.anchorRow) * scale;
        const double v = (r - picture.top) / (picture.bottom - picture.top);
        if (v >= 0 && v < 1) {
            crossed = &pictures_[p];
            across = v;
            horizon = horizonAt(across, crossed->phase, crossed->aspect);
        }
    }
    const bool negative = film_.stock != FilmStock::Slide;
    const double rowTexture = std::sin(static_cast<double>(row) * scale / 13.0);
    const double gain = setup_.exposure[channel];
    const std::int64_t dustScale = film_.scale ? film_.scale : 1;
    const std::int64_t sceneRow = row * dustScale;
    const std::int64_t dustRow = floorDiv(sceneRow, kDustCell);
    // The columns run through the speck grid's cells in order: each cell's speck is drawn once.
    std::int64_t speckCell = 0;
    Speck cellSpeck;
    bool speckKnown = false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t x = columns_[i];
        bool speck = false;
        if (film_.dust) {
            if (!speckKnown || dustCell_[i] != speckCell) {
                speckCell = dustCell_[i];
                cellSpeck = speckIn(speckCell, dustRow);
                speckKnown = true;
            }
            speck = cellSpeck.covers(dustX_[i], sceneRow);
        }
        double value;
        if (channel == 3) {
            // Infrared passes the dyes; dust blocks most of it. What a speck lets through stays
            // clear of zero after a device takes its red crosstalk off, so that it is never taken
            // for the frame's opaque surround.
            value = speck ? 12000.0 : 58000.0 * gain;
        } else if (film_.pattern == Pattern::Focus) {
            value = focus_[i] * gain * (speck ? 0.3 : 1.0);
        } else {
            double rgb[3] = {kFilmBase[0], kFilmBase[1], kFilmBase[2]};
            const double down = crossed ? crossed->down[i] : -1.0;
            const bool inPicture = down >= 0;
            if (inPicture)
                landscape(across, down, horizon, texture_[i] * rowTexture, crossed->aspect, crossed->barnLeft,
                          crossed->barnBase, rgb);
            double light = rgb[channel];
            if (negative) {
                // The light that reached the negative: the scene, the wedge, nothing between pictures.
                double e = inPicture ? rgb[channel] : 0.0;
                if (film_.stock == FilmStock::MonoNegative) e = inPicture ? 0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2] : 0.0;
                if (inPicture)
                    if (const int step = wedgeStep(across, down / crossed->aspect); step >= 0) e = kWedgeSteps[step];
                const double base = film_.stock == FilmStock::MonoNegative ? kMonoNegativeBase : kColourNegativeBase[channel];
                light = negativeTransmittance(e, base);
            }
            // What a faded layer no longer holds back passes clear.
            if (film_.fade) light += film_.fade / 100.0 * kFadeShare[channel] * (1.0 - light);
            value = setup_.darkOffset + light * 60000.0 * gain * vignette_[i];  // dark offset + light through the film
            if (speck) value *= 0.3;
        }
        if (film_.grain && channel != 3) {
            // Three uniform draws fixed to the film's point: about normal, deviation `grain`.
            const std::uint32_t h = mix(film_.seed ^ 0x6A09E667u, static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(row),
                                        static_cast<std::uint64_t>(channel));
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += static_cast<double>((h >> (10 * k)) & 0x3FF) / 511.5 - 1.0;
            value += film_.grain * sum;
        }
        if (film_.opening && covered(static_cast<double>(x), static_cast<double>(row))) value = setup_.darkOffset;  // the holder lets no light through
        if (film_.noise) {
            const std::uint32_t h = mix(film_.seed, static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(row),
                                        (std::uint64_t{sampleIndex} << 8) | static_cast<std::uint64_t>(channel));
            value += static_cast<double>(static_cast<int>(h % (2u * film_.noise + 1)) - film_.noise);
        }
        out[i] = static_cast<std::uint16_t>(std::clamp(value * setup_.transmission, 0.0, 65535.0));
    }
}

} // namespace pexora::sim
