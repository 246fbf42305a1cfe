// The USB film scanner (model 9) on both of its faces: payloads, conditions raised by the world,
// strict refusals, busy while moving, the scan with its slope exchange, and the boot loader.
#include <cstdio>
#include <functional>
#include <numeric>

#include "sim/tests/sim_bench.h"
#include "sim/src/film.h"
#include "tests/support/programs.h"

namespace pexora::sim::test {
namespace {

constexpr std::uint8_t kGoodStatus = 0, kCheck = 2, kBusyStatus = 8;

// One command's outcome as the device gave it: its status byte, its data and, after a CHECK
// CONDITION, the sense that REQUEST SENSE returns.
struct Answer {
    std::uint8_t status = 0xFF;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> sense;
    bool gone = false;

    std::uint32_t code() const {
        return sense.size() < 14 ? 0 : (std::uint32_t{sense[2] & 0x0Fu} << 16) | (sense[12] << 8) | sense[13];
    }
    std::uint16_t be16(std::size_t at) const { return static_cast<std::uint16_t>(data.at(at) << 8 | data.at(at + 1)); }
    std::uint16_t le16(std::size_t at) const { return static_cast<std::uint16_t>(data.at(at) | data.at(at + 1) << 8); }
};

struct Face {
    const char* name;
    const char* path;
};
void PrintTo(const Face& face, std::ostream* os) { *os << face.name; }
constexpr Face kUsb{"USB", "\\\\.\\UsbScan0"};
constexpr Face kIeee1394{"IEEE-1394", "\\\\.\\Sbp2Scan0"};

std::vector<std::uint8_t> readBlock(std::uint8_t type, std::uint32_t length, std::uint16_t qualifier = 0x0A0D) {
    return {0x28, 0, type, 0, static_cast<std::uint8_t>(qualifier >> 8), static_cast<std::uint8_t>(qualifier),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0};
}
std::vector<std::uint8_t> sendBlock(std::uint8_t type, std::uint16_t qualifier, std::uint32_t length) {
    return {0x2A, 0, type, 0, static_cast<std::uint8_t>(qualifier >> 8), static_cast<std::uint8_t>(qualifier),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), 0};
}
std::vector<std::uint8_t> block(std::initializer_list<std::uint8_t> bytes) {
    std::vector<std::uint8_t> b(bytes);
    b.resize(10, 0);
    return b;
}

class Model9 : public SimBench, public ::testing::WithParamInterface<Face> {
public:
    void start(const std::string& endpoint) {
        resetDevices();
        port_ = open(endpoint, GetParam().path);
        ASSERT_TRUE(port_);
    }
    bool usb() const { return std::string(GetParam().name) == "USB"; }

    // Runs one command the way the face carries it.
    Answer run(std::vector<std::uint8_t> cdb, dev::Direction dir = dev::Direction::None,
               std::vector<std::uint8_t> data = {}) {
        Answer a;
        if (!usb()) {
            Reply r = SimBench::run(*port_, cdb, dir, std::move(data));
            a.gone = r.result.hostError == dev::HostError::DeviceNotConnected;
            a.data = std::move(r.data);
            a.status = r.result.targetStatus;
            if (a.status == kCheck) {
                a.sense = r.result.sense;
                if (a.sense.size() > 13 && a.sense[12] == 0x90) a.status = kBusyStatus;  // how the driver reads it
            }
            return a;
        }
        if (port_->bulkWrite(cdb).error != dev::UsbError::None) {
            a.gone = true;
            return a;
        }
        if (dir == dev::Direction::Out) port_->bulkWrite(data);
        if (dir == dev::Direction::In) {
            a.data = std::move(data);
            a.data.resize(port_->bulkRead(a.data).bytesTransferred);
        }
        a.status = port_->waitStatusEvent(1000).data[0];
        if (a.status == kCheck) {
            const std::vector<std::uint8_t> senseCdb = block({0x03, 0, 0, 0, 22});
            port_->bulkWrite(senseCdb);
            a.sense.resize(22);
            a.sense.resize(port_->bulkRead(a.sense).bytesTransferred);
            EXPECT_EQ(port_->waitStatusEvent(1000).data[0], kGoodStatus);
        }
        return a;
    }
    Answer read(std::uint8_t type, std::uint32_t length, std::uint16_t qualifier = 0x0A0D) {
        return run(readBlock(type, length, qualifier), dev::Direction::In, std::vector<std::uint8_t>(length));
    }
    Answer send(std::uint8_t type, std::uint16_t qualifier, std::vector<std::uint8_t> data) {
        const auto n = static_cast<std::uint32_t>(data.size());
        return run(sendBlock(type, qualifier, n), dev::Direction::Out, std::move(data));
    }
    Answer tur() { return run(block({0x00})); }
    // Polls until the device is ready (at most 20 polls).
    void settle() {
        for (int polls = 0; polls < 20 && tur().status == kBusyStatus; ++polls) {}
    }

