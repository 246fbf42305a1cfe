// While a base scan runs on one scanner, the state query of every scanner answers busy.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "devicelayer/tests/device_layer_fixture.h"
#include "pexora/status_codes.h"

namespace pexora::devicelayer {
namespace {

// Opens and closes a gate that a scanning thread waits at.
class Gate {
public:
    // Called on the scanning thread. It reports the arrival before it sleeps, and the wait
    // releases the mutex so that open() can take it.
    void arriveAndWait() {
        std::unique_lock lock(m_);
        arrived_ = true;
        cv_.notify_all();
        // The predicate covers a spurious wake-up and the case where the gate was opened before
        // the scan got here.
        cv_.wait(lock, [&] { return open_; });
    }
    // Returns at once if the scan has already arrived, because arrived_ stays set; a Gate
    // therefore serves one scan only.
    void waitForArrival() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return arrived_; });
    }
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool arrived_ = false;
    bool open_ = false;
};

// A scanner whose base scan holds until the test lets it go; its state query answers ready.
class HeldScanner final : public ScannerBase {
public:
    HeldScanner(const HostCallbacks& host, std::int32_t index, Gate& gate) : ScannerBase(host, index), gate_(gate) {}
    std::int32_t Open() override { return 0; }
    void Close() override {}
    std::int32_t GetState(ScannerState* s) override {
        s->deviceState = DEVICE_STATE_READY;
        return STATUS_OK;
    }
    std::int32_t GetExtInfo(ScannerExtInfo*) override { return STATUS_OK; }
    std::int32_t Initialize() override { return STATUS_OK; }
    std::int32_t MoveToFrame(const ActionRequest&) override { return STATUS_OK; }
    std::int32_t LockOptics() override { return STATUS_OK; }
    std::int32_t Eject() override { return STATUS_OK; }
    std::int32_t Home() override { return STATUS_OK; }
    // The cancelled status is a marker: the test expects it back from Action, which shows that the
    // call came through here.
    std::int32_t BaseScan(const ActionRequest&) override {
        gate_.arriveAndWait();
        return STATUS_CANCELLED;
    }
    std::int32_t BaseFinish() override { return STATUS_OK; }

protected:
    const ModelProfile* profile() const override { return nullptr; }

private:
    Gate& gate_;
};

class BusyFlagTest : public test::DeviceLayerTest {};

TEST_F(BusyFlagTest, StateOfEveryIndexAnswersBusyDuringABaseScan) {
    scanners({3, 3});
    // Declared before the layer so that it outlives the scanners, which hold a reference to it.
    Gate gate;
    DeviceLayer layer(test::kStubTransport,
                      [&](std::int32_t, std::int32_t index, const HostCallbacks& host, const TransportBinding&, platform::ClockSlot&, usb::UsbDriverCore&) {
                          return std::make_unique<HeldScanner>(host, index, gate);
                      });
    ASSERT_EQ(layer.LibInit(), 0);
    ASSERT_EQ(layer.NewScanner(0, &host_), STATUS_OK);
    ASSERT_EQ(layer.NewScanner(1, &host_), STATUS_OK);

    ScannerState state{};
    state.holderKind = HOLDER_STRIP;
    EXPECT_EQ(layer.GetState(1, &state), STATUS_OK);

    // The future waits for its thread when destroyed, so leaving the test before gate.open() would
    // hang. For that reason the checks up to there are EXPECT, not ASSERT.
    auto scan = std::async(std::launch::async, [&] {
        ActionRequest request{};
        request.action = ACTION_BASE_SCAN;
        return layer.Action(0, &request);
    });
    // Without this wait the queries below could run before the scan has begun and get the ordinary
    // answer.
    gate.waitForArrival();
    ScannerState untouched{};
    // HeldScanner::GetState would overwrite this with DEVICE_STATE_READY, so a surviving 77 shows
    // that the record was left alone.
    untouched.deviceState = 77;
    EXPECT_EQ(layer.GetState(1, &untouched), STATUS_BUSY);
    EXPECT_EQ(layer.GetState(0, &untouched), STATUS_BUSY);
    EXPECT_EQ(untouched.deviceState, 77);   // not touched while busy
    // Other actions are not covered by the flag.
    ActionRequest home{};
    home.action = ACTION_HOME;
    EXPECT_EQ(layer.Action(1, &home), STATUS_OK);
    gate.open();
    EXPECT_EQ(scan.get(), STATUS_CANCELLED);

    // The busy answer must end with the scan even though the scan returned a status other than OK.
    EXPECT_EQ(layer.GetState(1, &state), STATUS_OK);
    layer.DeleteScanner(0);
    layer.DeleteScanner(1);
    EXPECT_TRUE(ledger_.clean()) << ledger_.report();
}

} // namespace
} // namespace pexora::devicelayer
