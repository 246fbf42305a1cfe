// Tone curves, the spline under them and the table composition: every curve and a few free knot
// lists agree with SciPy's CubicHermiteSpline over all 65536 entries, and the edge cases of the
// curves and of the composition hold as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "scanlib/core/exposure/table_composer.h"
#include "scanlib/core/exposure/tone_curves.h"
#include "tests/support/temp_dir.h"

namespace pexora::scanlib {
namespace {

using Table16 = std::vector<std::uint16_t>;

// The returned table only points into `t`, which must outlive it and hold as many entries as the
// size code names; the default needs all 65536.
ChannelTable wide(Table16& t, std::int32_t sizeCode = TABLE_SIZE_65536) { return {t.data(), sizeCode, 4}; }

std::string toneArgs(const ToneRecord& t) {
    std::ostringstream s;
    // Seventeen significant digits carry a double through text unchanged, so the oracle computes
    // with the same strength as the builder.
    s.precision(17);
    // The mode is widened to int because a stream would print an 8-bit unsigned value as a
    // character rather than as a number.
    s << t.level << ' ' << t.target << ' ' << t.highlight << ' ' << t.top << ' ' << t.shift << ' ' << int{t.mode} << ' '
      << t.strength;
    return s.str();
}

ToneRecord tone(std::uint16_t level, std::uint16_t highlight, std::uint16_t top, std::int16_t shift, std::uint8_t mode,
                double strength) {
    ToneRecord t;
    t.level = level;
    t.target = 70;
    t.highlight = highlight;
    t.top = top;
    t.shift = shift;
    t.mode = mode;
    t.strength = strength;
    return t;
}

// Runs the SciPy oracle over the cases; name -> largest difference.
std::map<std::string, int> oracle(const std::vector<std::pair<std::string, Table16>>& cases) {
    pexora::testing::TempDir dir;
    const auto manifest = dir.path() / "cases.txt", tables = dir.path() / "tables.bin";
    {
        // The inner scope closes both streams before the script starts, so everything they
        // buffered is on disk when it reads them. The tables follow one another without
        // separators, low byte first, in the order of the manifest lines.
        std::ofstream m(manifest), t(tables, std::ios::binary);
        for (const auto& [line, table] : cases) {
            m << line << '\n';
            for (std::uint16_t v : table) t.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8));
        }
    }
    // Error output is merged into the pipe, so a script that fails leaves its message in `out`,
    // where the failure report below can show it.
    const std::string command = "/usr/bin/python3 " SCANLIB_TOOLS_DIR "/tone_curve_oracle.py " + manifest.string() + " " +
                                tables.string() + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::map<std::string, int> result;
    if (!pipe) return result;
    char buffer[512];
    std::string out;
    while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    // Reading stops at the first text that is not a name followed by a number, such as an error
    // message. The result then has fewer entries than there were cases and the count check reports
    // the whole output. Case names must be unique for the same reason: a repeated name would fill
    // one map entry twice.
    std::istringstream lines(out);
    std::string name;
    int diff = 0;
    while (lines >> name >> diff) result[name] = diff;
    if (result.size() != cases.size()) ADD_FAILURE() << "oracle said:\n" << out;
    return result;
}

