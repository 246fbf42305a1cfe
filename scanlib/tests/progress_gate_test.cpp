// The progress state and the gate: what reaches the host and that it arrives one call at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "scanlib/core/progress/progress_gate.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {
namespace {

using test::ProgressRecorder;

// A ProgressRecorder plays the host, and the tests compare the calls it recorded with the reports
// made to the gate. Setup ties the gate to a frame and a callback; setters then change the state,
// and the two report methods deliver it and return the host's answer. The single-threaded tests
// fix the rules for percentages, last block and cancel. The threaded ones check that the same
// rules hold when reports compete for the gate.
std::uint8_t kLine[4] = {1, 2, 3, 4};

// The sizes must agree with kLine: 4 pixels * 1 line * 1 byte * 1 channel = 4 bytes.
ProgressInfo dataRecord(std::uint8_t percent, bool lastBlock, std::int16_t frame = 3) {
    ProgressInfo info{};
    info.data = kLine;
    info.pixelsPerLine = 4;
    info.lineCount = 1;
    info.bytesPerSample = 1;
    info.channels = 1;
    info.phase = PHASE_SCANNING;
    info.percent = percent;
    info.frameCount = 6;
    info.frameNumber = frame;
    info.lastBlock = lastBlock ? 1 : 0;
    info.hasData = 1;
    return info;
}

// The gate keeps the recorder's address as the user value, so the recorder has to outlive the
// reports. Calling this again starts the next frame on the same gate.
void attach(ProgressGate& gate, const ProgressRecorder& host, std::int16_t frame = 3) {
    gate.setup(frame, 6, &ProgressRecorder::callback, host.user());
}

TEST(ProgressGate, ProgressCarriesTheStateAndDataKeepsTheLastPercent) {
    ProgressRecorder host;
    ProgressGate gate;
    attach(gate, host);
    // The setters call nobody: three reports below give exactly three host calls.
    gate.setPhase(PHASE_EXPOSURE);
    gate.setPercent(40);
    EXPECT_EQ(gate.reportProgress(), 0);
    EXPECT_EQ(gate.reportData(dataRecord(PROGRESS_PERCENT_KEEP, false)), 0);
    EXPECT_EQ(gate.reportData(dataRecord(55, false)), 0);

    const auto calls = host.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].record.phase, PHASE_EXPOSURE);
    EXPECT_EQ(calls[0].record.percent, 40);
    EXPECT_EQ(calls[0].record.frameNumber, 3);
    EXPECT_EQ(calls[0].record.frameCount, 6);
    EXPECT_EQ(calls[0].record.hasData, 0);
    EXPECT_EQ(calls[1].record.percent, 40) << "255 stands for the last percentage sent";
    EXPECT_EQ(calls[2].record.percent, 55);
    EXPECT_EQ(gate.percent(), 55);
    EXPECT_EQ(gate.phase(), PHASE_SCANNING) << "a data record sets the phase";
}

// The last block shuts the gate to progress, which then returns 0 without a call. Only a new setup
// opens it, so the count goes from 1 to 2 after frame 4 is attached.
TEST(ProgressGate, NoProgressAfterTheLastBlockUntilTheNextFrame) {
    ProgressRecorder host;
    ProgressGate gate;
    attach(gate, host);
    EXPECT_EQ(gate.reportData(dataRecord(100, true)), 0);
    EXPECT_EQ(gate.reportProgress(), 0);
    EXPECT_EQ(host.callCount(), 1u);

    attach(gate, host, 4);
    EXPECT_EQ(gate.reportProgress(), 0);
    EXPECT_EQ(host.callCount(), 2u);
    EXPECT_EQ(host.calls().back().record.frameNumber, 4);
}

// The recorder cancels from its first call on. The gate passes each answer through and remembers
// none, so a caller has to act on the 8 it gets.
TEST(ProgressGate, AHostCancelAnswers8EachTimeWithoutLatching) {
    ProgressRecorder host;
    host.cancelAtCall(1);
    ProgressGate gate;
    attach(gate, host);
    EXPECT_EQ(gate.reportProgress(), 8);
    EXPECT_EQ(gate.reportProgress(), 8);
    EXPECT_EQ(gate.reportData(dataRecord(10, false)), 8);
    EXPECT_EQ(host.callCount(), 3u) << "every report still asks the host";
}

TEST(ProgressGate, WithoutACallbackNothingIsCalled) {
    ProgressGate gate;
    gate.setup(1, 1, nullptr, 0);
    EXPECT_EQ(gate.reportProgress(), 0);
    EXPECT_EQ(gate.reportData(dataRecord(10, false)), 0);
}

TEST(ProgressGate, ThreadsReportingAtOnceReachTheHostOneAtATime) {
    ProgressRecorder host;
    // The pause keeps each call open long enough for the other threads to run into it; without it
    // an overlap could easily go unseen.
    host.onCall([](std::uint64_t) { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
    ProgressGate gate;
    attach(gate, host);
    constexpr int kReports = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&gate, t] {
            for (int i = 0; i < kReports; ++i) {
                // Two threads send progress and two send data. No record is marked as last block,
                // since that would drop progress and the total would fall short of 4 * 40 = 160.
                if (t % 2 == 0) gate.reportProgress();
                else gate.reportData(dataRecord(static_cast<std::uint8_t>(i), false));
                // Changes the percentage while other threads may be reporting it.
                gate.setPercent(static_cast<std::uint8_t>(i));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(host.callCount(), 4u * kReports);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(host.faults().empty()) << host.faults().front();
}

// A progress report that queues at the gate while the last block is on its way must not reach
// the host after that block.
TEST(ProgressGate, AProgressQueuedBehindTheLastBlockStaysAway) {
    // Which waiting thread goes first is up to the scheduler, so several rounds give both orders a
    // chance.
    for (int round = 0; round < 20; ++round) {
        ProgressRecorder host;
        std::atomic<bool> release{false};
        // Only the first call blocks; later ones must pass straight through.
        host.onCall([&](std::uint64_t n) {
            if (n == 1) while (!release.load()) std::this_thread::yield();
        });
        ProgressGate gate;
        attach(gate, host);
        // The loop below waits for this call to be counted, so the other threads start while it is
        // still inside the callback.
        std::thread holder([&] { gate.reportProgress(); });          // holds the gate
        while (host.callCount() == 0) std::this_thread::yield();
        std::thread last([&] { gate.reportData(dataRecord(100, true)); });
        std::thread ticker([&] { gate.reportProgress(); });
        // The pause makes queueing likely but doesn't guarantee it. A late thread weakens the
        // round without causing a false failure.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));   // both wait at the gate
        release = true;
        holder.join();
        last.join();
        ticker.join();
        const auto calls = host.calls();
        bool afterLast = false;
        for (const auto& call : calls) {
            // Checked before the flag is updated, so the last block itself isn't judged. Progress
            // that got in ahead of it is allowed: a round may end with two calls or three.
            EXPECT_FALSE(afterLast && call.record.hasData == 0) << "progress after the last block";
            afterLast = afterLast || call.record.lastBlock == 1;
        }
    }
}

} // namespace
} // namespace pexora::scanlib
