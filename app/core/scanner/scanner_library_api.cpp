/*
 * Fills the library's function table by looking up each exported name in turn. It stops at the
 * first name without an address and hands that name back.
 */
#include "app/core/scanner/scanner_library_api.h"

namespace pexora::core {

namespace {

template <typename Function>
bool bindEntry(const SymbolLookup& lookup, const char* name, Function& slot) {
    // The slot is written before the test, so a failed lookup leaves null there even over an
    // earlier address.
    slot = reinterpret_cast<Function>(lookup(name));
    return slot != nullptr;
}

} // namespace

const char* BindScannerLibraryApi(const SymbolLookup& lookup, ScannerLibraryApi& api) {
    // Index and member must stay paired: the cast accepts any address, so a swapped pair would
    // still bind.
    const auto& n = kScannerLibraryEntryPoints;
    if (!bindEntry(lookup, n[0], api.QFSLibInit)) return n[0];
    if (!bindEntry(lookup, n[1], api.QFSLibEnd)) return n[1];
    if (!bindEntry(lookup, n[2], api.QFSNewScanner)) return n[2];
    if (!bindEntry(lookup, n[3], api.QFSDeleteScanner)) return n[3];
    if (!bindEntry(lookup, n[4], api.QFSGetAvailableScanFunction)) return n[4];
    if (!bindEntry(lookup, n[5], api.QFSAction)) return n[5];
    if (!bindEntry(lookup, n[6], api.QFSGetTotalScanner)) return n[6];
    if (!bindEntry(lookup, n[7], api.QFSGetScannerInfo)) return n[7];
    if (!bindEntry(lookup, n[8], api.QFSGetAvailableFilmFormat)) return n[8];
    if (!bindEntry(lookup, n[9], api.QFSGetImageAbility)) return n[9];
    if (!bindEntry(lookup, n[10], api.QFSGetState)) return n[10];
    return nullptr;
}

} // namespace pexora::core
