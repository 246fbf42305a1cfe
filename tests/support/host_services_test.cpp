#include "tests/support/host_services.h"

#include "pexora/export_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace pexora::test {
namespace {

// The pointer 1 and the reserved value 7 are deliberate junk: a later null pointer or zero
// reserved field proves that the allocation function wrote it, on the failing path too.
MemBlock block(uint32_t size) { return MemBlock{reinterpret_cast<void*>(1), size, 7}; }

TEST(MemoryLedger, ReportsTheBlocksNotFreedWithTheirSizes) {
    MemoryLedger ledger;
    LedgerScope scope(ledger);
    const HostCallbacks host = hostCallbacks();

    // The middle block has size 0, which must still get an address of its own and use up an
    // allocation number.
    MemBlock a = block(100), b = block(0), c = block(4096);
    ASSERT_EQ(host.alloc(&a), 0);
    ASSERT_EQ(host.alloc(&b), 0);
    ASSERT_EQ(host.alloc(&c), 0);
    EXPECT_EQ(a.reserved, 0);
    EXPECT_NE(b.ptr, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(c.ptr);
    EXPECT_TRUE(std::all_of(bytes, bytes + 4096, [](uint8_t v) { return v == MemoryLedger::kFreshFill; }));

    host.free(&a);
    host.free(&b);
    EXPECT_NE(a.ptr, nullptr) << "free leaves the record unchanged";

    // Only c is left, and it keeps number 3 although the two blocks before it have been freed.
    const auto leaks = ledger.outstanding();
    ASSERT_EQ(leaks.size(), 1u);
    EXPECT_EQ(leaks[0].address, c.ptr);
    EXPECT_EQ(leaks[0].size, 4096u);
    EXPECT_EQ(leaks[0].allocationNumber, 3u);
    EXPECT_FALSE(ledger.clean());
    EXPECT_NE(ledger.report().find("not freed: 4096 bytes"), std::string::npos) << ledger.report();
}

TEST(MemoryLedger, FailsOnlyTheNthAllocationAsTheHostDoes) {
    MemoryLedger ledger;
    LedgerScope scope(ledger);
    ledger.failAllocation(2);

    MemBlock blocks[3] = {block(16), block(16), block(16)};
    int32_t results[3];
    for (int i = 0; i < 3; ++i) results[i] = hostAlloc(&blocks[i]);

    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], -1);
    EXPECT_EQ(results[2], 0);
    EXPECT_EQ(blocks[1].ptr, nullptr);
    EXPECT_EQ(blocks[1].reserved, 0);
    hostFree(&blocks[1]);  // a null ptr is allowed
    hostFree(&blocks[0]);
    hostFree(&blocks[2]);
    EXPECT_EQ(ledger.allocationCount(), 3u);
    // The failed allocation counts towards the three allocations, but freeing its null pointer
    // counts neither as a free nor as a fault.
    EXPECT_EQ(ledger.freeCount(), 2u);
    EXPECT_TRUE(ledger.clean()) << ledger.report();
}

TEST(MemoryLedger, RecordsDoubleAndForeignFreesWithoutTouchingTheHeap) {
    MemoryLedger ledger;
    LedgerScope scope(ledger);
    MemBlock a = block(8);
    ASSERT_EQ(hostAlloc(&a), 0);
    hostFree(&a);
    // Since free leaves the record unchanged, this passes the same address again, which the ledger
    // no longer holds.
    hostFree(&a);
    int onStack = 0;
    MemBlock foreign{&onStack, 4, 0};
    hostFree(&foreign);

    // The second free of a and the stack address make one fault each; neither raises the free
    // count, and faults alone are enough to make the ledger not clean.
    EXPECT_EQ(ledger.faults().size(), 2u);
    EXPECT_EQ(ledger.freeCount(), 1u);
    EXPECT_FALSE(ledger.clean());
}

TEST(MemoryLedger, BudgetIsTheHostsUnlessATestSetsIt) {
    MemoryLedger outer;
    LedgerScope outerScope(outer);
    EXPECT_EQ(hostCallbacks().bufferLimit(), 0x400000u);
    {
        // The scope is declared after its ledger so that it ends first; otherwise the host
        // functions would briefly point at a destroyed ledger.
        MemoryLedger inner(0x1000);
        LedgerScope innerScope(inner);
        EXPECT_EQ(hostBufferBudget(), 0x1000u);
        inner.setBufferBudget(3 * 1024);
        EXPECT_EQ(hostBufferBudget(), 3u * 1024);
    }
    EXPECT_EQ(hostBufferBudget(), 0x400000u) << "the outer ledger is current again";
}

