// The SET WINDOW data of both SCSI profiles, sent to the simulated scanners through the device
// ports: the device accepts every kind of pass and reads back the geometry that was meant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelayer/core/film_predicates.h"
#include "devicelayer/core/profiles/brindle_pro_profile.h"
#include "devicelayer/core/profiles/brindle_profile.h"
#include "pexora/sim_control.h"
#include "platform/bytes.h"
#include "platform/devices/device_port.h"

namespace pexora::devicelayer {
namespace {

namespace dev = platform::devices;

// Sends the window data of two model profiles to simulated scanners as raw SCSI commands, and
// checks that the device accepts it and returns a line of the expected length. A test calls open()
// for one holder and then expectAccepted() for each pass, which builds the window, sends it
// through setWindow(), reads the geometry back out of the same bytes and issues a READ through
// run(). Reopening replaces the port and resets the simulator, so one test can go through several
// holders. The last test damages a window to show that the simulator does refuse bad data.
class WindowOnSimulator : public ::testing::Test {
public:
    void SetUp() override {
        // Stops here with the simulator's own error text when it is not available.
        ASSERT_TRUE(sim_) << sim_.error();
        sim_.reset();
    }
    // Releases in the reverse order of open(): the port, then the resolver that opened it, and the
    // simulator state last.
    void TearDown() override {
        port_.reset();
        resolver_.reset();
        sim_.reset();
    }

    // Registers the endpoint under kPath, opens it exclusively and then polls with the all-zero
    // six-byte command, TEST UNIT READY. Polling stops at the first good answer, or after 50
    // tries.
    void open(const std::string& endpoint) {
        // The old port has to go before the simulator is reset and the same path is opened
        // exclusively again.
        port_.reset();
        sim_.reset();
        platform::KeyStore store;
        store.set(dev::kDevicesKey, kPath, endpoint);
        resolver_ = std::make_unique<dev::DeviceResolver>(std::move(store));
        auto opened = resolver_->open(kPath, dev::OpenMode::Exclusive);
        ASSERT_EQ(opened.error, dev::OpenError::None) << endpoint;
        port_ = std::move(opened.port);
        // The device settles after power-on: poll until it is ready.
        for (int i = 0; i < 50 && !good(run({0x00, 0, 0, 0, 0, 0}, dev::Direction::None, {})); ++i) {}
    }

    dev::ScsiResult run(std::vector<std::uint8_t> cdb, dev::Direction dir, std::vector<std::uint8_t> data) {
        // Kept in the fixture, so the buffer outlives the call; the next command replaces it. For
        // a read, the caller passes a vector of the size it wants filled.
        data_ = std::move(data);
        dev::ScsiCommand command{cdb, dir, data_, 24};
        return port_->execute(command);
    }
    static bool good(const dev::ScsiResult& r) {
        // Both parts are needed: the first covers a command that failed on the host side, the
        // second one that the device itself answered with an error.
        return r.hostError == dev::HostError::None && r.targetStatus == dev::target::Good;
    }
    dev::ScsiResult setWindow(const WindowData& list) {
        // The length goes big-endian into bytes 7 and 8 of the command, so 300 is sent as 0x01,
        // 0x2C. Byte 6, the top of the 24-bit length field, stays 0, which limits a list to 65535
        // bytes.
        const auto n = static_cast<std::uint32_t>(list.size());
        return run({0x24, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n), 0},
                   dev::Direction::Out, list);
    }
    std::string log() const { return sim_.log(kPath); }