TEST(ToneCurves, EveryCurveAndTheSplineAgreeWithScipy) {
    std::vector<std::pair<std::string, Table16>> cases;
    // One builder serves all cases, because a red or blue colour negative depends on what the
    // green curve built before it left in the builder.
    ToneCurveBuilder builder;
    // The first word of `line` is the case name that the oracle returns; the rest tells it which
    // curve to compute and with what parameters.
    auto add = [&](const std::string& line, auto build) {
        Table16 t(65536);
        build(wide(t));
        cases.emplace_back(line, std::move(t));
    };
    add("positive100 positive 100", [&](ChannelTable t) { builder.positiveCurve(t, 100); });
    add("positive70 positive 70", [&](ChannelTable t) { builder.positiveCurve(t, 70); });
    add("mononeg mononeg 300 100 100", [&](ChannelTable t) { builder.monoNegativeCurve(t, 300, 100, 100); });
    add("mononeg900 mononeg 900 100 40", [&](ChannelTable t) { builder.monoNegativeCurve(t, 900, 100, 40); });
    add("defmono defneg 1.0", [&](ChannelTable t) { builder.defaultMonoNegativeCurve(t, 8); });
    // The lifts are spelled out here as text for the oracle, in the order red, green, blue, while
    // the builder gets only the model and channel. A changed lift inside the builder therefore
    // shows up as a difference.
    for (const auto& [model, lifts] : std::map<int, std::vector<std::string>>{{3, {"1.46", "1.15", "1.0"}}, {8, {"1.4", "1.1", "1.0"}}})
        for (int c = 0; c < 3; ++c)
            add("defcolour" + std::to_string(model) + "_" + std::to_string(c) + " defneg " + lifts[static_cast<std::size_t>(c)],
                [&](ChannelTable t) { builder.defaultColourNegativeCurve(t, model, c); });
    // Measured negatives in every mode, on both gammas; green is built first.
    const std::vector<std::array<ToneRecord, 3>> records = {
        {tone(90, 60, 255, 6, 1, 0.7), tone(95, 55, 255, 0, 1, 0.7), tone(100, 50, 255, -4, 1, 0.7)},
        {tone(120, 40, 240, 3, 3, 0.4), tone(120, 40, 240, 0, 3, 0.4), tone(120, 35, 240, -2, 3, 0.4)},
        {tone(70, 80, 0, 2, 4, 0.0), tone(70, 80, 0, 0, 4, 0.0), tone(70, 75, 0, -1, 4, 0.0)},
        {tone(5, 0, 255, 0, 0, 0.0), tone(240, 0, 255, 0, 0, 0.0), tone(150, 0, 255, 0, 0, 0.0)},
    };
    // The order 1, 0, 2 matters: green must come before the red and blue of the same record set,
    // and a new set starts with its own green.
    for (int model : {3, 8})
        for (std::size_t r = 0; r < records.size(); ++r)
            for (int c : {1, 0, 2}) {
                const std::string name = "colourneg" + std::to_string(model) + "_" + std::to_string(r) + "_" + std::to_string(c);
                // Each manifest line stands alone, without a builder's memory, so it carries the
                // channel's own record and also the green record that red and blue depend on.
                add(name + " colourneg " + std::to_string(model) + " " + std::to_string(c) + " " +
                        toneArgs(records[r][static_cast<std::size_t>(c)]) + " " + toneArgs(records[r][1]),
                    [&](ChannelTable t) { builder.colourNegativeCurve(t, records[r][static_cast<std::size_t>(c)], c, model); });
            }
    // Free knot lists: irregular steps, a zero-width interval, a fall, values past 16 bits.
    const std::vector<std::vector<double>> knots = {
        {0, 0, 1000, 9000, 1001, 9100, 30000, 20000, 65535, 65535},
        {100, 60000, 5000, 50000, 5000, 40000, 40000, 10000, 60000, 0},
        {0, 0, 20000, 100000, 40000, 30000, 65535, 70000},
    };
    // Each list holds x and y in turn, hence the step of two. The second list has x = 5000 twice,
    // with 50000 and then 40000, which makes an interval of zero width.
    for (std::size_t k = 0; k < knots.size(); ++k) {
        std::vector<double> xs, ys;
        std::ostringstream line;
        line << "spline" << k << " spline";
        for (std::size_t i = 0; i < knots[k].size(); i += 2) {
            xs.push_back(knots[k][i]);
            ys.push_back(knots[k][i + 1]);
            line << ' ' << knots[k][i] << ' ' << knots[k][i + 1];
        }
        SplineTable spline;
        spline.build(xs, ys);
        Table16 t(65536);
        // The spline may leave the 16-bit range, as at the knot with y = 100000, so the value is
        // cut to an integer and limited to 65535 before it is stored; a bare cast would wrap it to
        // 34464.
        for (std::uint32_t i = 0; i < 65536; ++i) t[i] = static_cast<std::uint16_t>(clampU32(truncU32(spline.eval(i)), 0, 65535));
        cases.emplace_back(line.str(), std::move(t));
    }
    // One step of difference is allowed at each entry, which leaves room for the two computations
    // to round to either side of an integer.
    for (const auto& [name, diff] : oracle(cases)) EXPECT_LE(diff, 1) << name;
}

// Tables of several sizes and widths, as the curve builders fill them.
struct Sized {
    std::int32_t sizeCode, wideEntries;
};
constexpr Sized kSizes[] = {{4, 4}, {0, 0}, {2, 1}, {4, 0}, {1, 4}};

