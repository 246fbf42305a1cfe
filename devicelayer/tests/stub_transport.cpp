// A transport library for the device layer's own tests: the five entry points over a list of
// model types that the test sets, with call counters. Built once complete and once without its
// enumeration entry point, to show a binding that fails half-way.
#include <cstdint>
#include <cstring>

#include "pexora/transport_records.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
struct StubState {
    std::int32_t models[16] = {};
    std::int32_t count = 0;
    std::int32_t initResult = 0;
    std::int32_t initCalls = 0;
    std::int32_t endCalls = 0;
    std::int32_t totalCalls = 0;
    std::int32_t infoCalls = 0;
} g;
} // namespace

STUB_EXPORT void StubTransportConfigure(const std::int32_t* models, std::int32_t count, std::int32_t initResult) noexcept {
    g = StubState{};
    g.count = count < 0 ? 0 : (count > 16 ? 16 : count);
    for (std::int32_t i = 0; i < g.count; ++i) g.models[i] = models[i];
    g.initResult = initResult;
}

STUB_EXPORT void StubTransportCalls(std::int32_t* init, std::int32_t* end, std::int32_t* total, std::int32_t* info) noexcept {
    *init = g.initCalls;
    *end = g.endCalls;
    *total = g.totalCalls;
    *info = g.infoCalls;
}

STUB_EXPORT std::int32_t QFSScsiLibInit() noexcept {
    ++g.initCalls;
    return g.initResult;
}

STUB_EXPORT void QFSScsiLibEnd() noexcept { ++g.endCalls; }

STUB_EXPORT std::int32_t QFSScsiExecCommand(std::int32_t, ScsiRequest*) noexcept { return -1; }

#ifndef STUB_WITHOUT_ENUMERATION
STUB_EXPORT std::int32_t QFSScsiGetTotalScanner() noexcept {
    ++g.totalCalls;
    return g.count > 8 ? 8 : g.count;
}
#endif

STUB_EXPORT std::int32_t QFSScsiGetScannerInfo(std::int32_t index, ScannerInfo* info) noexcept {
    ++g.infoCalls;
    std::memset(info, 0, sizeof *info);
    const std::int32_t n = index & 0xFFFF;
    if (n >= g.count || n >= 8) return -1;
    info->modelType = g.models[n];
    info->interfaceKind = INTERFACE_SCSI;
    std::strcpy(info->modelName, "Stub scanner");
    return 0;
}