    // The 62-byte window descriptor: colour, 16-bit samples, `flags` of byte 65.
    static std::vector<std::uint8_t> window(std::uint16_t pixels, std::uint16_t lines, std::uint16_t resolution,
                                            std::uint8_t flags = 0x10, std::uint8_t samples = 0) {
        std::vector<std::uint8_t> w(70, 0);
        auto be16 = [&](std::size_t at, std::uint32_t v) { w[at] = static_cast<std::uint8_t>(v >> 8), w[at + 1] = static_cast<std::uint8_t>(v); };
        auto be32 = [&](std::size_t at, std::uint32_t v) { be16(at, v >> 16), be16(at + 2, v & 0xFFFF); };
        w[6] = 0x0B, w[7] = 0x33;
        be16(10, resolution);
        be16(12, resolution);
        be32(14, 120);
        be32(18, 240);
        be32(22, pixels * 1200u / resolution);
        be32(26, lines * 1200u / resolution);
        w[30] = 128, w[31] = 128, w[32] = 128, w[33] = 5, w[34] = 12;
        w[48] = 0xFF, w[49] = 20, w[50] = 0x60;
        be16(53, pixels * 6u);
        be16(55, lines);
        w[58] = 100;
        be16(59, 100), be16(61, 100), be16(63, 100);
        w[65] = flags;
        w[66] = samples;
        return w;
    }
    Answer setWindow(const std::vector<std::uint8_t>& w) {
        const auto n = static_cast<std::uint8_t>(w.size());
        return run(block({0x24, 0, 0, 0, 0, 0, 0, 0, n}), dev::Direction::Out, w);
    }
    // RESERVE, SCAN and the motor slope exchange: every table the device asks for, built so that
    // it runs down from the start to the end value and its total fits the divisor.
    void startScan() {
        ASSERT_EQ(run(block({0x16})).status, kGoodStatus);
        ASSERT_EQ(run(block({0x1B, 0, 0, 0, 1, 0x80})).status, kGoodStatus);
        for (std::uint16_t table = 0;; ++table) {
            Answer p = read(0x6C, 24);
            ASSERT_EQ(p.status, kGoodStatus);
            if (table >= p.data[17]) break;
            ASSERT_EQ(send(0x6C, table, slopeTable(p)).status, kGoodStatus) << "table " << table;
        }
    }
    static std::vector<std::uint8_t> slopeTable(const Answer& p) {
        const std::uint16_t length = p.be16(0), start = p.be16(12), end = p.be16(14);
        const std::uint32_t divisor = static_cast<std::uint32_t>(p.be16(8)) << 16 | p.be16(10);
        std::vector<std::uint8_t> t(length);
        for (std::uint16_t i = 0; i < length; ++i) t[i] = static_cast<std::uint8_t>(start - (start - end) * i / (length - 1) - 1);
        std::uint32_t total = 0;
        for (auto e : t) total += e + 1u;
        t[0] = static_cast<std::uint8_t>(t[0] + (divisor - total % divisor) % divisor);
        return t;
    }