// Builds one curve with a fresh builder, so nothing carries over from another channel or case, and
// returns only the entries the size code covers. The storage starts at 0xABCD so that an entry the
// curve fails to write stands out instead of passing as 0.
std::vector<std::uint32_t> build(const Sized& s, const std::function<void(ToneCurveBuilder&, const ChannelTable&)>& curve) {
    std::vector<std::uint16_t> storage(65536, 0xABCD);
    const ChannelTable t{storage.data(), s.sizeCode, s.wideEntries};
    ToneCurveBuilder builder;
    curve(builder, t);
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i <= codeMaxValue(s.sizeCode); ++i) out.push_back(tableEntry(t, i));
    return out;
}

TEST(ToneCurves, PositiveCurvesRiseFromZeroToTheTopAndNegativesFall) {
    for (const Sized& s : kSizes) {
        const std::uint32_t inMax = codeMaxValue(s.sizeCode), outMax = codeMaxValue(s.wideEntries);
        SCOPED_TRACE(::testing::Message() << "size " << s.sizeCode << " width " << s.wideEntries);
        const auto positive = build(s, [](ToneCurveBuilder& b, const ChannelTable& t) { b.positiveCurve(t, 100); });
        EXPECT_EQ(positive.front(), 0u);
        EXPECT_EQ(positive.back(), outMax);
        EXPECT_TRUE(std::is_sorted(positive.begin(), positive.end()));
        for (int model : {3, 8}) {
            const auto negative = build(s, [&](ToneCurveBuilder& b, const ChannelTable& t) { b.defaultColourNegativeCurve(t, model, 2); });
            // The dark end of a negative stays at full output up to 25 / 255 of the input range:
            // with a last index of 65535 that is entry 6425, with 255 it is entry 25.
            for (std::uint32_t i = 0; i <= inMax * 25 / 255; ++i) ASSERT_EQ(negative[i], outMax) << i;
            EXPECT_EQ(negative.back(), 0u);
            // Reading from the back turns the check round: sorted in reverse means the curve never
            // rises from front to back.
            EXPECT_TRUE(std::is_sorted(negative.rbegin(), negative.rend()));
        }
        const auto mono = build(s, [](ToneCurveBuilder& b, const ChannelTable& t) { b.defaultMonoNegativeCurve(t, 3); });
        EXPECT_EQ(mono.front(), outMax);
        EXPECT_EQ(mono.back(), 0u);
        const auto ramp = build(s, [](ToneCurveBuilder& b, const ChannelTable& t) { b.microscopeColourRamp(t, 100); });
        EXPECT_EQ(ramp.front(), 0u);
        // The ramp scales by the number of entries, not by the last index, so it can end below the
        // top. With 256 entries and 16-bit values it ends at 65536 * 255 / 256 = 65280. The
        // largest product, 65536 * 65535, still fits in 32 bits.
        EXPECT_EQ(ramp.back(), std::min(outMax, (outMax + 1) * inMax / (inMax + 1)));
    }
}

// Parameters that the curves read as other values give the same table.
TEST(ToneCurves, OutOfRangeParametersActAsTheirLimits) {
    const Sized s{4, 4};
    struct Case {
        const char* name;
        std::function<void(ToneCurveBuilder&, const ChannelTable&)> given, same;
    };
    const Case cases[] = {
        {"band above 896 is 0", [](auto& b, auto& t) { b.monoNegativeCurve(t, 900, 100, 50); },
         [](auto& b, auto& t) { b.monoNegativeCurve(t, 0, 100, 50); }},
        {"level 5 is 10", [](auto& b, auto& t) { b.colourNegativeCurve(t, tone(5, 60, 255, 0, 0, 0), 1, 8); },
         [](auto& b, auto& t) { b.colourNegativeCurve(t, tone(10, 60, 255, 0, 0, 0), 1, 8); }},
        {"level 240 is 230", [](auto& b, auto& t) { b.colourNegativeCurve(t, tone(240, 60, 255, 0, 0, 0), 1, 3); },
         [](auto& b, auto& t) { b.colourNegativeCurve(t, tone(230, 60, 255, 0, 0, 0), 1, 3); }},
    };
    // Whole tables are compared, and each side gets its own builder, so equality cannot come from
    // state shared between the two calls.
    for (const Case& c : cases) EXPECT_EQ(build(s, c.given), build(s, c.same)) << c.name;
}

