// The stand-in defect-correction kit with failures on demand: every entry point forwards to
// lib/libDICETVN003.so, except the one the test names, which answers the test's value on its n-th
// call (0: on every call). DICEProcess can also be slowed down, to stand for a kit that works long
// between buffer requests. The test sets the rule through PxFailingDiceSet.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "pexora/kit_records.h"

namespace {

struct Rule {
    std::string entry;
    int32_t occurrence = 0;
    int32_t result = 0;
    int32_t processDelayMs = 0;
    int32_t calls = 0;
};

std::mutex mutex;
Rule rule;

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
    static void* handle = [] {
        Dl_info self{};
        dladdr(reinterpret_cast<void*>(&realKit), &self);
        std::string path = self.dli_fname ? self.dli_fname : "";
        path = path.substr(0, path.find_last_of('/') + 1) + "libDICETVN003.so";
        return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }();
    return handle;
}

template <typename Proc>
Proc real(const char* name) {
    return reinterpret_cast<Proc>(dlsym(realKit(), name));
}

} // namespace

#define PX_EXPORT extern "C" __attribute__((visibility("default")))

PX_EXPORT void PxFailingDiceSet(const char* entry, int32_t occurrence, int32_t result, int32_t processDelayMs) {
    std::lock_guard lock(mutex);
    rule = Rule{entry ? entry : "", occurrence, result, processDelayMs, 0};
}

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
PX_EXPORT int32_t DICEEnd(DiceHandle h) { return real<DiceEndProc>("DICEEnd")(h); }
PX_EXPORT int32_t DICEAbort(DiceHandle h) { return real<DiceAbortProc>("DICEAbort")(h); }
PX_EXPORT int32_t DICEProcess(DiceHandle h) {
    int32_t delay = 0;
    {
        std::lock_guard lock(mutex);
        delay = rule.processDelayMs;
    }
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return real<DiceProcessProc>("DICEProcess")(h);
}
PX_EXPORT int32_t DICEComplete(DiceHandle h) { return real<DiceCompleteProc>("DICEComplete")(h); }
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
    return fails("DICEDequeueOutputBuff", result) ? result : real<DiceDequeueBuffProc>("DICEDequeueOutputBuff")(h, d);
}
PX_EXPORT int32_t DICENeedInputBuff(DiceHandle h) { return real<DiceNeedBuffProc>("DICENeedInputBuff")(h); }
PX_EXPORT int32_t DICENeedOutputBuff(DiceHandle h) { return real<DiceNeedBuffProc>("DICENeedOutputBuff")(h); }
