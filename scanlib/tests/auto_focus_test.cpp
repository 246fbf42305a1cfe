// Auto focus before it reaches the device, over a scripted device layer and a manual clock: the
// frame's cache, the wait for an idle device and its refusals, and frames the caches do not keep.
#include <gtest/gtest.h>

#include <memory>

#include "platform/clock.h"
#include "scanlib/core/focus/auto_focus.h"
#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/model/model_data.h"
#include "scanlib/core/threads/tick_clock.h"
#include "scripted_device_layer.h"

namespace pexora::scanlib {
namespace {

using State = fixtures::ScriptedDeviceLayer::StateAnswer;
constexpr StatusCode kStripFailure = static_cast<StatusCode>(21);

struct Bench {
    Bench() {
        device.onAction = [](const ActionRequest&) { return kStripFailure; };
        ctx.device = &api;
        ctx.modelData = data.get();
        ctx.clock = &clock;
        ctx.modelType = 8;
    }
    ScanJobParams job(std::int16_t frame, std::uint8_t focusMode) const {
        ScanJobParams p{};
        p.filmFormat = FILM_FORMAT_35MM;
        p.filmType = FILM_MODE_COLOUR_POSITIVE;
        p.frameNumber = frame;
        p.focusMode = focusMode;
        return p;
    }
    fixtures::ScriptedDeviceLayer device;
    DeviceLayerApi api = device.api();
    std::unique_ptr<ModelData> data = std::make_unique<ModelData>();
    platform::ManualClock clock;
    FocusContext ctx;
    MemBlock buffer{nullptr, 1536, 0};
};

// The device is waited for a tick at a time; a device still warming up or a failed query ends
// the focus before any strip, and the first strip's failure ends it with the strip's code.
TEST(AutoFocus, WaitsForAnIdleDeviceATickAtATime) {
    std::array<std::uint8_t, 1536> strip{};
    struct Case {
        const char* name;
        std::vector<State> states;
        StatusCode result;
        int stateQueries;
        int actions;
    };
    const Case cases[] = {
        {"busy three times, then idle", {{STATUS_OK, DEVICE_STATE_BUSY}, {STATUS_OK, DEVICE_STATE_BUSY},
                                         {STATUS_OK, DEVICE_STATE_BUSY}, {STATUS_OK, DEVICE_STATE_READY}},
         kStripFailure, 4, 1},
        {"warming up", {{STATUS_OK, DEVICE_STATE_NOT_READY}}, STATUS_NOT_READY, 1, 0},
        {"the query fails", {{STATUS_NO_HOLDER, DEVICE_STATE_READY}}, STATUS_NO_HOLDER, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.buffer.ptr = strip.data();
        b.device.scriptStates(c.states);
        std::int16_t result = 555;
        EXPECT_EQ(autoFocus(b.ctx, b.job(2, 0), b.buffer, result), c.result);
        EXPECT_EQ(static_cast<int>(b.device.holderKindsAsked().size()), c.stateQueries);
        EXPECT_EQ(b.device.actions.load(), c.actions);
        EXPECT_EQ(b.clock.sleptMilliseconds(), std::uint64_t{kTickMilliseconds} * static_cast<std::uint64_t>(c.stateQueries - 1))
            << "one tick between two queries";
        EXPECT_EQ(result, 555) << "no result from a failed focus";
        EXPECT_FALSE(cachedFocus(*b.data, b.job(2, 0)));
    }
}

// focusMode 1 takes a valid cached position without the device; frames outside the cacheable
// 0-40 neither take nor leave a position, even where a slot further on holds one.
TEST(AutoFocus, TheFrameCacheKeepsOnlyCacheableFrames) {
    Bench b;
    const auto slot = [&](const ScanJobParams& p) { return static_cast<std::size_t>(*frameSlotIndex(p.filmFormat, p.filmType, p.frameNumber)); };
    storeFocus(*b.data, b.job(2, 1), -37);
    std::int16_t result = 0;
    EXPECT_EQ(autoFocus(b.ctx, b.job(2, 1), b.buffer, result), STATUS_OK);
    EXPECT_EQ(result, -37);
    EXPECT_TRUE(b.device.holderKindsAsked().empty()) << "no device access";
    EXPECT_EQ(b.device.actions.load(), 0);
    EXPECT_EQ(b.clock.sleptMilliseconds(), 0u);

    // Frame 41 would fall on the slot after frame 40, which belongs to the next film.
    const std::size_t beyond = slot(b.job(40, 1)) + 1;
    b.data->focusPositions[beyond] = 77;
    b.data->focusValid[beyond] = 1;
    const auto before = b.data->focusPositions;
    const auto validBefore = b.data->focusValid;
    for (const std::int16_t frame : {std::int16_t{41}, std::int16_t{-1}, std::int16_t{600}}) {
        EXPECT_FALSE(cachedFocus(*b.data, b.job(frame, 1))) << frame;
        storeFocus(*b.data, b.job(frame, 1), 12);
        EXPECT_EQ(frameFocus(*b.data, b.job(frame, 1)), 0) << frame;
    }
    EXPECT_TRUE(b.data->focusPositions == before);
    EXPECT_TRUE(b.data->focusValid == validBefore);
    b.device.scriptStates({{STATUS_OK, DEVICE_STATE_NOT_READY}});
    result = 0;
    EXPECT_EQ(autoFocus(b.ctx, b.job(41, 1), b.buffer, result), STATUS_NOT_READY) << "frame 41 asks the device";
    EXPECT_NE(result, 77);
}

} // namespace
} // namespace pexora::scanlib
