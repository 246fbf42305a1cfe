#include "scanlib/core/pipeline/line_stages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scanlib/core/jobs/job_records.h"

namespace pexora::scanlib {

namespace {

std::uint16_t load16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
void store16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// trunc(sample × gain + 0.5), at most 65535. Gains are positive, so the conversion truncates
// exactly as trunc() does once the top is cut off.
std::uint16_t gainIndex(std::uint16_t sample, double gain) {
    const double v = static_cast<double>(sample) * gain + 0.5;
    return v >= 65535.0 ? 65535 : static_cast<std::uint16_t>(static_cast<std::int32_t>(v));
}

// gainIndex of every sample value 0 … 65535 into out, eight at a time where SSE2 is there: the
// same products and sums in the same double arithmetic, the top applied by a minimum that keeps
// a NaN as the comparison would, and the low 16 bits of the truncation kept as the cast keeps them.
void gainIndexTable(double gain, std::uint16_t* out) {
    std::uint32_t s = 0;
#if defined(__SSE2__)
    const __m128d g = _mm_set1_pd(gain), half = _mm_set1_pd(0.5), top = _mm_set1_pd(65535.0), two = _mm_set1_pd(2.0);
    __m128d v = _mm_set_pd(1.0, 0.0);
    auto nextFour = [&] {
        const __m128d a = _mm_add_pd(_mm_mul_pd(v, g), half);
        v = _mm_add_pd(v, two);
        const __m128d b = _mm_add_pd(_mm_mul_pd(v, g), half);
        v = _mm_add_pd(v, two);
        const __m128i both = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_min_pd(top, a)), _mm_cvttpd_epi32(_mm_min_pd(top, b)));
        return _mm_srai_epi32(_mm_slli_epi32(both, 16), 16);   // the low 16 bits, as signed values
    };
    for (; s < 65536; s += 8) {
        const __m128i low = nextFour();
        const __m128i high = nextFour();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + s), _mm_packs_epi32(low, high));
    }
#endif
    for (; s < 65536; ++s) out[s] = gainIndex(static_cast<std::uint16_t>(s), gain);
}

// The negative films' exposure constants of the models that have them.
struct NegativeConstants {
    std::int32_t modelType;
    double scale;
    double offset;
};
constexpr NegativeConstants kColourNegative[] = {{3, 0.8, 3.25}, {8, 0.7, 3.14}, {9, 0.75, 3.33}};

bool hasMonoNegativeOffset(std::int32_t modelType) {
    return modelType == 3 || modelType == 8 || modelType == 9;
}

// From this many pixels on, joining gain and table costs less than a product per sample.
constexpr std::size_t kComposeFromPixels = 32768;

bool tablesPresent(const ToneLuts& tables, int channels) {
    for (int c = 0; c < channels; ++c)
        if (!tables[static_cast<std::size_t>(c)]) return false;
    return true;
}

} // namespace

ChannelGains computeExposureGains(std::int32_t modelType, FilmModeCode filmType, const double exposure[4],
                                  bool aeArea) {
    const bool colour = isColourFilm(filmType);
    const bool negative = isNegativeFilm(filmType);
    const int n = colour ? 3 : 1;
    const double sign = (negative || filmType == FILM_MODE_ELECTRON_MICROSCOPE) ? -1.0 : 1.0;
    double scale = 1.0, offset = 0.0;
    if (!colour && negative) {
        scale = 0.6;
        if (!aeArea && hasMonoNegativeOffset(modelType)) offset = 4.0;
    } else if (colour && negative && !aeArea) {
        for (const NegativeConstants& row : kColourNegative)
            if (row.modelType == modelType) scale = row.scale, offset = row.offset;
    }
    ChannelGains gains{1.0, 1.0, 1.0};
    for (int c = 0; c < n; ++c)
        gains[static_cast<std::size_t>(c)] = std::pow(2.0, ((exposure[3] + exposure[c]) * sign + offset) * scale);
    return gains;
}

void applyGain16(std::uint8_t* samples, std::size_t pixels, int channels, const ChannelGains& gains) {
    for (std::size_t p = 0; p < pixels; ++p)
        for (int c = 0; c < channels; ++c) {
            std::uint8_t* s = samples + (p * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) * 2;
            store16(s, gainIndex(load16(s), gains[static_cast<std::size_t>(c)]));
        }
}

