// The five entry points of the transport library. One library object holds all state; no
// exception leaves an entry point.
#include <memory>

#include "pexora/transport_records.h"
#include "transport/src/transport_library.h"

namespace {

using pexora::transport::TransportLibrary;

// Null before QFSScsiLibInit, after QFSScsiLibEnd and after a failed start; the other entry points
// test for that before using it.
std::unique_ptr<TransportLibrary>& library() {
    static std::unique_ptr<TransportLibrary> instance;
    return instance;
}

// Scanner indexes travel in the low half of an int.
std::uint16_t scannerIndex(int index) { return static_cast<std::uint16_t>(static_cast<unsigned>(index) & 0xFFFFu); }

} // namespace

#define QFSIF_EXPORT extern "C" __attribute__((visibility("default")))

QFSIF_EXPORT int QFSScsiLibInit() noexcept {
    try {
        // The old library is destroyed before the new one is created, so two never exist side by
        // side, and a failed restart leaves none.
        library().reset();
        library() = TransportLibrary::create();
        return library() ? 0 : -1;
    } catch (...) {
        library().reset();
        return -1;
    }
}

QFSIF_EXPORT void QFSScsiLibEnd() noexcept {
    try {
        library().reset();
    } catch (...) {
    }
}

QFSIF_EXPORT int QFSScsiExecCommand(int index, ScsiRequest* request) noexcept {
    if (!request || !library()) return -1;
    try {
        // The index is cut to 16 bits: -1 becomes 65535 and 65536 becomes 0.
        return library()->execute(scannerIndex(index), *request);
    } catch (...) {
        return -1;
    }
}

QFSIF_EXPORT int QFSScsiGetTotalScanner() noexcept {
    if (!library()) return 0;
    try {
        return library()->totalScanners();
    } catch (...) {
        // A failure looks the same to the caller as having no scanner.
        return 0;
    }
}

QFSIF_EXPORT int QFSScsiGetScannerInfo(int index, ScannerInfo* info) noexcept {
    if (!info) return -1;
    try {
        // Without a library the record is still cleared, so the caller does not read values left
        // from an earlier call.
        if (!library()) {
            *info = ScannerInfo{};
            return -1;
        }
        return library()->scannerInfo(scannerIndex(index), *info);
    } catch (...) {
        return -1;
    }
}
