/* The entry points of the device layer (lib/libQFSBaseLib.so), for the scanner library that
   links it and for tests that load it by name. An index argument carries the scanner index
   (0-7) in its low 16 bits; results are StatusCode values unless noted. */
#ifndef PEXORA_QFS_BASE_LIB_H
#define PEXORA_QFS_BASE_LIB_H

#include <stdint.h>

#include "pexora/device_records.h"
#include "pexora/host_records.h"
#include "pexora/transport_records.h"

#ifdef __cplusplus
#define QFSBASE_NOEXCEPT noexcept
extern "C" {
#else
#define QFSBASE_NOEXCEPT
#endif

#define QFSBASE_API __attribute__((visibility("default")))

/* -1 when the transport cannot be bound, else the transport's own initialisation result. */
QFSBASE_API int32_t QFSBaseLibInit(void) QFSBASE_NOEXCEPT;
QFSBASE_API void QFSBaseLibEnd(void) QFSBASE_NOEXCEPT;
/* 0, or 2 (no host functions), 4 (no scanner, or a model no driver class serves),
   7 (memory; the object stays for QFSBaseDeleteScanner), or the result of opening the scanner. */
QFSBASE_API int32_t QFSBaseNewScanner(int32_t index, const HostCallbacks* host) QFSBASE_NOEXCEPT;
/* Closes the scanner, saves its base data and gives its buffers back; 0. */
QFSBASE_API int32_t QFSBaseDeleteScanner(int32_t index) QFSBASE_NOEXCEPT;
/* The action's result; 2 for an empty slot or an action code the device layer does not take. */
QFSBASE_API int32_t QFSBaseAction(int32_t index, const ActionRequest* request) QFSBASE_NOEXCEPT;
/* 0 with the FilmFormatBit mask; -1 for an empty slot. */
QFSBASE_API int32_t QFSBaseGetAvailableFilmFormat(int32_t index, int32_t* mask) QFSBASE_NOEXCEPT;
/* 0; -1 for an unknown format (every size zero) or an empty slot. */
QFSBASE_API int32_t QFSBaseGetImageAbility(int32_t index, int32_t format, ImageAbility* ability) QFSBASE_NOEXCEPT;
/* The state result; 34 while a base scan runs on any index; 2 for an empty slot. */
QFSBASE_API int32_t QFSBaseGetState(int32_t index, ScannerState* state) QFSBASE_NOEXCEPT;
/* Number of scanners found (a fresh enumeration). */
QFSBASE_API int32_t QFSBaseGetTotalScanner(void) QFSBASE_NOEXCEPT;
/* 0, or -1 for an index without a scanner. */
QFSBASE_API int32_t QFSBaseGetScannerInfo(int32_t index, ScannerInfo* info) QFSBASE_NOEXCEPT;
/* 0; -1 for an empty slot. */
QFSBASE_API int32_t QFSGetScannerExtInfo(int32_t index, ScannerExtInfo* info) QFSBASE_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif
