/*
 * Converts lookup tables between sizes and widths and chains two of them into one. composeLut16
 * brings both inputs to 65536 entries of 16 bits and looks the first table's results up in the
 * second. If the chain goes flat earlier than the first table alone, it is stretched with a spline
 * and the stretch is reported as a gain; otherwise it is resampled at gain 1. The work tables are
 * reused between calls, so one object serves one call at a time.
 */
#include "scanlib/core/exposure/table_composer.h"

#include <algorithm>
#include <array>

#include "scanlib/core/exposure/tone_curves.h"

namespace pexora::scanlib {

namespace {

constexpr std::uint32_t kEntries = 65536;
// The cap takes effect once the chain goes flat 58982 or more entries before the first table does:
// 65535 / 6553 is just above 10.
constexpr double kMaxGain = 10.0;
constexpr std::uint32_t kKnotsPerPlateau = 40;   // a knot at least every g / 40 entries
constexpr std::int64_t kBendThreshold = 4;       // a change of slope beyond this makes a knot

bool isWide16(const ChannelTable& t) { return t.sizeCode == TABLE_SIZE_65536 && t.wideEntries == 4; }

} // namespace

// f is the number of destination steps per source step, e the ratio of the value ranges. From 256
// byte entries to 65536 16-bit ones both are 257, so p = 300 lies 43/257 of the way from entry 1
// to entry 2.
std::int32_t resampleLut(const ChannelTable& src, const ChannelTable& dst) {
    if (!src.table || !dst.table) return -1;
    const std::uint32_t srcLast = codeMaxValue(src.sizeCode), dstLast = codeMaxValue(dst.sizeCode);
    const std::uint32_t outMax = codeMaxValue(dst.wideEntries);
    const double f = static_cast<double>(dstLast) / srcLast;
    const double e = static_cast<double>(outMax) / codeMaxValue(src.wideEntries);
    for (std::uint32_t p = 0; p < dstLast; ++p) {
        const std::uint32_t o = std::min<std::uint32_t>(static_cast<std::uint32_t>(p / f) & 0xFFFFu, srcLast - 1);
        const double a = tableEntry(src, o), b = tableEntry(src, o + 1);
        const double v = ((p - o * f) / f * (b - a) + a) * e;
        setTableEntry(dst, p, clampU32(truncU32(v), 0, outMax));
    }
    setTableEntry(dst, dstLast, clampU32(truncU32(tableEntry(src, srcLast) * e), 0, outMax));
    return 0;
}

std::uint16_t lutPlateauStart(const ChannelTable& t) {
    const std::uint32_t last = codeMaxValue(t.sizeCode);
    const std::uint32_t v = tableEntry(t, last);
    for (std::uint32_t i = last; i-- > 0;)
        if (tableEntry(t, i) != v) return static_cast<std::uint16_t>(i + 1);
    return static_cast<std::uint16_t>(last);
}

TableComposer::TableComposer() : work1_(kEntries), work2_(kEntries), histogram_(kEntries) {}

std::int32_t TableComposer::lutHasDetail(const ChannelTable& t) {
    // 1872 for 16-bit entries, 7 for bytes.
    const std::uint32_t needed = (codeMaxValue(t.wideEntries) + 1) / 35;
    std::fill(histogram_.begin(), histogram_.end(), 0);
    std::uint32_t distinct = 0;
    const std::uint32_t last = codeMaxValue(t.sizeCode);
    for (std::uint32_t i = 0; i <= last; ++i) {
        std::uint16_t& seen = histogram_[tableEntry(t, i)];
        if (seen == 0 && ++distinct >= needed) return 0;
        if (seen < 0xFFFF) ++seen;
    }
    return distinct >= needed ? 0 : -1;
}

std::int32_t TableComposer::composeLut16(const ChannelTable& first, const ChannelTable& second,
                                         const ChannelTable& output, double* gain) {
    if (!gain || !output.table || !first.table) return -1;
    const ChannelTable w1{work1_.data(), TABLE_SIZE_65536, 4};
    const ChannelTable w2{work2_.data(), TABLE_SIZE_65536, 4};
    ChannelTable A = first;
    if (!isWide16(first)) {
        (void)resampleLut(first, w1);
        A = w1;
    }
    // Taken before the loop below, which may overwrite A, as A can live in work1_.
    const std::uint16_t p1 = lutPlateauStart(A);
    ChannelTable T = A;
    if (second.table) {
        ChannelTable B = second;
        if (!isWide16(second)) {
            (void)resampleLut(second, w2);
            B = w2;
        }
        const auto* a = static_cast<const std::uint16_t*>(A.table);
        const auto* b = static_cast<const std::uint16_t*>(B.table);
        // Works in place when a is work1_, since entry i is read before it is written.
        for (std::uint32_t i = 0; i < kEntries; ++i) work1_[i] = b[a[i]];
        T = w1;
    }
    *gain = 1.0;
    if (lutHasDetail(T) != 0) return resampleLut(T, output);

    const std::uint16_t g = lutPlateauStart(T);
    // With p1 = 65535 and g = 32768 the chain uses half of its input range, and m is 65535 /
    // 32768, about 2.
    double m = 65535.0 / (static_cast<double>(g) - p1 + 65535.0);
    if (m > kMaxGain) m = kMaxGain;
    if (m <= 1.0) return resampleLut(T, output);

    // Knots along T: where its slope bends, and at least every g / 40 entries.
    const auto* t = static_cast<const std::uint16_t*>(T.table);
    std::vector<std::uint32_t> knots{0};
    const std::uint32_t step = g / kKnotsPerPlateau;
    std::uint32_t count = 0;
    for (std::uint32_t i = 1; i < g; ++i) {
        const std::int64_t before = std::int64_t{t[i]} - t[i - 1];
        const std::int64_t d = std::int64_t{t[i + 1]} - t[i];
        if (count > step) {
            knots.push_back(i);
            count = 0;
        } else if (before - d > kBendThreshold || before - d < -kBendThreshold) {
            knots.push_back(i);
            count = 1;
        } else {
            ++count;
        }
    }
    knots.push_back(g);
    // The gain is still 1 here, which matches the unstretched table.
    if (knots.size() >= kMaxSplineKnots) return resampleLut(T, output);

    const double outLast = codeMaxValue(output.sizeCode), outMax = codeMaxValue(output.wideEntries);
    std::vector<double> xs, ys;
    for (std::uint32_t k : knots) {
        // With m = 2 and 65536 output entries, knot 1000 moves to 2000 and keeps its value. Past
        // the last knot the spline returns the plateau's value.
        xs.push_back(k * m * outLast / 65535.0);
        ys.push_back(t[k] * outMax / 65535.0);
    }
    spline_.build(xs, ys);
    const auto last = static_cast<std::uint32_t>(outLast);
    for (std::uint32_t i = 0; i <= last; ++i)
        setTableEntry(output, i, clampU32(truncU32(spline_.eval(i)), 0, static_cast<std::uint32_t>(outMax)));
    *gain = m;
    return 0;
}

} // namespace pexora::scanlib