// A curve with nothing to scale by (a zero target, or a highlight at the film base with a mode
// that divides by the peak) is all dark, never a division by zero.
TEST(ToneCurves, AZeroLevelOrPeakGivesAnAllDarkCurve) {
    ToneRecord zeroTarget = tone(100, 60, 255, 0, 1, 0.5);
    zeroTarget.target = 0;
    const ToneRecord basePeak = tone(100, 255, 255, 0, 3, 0.5);
    // The second case builds red on a fresh builder, with no green before it, so its zero peak
    // comes from its own highlight of 255. As the storage does not start at 0, a maximum of 0 also
    // shows that every entry was written.
    for (const auto& [record, channel] : {std::pair{zeroTarget, 1}, std::pair{basePeak, 0}}) {
        const auto t = build({4, 4}, [&](ToneCurveBuilder& b, const ChannelTable& table) { b.colourNegativeCurve(table, record, channel, 8); });
        EXPECT_EQ(*std::max_element(t.begin(), t.end()), 0u);
    }
}

TEST(ToneCurves, DispatchPicksTheFamilyByFilmAndRefusesFilmsWithoutOne) {
    struct Case {
        FilmModeCode film;
        std::uint8_t useDefault;
        std::int32_t result;
        std::function<void(ToneCurveBuilder&, const ChannelTable&, int)> expected;  // null: tables untouched
    };
    ExposureRecord exposure;
    // The 300 and 60 set here are the first and last parameters expected of the measured mono
    // negative curve below, so that case shows that dispatch passes the measured levels on.
    exposure.levels = {ChannelLevel{300, 60}, ChannelLevel{300, 60}, ChannelLevel{300, 60}};
    exposure.tones = {tone(90, 60, 255, 4, 1, 0.6), tone(95, 60, 255, 0, 1, 0.6), tone(100, 60, 255, -4, 1, 0.6)};
    const Case cases[] = {
        {FILM_MODE_COLOUR_POSITIVE, 1, 0, [](auto& b, auto& t, int) { b.positiveCurve(t, 100); }},
        {FILM_MODE_MONO_POSITIVE_NO_GLASS, 0, 0, [](auto& b, auto& t, int) { b.positiveCurve(t, 100); }},
        {FILM_MODE_COLOUR_NEGATIVE, 1, 0, [](auto& b, auto& t, int c) { b.defaultColourNegativeCurve(t, 8, c); }},
        {FILM_MODE_MONO_NEGATIVE, 1, 0, [](auto& b, auto& t, int) { b.defaultMonoNegativeCurve(t, 8); }},
        {FILM_MODE_MONO_NEGATIVE, 0, 0, [](auto& b, auto& t, int) { b.monoNegativeCurve(t, 300, 100, 60); }},
        {FILM_MODE_MICROSCOPE, 0, 0, [](auto& b, auto& t, int) { b.microscopeColourRamp(t, 100); }},
        {FILM_MODE_ELECTRON_MICROSCOPE, 0, 0, [](auto& b, auto& t, int) { b.microscopeMonoRamp(t, 100); }},
        {FILM_MODE_COLOUR_RAW, 0, -1, nullptr},
        {FILM_MODE_AUTO, 1, -1, nullptr},
    };
    for (const Case& c : cases) {
        // The fill of 7 marks untouched tables. For a refused film no expected curve is built, so
        // the comparison below demands that all three tables still hold 7 throughout.
        std::array<Table16, 3> tables{Table16(65536, 7), Table16(65536, 7), Table16(65536, 7)};
        const std::array<ChannelTable, 3> channels{wide(tables[0]), wide(tables[1]), wide(tables[2])};
        ToneCurveBuilder builder;
        CurveRequest request{c.film, c.useDefault, 8, exposure, channels.data()};
        ASSERT_EQ(builder.dispatch(request), c.result) << c.film;
        for (int ch = 0; ch < 3; ++ch) {
            Table16 expected(65536, 7);
            ToneCurveBuilder reference;
            if (c.expected) c.expected(reference, wide(expected), ch);
            EXPECT_EQ(tables[static_cast<std::size_t>(ch)], expected) << "film " << c.film << " channel " << ch;
        }
    }
    // A measured colour negative: green first, red and blue after the peak green left.
    std::array<Table16, 3> tables{Table16(65536), Table16(65536), Table16(65536)};
    const std::array<ChannelTable, 3> channels{wide(tables[0]), wide(tables[1]), wide(tables[2])};
    ToneCurveBuilder builder;
    ASSERT_EQ(builder.dispatch({FILM_MODE_COLOUR_NEGATIVE, 0, 3, exposure, channels.data()}), 0);
    // Unlike the loop above, which takes a new reference builder for each channel, this one is
    // shared and run green first, because red and blue need the state that green leaves behind.
    ToneCurveBuilder reference;
    std::array<Table16, 3> expected{Table16(65536), Table16(65536), Table16(65536)};
    for (int ch : {1, 0, 2})
        reference.colourNegativeCurve(wide(expected[static_cast<std::size_t>(ch)]), exposure.tones[static_cast<std::size_t>(ch)], ch, 3);
    EXPECT_EQ(tables, expected);
}

