// The host services are called from the libraries' worker threads.
#include "tests/support/host_services.h"

#include <gtest/gtest.h>

#include <thread>

namespace pexora::test {
namespace {

// Forces the overlap instead of hoping for it: the hook holds call 1 open until call 2 has
// entered, and the second thread starts only once call 1 is inside, which also fixes the
// numbering.
TEST(ProgressRecorderThreads, CatchesACallThatOverlapsAnother) {
    ProgressRecorder recorder;
    ActionRequest request{};
    recorder.attachTo(request);
    std::atomic<bool> firstInside{false}, secondInside{false};
    recorder.onCall([&](uint64_t call) {
        if (call == 1) {
            firstInside = true;
            while (!secondInside) std::this_thread::yield();
        } else {
            secondInside = true;
        }
    });

    ProgressInfo a{}, b{};
    std::thread first([&] { request.callback(0, &a, request.user); });
    while (!firstInside) std::this_thread::yield();
    std::thread second([&] { request.callback(0, &b, request.user); });
    first.join();
    second.join();

    // The fault belongs to the call that enters second; the one already inside adds none.
    ASSERT_EQ(recorder.faults().size(), 1u);
    EXPECT_NE(recorder.faults()[0].find("call 2 entered while another call"), std::string::npos);
}

// Calls from different threads are no fault in themselves, only overlapping ones.
TEST(ProgressRecorderThreads, CallsThroughOneGateFromManyThreadsAreFine) {
    ProgressRecorder recorder;
    ActionRequest request{};
    recorder.attachTo(request);
    std::mutex gate;  // as a library's progress gate serialises its reports
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                ProgressInfo record{};
                // Must be held across the whole callback; 4 workers * 50 reports then give 200
                // calls without overlap.
                std::lock_guard lock(gate);
                request.callback(0, &record, request.user);
            }
        });
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(recorder.callCount(), 200u);
    EXPECT_TRUE(recorder.faults().empty());
}

TEST(MemoryLedgerThreads, KeepsCountWhileWorkersAllocateAndFree) {
    MemoryLedger ledger;
    LedgerScope scope(ledger);
    const HostCallbacks host = hostCallbacks();
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                MemBlock block{nullptr, uint32_t(16 * (t + 1)), 0};
                // A failure here returns from the lambda and so ends this worker only.
                ASSERT_EQ(host.alloc(&block), 0);
                if (i % 10 != 0) host.free(&block);  // every tenth block is kept
            }
        });
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(ledger.allocationCount(), 400u);
    // Each worker keeps its blocks at i = 0, 10, ... 90, ten in all, so four workers leave 40. The
    // ledger releases them when it is destroyed.
    EXPECT_EQ(ledger.outstanding().size(), 40u);
    EXPECT_TRUE(ledger.faults().empty());
}

}  // namespace
}  // namespace pexora::test
