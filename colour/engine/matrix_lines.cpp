#include "colour/engine/matrix_lines.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pexora::colour {
namespace {

// Pixels per round of gather, arithmetic and scatter: small enough to stay in the first-level cache.
constexpr std::size_t kChunk = 256;

struct Planes {
    alignas(16) std::int32_t c[3][kChunk];
};

void gather(CurveTables t, const std::uint16_t* device, std::size_t n, Planes& p) {
    for (std::size_t i = 0; i < n; ++i, device += 3) {
        p.c[0][i] = t.r[device[0]];
        p.c[1][i] = t.g[device[1]];
        p.c[2][i] = t.b[device[2]];
    }
}

void scatter(CurveTables t, const Planes& p, std::size_t n, std::uint16_t* result) {
    for (std::size_t i = 0; i < n; ++i, result += 3) {
        result[0] = t.r[p.c[0][i]];
        result[1] = t.g[p.c[1][i]];
        result[2] = t.b[p.c[2][i]];
    }
}

// The per-pixel definitions; the vector loops below leave the odd last pixel to them.
std::int32_t joinedLimit(std::int64_t s) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, 0, 0x3FFFFFF) >> 10); }
std::int32_t inputLimit(std::int64_t s) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, 0, (std::int64_t(1) << 33) - 1) >> 17);
}
std::int32_t outputHighBits(std::int64_t s) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, 0, std::int64_t(1) << 31) >> 16);
}

// Replaces the pixel's three values by row(k, values) for k = 0, 1, 2.
template <typename Row>
void scalarPixel(Planes& p, std::size_t i, Row row) {
    const std::int64_t v[3] = {p.c[0][i], p.c[1][i], p.c[2][i]};
    for (std::size_t k = 0; k < 3; ++k) p.c[k][i] = row(k, v);
}

#if defined(__SSE2__)
// Sums in doubles are exact here: every factor is below 2^31 and every sample below 2^16, so each
// product is below 2^47 and each sum of three below 2^49, well inside the 53 bits of a double.
// Scaling the factors by a power of two and clamping are exact too, and truncation then gives the shift.
struct DoubleRows {
    __m128d f[9];
    // scale: a power of two the sums are wanted in, folded into the factors (exactly).
    explicit DoubleRows(const std::int32_t* factors, double scale = 1.0) {
        for (std::size_t k = 0; k < 9; ++k) f[k] = _mm_set1_pd(factors[k] * scale);
    }
    void apply(const __m128d v[3], __m128d s[3]) const {
        for (std::size_t row = 0; row < 3; ++row)
            s[row] = _mm_add_pd(_mm_add_pd(_mm_mul_pd(f[3 * row], v[0]), _mm_mul_pd(f[3 * row + 1], v[1])),
                                _mm_mul_pd(f[3 * row + 2], v[2]));
    }
};

__m128d load2(const std::int32_t* p) { return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
void store2(std::int32_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
__m128d limited(__m128d s, double top) { return _mm_min_pd(_mm_max_pd(s, _mm_setzero_pd()), _mm_set1_pd(top)); }
#endif

std::array<std::int32_t, 9> flat(const FixedRows& m) {
    return {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
}

#if defined(__SSE2__)
// Joined factors as they usually are: each within 16 bits and each row's magnitudes summing to
// less than 2^15, so that every row sum over samples below 2^16 lies inside 31 bits.
bool fitsSixteenBits(const std::array<std::int32_t, 9>& f) {
    for (std::size_t row = 0; row < 3; ++row) {
        std::int32_t magnitude = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            const std::int32_t v = f[3 * row + j];
            if (v < -32767 || v > 32767) return false;
            magnitude += v < 0 ? -v : v;
        }
        if (magnitude >= 32768) return false;
    }
    return true;
}

// Eight samples of a plane, less 32768, as signed 16-bit values.
__m128i biased8(const std::int32_t* p) {
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i a = _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), half);
    const __m128i b = _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(p + 4)), half);
    return _mm_packs_epi32(a, b);
}

// clamp(s, 0, 0x3FFFFFF) >> 10 of four 32-bit sums.
__m128i joinedLimit4(__m128i s) {
    const __m128i top = _mm_set1_epi32(0x3FFFFFF);
    s = _mm_andnot_si128(_mm_srai_epi32(s, 31), s);
    const __m128i above = _mm_cmpgt_epi32(s, top);
    s = _mm_or_si128(_mm_and_si128(above, top), _mm_andnot_si128(above, s));
    return _mm_srai_epi32(s, 10);
}

// The joined sums of eight pixels at a time in 32-bit integers: with v' = v − 32768 the sum is
// f0 r' + f1 g' + f2 b' + 32768 (f0 + f1 + f2), each product pair exact in the 16-bit multiply-add,
// and the whole exact because the true sum fits 32 bits (wrapping adds on the way cannot matter).
std::size_t joinedStageSixteenBits(const std::array<std::int32_t, 9>& f, Planes& p, std::size_t n) {
    __m128i redGreen[3], blue[3], bias[3];
    for (std::size_t k = 0; k < 3; ++k) {
        const auto f0 = static_cast<std::int16_t>(f[3 * k]), f1 = static_cast<std::int16_t>(f[3 * k + 1]),
                   f2 = static_cast<std::int16_t>(f[3 * k + 2]);
        redGreen[k] = _mm_setr_epi16(f0, f1, f0, f1, f0, f1, f0, f1);
        blue[k] = _mm_setr_epi16(f2, 0, f2, 0, f2, 0, f2, 0);
        bias[k] = _mm_set1_epi32(32768 * (f[3 * k] + f[3 * k + 1] + f[3 * k + 2]));
    }
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i r = biased8(&p.c[0][i]), g = biased8(&p.c[1][i]), b = biased8(&p.c[2][i]);
        const __m128i rgLow = _mm_unpacklo_epi16(r, g), rgHigh = _mm_unpackhi_epi16(r, g);
        const __m128i bLow = _mm_unpacklo_epi16(b, zero), bHigh = _mm_unpackhi_epi16(b, zero);
        for (std::size_t k = 0; k < 3; ++k) {
            const __m128i low = _mm_add_epi32(
                _mm_add_epi32(_mm_madd_epi16(rgLow, redGreen[k]), _mm_madd_epi16(bLow, blue[k])), bias[k]);
            const __m128i high = _mm_add_epi32(
                _mm_add_epi32(_mm_madd_epi16(rgHigh, redGreen[k]), _mm_madd_epi16(bHigh, blue[k])), bias[k]);
            _mm_store_si128(reinterpret_cast<__m128i*>(&p.c[k][i]), joinedLimit4(low));
            _mm_store_si128(reinterpret_cast<__m128i*>(&p.c[k][i + 4]), joinedLimit4(high));
        }
    }
    return i;
}
#endif

