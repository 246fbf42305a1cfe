// The stand-in restoration kit with failures on demand: every entry point forwards to the stand-in
// kit of model 3 (lib/libDRAGLib.so), except the one the test names, which answers the test's
// result and detail on its n-th call (0: on every call). The test sets the rule through
// PxFailingDragSet and reads how often an entry was called through PxFailingDragCalls.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "pexora/kit_records.h"
#include "sibling_kit.h"

namespace {

// Stands between the caller and the model 3 kit and replaces chosen answers with the test's own.
// Five entry points, from DRAGInit to DRAGProcess, first ask fails(), which counts the call and
// compares it with the single rule in force; if it does not fail, the call goes on to the real kit
// with its arguments unchanged. The rule and the counts are shared by all handles, so a rule set
// for one engine also hits another.
struct Rule {
    std::string entry;
    int32_t occurrence = 0;
    int32_t result = 0;
    int32_t detail = 0;
    int32_t calls = 0;
};

// Guards rule and calls. It is held only for the bookkeeping and released before the real kit
// runs, so a long DRAGProcess does not block a test that reads the counts.
std::mutex mutex;
Rule rule;
// Totals per entry point. Setting a new rule does not clear them, so a test that needs the calls
// of one phase has to subtract an earlier reading.
std::map<std::string, int32_t> calls;

// Whether this call of entry fails, and with what.
bool fails(const char* entry, int32_t& result, int32_t* detail) {
    std::lock_guard lock(mutex);
    // Counted before the rule is looked at, so failed and forwarded calls both show up.
    ++calls[entry];
    if (rule.entry != entry) return false;
    ++rule.calls;
    // With occurrence 2 the first call is forwarded, the second fails and the third is forwarded
    // again. With 0 each call fails.
    if (rule.occurrence != 0 && rule.calls != rule.occurrence) return false;
    result = rule.result;
    if (detail) *detail = rule.detail;
    return true;
}

void* realKit() {
    // A static local, so the library is opened once, on first use, even with several threads. The
    // function's own address tells the loader which folder to search.
    static void* handle = pexora::test_kits::loadSiblingLibrary(reinterpret_cast<void*>(&realKit), "libDRAGLib.so");
    return handle;
}

template <typename Proc>
Proc real(const char* name) {
    return pexora::test_kits::entryPoint<Proc>(realKit(), name);
}

} // namespace

#define PX_EXPORT extern "C" __attribute__((visibility("default")))

PX_EXPORT void PxFailingDragSet(const char* entry, int32_t occurrence, int32_t result, int32_t detail) {
    std::lock_guard lock(mutex);
    // Replacing the whole rule also sets its call count back to 0, so occurrence counts from this
    // moment. A null name is swapped out first because std::string cannot be built from null.
    rule = Rule{entry ? entry : "", occurrence, result, detail, 0};
}

PX_EXPORT int32_t PxFailingDragCalls(const char* entry) {
    std::lock_guard lock(mutex);
    // Uses find rather than the index operator, so asking about an entry that was not called adds
    // nothing to the map.
    const auto it = calls.find(entry ? entry : "");
    return it == calls.end() ? 0 : it->second;
}

// Entries that forward directly like this one bypass fails(): a rule naming them has no effect,
// and their count stays 0.
PX_EXPORT int32_t DRAGLoad() { return real<DragLoadProc>("DRAGLoad")(); }
PX_EXPORT int32_t DRAGUnload() { return real<DragUnloadProc>("DRAGUnload")(); }
PX_EXPORT int32_t DRAGVersion() { return real<DragVersionProc>("DRAGVersion")(); }
PX_EXPORT DragHandle DRAGNew(int32_t variant, int32_t a, int32_t b) { return real<DragNewProc>("DRAGNew")(variant, a, b); }
PX_EXPORT int32_t DRAGDelete(DragHandle h) { return real<DragDeleteProc>("DRAGDelete")(h); }
PX_EXPORT int32_t DRAGInit(DragHandle h, DragMainRecord* record, DragAnswer* answer, int32_t* detail) {
    int32_t result = 0;
    // On a forced failure the real kit is not called at all, so record and answer stay as the
    // caller passed them.
    return fails("DRAGInit", result, detail) ? result : real<DragInitProc>("DRAGInit")(h, record, answer, detail);
}
PX_EXPORT int32_t DRAGSetStatisticsImageInfo(DragHandle h, const DragImageDesc* image) {
    int32_t result = 0;
    // This entry point has no detail parameter, so the rule's detail is dropped and only its
    // result is returned.
    return fails("DRAGSetStatisticsImageInfo", result, nullptr)
               ? result
               : real<DragSetStatisticsImageInfoProc>("DRAGSetStatisticsImageInfo")(h, image);
}
PX_EXPORT int32_t DRAGBegin(DragHandle h, int32_t* detail) {
    int32_t result = 0;
    return fails("DRAGBegin", result, detail) ? result : real<DragBeginProc>("DRAGBegin")(h, detail);
}
PX_EXPORT int32_t DRAGEnd(DragHandle h, int32_t* detail) {
    int32_t result = 0;
    return fails("DRAGEnd", result, detail) ? result : real<DragEndProc>("DRAGEnd")(h, detail);
}
PX_EXPORT int32_t DRAGAbort(DragHandle h, int32_t* detail) { return real<DragAbortProc>("DRAGAbort")(h, detail); }
PX_EXPORT int32_t DRAGProcess(DragHandle h, int32_t rows, int32_t* percent, int32_t* detail) {
    int32_t result = 0;
    // A forced failure leaves percent unwritten; only result and detail come from the rule.
    return fails("DRAGProcess", result, detail) ? result : real<DragProcessProc>("DRAGProcess")(h, rows, percent, detail);
}
PX_EXPORT int32_t DRAGComplete(DragHandle h) { return real<DragCompleteProc>("DRAGComplete")(h); }
PX_EXPORT int32_t DRAGSetAvailableInputRow(DragHandle h, int32_t row) {
    return real<DragSetAvailableInputRowProc>("DRAGSetAvailableInputRow")(h, row);
}