    static constexpr const char* kPath = "\\\\.\\Scanner0";
    // Members are destroyed in reverse order, so the simulator handle, declared first, outlives
    // the resolver and the port.
    sim::SimControl sim_;
    std::unique_ptr<dev::DeviceResolver> resolver_;
    std::unique_ptr<dev::DevicePort> port_;
    std::vector<std::uint8_t> data_;
};

BaseScanParams pass(std::int32_t scanType, std::int32_t scanKind, std::int32_t format, std::int16_t resolution,
                    std::int32_t w, std::int32_t l) {
    // Fields not set below stay zero.
    BaseScanParams p{};
    p.scanType = scanType;
    p.scanKind = scanKind;
    p.filmFormat = format;
    // The film predicates treat type 5 as colour and not negative.
    p.filmType = 5;
    p.frameNumber = 1;
    p.resolution = resolution;
    p.windowX = 10;
    p.windowY = 20;
    p.pixelsPerLine = w;
    p.lineCount = l;
    p.bytesPerSample = 2;
    p.sampleCount = 1;
    for (double& e : p.exposure) e = 1.0;
    return p;
}

// A calibrated block: base values and curve tables that give usable exposures.
std::vector<std::uint8_t> calibratedBase() {
    bytes::Writer w;
    for (int path = 0; path < 2; ++path)
        for (std::uint16_t v : {900, 1000, 1100, 800}) w.u16(v);
    // Pads up to offset 128016 whatever was written before: the eight 16-bit values take 16 bytes,
    // so 128000 zeros follow and the curve tables start at a fixed place.
    w.zeros(128'016 - w.size());
    // The cast wraps at 256, which gives three identical ramps from 0 to 255.
    for (int i = 0; i < 3 * 256; ++i) w.u8(static_cast<std::uint8_t>(i));
    for (int i = 0; i < 3; ++i) w.u8(150);
    w.u8(0);
    return w.take();
}

// One row of the tables below; the name appears only in failure messages, while holder and
// direction go to BuildWindow unchanged.
struct Pass {
    const char* name;
    BaseScanParams params;
    HolderKind holder;
    std::int32_t direction;
};

void expectAccepted(WindowOnSimulator& bench, ModelProfile& profile, const Pass& pass) {
    std::array<double, 3> out{};
    const auto base = calibratedBase();
    const auto list = profile.BuildWindow(pass.params, pass.holder, pass.direction, out, base, false);
    // Must hold before the list is dereferenced. A failed ASSERT leaves only this helper, so the
    // calling loop goes on with the next pass.
    ASSERT_TRUE(list) << pass.name;
    ASSERT_EQ(list->size(), static_cast<std::size_t>(profile.GetWindowLength())) << pass.name;
    ASSERT_TRUE(WindowOnSimulator::good(bench.setWindow(*list))) << pass.name << "\n" << bench.log();

    // One device line is as long as the driver will expect: the device derives its pixels from
    // the width and the ratio code, and refuses a READ of any other length.
    bytes::Reader r(*list, bytes::Endian::Big);
    // Skips the 8-byte parameter header and the first 14 bytes of the window descriptor, which end
    // just before the width. The reads that follow depend on their order, as each one advances the
    // reader.
    r.skip(22);
    const std::uint32_t width = r.u32();
    r.skip(4 + 3);   // length, brightness, threshold, contrast
    // A composition byte of 255 counts as three channels and any other value as one.
    const std::uint32_t channels = r.u8() == 255 ? 3 : 1;
    // The field holds bits, so 16 gives 2 bytes.
    const std::uint32_t bytesPerSample = r.u8() / 8;
    const bool referenceLine = pass.params.scanKind == SCAN_KIND_REFERENCE_LEVELS;
    // A reference-level line is as long as the window is wide; for other passes the profile works
    // out the device line and adds its extra pixels for the scan type.
    const std::uint32_t pixels = referenceLine ? width
        : static_cast<std::uint32_t>(profile.GetDeviceLinePixels(pass.params) + profile.ExtraPixels(pass.params.scanType));
    // As an example, 600 pixels of 3 channels and 2 bytes make 3600 bytes, 0x000E10, sent as 00,
    // 0E, 10 in bytes 6 to 8 of the READ.
    const std::uint32_t length = pixels * channels * bytesPerSample;
    const std::uint16_t qualifier = profile.GetReadMask(pass.params, 0);
    const auto read = bench.run({0x28, 0, 0, 0, static_cast<std::uint8_t>(qualifier >> 8), static_cast<std::uint8_t>(qualifier),
                                 static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length), 0},
                                dev::Direction::In, std::vector<std::uint8_t>(length));
    EXPECT_TRUE(WindowOnSimulator::good(read)) << pass.name << " " << pixels << " pixels\n" << bench.log();
    // Checked apart from the status, so that a short transfer reported as good still fails.
    EXPECT_EQ(read.bytesTransferred, length) << pass.name;
}

TEST_F(WindowOnSimulator, Model3AcceptsTheWindowsOfEveryPass) {
    BrindleProfile m3;
    const Pass strip[] = {
        {"final 35 mm", pass(BASE_SCAN_FINAL, SCAN_KIND_COLOUR, FORMAT_35MM, 1200, 1000, 1400), HOLDER_STRIP, 0},
        {"final 35 mm backwards", pass(BASE_SCAN_FINAL, SCAN_KIND_COLOUR, FORMAT_35MM, 2820, 2688, 4032), HOLDER_STRIP, 1},
        {"prescan", pass(BASE_SCAN_PRESCAN, SCAN_KIND_COLOUR, FORMAT_35MM, 352, 336, 504), HOLDER_STRIP, 0},
        {"index", pass(BASE_SCAN_INDEX, SCAN_KIND_COLOUR, FORMAT_35MM, 352, 336, 504), HOLDER_STRIP, 0},
        {"focus strip", pass(BASE_SCAN_FOCUS_STRIP, SCAN_KIND_COLOUR, FORMAT_35MM, 2820, 600, 1), HOLDER_STRIP, 0},
        {"reference levels", pass(BASE_SCAN_PRESCAN, SCAN_KIND_REFERENCE_LEVELS, FORMAT_35MM, 352, 336, 1), HOLDER_STRIP, 0},
        {"monochrome", pass(BASE_SCAN_FINAL, SCAN_KIND_MONO, FORMAT_35MM, 705, 600, 900), HOLDER_STRIP, 0},
    };
    open("sim:model3?holder=strip&frames=6&motion=0");
    for (const Pass& p : strip) expectAccepted(*this, m3, p);

    const Pass medium[] = {
        {"6x7 low path", pass(BASE_SCAN_FINAL, SCAN_KIND_COLOUR, FORMAT_67, 1128, 2400, 3000), HOLDER_MEDIUM, 0},
        {"6x7 full path", pass(BASE_SCAN_FINAL, SCAN_KIND_COLOUR, FORMAT_67, 2820, 3000, 3000), HOLDER_MEDIUM, 0},
        {"6x7 prescan", pass(BASE_SCAN_PRESCAN, SCAN_KIND_COLOUR, FORMAT_67, 141, 312, 388), HOLDER_MEDIUM, 0},
    };
    // The endpoint's holder has to match the one in the rows, hence a new open() before the medium
    // format passes.
    open("sim:model3?holder=medium&motion=0");
    for (const Pass& p : medium) expectAccepted(*this, m3, p);
}

TEST_F(WindowOnSimulator, Model8AcceptsTheWindowsOfEveryPass) {
    BrindleProProfile m8;
    BaseScanParams averaged = pass(BASE_SCAN_FINAL, SCAN_KIND_COLOUR, FORMAT_35MM, 4800, 4728, 7008);
    // Set by hand because pass() fixes the sample count at 1.
    averaged.sampleCount = 4;
    const Pass strip[] = {
        {"final 35 mm", pass(BASE_SCAN_FINAL, SCAN_KIND_COLOUR, FORMAT_35MM, 2400, 1000, 1400), HOLDER_STRIP, 1},
        {"final with infrared", pass(BASE_SCAN_FINAL, SCAN_KIND_COLOUR_INFRARED, FORMAT_35MM, 4000, 2000, 3000), HOLDER_STRIP, 0},
        {"final averaged", averaged, HOLDER_STRIP, 0},
        {"prescan", pass(BASE_SCAN_PRESCAN, SCAN_KIND_COLOUR, FORMAT_35MM, 600, 591, 876), HOLDER_STRIP, 0},
        {"index", pass(BASE_SCAN_INDEX, SCAN_KIND_COLOUR_INFRARED, FORMAT_35MM, 300, 295, 438), HOLDER_STRIP, 0},
        {"focus strip", pass(BASE_SCAN_FOCUS_STRIP, SCAN_KIND_COLOUR, FORMAT_35MM, 4800, 900, 1), HOLDER_STRIP, 0},
        {"reference levels", pass(BASE_SCAN_PRESCAN, SCAN_KIND_REFERENCE_LEVELS, FORMAT_35MM, 600, 591, 1), HOLDER_STRIP, 0},
    };
    open("sim:model8?holder=strip&frames=6&motion=0");
    for (const Pass& p : strip) expectAccepted(*this, m8, p);

    const Pass medium[] = {
        {"6x9 low path", pass(BASE_SCAN_FINAL, SCAN_KIND_COLOUR, FORMAT_69, 1600, 2000, 3000), HOLDER_MEDIUM, 0},
        {"6x9 full path", pass(BASE_SCAN_FINAL, SCAN_KIND_COLOUR, FORMAT_69, 4800, 5000, 6000), HOLDER_MEDIUM, 1},
        {"6x9 prescan", pass(BASE_SCAN_PRESCAN, SCAN_KIND_COLOUR, FORMAT_69, 400, 891, 1320), HOLDER_MEDIUM, 0},
    };
    open("sim:model8?holder=medium&motion=0");
    for (const Pass& p : medium) expectAccepted(*this, m8, p);
}

TEST_F(WindowOnSimulator, TheDeviceRefusesAMalformedWindow) {
    // The bench itself is strict: a window whose descriptor length is wrong is refused.
    BrindleProProfile m8;
    std::array<double, 3> out{};
    auto list = m8.BuildWindow(pass(BASE_SCAN_FINAL, SCAN_KIND_COLOUR, FORMAT_35MM, 2400, 100, 100), HOLDER_STRIP, 0,
                               out, calibratedBase(), false);
    ASSERT_TRUE(list);
    // The list is already built at this point; BuildWindow needs no open device.
    open("sim:model8?holder=strip&frames=6&motion=0");
    (*list)[7] ^= 1;
    // Byte 7 is the low byte of the descriptor length in the header, so flipping its lowest bit
    // puts the stated length off by one from the data that follows.
    EXPECT_FALSE(good(setWindow(*list)));
}

} // namespace
} // namespace pexora::devicelayer