void joinedStage(const std::array<std::int32_t, 9>& f, bool sixteenBits, Planes& p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (sixteenBits) i = joinedStageSixteenBits(f, p, n);
    // The sums come out already divided by 2^10, so the limit is 0x3FFFFFF / 2^10.
    const DoubleRows rows(f.data(), 1.0 / 1024);
    for (; i + 2 <= n; i += 2) {
        const __m128d v[3] = {load2(&p.c[0][i]), load2(&p.c[1][i]), load2(&p.c[2][i])};
        __m128d s[3];
        rows.apply(v, s);
        for (std::size_t k = 0; k < 3; ++k) store2(&p.c[k][i], _mm_cvttpd_epi32(limited(s[k], 65536.0 - 1.0 / 1024)));
    }
#endif
    for (; i < n; ++i)
        scalarPixel(p, i, [&](std::size_t k, const std::int64_t* v) {
            return joinedLimit(f[3 * k] * v[0] + f[3 * k + 1] * v[1] + f[3 * k + 2] * v[2]);
        });
}

// The output side's index is the sum limited to 0 .. 2^31 and shifted right by 16; the output
// tables the caller gives are indexed by it (see outputTableByHighBits).
void pairStage(const std::array<std::int32_t, 9>& a, const std::array<std::int32_t, 9>& b, Planes& p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // The sums come out already divided by 2^17 and 2^16, so the limits are (2^33 − 1) / 2^17 and 2^15.
    const DoubleRows in(a.data(), 1.0 / 131072), out(b.data(), 1.0 / 65536);
    for (; i + 2 <= n; i += 2) {
        const __m128d v[3] = {load2(&p.c[0][i]), load2(&p.c[1][i]), load2(&p.c[2][i])};
        __m128d s[3], xyz[3];
        in.apply(v, s);
        for (std::size_t k = 0; k < 3; ++k)
            xyz[k] = _mm_cvtepi32_pd(_mm_cvttpd_epi32(limited(s[k], 65536.0 - 1.0 / 131072)));
        out.apply(xyz, s);
        for (std::size_t k = 0; k < 3; ++k) store2(&p.c[k][i], _mm_cvttpd_epi32(limited(s[k], 32768.0)));
    }
#endif
    for (; i < n; ++i) {
        scalarPixel(p, i, [&](std::size_t k, const std::int64_t* v) {
            return inputLimit(a[3 * k] * v[0] + a[3 * k + 1] * v[1] + a[3 * k + 2] * v[2]);
        });
        scalarPixel(p, i, [&](std::size_t k, const std::int64_t* v) {
            return outputHighBits(b[3 * k] * v[0] + b[3 * k + 1] * v[1] + b[3 * k + 2] * v[2]);
        });
    }
}

// The line in rounds of kChunk pixels: the input curves gathered into planes, stage(planes, n)
// turning them into output-table indexes, and the output tables scattered into the result.
template <typename Stage>
void inRounds(CurveTables in, CurveTables out, const std::uint16_t* device, std::uint16_t* result,
              std::size_t pixels, Stage stage) {
    Planes planes;
    for (std::size_t done = 0; done < pixels; done += kChunk) {
        const std::size_t n = std::min(kChunk, pixels - done);
        gather(in, device + 3 * done, n, planes);
        stage(planes, n);
        scatter(out, planes, n, result + 3 * done);
    }
}

} // namespace

void joinedMatrixLine(const std::array<std::int32_t, 9>& factors, CurveTables in, CurveTables out,
                      const std::uint16_t* device, std::uint16_t* result, std::size_t pixels) {
#if defined(__SSE2__)
    const bool sixteenBits = fitsSixteenBits(factors);
#else
    const bool sixteenBits = false;
#endif
    inRounds(in, out, device, result, pixels,
             [&](Planes& planes, std::size_t n) { joinedStage(factors, sixteenBits, planes, n); });
}

void matrixPairLine(const FixedRows& inMatrix, CurveTables in, const FixedRows& outMatrix, CurveTables outByHigh,
                    const std::uint16_t* device, std::uint16_t* result, std::size_t pixels) {
    const auto a = flat(inMatrix), b = flat(outMatrix);
    inRounds(in, outByHigh, device, result, pixels, [&](Planes& planes, std::size_t n) { pairStage(a, b, planes, n); });
}

std::vector<std::uint16_t> outputTableByHighBits(const std::uint16_t* table) {
    std::vector<std::uint16_t> byHigh(32769);
    for (std::uint32_t q = 0; q < byHigh.size(); ++q) byHigh[q] = table[(q * 131070u) >> 16];
    return byHigh;
}

} // namespace pexora::colour