bool applyToneLut(std::uint8_t* samples, const ToneLuts& tables, std::size_t pixels, int channels, bool eightBit) {
    if (channels != 1 && channels != 3) return true;
    if (!tablesPresent(tables, channels)) return false;
    const std::size_t count = pixels * static_cast<std::size_t>(channels);
    const std::uint16_t* t[3] = {tables[0], tables[1], tables[2]};
    if (eightBit) {
        // Writing byte k while reading bytes 2k and 2k + 1: the output never overtakes the input.
        if (channels == 3) {
            for (std::size_t k = 0; k < count; k += 3) {
                const std::uint8_t* s = samples + 2 * k;
                const std::uint16_t r = t[0][load16(s)], g = t[1][load16(s + 2)], b = t[2][load16(s + 4)];
                samples[k] = static_cast<std::uint8_t>(r >> 8);
                samples[k + 1] = static_cast<std::uint8_t>(g >> 8);
                samples[k + 2] = static_cast<std::uint8_t>(b >> 8);
            }
        } else {
            for (std::size_t k = 0; k < count; ++k) samples[k] = static_cast<std::uint8_t>(t[0][load16(samples + 2 * k)] >> 8);
        }
    } else if (channels == 3) {
        for (std::size_t k = 0; k < count; k += 3) {
            std::uint8_t* s = samples + 2 * k;
            store16(s, t[0][load16(s)]);
            store16(s + 2, t[1][load16(s + 2)]);
            store16(s + 4, t[2][load16(s + 4)]);
        }
    } else {
        for (std::size_t k = 0; k < count; ++k) store16(samples + 2 * k, t[0][load16(samples + 2 * k)]);
    }
    return true;
}

bool applyGainAndLut(std::uint8_t* samples, const ToneLuts& tables, std::size_t pixels, int channels, bool eightBit,
                     const ChannelGains& gains) {
    if (channels != 1 && channels != 3) return true;
    const bool withTables = tablesPresent(tables, channels);
    const auto ch = static_cast<std::size_t>(channels);
    if (pixels >= kComposeFromPixels) {
        // A block this long is cheaper through one table per channel that holds the gain and the
        // tone table together: 65536 products per channel instead of one per sample.
        // Kept per thread between blocks: a fresh zeroed table would cost as much as building it.
        thread_local std::vector<std::uint16_t> composed;
        composed.resize(3 * 65536);
        ToneLuts joined{};
        for (std::size_t c = 0; c < ch; ++c) {
            std::uint16_t* out = composed.data() + c * 65536;
            gainIndexTable(gains[c], out);
            if (withTables) {
                const std::uint16_t* table = tables[c];
                for (std::uint32_t s = 0; s < 65536; ++s) out[s] = table[out[s]];
            }
            joined[c] = out;
        }
        return applyToneLut(samples, joined, pixels, channels, eightBit);
    }
    for (std::size_t p = 0; p < pixels; ++p) {
        for (std::size_t c = 0; c < ch; ++c) {
            const std::size_t k = p * ch + c;
            const std::uint16_t index = gainIndex(load16(samples + 2 * k), gains[c]);
            const std::uint16_t value = withTables ? tables[c][index] : index;
            if (eightBit) samples[k] = static_cast<std::uint8_t>(value >> 8);
            else store16(samples + 2 * k, value);
        }
    }
    return true;
}

void reduceTo8Bit(std::uint8_t* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) samples[i] = samples[2 * i + 1];
}

void flipBlockVertically(std::int32_t pixelsPerLine, std::int32_t lines, std::int32_t bytesPerPixel,
                         std::uint8_t* data) {
    if (pixelsPerLine <= 0 || lines <= 1 || bytesPerPixel <= 0) return;
    const std::size_t lineBytes = static_cast<std::size_t>(pixelsPerLine) * static_cast<std::size_t>(bytesPerPixel);
    for (std::int32_t k = 0; k < lines / 2; ++k)
        std::swap_ranges(data + static_cast<std::size_t>(k) * lineBytes,
                         data + static_cast<std::size_t>(k + 1) * lineBytes,
                         data + static_cast<std::size_t>(lines - 1 - k) * lineBytes);
}

// ---------------------------------------------------------------------------------------------
// Sharpening

std::uint8_t Sharpener::strengthFor(std::int32_t fullResolution, std::int32_t baseResolution,
                                    std::int32_t resolution) {
    if (fullResolution <= baseResolution) return 0;
    const double k = std::trunc(50.0 / (fullResolution - baseResolution) * (resolution - baseResolution));
    return static_cast<std::uint8_t>(static_cast<std::int64_t>(k) & 0xFF);
}

Sharpener::Sharpener(const Geometry& geometry, std::uint8_t* ring) : g_(geometry), ring_(ring) {
    const std::size_t bytes = lineBytes();
    slots_ = {ring_, ring_ + bytes, ring_ + 2 * bytes};
}