    std::unique_ptr<dev::DevicePort> port_;
};

INSTANTIATE_TEST_SUITE_P(Faces, Model9, ::testing::Values(kUsb, kIeee1394),
                         [](const auto& info) { return std::string(info.param.name == kUsb.name ? "Usb" : "Ieee1394"); });

TEST_P(Model9, IdentityAndStatusPayloadsOfBothConfigurations) {
    struct Config { const char* endpoint; std::uint8_t byte50, byte53, variant; };
    for (const Config& c : {Config{"sim:model9?holder=strip&frames=6", 0x08, 0, 6},
                            Config{"sim:model9?channels=3&holder=strip&frames=6", 0x28, 8, 3}}) {
        start(c.endpoint);
        Answer q = run(block({0x12, 0, 0, 0, 96}), dev::Direction::In, std::vector<std::uint8_t>(96));
        ASSERT_EQ(q.status, kGoodStatus) << c.endpoint;
        ASSERT_EQ(q.data.size(), 96u);
        EXPECT_EQ(std::string(q.data.begin() + 8, q.data.begin() + 36), "TAVENOR RQ-V2           1.05");
        EXPECT_EQ(q.data[39], 0x24);                // extended record, resolutions given
        EXPECT_EQ(q.data[50], c.byte50);            // colour line-gap compensation on the three-channel device
        EXPECT_EQ(q.data[51], 0x80);                // the 62-byte descriptor
        EXPECT_EQ(q.data[62], 0x08);                // exposure fields honoured
        EXPECT_EQ(q.data[53], c.byte53);
        EXPECT_EQ(q.be16(89), 2820);
        EXPECT_EQ(q.data[91], c.variant);

        Answer info = read(0x60, 34);
        ASSERT_EQ(info.status, kGoodStatus);
        EXPECT_EQ(info.be16(0), 2688);
        EXPECT_EQ(info.data[4], 1);                 // uncalibrated
        EXPECT_EQ(info.be16(9), 0x00C8);            // high bytes of the light levels
        EXPECT_EQ(info.be16(15), 0x0004);           // dark levels big-endian like the light levels
        EXPECT_EQ(info.le16(21), 30000);            // values the host takes low byte first
        EXPECT_EQ(info.le16(29), 51566);

        EXPECT_EQ(read(0x87, 8).data, (std::vector<std::uint8_t>{2, 0, 6, 0, 0, 0, 0, 0}));
        EXPECT_EQ(read(0xA0, 1).data, std::vector<std::uint8_t>{1});
        EXPECT_EQ(read(0x90, 34).data[0], 0);
        EXPECT_EQ(read(0x69, 128).be16(20), 2);    // option mode
        Answer lamp = read(0x70, 34);
        EXPECT_EQ(lamp.be16(0), 256);
        EXPECT_EQ(lamp.data[2], 3);
        EXPECT_EQ(read(0x71, 3u * lamp.data[3] * 256).status, kGoodStatus);
        for (std::uint8_t type : {0x66, 0x62})      // reference blocks: the infrared part doubles them
            EXPECT_EQ(read(type, (c.variant == 6 ? 2 : 1) * 2u * 24 * 2688).status, kGoodStatus) << int{type};
        EXPECT_EQ(read(0x60, 34).data[4], 3);       // calibrated once the white reference was read
    }
}

TEST_P(Model9, ConditionsOfTheWorldDecodeWithSgDecodeSense) {
    struct Case {
        const char* what;
        const char* endpoint;
        std::vector<const char*> events;
        std::function<Answer(Model9&)> provoke;
        std::uint32_t code;
    };
    auto poll = [](Model9& t) { return t.tur(); };
    auto frame = [](std::uint8_t holder, std::uint8_t n) {
        return [=](Model9& t) { return t.send(0x87, 0, {holder, n, 0, 0, 0, 0, 0, 0}); };
    };
    const Case cases[] = {
        {"front door open", "sim:model9", {"door=open"}, poll, 0x038002},
        {"holder swapped", "sim:model9", {"holder=slide"}, poll, 0x038005},
        {"no holder for a frame move", "sim:model9", {"holder=none"},
         [](Model9& t) { t.tur(); return t.send(0x87, 0, {255, 1, 0, 0, 0, 0, 0, 0}); }, 0x038003},
        {"APS lid", "sim:model9?holder=aps", {"lid=open"}, poll, 0x038101},
        {"frame beyond the holder", "sim:model9?holder=strip&frames=6", {}, frame(2, 7), 0x038104},
        {"lamp cover opened", "sim:model9", {"cover=open"}, poll, 0x038107},
        {"film jam", "sim:model9", {"condition=film-jam"}, poll, 0x038108},
    };
    for (const Case& c : cases) {
        start(c.endpoint);
        for (const char* e : c.events) ASSERT_EQ(world(path_.c_str(), e), 0) << c.what;
        Answer a = c.provoke(*this);
        ASSERT_EQ(a.status, kCheck) << c.what;
        EXPECT_EQ(a.code(), c.code) << c.what;
        const std::string decoded = pexora::testing::decodeSense(a.sense).out;
        char vendor[48];
        std::snprintf(vendor, sizeof vendor, "vendor specific ASC=%02X, ASCQ=%02X", c.code >> 8 & 0xFF, c.code & 0xFF);
        EXPECT_NE(decoded.find("Sense key: Medium Error"), std::string::npos) << c.what << ": " << decoded;
        EXPECT_NE(decoded.find(vendor), std::string::npos) << c.what << ": " << decoded;
    }
    // A swapped holder is reported once; the device then sets itself up for a few polls.
    start("sim:model9");
    ASSERT_EQ(world(path_.c_str(), "holder=strip"), 0);
    EXPECT_EQ(tur().code(), 0x038005u);
    EXPECT_EQ(read(0x87, 8).data[4], 1);
    EXPECT_EQ(tur().status, kGoodStatus);
    EXPECT_EQ(tur().status, kGoodStatus);
    EXPECT_EQ(read(0x87, 8).data[4], 0);
    ASSERT_EQ(world(path_.c_str(), "lamp=failed"), 0);
    EXPECT_EQ(read(0xA0, 1).data, std::vector<std::uint8_t>{4});
}

TEST_P(Model9, StrictRefusals) {
    start("sim:model9?holder=strip&pattern=ramp");
    struct Case { const char* what; std::function<Answer(Model9&)> command; std::uint32_t code; };
    const Case outsideScan[] = {
        {"image read outside a scan", [](Model9& t) { return t.read(0x00, 64 * 6); }, 0x052C00},
        {"READ without its qualifier", [](Model9& t) { return t.read(0x60, 34, 0); }, 0x052400},
        {"device information of the wrong length", [](Model9& t) { return t.read(0x60, 33); }, 0x052400},
        {"gamma table of the wrong length", [](Model9& t) { return t.send(0x81, 0, std::vector<std::uint8_t>(518)); }, 0x052400},
        {"focus beyond its travel", [](Model9& t) { return t.send(0x88, 0, {0x80, 251, 0, 0, 0, 0, 0, 0}); }, 0x052600},
        {"lamp mode 4", [](Model9& t) { return t.send(0x92, 0, {4, 0, 0, 0, 0, 0, 0, 0}); }, 0x052600},
        {"SCAN without a window", [](Model9& t) { return t.run(block({0x1B, 0, 0, 0, 1})); }, 0x052C00},
        {"unknown data type", [](Model9& t) { return t.read(0x55, 8); }, 0x052400},
        {"a firmware image while running", [](Model9& t) { return t.send(0x90, 0, std::vector<std::uint8_t>(64)); }, 0x052C00},
    };
    for (const Case& c : outsideScan) {
        Answer a = c.command(*this);
        EXPECT_EQ(a.status, kCheck) << c.what;
        EXPECT_EQ(a.code(), c.code) << c.what;
    }
    ASSERT_EQ(setWindow(window(64, 4, 300)).status, kGoodStatus);
    EXPECT_EQ(run(block({0x1B, 0, 0, 0, 1})).code(), 0x052C00u);  // not reserved
    ASSERT_NO_FATAL_FAILURE(startScan());
    EXPECT_EQ(read(0x00, 64 * 6 + 2).code(), 0x052400u);            // not whole lines
    EXPECT_EQ(read(0x00, 4 * 64 * 6).status, kGoodStatus);
    EXPECT_EQ(read(0x00, 64 * 6).code(), 0x053B09u);                // after the last line

    // A slope table that does not end at the end value.
    start("sim:model9?holder=strip");
    ASSERT_EQ(setWindow(window(64, 4, 300)).status, kGoodStatus);
    ASSERT_EQ(run(block({0x16})).status, kGoodStatus);
    ASSERT_EQ(run(block({0x1B, 0, 0, 0, 1})).status, kGoodStatus);
    Answer p = read(0x6C, 24);
    auto table = slopeTable(p);
    table.back() += 1;
    EXPECT_EQ(send(0x6C, 0, table).code(), 0x052600u);
}

TEST_P(Model9, BusyWhileMovingThenReady) {
    start("sim:model9?holder=strip&frames=6&motion=3");
    ASSERT_EQ(send(0x87, 0, {2, 3, 0, 0, 0, 0, 0, 0}).status, kGoodStatus);
    EXPECT_EQ(tur().status, kBusyStatus);
    EXPECT_EQ(tur().status, kBusyStatus);
    EXPECT_EQ(tur().status, kGoodStatus);
    // A focus move is done when it is answered; a carriage move waits for the last one.
    ASSERT_EQ(send(0x88, 0, {0x80, 100, 0, 0, 0, 0, 0, 0}).status, kGoodStatus);
    EXPECT_EQ(tur().status, kGoodStatus);
    ASSERT_EQ(send(0x87, 0, {2, 2, 0, 0, 0, 0, 0, 0}).status, kGoodStatus);
    EXPECT_EQ(run(block({0x31, 2})).status, kBusyStatus);
}

// Reads every line of one pass of a ramp window.
std::vector<std::uint8_t> scanPass(Model9& t, std::uint32_t lineBytes, std::uint16_t lines) {
    std::vector<std::uint8_t> all;
    for (std::uint16_t n = 0; n < lines; ++n) {
        Answer a = t.read(0x00, lineBytes);
        EXPECT_EQ(a.status, kGoodStatus) << "line " << n;
        all.insert(all.end(), a.data.begin(), a.data.end());
    }
    t.run(block({0x17}));
    return all;
}

TEST_P(Model9, ScanDeliversTheRampWithLineGapAndAlternatingPasses) {
    constexpr std::uint16_t kPixels = 32, kLines = 6, kResolution = 1410;
    const std::uint32_t lineBytes = kPixels * 6;
    // Film x and row of the window's first pixel: 120 and 240 in 1/1200 inch.
    const std::int64_t x0 = 120 * 2820 / 1200, y0 = 240 * 2820 / 1200, step = 2820 / kResolution;
    auto sample = [&](const std::vector<std::uint8_t>& d, std::uint16_t line, std::uint16_t pixel, int c) {
        const std::size_t at = (std::size_t{line} * kPixels + pixel) * 6 + 2 * static_cast<std::size_t>(c);
        return static_cast<std::uint16_t>(d.at(at) | d.at(at + 1) << 8);
    };

    // Four channels: 16-bit shaded colour, lines top-down.
    start("sim:model9?holder=strip&pattern=ramp");
    ASSERT_EQ(setWindow(window(kPixels, kLines, kResolution)).status, kGoodStatus);
    ASSERT_NO_FATAL_FAILURE(startScan());
    const auto forward = scanPass(*this, lineBytes, kLines);
    for (std::uint16_t line : {0, 5})
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(sample(forward, line, 7, c), rampValue(x0 + 7 * step, y0 + line * step, c)) << line << " " << c;
    // A final-scan step comes top-down from the far end too; the carriage is back at the near end.
    ASSERT_NO_FATAL_FAILURE(startScan());
    EXPECT_EQ(scanPass(*this, lineBytes, kLines), forward);
    // At the preview step a pass from the far end delivers its lines bottom-up.
    ASSERT_EQ(setWindow(window(kPixels, kLines, 352)).status, kGoodStatus);
    ASSERT_NO_FATAL_FAILURE(startScan());
    const auto preview = scanPass(*this, lineBytes, kLines);
    ASSERT_NO_FATAL_FAILURE(startScan());
    const auto backward = scanPass(*this, lineBytes, kLines);
    for (std::uint16_t line = 0; line < kLines; ++line)
        EXPECT_EQ(sample(backward, line, 3, 1), sample(preview, static_cast<std::uint16_t>(kLines - 1 - line), 3, 1)) << line;
    EXPECT_NE(backward, preview);
    ASSERT_EQ(run(block({0x31, 2})).status, kGoodStatus);  // home: the next pass runs forwards again
    settle();
    ASSERT_NO_FATAL_FAILURE(startScan());
    EXPECT_EQ(scanPass(*this, lineBytes, kLines), preview);

    // Three channels: 12-bit samples, green a half gap and blue a whole gap behind red.
    start("sim:model9?channels=3&holder=strip&pattern=ramp");
    ASSERT_EQ(setWindow(window(kPixels, kLines, kResolution)).status, kGoodStatus);
    ASSERT_NO_FATAL_FAILURE(startScan());
    const auto rows = scanPass(*this, lineBytes, kLines);
    const int gap = kResolution / (2820 / 8);
    ASSERT_EQ(gap, 4);
    for (int c = 0; c < 3; ++c) {
        const int lag = c == 0 ? 0 : c == 1 ? gap / 2 : gap;
        EXPECT_EQ(sample(rows, 5, 2, c), rampValue(x0 + 2 * step, y0 + (5 - lag) * step, c) >> 4) << c;
    }
}

// The film's dust blown off between two windows: the next pass is the dust-free film of the same
// seed. The log tells the passes that start from the far end apart.
TEST_P(Model9, DustBlownOffBetweenWindowsLeavesTheDustFreeFilm) {
    constexpr std::uint16_t kPixels = 336, kLines = 64;
    const auto w = window(kPixels, kLines, 352);
    auto pass = [&] {
        EXPECT_EQ(setWindow(w).status, kGoodStatus);
        startScan();
        return scanPass(*this, kPixels * 6u, kLines);
    };
    auto lastScan = [&] {
        const std::string log = this->log(path_);
        return log.substr(log.rfind(" SCAN ["), log.find('\n', log.rfind(" SCAN [")) - log.rfind(" SCAN ["));
    };
    start("sim:model9?holder=strip&pattern=scene&seed=7&dust=0");
    const auto clean = pass();
    EXPECT_EQ(lastScan().find("far end"), std::string::npos) << lastScan();

    start("sim:model9?holder=strip&pattern=scene&seed=7&dust=1");
    const auto dusty = pass();
    EXPECT_NE(dusty, clean);
    ASSERT_EQ(world(path_.c_str(), "dust=0"), 0);
    EXPECT_EQ(world(path_.c_str(), "dust=maybe"), -1);
    ASSERT_EQ(run(block({0x31, 2})).status, kGoodStatus);  // home
    settle();
    EXPECT_EQ(pass(), clean);
    // That pass ended at the far end: the next one starts there and hands its lines bottom first.
    (void)pass();
    EXPECT_NE(lastScan().find("from the far end, lines bottom first)"), std::string::npos) << lastScan();
}

TEST_P(Model9, InfraredPartComesFirstAndUnshaded) {
    constexpr std::uint16_t kPixels = 16;
    start("sim:model9?holder=strip&pattern=flat");
    ASSERT_EQ(setWindow(window(kPixels, 2, 705, 0x11)).status, kGoodStatus);
    ASSERT_NO_FATAL_FAILURE(startScan());
    Answer a = read(0x00, 2 * kPixels * 6);
    ASSERT_EQ(a.status, kGoodStatus);
    // The infrared part carries its value in the first sample of each pixel only.
    EXPECT_EQ(a.le16(2), 0);
    EXPECT_EQ(a.le16(4), 0);
    EXPECT_GT(a.le16(0), 0);
    // The visible part is unshaded: the lamp's fall-off moves it off the film's grey.
    EXPECT_NE(a.le16(kPixels * 6), 40000);
    EXPECT_EQ(read(0x00, kPixels * 6).code(), 0x052400u);  // a line is both of its parts
}

TEST_P(Model9, TheFrameInPlaceShowsItsPictureOnFilmBase) {
    // One line across the middle of frame 2 at 352 dpi, from the frame's left edge.
    start("sim:model9?holder=strip&frames=6");
    ASSERT_EQ(send(0x87, 0, {2, 2, 0, 0, 0, 0, 0, 0}).status, kGoodStatus);
    settle();
    auto w = window(336, 1, 352);
    std::fill(w.begin() + 14, w.begin() + 18, 0);             // x origin 0
    w[20] = 0x03, w[21] = 0x5A;                                // y origin 858/1200 inch: the middle row
    ASSERT_EQ(setWindow(w).status, kGoodStatus);
    ASSERT_NO_FATAL_FAILURE(startScan());
    Answer line = read(0x00, 336 * 6);
    ASSERT_EQ(line.status, kGoodStatus);
    EXPECT_LT(line.le16(0), 2000);                 // unexposed base beside the picture
    EXPECT_GT(line.le16(280 * 6 + 4), 20000);      // blue of the sky, which lies at the line's far end
}

// What the sensor reads over its dark reference is light alone: twice the exposure gives twice
// as much, until the sensor itself is full, whatever the optics took on the way.
TEST_P(Model9, LightOverTheDarkReferenceGrowsWithExposureUntilTheSensorIsFull) {
    constexpr std::uint16_t kPixels = 336;
    start("sim:model9?holder=strip&frames=6&noise=0&dust=0");
    ASSERT_EQ(send(0x87, 0, {2, 2, 0, 0, 0, 0, 0, 0}).status, kGoodStatus);
    settle();
    // One line across the middle of frame 2 at 352 dpi (every eighth sensor pixel), with the
    // infrared part so that the visible part comes unshaded.
    auto line = [&](std::uint16_t percent) {
        auto w = window(kPixels, 1, 352, 0x11);
        std::fill(w.begin() + 14, w.begin() + 18, 0);
        w[20] = 0x03, w[21] = 0x5A;
        w[59] = static_cast<std::uint8_t>(percent >> 8), w[60] = static_cast<std::uint8_t>(percent);
        w[61] = w[59], w[62] = w[60], w[63] = w[59], w[64] = w[60];
        EXPECT_EQ(setWindow(w).status, kGoodStatus);
        startScan();
        Answer a = read(0x00, 2 * kPixels * 6);
        EXPECT_EQ(a.status, kGoodStatus);
        run(block({0x17}));
        std::vector<double> visible(kPixels * 3);
        for (std::size_t i = 0; i < visible.size(); ++i) visible[i] = a.le16(kPixels * 6 + 2 * i);
        return visible;
    };
    // The dark reference: 8 lines of an infrared and a visible part of 2688 pixels of 3 samples.
    constexpr std::size_t kRef = 2688;
    const Answer reference = read(0x66, 8 * 2 * kRef * 3 * 2);
    ASSERT_EQ(reference.status, kGoodStatus);
    std::vector<double> dark(kPixels * 3);
    for (std::size_t j = 0; j < kPixels; ++j)
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t l = 0; l < 8; ++l) dark[j * 3 + c] += reference.le16(((l * 2 + 1) * kRef + 8 * j) * 6 + 2 * c) / 8.0;
    // An image sample comes with the dark level its channel announces taken off; the reference
    // shows the whole dark signal.
    for (std::size_t i = 0; i < dark.size(); ++i) dark[i] -= static_cast<double>((4 + i % 3) * 0x100);

