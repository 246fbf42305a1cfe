// Test bench of the USB driver core: a fresh device layer (which owns the core and binds the
// real transport by name) over a simulated model 9 on USB or IEEE-1394, a registry, HomePath and
// WIN.INI of the test's own, a clock the test controls, and the device's command log.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devicelayer/lib/device_layer.h"
#include "devicelayer/usb/usb_driver_core.h"
#include "pexora/sim_control.h"
#include "platform/clock.h"
#include "platform/devices/device_port.h"
#include "platform/registry.h"
#include "tests/support/simulated_devices.h"
#include "tests/support/temp_dir.h"

namespace pexora::devicelayer::usb::test {

struct Face {
    const char* name;
    const char* path;
    bool usb;
};
inline void PrintTo(const Face& face, std::ostream* os) { *os << face.name; }
inline constexpr Face kUsb{"Usb", "\\\\.\\UsbScan0", true};
inline constexpr Face kIeee1394{"Ieee1394", "\\\\.\\Sbp2Scan0", false};
inline constexpr const char* kModel9Sbp2Id = "sbp2\\tavenor&PQ_Kestrel2&cmdsetid104d8";

// A clock whose tick count moves on by a fixed step each time it is read, so that a wait of
// minutes passes in a few hundred polls. It may start just before the tick count wraps.
class SteppingClock final : public platform::Clock {
public:
    SteppingClock(std::uint32_t start, std::uint32_t step) : tick_(start), step_(step) {}
    std::uint32_t tickCount() override { return tick_ += step_; }
    void sleep(std::uint32_t ms) override { tick_ += ms; }
    platform::DateTime now() override { return {}; }

private:
    std::uint32_t tick_, step_;
};

class UsbBench : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(sim_) << sim_.error();
        sim_.reset();
    }
    void TearDown() override {
        if (layer_) layer_->LibEnd();
        layer_.reset();
        sim_.reset();
    }

    // Lists the endpoint behind the face's device path, starts a fresh device layer on it with
    // the manual clock and checks that the transport found model 9.
    void start(const Face& face, const std::string& endpoint) {
        face_ = face;
        if (layer_) layer_->LibEnd();
        layer_.reset();
        sim_.reset();
        platform::KeyStore store;
        store.set(platform::kProductKey, "HomePath", (dir_.path() / "home").string());
        store.set(platform::kProductKey, platform::devices::kPlatformVersionValue, std::string("5.1"));
        if (face.usb) store.set(platform::kDevicesKey, face.path, endpoint);
        else pexora::testing::addStillImageDevice(store, 0, face.path, endpoint, kModel9Sbp2Id);
        ASSERT_TRUE(store.save(dir_.path() / "registry.ini"));
        layer_ = std::make_unique<DeviceLayer>(kTransportModule, factory_);
        layer_->clock().put(clock_);
        ASSERT_EQ(layer_->LibInit(), 0);
        ASSERT_EQ(layer_->GetTotalScanner(), 1);
        ScannerInfo info{};
        ASSERT_EQ(layer_->GetScannerInfo(0, &info), 0);
        ASSERT_EQ(info.modelType, MODEL_KESTREL2);
    }
    void winIni(const std::string& checkFirmVersion) {
        platform::KeyStore ini;
        ini.set("CALI_INFO", "CheckFirmVersion", checkFirmVersion);
        ASSERT_TRUE(ini.save(dir_.path() / "win.ini"));
    }

    UsbDriverCore& core() { return layer_->usbDriver(); }
    std::int32_t lastState() {
        std::uint8_t a = 9, b = 9, c = 9;
        std::int32_t s = -1;
        EXPECT_EQ(core().GetLastDriverState(&a, &b, &c, &s), 1);
        EXPECT_EQ(a + b + c, 0);
        return s;
    }
    bool inject(const std::string& rule) { return sim_.injectFault(face_.path, rule); }
    bool world(const std::string& event) { return sim_.worldEvent(face_.path, event); }

    // The lines of the command log; mark() and since() give those a step added.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        const std::string text = sim_.log(face_.path);
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    std::size_t mark() const { return logLines().size(); }
    std::vector<std::string> since(std::size_t from) const {
        auto lines = logLines();
        return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end()};
    }
    static long count(const std::vector<std::string>& lines, const std::string& part) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    // The command names of log lines, in order.
    static std::vector<std::string> commands(const std::vector<std::string>& lines) {
        std::vector<std::string> names;
        for (const auto& l : lines) {
            const auto a = l.find(' ') + 1;
            names.push_back(l.substr(a, l.find(' ', a) - a));
        }
        return names;
    }
    std::filesystem::path home() const { return dir_.path() / "home"; }

    pexora::testing::TempDir dir_;
    pexora::testing::ScopedEnv registryEnv_{"PEXORA_REGISTRY", (dir_.path() / "registry.ini").c_str()};
    pexora::testing::ScopedEnv winIniEnv_{"PEXORA_WININI", (dir_.path() / "win.ini").c_str()};
    sim::SimControl sim_;
    platform::ManualClock clock_;
    std::unique_ptr<DeviceLayer> layer_;
    DeviceLayer::ScannerFactory factory_;  // none: the core alone
    Face face_ = kUsb;
};

class UsbFaces : public UsbBench, public ::testing::WithParamInterface<Face> {};

inline std::string faceName(const ::testing::TestParamInfo<Face>& info) { return info.param.name; }

} // namespace pexora::devicelayer::usb::test
