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
constexpr double kTile = 4096.0;  // the scene repeats every kTile film pixels and rows

double frac(double v) { return v - std::floor(v); }

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The landscape in linear light (0..1) at tile coordinates u (across), v (down).
struct Barn { double left, base; };

void landscape(double u, double v, double horizon, double texture, double phase, const Barn& barn, double rgb[3]) {
    // a red barn standing on the hill
    if (u > barn.left && u < barn.left + 0.08 && v < barn.base && v > barn.base - 0.07) {
        rgb[0] = 0.70, rgb[1] = 0.12, rgb[2] = 0.10;
        return;
    }
    if (v < horizon) {  // sky, lighter towards the horizon, with a sun
        const double t = v / horizon;
        rgb[0] = 0.30 + 0.35 * t;
        rgb[1] = 0.45 + 0.30 * t;
        rgb[2] = 0.85 + 0.05 * t;
        const double du = u - frac(0.7 + phase * 0.1), dv = v - 0.18;
        const double d2 = du * du + dv * dv;
        if (d2 < 0.06 * 0.06) rgb[0] = 1.0, rgb[1] = 0.93, rgb[2] = 0.65;
        return;
    }
    const double depth = v - horizon;  // fields, darker towards the viewer, with furrows
    rgb[0] = 0.32 + 0.25 * depth + 0.05 * texture;
    rgb[1] = 0.50 - 0.15 * depth + 0.06 * texture;
    rgb[2] = 0.18 + 0.05 * texture;
}

double horizonAt(double u, double phase) {
    return 0.55 + 0.08 * std::sin(kTwoPi * (2 * u + phase)) + 0.03 * std::sin(kTwoPi * (7 * u + 2 * phase));
}

} // namespace

FilmRenderer::FilmRenderer(const FilmSpec& film, const Setup& setup, std::vector<std::int64_t> columns)
    : film_(film), setup_(setup), columns_(std::move(columns)) {
    phase_ = static_cast<double>(mix(film_.seed, static_cast<std::uint64_t>(setup_.position)) % 1000) / 1000.0;
    barnLeft_ = 0.15 + 0.5 * phase_;
    barnBase_ = horizonAt(barnLeft_ + 0.04, phase_) + 0.01;
    const std::size_t n = columns_.size();
    horizon_.resize(n);
    vignette_.resize(n);
    texture_.resize(n);
    focus_.resize(n);
    const double width = static_cast<double>(std::max<std::int64_t>(setup_.opticsWidth, 1));
    const int radius = std::min(setup_.focusError / 10, 24);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(columns_[i]);
        const double u = frac(x * (film_.scale ? film_.scale : 1) / kTile);
        horizon_[i] = static_cast<float>(horizonAt(u, phase_));
        const double c = (x - width / 2) / width;
        vignette_[i] = static_cast<float>(std::max(1.0 - 0.15 * c * c, 0.5));
        texture_[i] = static_cast<float>(std::sin(x / 9.0));
        // Bars of 8 pixels, box-blurred over a radius that grows with the focus error.
        double sum = 0;
        for (int d = -radius; d <= radius; ++d)
            sum += floorDiv(columns_[i] + d, 8) % 2 ? 56000.0 : 6000.0;
        focus_[i] = static_cast<float>(sum / (2 * radius + 1));
    }
}

bool FilmRenderer::dustAt(std::int64_t x, std::int64_t row) const {
    // Specks sit on a coarse grid, in one cell of three, each a disc of a few pixels.
    constexpr std::int64_t cell = 256;
    const std::int64_t cx = floorDiv(x, cell), cy = floorDiv(row, cell);
    const std::uint32_t h = mix(film_.seed, static_cast<std::uint64_t>(cx), static_cast<std::uint64_t>(cy),
                                static_cast<std::uint64_t>(setup_.position) + 0x5157);
    if (h % 3 != 0) return false;
    const std::int64_t sx = cx * cell + 16 + (h >> 4) % (cell - 32);
    const std::int64_t sy = cy * cell + 16 + (h >> 12) % (cell - 32);
    const std::int64_t r = 2 + (h >> 24) % 8;
    return (x - sx) * (x - sx) + (row - sy) * (row - sy) <= r * r;
}

void FilmRenderer::render(std::int64_t row, int channel, std::uint32_t sampleIndex,
                          std::span<std::uint16_t> out) const {
    const std::size_t n = std::min(out.size(), columns_.size());
    if (film_.pattern == Pattern::Ramp) {
        for (std::size_t i = 0; i < n; ++i) out[i] = rampValue(columns_[i], row, channel, film_.rampStepRow);
        return;
    }
    const double v = frac(static_cast<double>(row * (film_.scale ? film_.scale : 1)) / kTile);
    const double rowTexture = std::sin(static_cast<double>(row) / 13.0);
    const double gain = setup_.exposure[channel];
    const std::int64_t scale = film_.scale ? film_.scale : 1;
    const std::int64_t sceneRow = row * scale;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t x = columns_[i];
        const bool speck = film_.dust && dustAt(x * scale, sceneRow);
        double value;
        if (channel == 3) {
            value = speck ? 2500.0 : 58000.0 * gain;  // infrared passes the dyes; dust blocks it
        } else if (film_.pattern == Pattern::Focus) {
            value = focus_[i] * (speck ? 0.3 : 1.0);
        } else {
            double rgb[3];
            landscape(frac(static_cast<double>(x * scale) / kTile), v, horizon_[i], texture_[i] * rowTexture, phase_,
                      Barn{barnLeft_, barnBase_}, rgb);
            value = 256.0 + rgb[channel] * 60000.0 * gain * vignette_[i];  // dark offset + exposed light
            if (speck) value *= 0.3;
        }
        if (film_.noise) {
            const std::uint32_t h = mix(film_.seed, static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(row),
                                        (std::uint64_t{sampleIndex} << 8) | static_cast<std::uint64_t>(channel));
            value += static_cast<double>(static_cast<int>(h % (2u * film_.noise + 1)) - film_.noise);
        }
        out[i] = static_cast<std::uint16_t>(std::clamp(value, 0.0, 65535.0));
    }
}

} // namespace pexora::sim