// Needs a process in which no scope is open, so every other test has to close its own. The abort
// happens in the death test's child process.
TEST(MemoryLedgerDeathTest, CallsWithoutALedgerStopTheTest) {
    MemBlock a = block(8);
    EXPECT_DEATH(hostAlloc(&a), "no memory ledger installed");
}

// A data record as the scanner library sends it.
ProgressInfo dataRecord(uint8_t* data, int32_t firstLine, int32_t lines, uint8_t last) {
    // Fields not set below stay zero. A line takes 2 pixels * 3 channels * 2 bytes = 12 bytes,
    // which is the size the callers' buffers must have per line.
    ProgressInfo r{};
    r.phase = PHASE_SCANNING;
    r.hasData = 1;
    r.lastBlock = last;
    r.firstLine = firstLine;
    r.data = data;
    r.pixelsPerLine = 2;
    r.lineCount = lines;
    r.bytesPerSample = 2;
    r.channels = 3;
    return r;
}

// Takes both the callback and the user value from the request, so the routing set up by attachTo
// is exercised along with the recorder.
int32_t report(const ActionRequest& request, int32_t status, void* info) {
    return request.callback(status, info, request.user);
}

TEST(ProgressRecorder, CopiesEveryBlockBeforeTheLibraryReusesItsBuffer) {
    ProgressRecorder recorder;
    ActionRequest request{ACTION_SCAN, nullptr, nullptr, 0};
    recorder.attachTo(request);

    // Three one-line blocks delivered bottom-up through one reused buffer.
    constexpr size_t kLineBytes = 2 * 3 * 2;
    uint8_t buffer[kLineBytes];
    for (int32_t line = 2; line >= 0; --line) {
        std::fill(buffer, buffer + kLineBytes, uint8_t(0x10 + line));
        ProgressInfo record = dataRecord(buffer, line, 1, line == 0);
        EXPECT_EQ(report(request, 0, &record), 0);
    }
    // Had the recorder kept a reference instead of a copy, the image would now show 0xEE.
    std::fill(buffer, buffer + kLineBytes, uint8_t(0xEE));

    const auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].record.lastBlock, 1);
    EXPECT_EQ(calls[2].record.data, nullptr) << "the borrowed pointer is not kept";

    const auto image = recorder.image();
    EXPECT_EQ(image.lines, 3);
    EXPECT_EQ(image.mismatchedRecords, 0u);
    EXPECT_EQ(image.deliveries, (std::vector<uint32_t>{1, 1, 1}));
    // Looks at the last byte of each line, offsets 11, 23 and 35, which must hold 0x10, 0x11 and
    // 0x12: delivery order must not affect placement.
    for (size_t line = 0; line < 3; ++line)
        EXPECT_EQ(image.bytes[line * kLineBytes + kLineBytes - 1], 0x10 + line);
    EXPECT_TRUE(recorder.faults().empty());
}