    const auto once = line(50), twice = line(100);
    int compared = 0;
    for (std::size_t i = 0; i < once.size(); ++i) {
        if (twice[i] > 60000) continue;
        ++compared;
        EXPECT_NEAR(twice[i] - dark[i], 2 * (once[i] - dark[i]), 12) << "pixel " << i / 3 << " channel " << i % 3;
    }
    EXPECT_GT(compared, 900);
    const auto bright = line(400);
    // The brightest light fills the sensor: red reads its whole range less the dark level taken off.
    EXPECT_EQ(*std::max_element(bright.begin(), bright.end()), 65535 - 4 * 0x100) << "the brightest light fills the sensor";
}

TEST_P(Model9, HostTablesShadeAndMapTheSamples) {
    constexpr std::uint16_t kPixels = 16;
    auto words = [](std::size_t n, std::uint16_t v) {
        std::vector<std::uint8_t> t;
        for (std::size_t i = 0; i < n; ++i) t.push_back(static_cast<std::uint8_t>(v)), t.push_back(static_cast<std::uint8_t>(v >> 8));
        return t;
    };
    // The unshaded visible part of an infrared scan...
    start("sim:model9?holder=strip&pattern=flat");
    ASSERT_EQ(setWindow(window(kPixels, 1, 705, 0x11)).status, kGoodStatus);
    ASSERT_NO_FATAL_FAILURE(startScan());
    const Answer unshaded = read(0x00, 2 * kPixels * 6);
    ASSERT_EQ(unshaded.status, kGoodStatus);
    run(block({0x17}));
    // ... is what a scan without it gives through gains of 1 and no residual dark: the device
    // takes its announced dark level off both.
    for (std::uint16_t q = 0; q < 6; ++q) ASSERT_EQ(send(0x82, q, words(kPixels, q < 3 ? 16384 : 0)).status, kGoodStatus);
    ASSERT_EQ(setWindow(window(kPixels, 1, 705)).status, kGoodStatus);
    ASSERT_NO_FATAL_FAILURE(startScan());
    const Answer shaded = read(0x00, kPixels * 6);
    ASSERT_EQ(shaded.status, kGoodStatus);
    for (std::size_t at : {0u, 2u, 4u, 15u * 6}) EXPECT_EQ(shaded.le16(at), unshaded.le16(kPixels * 6 + at)) << at;
    run(block({0x17}));

    // 8-bit samples go through the gamma table of their channel.
    for (std::uint16_t c = 0; c < 3; ++c) ASSERT_EQ(send(0x81, c, words(260, static_cast<std::uint16_t>(0x1100 * (c + 1)))).status, kGoodStatus);
    auto w = window(kPixels, 1, 705);
    w[34] = 8;
    w[53] = 0, w[54] = kPixels * 3;
    ASSERT_EQ(setWindow(w).status, kGoodStatus);
    ASSERT_NO_FATAL_FAILURE(startScan());
    const Answer mapped = read(0x00, kPixels * 3);
    ASSERT_EQ(mapped.status, kGoodStatus);
    EXPECT_EQ(std::vector<std::uint8_t>(mapped.data.begin(), mapped.data.begin() + 6),
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x11, 0x22, 0x33}));
}

