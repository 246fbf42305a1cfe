// The restoration road over the real device layer, transport and a simulated model 3 or 8, with
// the library and the device layer built into the test (the device's pauses pass on a manual
// clock): a session whose first job stored the frame with its
// statistics, and on model 3 the restoration kit that fails on demand
// (lib/libPxScanlibFailingDrag.so, forwarding to the stand-in kit).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "final_scan.h"
#include "platform/module.h"
#include "built_in_device_layer.h"
#include "simulated_scanner.h"

namespace pexora::scanlib::fixtures {

using pexora::test::ProgressRecorder;

inline constexpr const char* kFailingDragKit = "PxScanlibFailingDrag";

class FailingDragKit {
public:
    FailingDragKit() : module_(platform::Module::load(kFailingDragKit)) {
        set_ = module_.bind<void (*)(const char*, std::int32_t, std::int32_t, std::int32_t)>("PxFailingDragSet");
        calls_ = module_.bind<std::int32_t (*)(const char*)>("PxFailingDragCalls");
    }
    explicit operator bool() const { return set_ && calls_; }
    std::int32_t calls(const char* entry) const { return calls_(entry); }
    // The entry's n-th call from now on (0: every call) answers result with detail.
    void fail(const char* entry, std::int32_t occurrence, std::int32_t result, std::int32_t detail) const {
        set_(entry, occurrence, result, detail);
    }
    void none() const { set_("", 0, 0, 0); }

private:
    platform::Module module_;
    void (*set_)(const char*, std::int32_t, std::int32_t, std::int32_t) = nullptr;
    std::int32_t (*calls_)(const char*) = nullptr;
};

// A window of frame 2's picture, restored (colour and grain).
inline ScanJobParams restorationWindow() {
    ScanJobParams p = finalScan(300, 500, 120, 90, 1410);
    p.options = SCAN_OPTION_ROC | SCAN_OPTION_TONE_TABLES | SCAN_OPTION_GEM;
    p.rocLevel = p.gemLevel = 100;
    return p;
}

class RestorationSession : protected BuiltInSimulatedSession {
protected:
    // Opens the session and stores the frame with the first job.
    void open(std::int32_t model, const ScanJobParams& firstJob) {
        if (model == 3) {
            ASSERT_TRUE(kit_) << "lib/" << kFailingDragKit;
            kit_.none();
        }
        configureSimulatedScanner(home_, model,
                                  "holder=strip&warmup=0&motion=0&calibration=done&pattern=scene&noise=0&dust=0");
        ASSERT_NO_FATAL_FAILURE(openBuiltInSession(model == 3 ? std::optional(KitFiles{"", kFailingDragKit})
                                                                : std::nullopt));
        ProgressRecorder first;
        ASSERT_EQ(runJob(ACTION_SCAN, firstJob, first), STATUS_OK);
        ASSERT_EQ(state().fullImage.filmType, firstJob.filmType);
    }
    void close() {
        kit_.none();
        closeBuiltInSession();
    }

    RestorationState& state() { return library_->session(0)->modelData.restorationState; }

    FailingDragKit kit_;
};

} // namespace pexora::scanlib::fixtures