TEST(ProgressRecorder, AnswersAsTheHostDoes) {
    uint8_t line[12] = {};
    struct Case {
        const char* what;
        uint64_t cancelAt;
        std::vector<int32_t> statuses;
        std::vector<int32_t> answers;
        size_t copiedBlocks;
    };
    // A cancel sticks, while a nonzero status affects its own call only: statuses 0, 1, 0 give 0,
    // 8, 0. A cancelAt of 0 means no cancel.
    const Case cases[] = {
        {"goes on", 0, {0, 0, 0}, {0, 0, 0}, 3},
        {"cancel at the 3rd call holds for later calls", 3, {0, 0, 0, 0}, {0, 0, 8, 8}, 2},
        {"a nonzero status is answered at once", 0, {0, 1, 0}, {0, 8, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each case, because call numbers and a cancel carry over within one
        // recorder.
        ProgressRecorder recorder;
        recorder.cancelAtCall(c.cancelAt);
        ActionRequest request{};
        recorder.attachTo(request);
        std::vector<int32_t> answers;
        for (int32_t status : c.statuses) {
            ProgressInfo record = dataRecord(line, 0, 1, 0);
            answers.push_back(report(request, status, &record));
        }
        EXPECT_EQ(answers, c.answers);
        const auto calls = recorder.calls();
        // Calls answered with 8 are recorded too but without lines, so four calls with a cancel at
        // the third leave two copied blocks.
        EXPECT_EQ(size_t(std::count_if(calls.begin(), calls.end(),
                                       [](const auto& call) { return !call.lines.empty(); })),
                  c.copiedBlocks);
    }
}

TEST(ProgressRecorder, FlagsRecordsItCannotTrust) {
    ProgressRecorder recorder;
    ActionRequest request{};
    recorder.attachTo(request);

    uint8_t line[12] = {};
    ProgressInfo noChannels = dataRecord(line, 0, 1, 0);
    noChannels.channels = 0;
    ProgressInfo noData = dataRecord(nullptr, 0, 1, 0);
    // Has no data flag, so its null data pointer is no fault, unlike that of noData.
    ProgressInfo progressOnly{};
    progressOnly.phase = PHASE_FOCUS;
    progressOnly.percent = 40;
    // A malformed data record is noted as a fault but still answered 0, so the library under test
    // runs on.
    EXPECT_EQ(report(request, 0, &noChannels), 0);
    EXPECT_EQ(report(request, 0, &noData), 0);
    EXPECT_EQ(report(request, 0, &progressOnly), 0);
    EXPECT_EQ(recorder.faults().size(), 2u);

    // A user value that names no live recorder is a fault of the library, answered with 8.
    EXPECT_EQ(request.callback(0, &progressOnly, request.user + 1), 8);
    EXPECT_EQ(recorder.faults().size(), 3u);
    EXPECT_EQ(recorder.calls().back().record.percent, 40);
}

TEST(FocusCheckRecorder, MovesTheSliderKeepsTheBestMeasureAndAcceptsOnRequest) {
    FocusCheckRecorder recorder;
    recorder.setSliderPositions({-50, 25});
    recorder.acceptAtCall(4);
    ActionRequest request{ACTION_FOCUS_CHECK, nullptr, nullptr, 0};
    recorder.attachTo(request);

    // One record serves all calls, so the position that one call leaves is what the next call
    // receives: call 2 comes in with -50 and goes out with 25.
    FocusCheckInfo info{};
    const uint16_t measures[] = {30, 70, 40, 10};
    for (uint16_t measure : measures) {
        info.measure = measure;
        EXPECT_EQ(report(request, 0, &info), 0);
        if (info.done) break;
    }
    const auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].positionOut, -50);
    EXPECT_EQ(calls[1].positionIn, -50);
    EXPECT_EQ(calls[2].positionOut, 25) << "the last position stays";
    EXPECT_EQ(info.done, 1);
    EXPECT_EQ(info.focusPosition, 25) << "accepting leaves the position";
    // The largest of 30, 70 and 40; the fourth call, with 10, is the accepting one.
    EXPECT_EQ(recorder.largestMeasure(), 70);
}

TEST(FocusCheckRecorder, CancelsOnRequestAndOnAStoppingLibrary) {
    FocusCheckRecorder cancelling;
    // The second call is the earliest at which the hosts look at a cancel, so the first must still
    // answer 0.
    cancelling.cancelAtCall(2);
    ActionRequest request{};
    cancelling.attachTo(request);
    FocusCheckInfo info{};
    EXPECT_EQ(report(request, 0, &info), 0);
    EXPECT_EQ(report(request, 0, &info), 8);
    EXPECT_EQ(info.done, 0);

    FocusCheckRecorder plain;
    // Overwrites the request's callback and user value, so the next report reaches plain although
    // the cancelling recorder is still live.
    plain.attachTo(request);
    EXPECT_EQ(report(request, 3, &info), 8);
}

TEST(ExportProgressRecorder, RecordsProgressAndKeepsTheCancelFlag) {
    ExportProgressRecorder recorder;
    recorder.cancelAtCall(3);
    ExportProgressScope scope(recorder);
    // The assignment compiles only while exportProgress keeps the signature that the plug-ins
    // expect.
    const ExportProgressProc progress = &exportProgress;

    std::vector<int32_t> answers;
    // The third call, with 20 done, is the first to answer 1, and the fourth shows that the flag
    // stays set.
    for (int32_t done : {0, 10, 20, 30}) answers.push_back(progress(done, 40, 0));

    EXPECT_EQ(answers, (std::vector<int32_t>{0, 0, 1, 1}));
    const auto calls = recorder.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].total, 40);
    EXPECT_EQ(calls[3].done, 30);
    EXPECT_EQ(calls[3].reserved, 0);
}

}  // namespace
}  // namespace pexora::test
