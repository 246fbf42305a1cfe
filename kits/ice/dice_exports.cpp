// Entry points of the defect-correction kit, bound by name by the scanner library.
#include <memory>
#include <new>

#include "platform/guarded_call.h"
#include "kits/common/kit_export.h"
#include "kits/common/handle_registry.h"
#include "kits/ice/dice_engine.h"
#include "pexora/kit_records.h"

namespace {

using pexora::platform::guarded;
using pexora::kits::ice::DiceEngine;

constexpr int32_t kVersion = 0x0103;
// Answer of the yes/no entry points for "not now", and also for a handle that isn't found, so a
// caller can't tell the two apart from the result.
constexpr int32_t kNo = 0;

// The registry is a function-local static, so it is built at the first call rather than while the
// library is being loaded.
pexora::kits::HandleRegistry<DiceEngine>& engines() {
    static pexora::kits::HandleRegistry<DiceEngine> registry;
    return registry;
}

DiceEngine* engineOf(DiceHandle handle) { return engines().find(handle); }

}  // namespace

extern "C" {

PEXORA_KIT_EXPORT int32_t DICELoad(void) noexcept { return 0; }

PEXORA_KIT_EXPORT int32_t DICEUnload(void) noexcept { return 0; }

PEXORA_KIT_EXPORT int32_t DICEVersion(void) noexcept { return kVersion; }

// The variant is checked but not handed on: both accepted values get the same kind of engine. The
// registry owns the engine from here on, and the caller holds only the handle until DICEDelete.
PEXORA_KIT_EXPORT DiceHandle DICENew(int32_t variant) noexcept {
    if (variant != DICE_VARIANT_MODEL8 && variant != DICE_VARIANT_MODEL9) return nullptr;
    return guarded(nullptr, [] { return engines().add(std::make_unique<DiceEngine>()); });
}

// A handle the registry can't remove answers DICE_ERR_STATE, whereas the run calls below answer
// DICE_ERR_PARAMS for an unknown one.
PEXORA_KIT_EXPORT int32_t DICEDelete(DiceHandle handle) noexcept {
    return engines().remove(handle) ? 0 : DICE_ERR_STATE;
}

PEXORA_KIT_EXPORT int32_t DICEInit(DiceHandle handle, const DiceParams* params,
                                   DiceReply* reply) noexcept {
    DiceEngine* engine = engineOf(handle);
    // All three pointers are tested first because the call below turns them into references.
    if (engine == nullptr || params == nullptr || reply == nullptr) return DICE_ERR_PARAMS;
    return guarded(DICE_ERR_MEMORY, [&] { return engine->init(*params, *reply); });
}

PEXORA_KIT_EXPORT int32_t DICEBegin(DiceHandle handle, int32_t inputBuffers,
                                    int32_t outputBuffers) noexcept {
    DiceEngine* engine = engineOf(handle);
    if (engine == nullptr) return DICE_ERR_PARAMS;
    return guarded(DICE_ERR_MEMORY, [&] { return engine->begin(inputBuffers, outputBuffers); });
}

// Runs outside guarded, so end() must not throw: an exception leaving a noexcept function
// terminates the process.
PEXORA_KIT_EXPORT int32_t DICEEnd(DiceHandle handle) noexcept {
    DiceEngine* engine = engineOf(handle);
    return engine == nullptr ? DICE_ERR_PARAMS : engine->end();
}

// Stops a run like DICEEnd: the buffers lent so far are given up without being handed back.
PEXORA_KIT_EXPORT int32_t DICEAbort(DiceHandle handle) noexcept {
    DiceEngine* engine = engineOf(handle);
    return engine == nullptr ? DICE_ERR_PARAMS : engine->end();
}

// A result of 0 doesn't say that a strip was repaired, since process() returns nothing; progress
// has to be read from DICEComplete and the queue calls.
PEXORA_KIT_EXPORT int32_t DICEProcess(DiceHandle handle) noexcept {
    DiceEngine* engine = engineOf(handle);
    if (engine == nullptr) return DICE_ERR_PARAMS;
    return guarded(DICE_ERR_MEMORY, [&] {
        engine->process();
        return 0;
    });
}

// An unknown handle reads as an unfinished run, so a loop that waits on this answer alone would
// not end with a bad handle.
PEXORA_KIT_EXPORT int32_t DICEComplete(DiceHandle handle) noexcept {
    DiceEngine* engine = engineOf(handle);
    return engine != nullptr && engine->complete() ? 1 : kNo;
}

// Passes the engine's refusal on as 0; the plane pointers are not tested at this level.
PEXORA_KIT_EXPORT int32_t DICEQueueInputBuff(DiceHandle handle, uint16_t* red,
                                             uint16_t* green, uint16_t* blue,
                                             uint16_t* infrared) noexcept {
    DiceEngine* engine = engineOf(handle);
    if (engine == nullptr) return kNo;
    return guarded(kNo, [&] { return engine->queueInput(red, green, blue, infrared) ? 1 : 0; });
}

PEXORA_KIT_EXPORT int32_t DICEQueueOutputBuff(DiceHandle handle, uint16_t* red,
                                              uint16_t* green,
                                              uint16_t* blue) noexcept {
    DiceEngine* engine = engineOf(handle);
    if (engine == nullptr) return kNo;
    return guarded(kNo, [&] { return engine->queueOutput(red, green, blue) ? 1 : 0; });
}

PEXORA_KIT_EXPORT int32_t DICEDequeueInputBuff(DiceHandle handle,
                                               DiceBufferDesc* out) noexcept {
    DiceEngine* engine = engineOf(handle);
    // The test of out comes before the dequeue, so a null record can't take a buffer off the
    // engine's queue and lose it.
    return engine != nullptr && out != nullptr && engine->dequeueInput(*out) ? 1 : kNo;
}

PEXORA_KIT_EXPORT int32_t DICEDequeueOutputBuff(DiceHandle handle,
                                                DiceBufferDesc* out) noexcept {
    DiceEngine* engine = engineOf(handle);
    return engine != nullptr && out != nullptr && engine->dequeueOutput(*out) ? 1 : kNo;
}

PEXORA_KIT_EXPORT int32_t DICENeedInputBuff(DiceHandle handle) noexcept {
    DiceEngine* engine = engineOf(handle);
    return engine != nullptr && engine->needInput() ? 1 : kNo;
}

PEXORA_KIT_EXPORT int32_t DICENeedOutputBuff(DiceHandle handle) noexcept {
    DiceEngine* engine = engineOf(handle);
    return engine != nullptr && engine->needOutput() ? 1 : kNo;
}

}  // extern "C"
