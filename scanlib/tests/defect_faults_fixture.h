// The defect-correction road over the real device layer, transport and simulated model 8, with
// the library and the device layer built into the test (the device's pauses pass on a manual
// clock) and a defect-correction kit that fails on demand (it forwards to the stand-in kit): a
// session opened and warmed up.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "final_scan.h"
#include "platform/module.h"
#include "built_in_device_layer.h"
#include "simulated_scanner.h"

namespace pexora::scanlib::fixtures {

using pexora::test::ProgressRecorder;

inline constexpr const char* kFailingKit = "PxScanlibFailingDice";

class FailingKit {
public:
    FailingKit() : module_(platform::Module::load(kFailingKit)) {
        set_ = module_.bind<void (*)(const char*, std::int32_t, std::int32_t)>("PxFailingDiceSet");
        slowStrips_ = module_.bind<void (*)(std::int32_t, std::int32_t)>("PxFailingDiceSlowStrips");
        lastEnd_ = module_.bind<std::int64_t (*)()>("PxFailingDiceLastEnd");
    }
    explicit operator bool() const { return set_ && slowStrips_ && lastEnd_; }
    void fail(const char* entry, std::int32_t occurrence, std::int32_t result) const { set_(entry, occurrence, result); }
    // Each strip takes `slices` further calls of `ms` each, asking for nothing meanwhile.
    void slowStrips(std::int32_t ms, std::int32_t slices) const { slowStrips_(ms, slices); }
    // When the kit was last ended (steady clock, ns).
    std::int64_t lastEnd() const { return lastEnd_(); }
    void none() const { set_("", 0, 0); }

private:
    platform::Module module_;
    void (*set_)(const char*, std::int32_t, std::int32_t) = nullptr;
    void (*slowStrips_)(std::int32_t, std::int32_t) = nullptr;
    std::int64_t (*lastEnd_)() = nullptr;
};

class DefectFaults : public testing::Test, protected BuiltInSimulatedSession {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit_) << "lib/" << kFailingKit;
        kit_.none();
        configureSimulatedScanner(home_, 8, scenario());
        ASSERT_NO_FATAL_FAILURE(openBuiltInSession(KitFiles{kFailingKit, ""}));
    }
    virtual std::string scenario() const {
        return "holder=strip&warmup=0&motion=0&calibration=done&pattern=scene&noise=0&dust=1";
    }
    void TearDown() override {
        kit_.none();
        closeBuiltInSession();
    }

    StatusCode run(ActionCode action, ScanJobParams p, ProgressRecorder& host) { return runJob(action, p, host); }
    void forgetFrame() { library_->session(0)->modelData.iceFilmTable.fill(0); }

    FailingKit kit_;
};

inline ScanJobParams prescan() {
    ScanJobParams p = finalScan(0, 0, 0, 0, 0);
    p.options = SCAN_OPTION_ICE;
    return p;
}

inline ScanJobParams finalWindow() {
    ScanJobParams p = finalScan(200, 300, 160, 120, 1200);
    p.options = SCAN_OPTION_ICE;
    return p;
}

} // namespace pexora::scanlib::fixtures