TEST(SplineTable, LimitsOutsideTheKnotsAndForNotANumber) {
    SplineTable s;
    // The last two y values lie above the 32-bit range, so evaluation must stop at 4294967295,
    // both on the knots and past the last one. Before the first knot the curve holds its first
    // value, 5, and a NaN, which compares false with every knot, gives 0.
    const std::vector<double> xs{0, 10, 20}, ys{5, 1e10, 6e9};
    s.build(xs, ys);
    EXPECT_EQ(s.eval(-3), 5.0);
    EXPECT_EQ(s.eval(20), 4294967295.0);
    EXPECT_EQ(s.eval(25), 4294967295.0);
    EXPECT_EQ(s.eval(std::nan("")), 0.0);
    EXPECT_EQ(s.eval(10), 4294967295.0);
}

// --- composition -----------------------------------------------------------------------

Table16 ramp16(std::uint32_t plateauAt, std::uint16_t top = 65535) {
    // Rises in a straight line to `top` at index `plateauAt` and stays there. With plateauAt
    // 16384, entry 8192 is 8192 * 65535 / 16384 = 32767 and entries from 16384 on are 65535.
    Table16 t(65536);
    for (std::uint32_t i = 0; i < 65536; ++i) t[i] = static_cast<std::uint16_t>(std::min<std::uint64_t>(std::uint64_t{i} * top / plateauAt, top));
    return t;
}

TEST(TableComposition, ResamplesBetweenSizesAndWidths) {
    struct Case {
        Sized from, to;
    };
    const Case cases[] = {{{0, 0}, {4, 4}}, {{4, 4}, {0, 0}}, {{1, 4}, {4, 0}}, {{4, 0}, {2, 1}}};
    for (const Case& c : cases) {
        // The identity of each size maps to the identity of the other (within one step).
        std::vector<std::uint16_t> a(65536), b(65536);
        const ChannelTable src{a.data(), c.from.sizeCode, c.from.wideEntries}, dst{b.data(), c.to.sizeCode, c.to.wideEntries};
        const std::uint32_t srcLast = codeMaxValue(c.from.sizeCode), dstLast = codeMaxValue(c.to.sizeCode);
        const std::uint32_t srcTop = codeMaxValue(c.from.wideEntries), dstTop = codeMaxValue(c.to.wideEntries);
        for (std::uint32_t i = 0; i <= srcLast; ++i) setTableEntry(src, i, static_cast<std::uint32_t>(std::uint64_t{i} * srcTop / srcLast));
        ASSERT_EQ(resampleLut(src, dst), 0);
        for (std::uint32_t p = 0; p <= dstLast; ++p) {
            const double expected = static_cast<double>(p) * dstTop / dstLast;
            // The allowance is one output step plus one source step measured in output units.
            // Going from 8-bit to 16-bit values that is 1 + 257, since neighbouring source values
            // lie 257 apart; going down it is barely more than 1.
            ASSERT_NEAR(tableEntry(dst, p), expected, 1.0 + static_cast<double>(dstTop) / srcTop) << p;
        }
        // The tolerance above would hide a slightly low end, so the last entry is checked exactly:
        // full scale must map to full scale.
        EXPECT_EQ(tableEntry(dst, dstLast), dstTop);
    }
    Table16 t(65536, 9);
    EXPECT_EQ(resampleLut({nullptr, 4, 4}, wide(t)), -1);
    EXPECT_EQ(resampleLut(wide(t), {nullptr, 4, 4}), -1);
    EXPECT_EQ(t, Table16(65536, 9));
}

