// Image lines read after SET WINDOW: planes, mirrored pixels, the sensor rows of each channel
// lagging as the driver's line delays expect on every optical path, backward scans reading the
// forward rows in reverse, and repeated reads of one line.
#include <array>
#include <cmath>
#include <map>
#include <optional>

#include "sim/src/film.h"
#include "sim/src/models.h"
#include "sim/tests/sim_bench.h"

namespace pexora::sim::test {
namespace {

struct WindowSpec {
    std::uint32_t x = 100, y = 1000, width = 8, length = 200;
    std::uint8_t composition = 255, bits = 16;
    bool backward = false;
    std::int16_t focus = 0;
    std::uint8_t whole = 1, fraction = 0, step = 2, samples = 1;
    std::array<std::uint16_t, 4> exposure{};  // model 8: red, green, blue, infrared
};

// The SET WINDOW parameter list, field by field and big-endian, as the device expects it.
std::vector<std::uint8_t> windowList(int model, const WindowSpec& w) {
    const std::size_t size = model == 8 ? 100 : 86;
    std::vector<std::uint8_t> d(size, 0);
    auto put16 = [&](std::size_t at, std::uint32_t v) { d[at] = std::uint8_t(v >> 8); d[at + 1] = std::uint8_t(v); };
    auto put32 = [&](std::size_t at, std::uint32_t v) { put16(at, v >> 16); put16(at + 2, v); };
    put16(6, static_cast<std::uint32_t>(size - 8));
    put32(14, w.x);
    put32(18, w.y);
    put32(22, w.width);
    put32(26, w.length);
    d[32] = 128;
    d[33] = w.composition;
    d[34] = w.bits;
    put16(38, w.backward ? 0x8000 : 0);
    put16(48, static_cast<std::uint16_t>(w.focus));
    d[50] = w.whole;
    d[51] = w.fraction;
    d[52] = w.step;
    if (model == 8) {
        d[57] = w.samples;
        for (std::size_t c = 0; c < 4; ++c) put16(76 + 2 * c, w.exposure[c]);
    }
    return d;
}

using Scan = SimBench;

Reply setWindow(dev::DevicePort& p, int model, const WindowSpec& w) {
    auto list = windowList(model, w);
    return SimBench::out(p, {0x24, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(list.size()), 0}, list);
}

// Reads `count` device lines; returns them oldest first.
std::vector<Reply> readLines(dev::DevicePort& p, int count, std::uint8_t type, std::uint16_t qualifier,
                             std::uint32_t length) {
    std::vector<Reply> lines;
    for (int i = 0; i < count; ++i) lines.push_back(SimBench::read10(p, type, qualifier, length));
    return lines;
}

// Sample `pixel` of `plane` in a device line of `pixels` pixels, 16-bit little-endian.
std::uint16_t sample(const Reply& line, int plane, int pixels, int pixel) {
    return line.le16(static_cast<std::size_t>(plane * pixels + pixel) * 2);
}

TEST_F(Scan, Model8ChannelsAlignAndABackwardPassReadsTheForwardRowsInReverse) {
    // Model 8, 35-mm path: 2 carriage steps per line; the driver takes red and infrared 16 reads
    // back, green 8 reads back and blue from the newest read (forward), and the mirror image of
    // that when the carriage runs backwards. The window spans device lines 500 ... 599, read in
    // 100 reads; after the 16 reads that feed the delays, a forward pass shows lines 516 ... 599
    // and a backward pass the same lines in reverse, not one line past the window.
    struct Direction { bool backward; std::array<int, 4> delay; };
    const std::int64_t farEnd = findModel("model8")->farEndRow;  // model 8 sees the film turned round
    const std::int64_t farEdge = findModel("model8")->farEdgeColumn;  // and reads across it from the far edge
    for (const Direction d : {Direction{false, {16, 8, 0, 16}}, Direction{true, {0, 8, 16, 0}}}) {
        resetDevices();
        auto port = open("sim:model8?pattern=ramp&motion=0");
        testUnitReady(*port);
        WindowSpec w;
        w.backward = d.backward;
        ASSERT_TRUE(setWindow(*port, 8, w).good());
        constexpr int pixels = 8, reads = 100;
        auto lines = readLines(*port, reads, 0x01, 0xFF02, pixels * 4 * 2);
        ASSERT_TRUE(lines.back().good());
        for (int n = 16; n < reads; ++n) {
            const std::int64_t deviceRow = d.backward ? 599 - (n - 16) : 516 + (n - 16);
            for (int c = 0; c < 4; ++c) {
                const Reply& source = lines[static_cast<std::size_t>(n - d.delay[static_cast<std::size_t>(c)])];
                for (int j = 0; j < pixels; ++j) {
                    const std::int64_t x = farEdge - (w.x + j);  // mirrored
                    ASSERT_EQ(sample(source, c, pixels, j), rampValue(x, farEnd - deviceRow, c))
                        << (d.backward ? "backward" : "forward") << " read " << n << " channel " << c;
                }
            }
        }
    }
}

TEST_F(Scan, Model8InfraredPassesComeUnshadedWithRedInTheInfraredAsTheReferenceLineTells) {
    // The host's steps for a pass with infrared: each colour times (1 + code / 32768) of its
    // reference line; the infrared less k times the red, k a quarter of the infrared exposure over
    // the red one. The scene's colours then match a plain pass of the window within one unit, and
    // its infrared is the film's own: clear film or a dust speck. (Unexposed negative film: bright
    // in every colour.)
    auto port = open("sim:model8?motion=0&pattern=scene&stock=colourneg&seed=7");
    testUnitReady(*port);
    const Reply reference = read10(*port, 0x83, 0, 37824);
    ASSERT_TRUE(reference.good());
    constexpr int pixels = 256, reads = 120;
    WindowSpec w;
    w.x = 1000, w.y = 3000, w.width = pixels, w.length = reads * 2;
    // Colours at the nominal exposure of the 35-mm reference words; the infrared below its 1350, so
    // that clear film with the red share in it stays below full scale.
    w.exposure = {1200, 1250, 1300, 1100};
    ASSERT_TRUE(setWindow(*port, 8, w).good());
    const auto plain = readLines(*port, reads, 0x00, 0xFF02, pixels * 3 * 2);
    ASSERT_TRUE(setWindow(*port, 8, w).good());
    const auto infrared = readLines(*port, reads, 0x01, 0xFF02, pixels * 4 * 2);
    ASSERT_TRUE(infrared.back().good());

    const double k = 0.25 * (w.exposure[3] + 1.0) / (w.exposure[0] + 1.0);
    const double clear = std::floor(58000.0 * (w.exposure[3] + 1.0) / 1351.0);
    int bright = 0, specks = 0;
    for (int n = 0; n < reads; ++n)
        for (int j = 0; j < pixels; ++j) {
            for (int c = 0; c < 3; ++c) {
                const double gain = 1.0 + reference.le16(static_cast<std::size_t>(c * 4728 + w.x + j) * 2) / 32768.0;
                const int shaded = static_cast<int>(sample(infrared[n], c, pixels, j) * gain);
                ASSERT_NEAR(shaded, sample(plain[n], c, pixels, j), 1) << "read " << n << " pixel " << j << " channel " << c;
                bright += sample(plain[n], c, pixels, j) > 10000;
            }
            const double ir = sample(infrared[n], 3, pixels, j) - k * sample(infrared[n], 0, pixels, j);
            if (std::abs(ir - 12000) <= 1) ++specks;
            else ASSERT_NEAR(ir, clear, 1) << "read " << n << " pixel " << j;
        }
    EXPECT_GT(bright, reads * pixels) << "the film lets light through";
    EXPECT_GT(specks, 0) << "the window shows dust";
    // The reference line's infrared is its white level with the red share in it: the host's
    // infrared correction factors come out even across the line.
    for (int x = 0; x < 4728; x += 97) ASSERT_EQ(reference.le16(static_cast<std::size_t>(3 * 4728 + x) * 2), reference.le16(3 * 4728 * 2));
}

TEST_F(Scan, SensorRowsLieEightLinesOfTheOpticsApartOnEveryPath) {
    // Red and blue of one read, compared on the ramp: their film rows differ by the sensor rows'
    // distance, 16 lines of the optics in use, counted in lines of the window's path.
    struct Case { const char* endpoint; int model; std::uint8_t step; int blueMinusRedRows; };
    const Case cases[] = {
        {"sim:model3?holder=strip&pattern=ramp&motion=0", 3, 6, 16},
        {"sim:model3?holder=medium&pattern=ramp&motion=0", 3, 15, 16},  // low-resolution path at ratio 1
        {"sim:model3?holder=medium&pattern=ramp&motion=0", 3, 6, 40},   // full resolution: 2.5 times finer lines
        // Model 8's red row leads, but it sees the film turned round.
        {"sim:model8?holder=strip&pattern=ramp&motion=0", 8, 2, 16},
        {"sim:model8?holder=medium&pattern=ramp&motion=0", 8, 3, 16},
        {"sim:model8?holder=medium&pattern=ramp&motion=0", 8, 2, 24},   // 1.5 times finer lines
    };
    for (const Case& k : cases) {
        resetDevices();
        auto port = open(k.endpoint);
        testUnitReady(*port);
        WindowSpec w;
        w.step = k.step;
        ASSERT_TRUE(setWindow(*port, k.model, w).good()) << k.endpoint;
        constexpr int pixels = 8;
        const int redPlane = k.model == 3 ? 1 : 0;
        const std::uint16_t qualifier = static_cast<std::uint16_t>(0xFF00 | k.step);
        auto first = read10(*port, 0x00, qualifier, pixels * 3 * 2);
        auto second = read10(*port, 0x00, qualifier, pixels * 3 * 2);
        ASSERT_TRUE(second.good()) << k.endpoint;
        const int rowSign = k.model == 8 ? -1 : 1;
        const auto base = [&](const Reply& line, int plane, int c) {
            return static_cast<std::int16_t>(sample(line, plane, pixels, 0) - c * kRampChannelOffset);
        };
        EXPECT_EQ(base(first, 2, 2) - base(first, redPlane, 0), 4 * k.blueMinusRedRows) << k.endpoint;
        EXPECT_EQ(base(second, redPlane, 0) - base(first, redPlane, 0), 4 * rowSign) << k.endpoint << ": one line per read";
    }
}

TEST_F(Scan, Model3PlanesAreGreenRedBlueAndBlueLeadsBySixteenLines) {
    auto port = open("sim:model3?pattern=ramp&motion=0");
    testUnitReady(*port);
    WindowSpec w;
    w.width = 16;  // ratio 2: 8 device pixels
    w.whole = 2;
    w.step = 6;
    w.y = 600;
    ASSERT_TRUE(setWindow(*port, 3, w).good());
    constexpr int pixels = 8;
    auto lines = readLines(*port, 20, 0x00, 0xFF06, pixels * 3 * 2);
    ASSERT_TRUE(lines.back().good());
    // Output red = plane 1 of the newest read, green = plane 0 of 8 reads back, blue = plane 2 of 16 back.
    const int n = 19;
    // Pixel j lies at device x w.x + 2j, which is film x farEdgeColumn - that: the lines arrive mirrored.
    const std::int64_t farEdge = findModel("model3")->farEdgeColumn;
    for (int j = 0; j < pixels; ++j) {
        const std::int64_t x = farEdge - (w.x + 2 * j);
        const std::int64_t row = 600 / 6 + n;
        EXPECT_EQ(sample(lines[n], 1, pixels, j), rampValue(x, row, 0));
        EXPECT_EQ(sample(lines[n - 8], 0, pixels, j), rampValue(x, row, 1));
        EXPECT_EQ(sample(lines[n - 16], 2, pixels, j), rampValue(x, row, 2));
    }
    // 8-bit samples are the high bytes, one per sample.
    w.bits = 8;
    ASSERT_TRUE(setWindow(*port, 3, w).good());
    auto line = read10(*port, 0x00, 0xFF06, pixels * 3);
    ASSERT_TRUE(line.good());
    EXPECT_EQ(line.data.at(pixels), rampValue(farEdge - w.x, 600 / 6, 0) >> 8);
    // An image composition other than colour or one channel is refused.
    EXPECT_EQ(setWindow(*port, 3, WindowSpec{.composition = 7}).senseCode(), 0x052600u);
}

TEST_F(Scan, RepeatedReadsWithoutAdvanceReturnTheSameLineUntilTheAdvancingRead) {
    auto port = open("sim:model8?pattern=ramp&motion=0");
    testUnitReady(*port);
    WindowSpec w;
    w.samples = 4;
    ASSERT_TRUE(setWindow(*port, 8, w).good());
    constexpr std::uint32_t bytes = 8 * 3 * 2;
    auto first = readLines(*port, 3, 0x00, 0xFF00, bytes);
    auto fourth = read10(*port, 0x00, 0xFF02, bytes);
    for (const auto& r : first) EXPECT_EQ(r.data, fourth.data);
    // The mean of the four is the line itself, exactly.
    for (std::size_t s = 0; s < bytes / 2; ++s) {
        std::uint32_t sum = fourth.le16(2 * s) * 1u;
        for (const auto& r : first) sum += r.le16(2 * s);
        EXPECT_EQ(sum / 4, fourth.le16(2 * s));
    }
    auto next = read10(*port, 0x00, 0xFF02, bytes);
    // One line further; model 8 sees the film turned round, so the film row counts down.
    EXPECT_EQ(fourth.le16(0) - next.le16(0), static_cast<int>(kRampStepRow));

    // A coarser ramp step (for exact line interpolation downstream) shows between two lines.
    resetDevices();
    auto coarse = open("sim:model8?pattern=ramp&rampstep=2048&motion=0");
    testUnitReady(*coarse);
    w.samples = 1;
    ASSERT_TRUE(setWindow(*coarse, 8, w).good());
    auto r1 = read10(*coarse, 0x00, 0xFF02, bytes);
    auto r2 = read10(*coarse, 0x00, 0xFF02, bytes);
    EXPECT_EQ(static_cast<std::uint16_t>(r1.le16(0) - r2.le16(0)), 2048);

    // With noise the repeated reads differ (so averaging has work to do); the same seed repeats them.
    // The window looks into the picture of frame 1 (holder position 1, device rows 9158 on).
    resetDevices();
    auto noisy = open("sim:model8?pattern=scene&noise=300&motion=0");
    testUnitReady(*noisy);
    ASSERT_TRUE(modeSelect(*noisy, 0x24, {1, 0, 0}).good());
    w.x = 3000;
    w.y = 2 * 12000;
    ASSERT_TRUE(setWindow(*noisy, 8, w).good());
    auto a = read10(*noisy, 0x00, 0xFF00, bytes);
    auto b = read10(*noisy, 0x00, 0xFF00, bytes);
    EXPECT_NE(a.data, b.data);
    EXPECT_GT(a.le16(0), 1000);
}

TEST_F(Scan, WindowsAndReadsAreCheckedAgainstEachOther) {
    auto port = open("sim:model8?pattern=ramp&motion=0");
    testUnitReady(*port);
    WindowSpec w;
    w.width = 100;
    w.whole = 3;
    w.fraction = 128;  // ratio 3.5: 100 * 256 / 896 = 28.57 → 29 device pixels (rounded up)
    ASSERT_TRUE(setWindow(*port, 8, w).good());
    EXPECT_TRUE(read10(*port, 0x00, 0xFF02, 29 * 3 * 2).good());
    EXPECT_EQ(read10(*port, 0x00, 0xFF02, 28 * 3 * 2).senseCode(), 0x052400u);
    EXPECT_TRUE(read10(*port, 0x01, 0xFF02, 29 * 4 * 2).good());
    // One-channel windows: one plane, or two with the infrared read.
    w.composition = 250;
    ASSERT_TRUE(setWindow(*port, 8, w).good());
    EXPECT_TRUE(read10(*port, 0x00, 0xFA02, 29 * 2).good());
    EXPECT_TRUE(read10(*port, 0x01, 0xFA02, 29 * 2 * 2).good());
    // A frame move ends the scan.
    ASSERT_TRUE(modeSelect(*port, 0x24, {1, 0, 0}).good());
    EXPECT_EQ(read10(*port, 0x00, 0xFA02, 29 * 2).senseCode(), 0x052C00u);
}

// The detail of the focus target (the summed second differences along a line of 256 pixels) has
// its one maximum at the frame's true focus and falls off continuously on both sides, for the
// true focus a seed gives the frame and for one a test sets; the window's focus is signed.
TEST_F(Scan, FocusTargetIsSharpestAtTheFramesTrueFocus) {
    struct Case {
        const char* endpoint;
        int model;
        std::optional<int> set;  // a true focus set through the world event
    };
    const Case cases[] = {
        {"sim:model3?holder=strip&pattern=focus&dust=0&noise=0&motion=0", 3, std::nullopt},
        {"sim:model8?holder=strip&pattern=focus&dust=0&noise=0&motion=0", 8, std::nullopt},
        {"sim:model8?holder=strip&pattern=focus&dust=0&noise=0&motion=0&seed=7", 8, -173},
        {"sim:model3?holder=medium&pattern=focus&dust=0&noise=0&motion=0", 3, 200},
    };
    constexpr int kPixels = 256;
    for (const Case& k : cases) {
        resetDevices();
        auto port = open(k.endpoint);
        testUnitReady(*port);
        if (k.set) {
            ASSERT_EQ(world(path_.c_str(), ("best-focus=0:" + std::to_string(*k.set)).c_str()), 0);
        }
        const auto truth = control_.bestFocus(path_, 0);
        ASSERT_TRUE(truth);
        if (k.set) {
            EXPECT_EQ(*truth, *k.set);
        }
        ASSERT_GE(*truth, -200);
        ASSERT_LE(*truth, 200);
        std::map<int, std::int64_t> detail;
        for (int focus = -200; focus <= 200; ++focus) {
            WindowSpec w;
            w.width = kPixels;
            w.focus = static_cast<std::int16_t>(focus);
            ASSERT_TRUE(setWindow(*port, k.model, w).good()) << k.endpoint;
            const auto line = read10(*port, 0x00, 0xFF02, kPixels * 3 * 2);
            ASSERT_TRUE(line.good()) << k.endpoint;
            std::int64_t sum = 0;
            for (int j = 1; j + 1 < kPixels; ++j)
                sum += std::abs(2 * sample(line, 1, kPixels, j) - sample(line, 1, kPixels, j - 1) - sample(line, 1, kPixels, j + 1));
            detail[focus] = sum;
        }
        for (int focus = -200; focus <= 200; ++focus) {
            const int error = std::abs(focus - *truth);
            if (focus == *truth) continue;
            const int nearer = focus < *truth ? focus + 1 : focus - 1;
            // Strictly less than one step nearer while the target still shows, never more.
            if (error <= 60) {
                EXPECT_LT(detail[focus], detail[nearer]) << k.endpoint << " at " << focus;
            } else {
                EXPECT_LE(detail[focus], detail[nearer]) << k.endpoint << " at " << focus;
            }
        }
        EXPECT_NE(log(path_).find("focus -200"), std::string::npos) << "the window's focus is logged, signed";
    }
    EXPECT_EQ(world(path_.c_str(), "best-focus=0:201"), -1) << "outside the sweep";
}

} // namespace
} // namespace pexora::sim::test