// The frame's true focus is 0 unless a test sets another one.
TEST_P(Model9, TheFocusTargetBlursAwayFromBestFocus) {
    int truth = 0;
    auto contrast = [&](std::uint8_t magnitude) {
        start("sim:model9?holder=strip&pattern=focus&dust=0");
        if (truth != 0) {
            EXPECT_EQ(world(path_.c_str(), ("best-focus=0:" + std::to_string(truth)).c_str()), 0);
        }
        const std::uint8_t sign = magnitude ? 0x80 : 0;  // zero goes without the sign bit
        EXPECT_EQ(send(0x88, 0, {sign, magnitude, 0, 0, 0, 0, 0, 0}).status, kGoodStatus);
        settle();
        EXPECT_EQ(setWindow(window(64, 2, 1410)).status, kGoodStatus);
        startScan();
        const Answer line = read(0x00, 64 * 6);
        std::uint16_t lo = 0xFFFF, hi = 0;
        for (std::size_t j = 0; j < 64; ++j) lo = std::min(lo, line.le16(j * 6 + 2)), hi = std::max(hi, line.le16(j * 6 + 2));
        return hi - lo;
    };
    const int sharp = contrast(0), blurred = contrast(150);
    EXPECT_GT(sharp, 40000);
    EXPECT_LT(blurred, sharp / 4);
    truth = 150;
    EXPECT_EQ(contrast(150), sharp) << "sharp at the focus set";
    EXPECT_LT(contrast(0), sharp / 4);
}