TEST(TableComposition, PlateauAndDetailMeasures) {
    Table16 constant(65536, 500), rising = ramp16(65535), quarter = ramp16(16384);
    EXPECT_EQ(lutPlateauStart(wide(constant)), 65535) << "a constant table has its plateau at the end";
    EXPECT_EQ(lutPlateauStart(wide(rising)), 65535);
    // Entry 16383 is still 65531, so 16384 is the first index that holds the final value.
    EXPECT_EQ(lutPlateauStart(wide(quarter)), 16384);
    TableComposer composer;
    // The result is a status, not a truth value: 0 means the table has enough detail and -1 means
    // it has not.
    EXPECT_EQ(composer.lutHasDetail(wide(rising)), 0);
    Table16 steps(65536);
    for (std::uint32_t i = 0; i < 65536; ++i) steps[i] = static_cast<std::uint16_t>(i / 36 % 1871);
    EXPECT_EQ(composer.lutHasDetail(wide(steps)), -1) << "1871 values, below 65536 / 35";
    // 65536 / 35 is 1872 in whole numbers and i % 1872 takes exactly that many values, so a table
    // right at the bound still counts as detailed.
    for (std::uint32_t i = 0; i < 65536; ++i) steps[i] = static_cast<std::uint16_t>(i % 1872);
    EXPECT_EQ(composer.lutHasDetail(wide(steps)), 0);
}

TEST(TableComposition, TradesAFlatEndForGain) {
    struct Case {
        const char* name;
        Table16 first;
        std::optional<Table16> second;
        double gain;
    };
    Table16 coarse(65536);
    for (std::uint32_t i = 0; i < 65536; ++i) coarse[i] = static_cast<std::uint16_t>(i / 64);
    // The gain is the last index over the start of the plateau, limited to 10: 65535 / 16384 is
    // about 4, while 65535 / 3277 is about 20 and is cut to 10. The coarse table has only 1024
    // distinct values, too few to be stretched, so its gain stays 1.
    const Case cases[] = {
        {"rising to its end", ramp16(65535), std::nullopt, 1.0},
        {"flat from a quarter", ramp16(65535), ramp16(16384), 4.0},
        {"flat from a twentieth", ramp16(65535), ramp16(3277), 10.0},
        {"few distinct values", coarse, std::nullopt, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table16 first = c.first, second = c.second.value_or(Table16{}), out(65536);
        TableComposer composer;
        double gain = 0;
        // A second table without data means that the first one is used alone. Only the first
        // table, the output and the gain pointer are required, as the calls after the loop show.
        ASSERT_EQ(composer.composeLut16(wide(first), c.second ? wide(second) : ChannelTable{nullptr, 4, 4}, wide(out), &gain), 0);
        EXPECT_NEAR(gain, c.gain, 1e-3);
        // The stretched table along the input axis equals the composed one.
        for (std::uint32_t i = 0; i < 65536; i += 97) {
            // Output entry i holds what the plain composition has at i / gain. With a gain of 4,
            // entry 40000 is compared with index 10000, where the quarter ramp holds 39999. The
            // step of 97 samples 676 entries across the table.
            const double x = std::min(65535.0, i / gain);
            const std::uint16_t composed = c.second ? second[first[static_cast<std::uint32_t>(x)]] : first[static_cast<std::uint32_t>(x)];
            // Without gain the entries must match exactly. With gain, x is cut to a whole index,
            // and on the steepest ramp one index is worth about 20 output steps, so a margin is
            // needed.
            ASSERT_NEAR(out[i], composed, gain == 1.0 ? 0.0 : 300.0) << i;
        }
    }
    Table16 t(65536, 3), out(65536, 3);
    TableComposer composer;
    double gain = 0;
    EXPECT_EQ(composer.composeLut16(wide(t), wide(t), wide(out), nullptr), -1);
    EXPECT_EQ(composer.composeLut16({nullptr, 4, 4}, wide(t), wide(out), &gain), -1);
    EXPECT_EQ(composer.composeLut16(wide(t), wide(t), {nullptr, 4, 4}, &gain), -1);
    // The fill of 3 survives all three refused calls, so the arguments are checked before anything
    // is written to the output.
    EXPECT_EQ(out, Table16(65536, 3));
}

} // namespace
} // namespace pexora::scanlib
