// The stand-in defect-correction kit with failures on demand: every entry point forwards to
// lib/libDICETVN003.so, except the one the test names, which answers the test's value on its n-th
// call (0: on every call). The kit can also stand for one that works long between buffer
// requests: each strip the kit repairs then takes a number of further DICEProcess
// calls of the given length, during which the kit asks for no buffer and hands none back. The test
// sets the rule through PxFailingDiceSet and PxFailingDiceSlowStrips, and reads the time of the
// last DICEEnd (steady clock, ns) through PxFailingDiceLastEnd.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "pexora/kit_records.h"
#include "sibling_kit.h"

namespace {

struct Rule {
    std::string entry;
    int32_t occurrence = 0;
    int32_t result = 0;
    int32_t calls = 0;
    int32_t sliceMs = 0;     // length of each further call of a slow strip
    int32_t slices = 0;      // further calls per strip
    int32_t busyLeft = 0;    // further calls left of the strip in work
    std::deque<DiceBufferDesc> held;  // repaired strips not yet handed back
};

std::mutex mutex;
Rule rule;
std::atomic<int64_t> lastEnd{0};

// Whether this call of entry fails, and with what.
bool fails(const char* entry, int32_t& result) {
    std::lock_guard lock(mutex);
    if (rule.entry != entry) return false;
    ++rule.calls;
    if (rule.occurrence != 0 && rule.calls != rule.occurrence) return false;
    result = rule.result;
    return true;
}

void* realKit() {
    static void* handle = pexora::test_kits::loadSiblingLibrary(reinterpret_cast<void*>(&realKit), "libDICETVN003.so");
    return handle;
}

template <typename Proc>
Proc real(const char* name) {
    return pexora::test_kits::entryPoint<Proc>(realKit(), name);
}

} // namespace

#define PX_EXPORT extern "C" __attribute__((visibility("default")))

PX_EXPORT void PxFailingDiceSet(const char* entry, int32_t occurrence, int32_t result) {
    std::lock_guard lock(mutex);
    rule = Rule{};
    rule.entry = entry ? entry : "";
    rule.occurrence = occurrence;
    rule.result = result;
}

PX_EXPORT void PxFailingDiceSlowStrips(int32_t sliceMs, int32_t slices) {
    std::lock_guard lock(mutex);
    rule = Rule{};
    rule.sliceMs = sliceMs;
    rule.slices = slices;
}

PX_EXPORT int64_t PxFailingDiceLastEnd() { return lastEnd.load(); }

PX_EXPORT int32_t DICELoad() { return real<DiceLoadProc>("DICELoad")(); }
PX_EXPORT int32_t DICEUnload() { return real<DiceUnloadProc>("DICEUnload")(); }
PX_EXPORT int32_t DICEVersion() { return real<DiceVersionProc>("DICEVersion")(); }
PX_EXPORT DiceHandle DICENew(int32_t variant) { return real<DiceNewProc>("DICENew")(variant); }
PX_EXPORT int32_t DICEDelete(DiceHandle h) { return real<DiceDeleteProc>("DICEDelete")(h); }
PX_EXPORT int32_t DICEInit(DiceHandle h, const DiceParams* p, DiceReply* r) {
    int32_t result = 0;
    return fails("DICEInit", result) ? result : real<DiceInitProc>("DICEInit")(h, p, r);
}
PX_EXPORT int32_t DICEBegin(DiceHandle h, int32_t in, int32_t out) {
    int32_t result = 0;
    return fails("DICEBegin", result) ? result : real<DiceBeginProc>("DICEBegin")(h, in, out);
}
PX_EXPORT int32_t DICEEnd(DiceHandle h) {
    {
        std::lock_guard lock(mutex);
        rule.held.clear();
        rule.busyLeft = 0;
    }
    const int32_t r = real<DiceEndProc>("DICEEnd")(h);
    lastEnd = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return r;
}
PX_EXPORT int32_t DICEAbort(DiceHandle h) { return real<DiceAbortProc>("DICEAbort")(h); }
PX_EXPORT int32_t DICEProcess(DiceHandle h) {
    int32_t delay = 0, slices = 0;
    {
        std::lock_guard lock(mutex);
        slices = rule.slices;
        if (rule.busyLeft > 0) {
            // A strip in work: one more slice of it.
            delay = rule.sliceMs;
            --rule.busyLeft;
        }
    }
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (slices == 0) return real<DiceProcessProc>("DICEProcess")(h);
    std::lock_guard lock(mutex);
    if (rule.busyLeft > 0 || !rule.held.empty()) return 0;
    const int32_t r = real<DiceProcessProc>("DICEProcess")(h);
    // A strip the real kit repaired is kept back until its further calls are done.
    DiceBufferDesc done{};
    if (real<DiceDequeueBuffProc>("DICEDequeueOutputBuff")(h, &done)) {
        rule.held.push_back(done);
        rule.busyLeft = rule.slices;
    }
    return r;
}
// A kit still working on a strip has not completed.
PX_EXPORT int32_t DICEComplete(DiceHandle h) {
    {
        std::lock_guard lock(mutex);
        if (rule.busyLeft > 0 || !rule.held.empty()) return 0;
    }
    return real<DiceCompleteProc>("DICEComplete")(h);
}
PX_EXPORT int32_t DICEQueueInputBuff(DiceHandle h, uint16_t* r, uint16_t* g, uint16_t* b, uint16_t* ir) {
    int32_t result = 0;
    return fails("DICEQueueInputBuff", result) ? result : real<DiceQueueInputBuffProc>("DICEQueueInputBuff")(h, r, g, b, ir);
}
PX_EXPORT int32_t DICEQueueOutputBuff(DiceHandle h, uint16_t* r, uint16_t* g, uint16_t* b) {
    int32_t result = 0;
    return fails("DICEQueueOutputBuff", result) ? result : real<DiceQueueOutputBuffProc>("DICEQueueOutputBuff")(h, r, g, b);
}
PX_EXPORT int32_t DICEDequeueInputBuff(DiceHandle h, DiceBufferDesc* d) {
    return real<DiceDequeueBuffProc>("DICEDequeueInputBuff")(h, d);
}
PX_EXPORT int32_t DICEDequeueOutputBuff(DiceHandle h, DiceBufferDesc* d) {
    int32_t result = 0;
    if (fails("DICEDequeueOutputBuff", result)) return result;
    {
        std::lock_guard lock(mutex);
        if (rule.busyLeft > 0) return 0;
        if (!rule.held.empty()) {
            *d = rule.held.front();
            rule.held.pop_front();
            return 1;
        }
    }
    return real<DiceDequeueBuffProc>("DICEDequeueOutputBuff")(h, d);
}
// A kit at work on a strip asks for nothing.
static bool busy() {
    std::lock_guard lock(mutex);
    return rule.busyLeft > 0;
}
PX_EXPORT int32_t DICENeedInputBuff(DiceHandle h) { return busy() ? 0 : real<DiceNeedBuffProc>("DICENeedInputBuff")(h); }
PX_EXPORT int32_t DICENeedOutputBuff(DiceHandle h) { return busy() ? 0 : real<DiceNeedBuffProc>("DICENeedOutputBuff")(h); }