std::size_t Sharpener::lineBytes() const {
    return static_cast<std::size_t>(g_.width) * static_cast<std::size_t>(g_.channels) *
           static_cast<std::size_t>(g_.bytesPerSample);
}

void Sharpener::rotate() {
    std::uint8_t* old = slots_[0];
    slots_[0] = slots_[1];
    slots_[1] = slots_[2];
    slots_[2] = old;
}

// Output line from previous, current and next: bright inner pixels get the cross filter.
void Sharpener::computeLine(std::uint8_t* out) {
    const bool wide = g_.bytesPerSample == 2;
    const int ch = g_.channels;
    const double limit = wide ? 65535.0 : 255.0;
    const double threshold = wide ? 12800.0 : 50.0;
    const std::uint8_t* up = slots_[0];
    const std::uint8_t* mid = slots_[1];
    const std::uint8_t* down = slots_[2];
    auto at = [&](const std::uint8_t* line, std::int32_t x, int c) -> double {
        const std::size_t i = static_cast<std::size_t>(x) * static_cast<std::size_t>(ch) + static_cast<std::size_t>(c);
        return wide ? load16(line + 2 * i) : line[i];
    };
    auto put = [&](std::int32_t x, int c, double v) {
        const std::size_t i = static_cast<std::size_t>(x) * static_cast<std::size_t>(ch) + static_cast<std::size_t>(c);
        if (wide) store16(out + 2 * i, static_cast<std::uint16_t>(v));
        else out[i] = static_cast<std::uint8_t>(v);
    };
    std::memcpy(out, mid, lineBytes());
    for (std::int32_t x = 1; x + 1 < g_.width; ++x) {
        const double y = ch == 3 ? std::trunc(0.1 * at(mid, x, 2) + 0.6 * at(mid, x, 1) + 0.3 * at(mid, x, 0))
                                 : at(mid, x, 0);
        if (y <= threshold) continue;
        for (int c = 0; c < ch; ++c) {
            const double v = at(mid, x, c);
            const double edge = 4 * v - at(mid, x - 1, c) - at(mid, x + 1, c) - at(up, x, c) - at(down, x, c);
            const double result = v + g_.strength * edge * 0.01 + 0.5;
            put(x, c, std::trunc(std::clamp(result, 0.0, limit)));
        }
    }
}

bool Sharpener::sharpenBlock(std::uint8_t* block, std::int32_t& lineCount, std::int32_t& firstLine,
                             std::int32_t capacity) {
    const std::size_t bytes = lineBytes();
    auto line = [&](std::int32_t i) { return block + static_cast<std::size_t>(i) * bytes; };

    if (firstLine == 0) {
        started_ = false;
        // One line alone cannot be held back and framed; such a layout is passed on as it is.
        if (lineCount < 2) return false;
        started_ = true;
        std::memcpy(slot(0), line(0), bytes);
        std::memcpy(slot(1), line(1), bytes);
        finished_ = 1;
        const bool whole = lineCount >= g_.imageLines;
        if (!whole) lineCount -= 1;
        if (lineCount <= 1) return false;
        for (std::int32_t i = 1; i < lineCount; ++i) {
            if (whole && i == g_.imageLines - 1) break;  // the image's last line stays as it is
            std::memcpy(slot(2), line(i + 1), bytes);
            computeLine(line(i));
            rotate();
            ++finished_;
        }
        return false;
    }
    if (!started_) return false;  // no first block: nothing to frame the lines with

    firstLine -= 1;
    for (std::int32_t i = 0; i < lineCount; ++i) {
        std::memcpy(slot(2), line(i), bytes);
        computeLine(line(i));
        rotate();
        ++finished_;
    }
    if (finished_ + 1 != g_.imageLines) return false;
    started_ = false;  // the image is complete
    if (lineCount < capacity) {
        std::memcpy(line(lineCount), slot(1), bytes);
        lineCount += 1;
        return false;
    }
    std::memmove(ring_, slot(1), bytes);
    return true;
}

bool Sharpener::sharpenBlockFromBottom(std::uint8_t* block, std::int32_t& lineCount, std::int32_t& firstLine,
                                       std::int32_t capacity) {
    const std::int32_t pixelBytes = g_.channels * g_.bytesPerSample;
    // Line y of the image is line imageLines − 1 − y of the image turned upside down.
    auto turn = [&] {
        flipBlockVertically(g_.width, lineCount, pixelBytes, block);
        firstLine = g_.imageLines - firstLine - lineCount;
    };
    turn();
    const bool tailFollows = sharpenBlock(block, lineCount, firstLine, capacity);
    turn();
    return tailFollows;
}

} // namespace pexora::scanlib
