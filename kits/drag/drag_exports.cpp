// Entry points of the grain/colour-restoration kit, bound by name by the scanner library. The
// same engine is built into each kit file; a file accepts only its own engine variants.
#include <algorithm>
#include <array>
#include <memory>

#include "platform/guarded_call.h"
#include "kits/common/kit_export.h"
#include "kits/common/handle_registry.h"
#include "kits/drag/drag_engine.h"
#include "pexora/kit_records.h"

#ifndef PEXORA_DRAG_VARIANTS
#error "PEXORA_DRAG_VARIANTS lists the engine variants of this kit file"
#endif


namespace {

using pexora::platform::guarded;
using pexora::kits::drag::DragEngine;

constexpr int32_t kVersion = 0x0102;
// The array takes its length and type from the macro's comma-separated list, which must hold at
// least one value, all of the same type.
constexpr std::array kVariants{PEXORA_DRAG_VARIANTS};

// Built on first use, and the language makes that initialisation thread-safe, so no entry point
// depends on DRAGLoad having run.
pexora::kits::HandleRegistry<DragEngine>& engines() {
    static pexora::kits::HandleRegistry<DragEngine> registry;
    return registry;
}

// The registry keeps ownership; the pointer is good only until DRAGDelete removes the engine.
DragEngine* engineOf(DragHandle handle) { return engines().find(handle); }

// Callers may pass no detail; the kit then writes into a scratch value.
int32_t& detailOf(int32_t* detail, int32_t& scratch) { return detail != nullptr ? *detail : scratch; }

}  // namespace

extern "C" {

PEXORA_KIT_EXPORT int32_t DRAGLoad(void) noexcept { return 0; }

PEXORA_KIT_EXPORT int32_t DRAGUnload(void) noexcept { return 0; }

PEXORA_KIT_EXPORT int32_t DRAGVersion(void) noexcept { return kVersion; }

// Returns a null handle for a variant outside this kit file's list. The other two arguments are
// accepted and ignored.
PEXORA_KIT_EXPORT DragHandle DRAGNew(int32_t variant, int32_t, int32_t) noexcept {
    if (std::find(kVariants.begin(), kVariants.end(), variant) == kVariants.end()) return nullptr;
    return guarded(nullptr, [] { return engines().add(std::make_unique<DragEngine>()); });
}

// Destroys the engine. The pool blocks are handed back by DRAGEnd, not here, so that call comes
// first.
PEXORA_KIT_EXPORT int32_t DRAGDelete(DragHandle handle) noexcept {
    return engines().remove(handle) ? 0 : DRAG_ERR_FAILED;
}

PEXORA_KIT_EXPORT int32_t DRAGInit(DragHandle handle, DragMainRecord* record,
                                   DragAnswer* answer, int32_t* detail) noexcept {
    int32_t scratch = 0;
    int32_t& out = detailOf(detail, scratch);
    // Cleared before the handle is checked, so a refused call does not leave an old reason in the
    // caller's variable.
    out = DRAG_DETAIL_NONE;
    DragEngine* engine = engineOf(handle);
    if (engine == nullptr || record == nullptr || answer == nullptr) return DRAG_ERR_FAILED;
    // The engine's vectors grow during init, so an exception here points to memory, hence a
    // failure value other than the general one.
    return guarded(DRAG_ERR_MEMORY, [&] { return engine->init(*record, *answer, out); });
}

PEXORA_KIT_EXPORT int32_t DRAGSetStatisticsImageInfo(DragHandle handle, DragImageDesc* image) noexcept {
    DragEngine* engine = engineOf(handle);
    if (engine == nullptr || image == nullptr) return DRAG_ERR_FAILED;
    return guarded(DRAG_ERR_FAILED, [&] { return engine->setStatisticsImage(*image); });
}

PEXORA_KIT_EXPORT int32_t DRAGBegin(DragHandle handle, int32_t* detail) noexcept {
    int32_t scratch = 0;
    int32_t& out = detailOf(detail, scratch);
    out = DRAG_DETAIL_NONE;
    DragEngine* engine = engineOf(handle);
    if (engine == nullptr) return DRAG_ERR_FAILED;
    return guarded(DRAG_ERR_FAILED, [&] { return engine->begin(out); });
}

PEXORA_KIT_EXPORT int32_t DRAGEnd(DragHandle handle, int32_t* detail) noexcept {
    int32_t scratch = 0;
    int32_t& out = detailOf(detail, scratch);
    DragEngine* engine = engineOf(handle);
    if (engine == nullptr) return DRAG_ERR_FAILED;
    return guarded(DRAG_ERR_FAILED, [&] { return engine->end(out); });
}

PEXORA_KIT_EXPORT int32_t DRAGAbort(DragHandle handle, int32_t* detail) noexcept {
    int32_t scratch = 0;
    int32_t& out = detailOf(detail, scratch);
    DragEngine* engine = engineOf(handle);
    if (engine == nullptr) return DRAG_ERR_FAILED;
    // Needs no guard, since abort only assigns fields and cannot throw.
    return engine->abort(out);
}

// Both outputs are optional and fall back to separate scratch values. percent is written only when
// the step succeeds, so callers should check the return value before using it.
PEXORA_KIT_EXPORT int32_t DRAGProcess(DragHandle handle, int32_t rows, int32_t* percent,
                                      int32_t* detail) noexcept {
    int32_t scratchDetail = 0;
    int32_t scratchPercent = 0;
    int32_t& out = detailOf(detail, scratchDetail);
    int32_t& done = detailOf(percent, scratchPercent);
    out = DRAG_DETAIL_NONE;
    DragEngine* engine = engineOf(handle);
    if (engine == nullptr) return DRAG_ERR_FAILED;
    return guarded(DRAG_ERR_FAILED, [&] { return engine->process(rows, done, out); });
}

// Returns 0 for an unknown handle and for a failed or aborted pass as well as for an unfinished
// one. A loop that waits for 1 must therefore also stop on an error from DRAGProcess.
PEXORA_KIT_EXPORT int32_t DRAGComplete(DragHandle handle) noexcept {
    DragEngine* engine = engineOf(handle);
    return engine != nullptr && engine->complete() ? 1 : 0;
}

// Rows are pulled through the library's row callback when the kit needs them, so a hint of
// how far the input has come changes nothing; the call is accepted for completeness.
PEXORA_KIT_EXPORT int32_t DRAGSetAvailableInputRow(DragHandle handle, int32_t) noexcept {
    return engineOf(handle) != nullptr ? 0 : DRAG_ERR_FAILED;
}

}  // extern "C"