TEST_P(Model9, OneScenarioAndSeedGiveTheSameBytes) {
    auto scan = [&] {
        start("sim:model9?holder=strip&noise=300&seed=7&pattern=focus");
        EXPECT_EQ(send(0x88, 0, {0x80, 60, 0, 0, 0, 0, 0, 0}).status, kGoodStatus);
        settle();
        EXPECT_EQ(setWindow(window(24, 3, 705)).status, kGoodStatus);
        startScan();
        return scanPass(*this, 24 * 6, 3);
    };
    const auto first = scan();
    EXPECT_EQ(first.size(), 3u * 24 * 6);
    EXPECT_EQ(scan(), first);
}

TEST_P(Model9, BootLoaderTakesAGoodImageAndComesBackWithItsVersion) {
    start("sim:model9?firmware=boot&revision=1.10");
    EXPECT_EQ(read(0x90, 34).data[0], 1);
    EXPECT_EQ(setWindow(window(16, 1, 300)).code(), 0x052C00u);
    std::vector<std::uint8_t> image(64, 0x11);
    const std::string marker = "RQ-V2";
    std::copy(marker.begin(), marker.end(), image.begin() + 8);
    image[8 + 16] = '2', image[8 + 18] = '0', image[8 + 19] = '7';
    auto withSum = [](std::vector<std::uint8_t> bytes, std::uint32_t extra) {
        const std::uint32_t sum = std::accumulate(bytes.begin(), bytes.end(), 0u) + extra;
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
        return bytes;
    };
    EXPECT_EQ(send(0x90, 0, withSum(image, 1)).code(), 0x052600u);  // wrong sum
    EXPECT_EQ(send(0x90, 0, withSum(image, 0)).status, kGoodStatus);
    EXPECT_TRUE(tur().gone);  // dropped off the bus
    port_ = resolver_->open(path_, dev::OpenMode::Exclusive).port;
    ASSERT_TRUE(port_);
    Answer q = run(block({0x12, 0, 0, 0, 36}), dev::Direction::In, std::vector<std::uint8_t>(36));
    EXPECT_EQ(std::string(q.data.begin() + 32, q.data.begin() + 36), "2.07");
    EXPECT_EQ(read(0x90, 34).data[0], 0);
}

TEST_P(Model9, FaultRulesMatchTheDataType) {
    start("sim:model9");
    ASSERT_EQ(inject(path_.c_str(), "READ 0x87#2 -> sense=film-jam"), 0);
    EXPECT_EQ(inject(path_.c_str(), "TEST_UNIT_READY 0x87 -> status=busy"), -1);
    EXPECT_EQ(read(0x87, 8).status, kGoodStatus);
    EXPECT_EQ(read(0x60, 34).status, kGoodStatus);
    EXPECT_EQ(read(0x87, 8).code(), 0x038108u);
}

} // namespace
} // namespace pexora::sim::test
