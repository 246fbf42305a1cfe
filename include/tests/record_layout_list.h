/* Every shared record and its fields, listed once so that the C and the C++ compiler can each
   report the layout they see. */
#ifndef PEXORA_RECORD_LAYOUT_LIST_H
#define PEXORA_RECORD_LAYOUT_LIST_H

#include <stddef.h>

#include "pexora/device_records.h"
#include "pexora/host_records.h"
#include "pexora/scanlib_records.h"
#include "pexora/status_codes.h"
#include "pexora/transport_records.h"

/* Two X-macro lists name the shared records and their fields, and a caller passes a macro X that
   turns each entry into code, such as a table row built with sizeof or offsetof. The C side
   publishes its view as an array of name and number rows plus a count, and C++ code including this
   header can expand the same lists and compare. A separate C function fills a ScanJobParams for
   C++ to read back, which exercises the fields themselves and not just their offsets. The lists
   put nothing between entries, so X must supply its own comma or semicolon. */
#define PEXORA_RECORD_TYPES(X) \
    X(ScannerInfo) X(ScsiRequest) X(MemBlock) X(HostCallbacks) X(ActionRequest) \
    X(ProgressInfo) X(ScannerState) X(ImageSize) X(ImageAbility) X(ScannerExtInfo) \
    X(ChannelTable) X(BaseScanParams) X(ScanJobParams) X(FocusCheckInfo) X(HostImageAbility)

/* Each pair fits offsetof(type, field): X(ScanJobParams, cropX) gives 12 and X(ScannerInfo,
   revision) gives 76. A field added to a record is not picked up by itself; it needs an entry
   here. ScsiRequest.transferred has none, but it shares offset 52 with the listed reserved through
   their union. Keep the backslash on every line except the last, or the list ends early. */
#define PEXORA_RECORD_FIELDS(X) \
    X(ScannerInfo, modelType) X(ScannerInfo, interfaceKind) X(ScannerInfo, scsiAddress) \
    X(ScannerInfo, modelName) X(ScannerInfo, revision) \
    X(ScsiRequest, cdb) X(ScsiRequest, cdbLength) X(ScsiRequest, data) \
    X(ScsiRequest, dataLength) X(ScsiRequest, direction) X(ScsiRequest, status) \
    X(ScsiRequest, valid) X(ScsiRequest, autoSense) X(ScsiRequest, sense) \
    X(ScsiRequest, senseLength) X(ScsiRequest, reserved) \
    X(MemBlock, ptr) X(MemBlock, size) X(MemBlock, reserved) \
    X(HostCallbacks, alloc) X(HostCallbacks, free) X(HostCallbacks, bufferLimit) \
    X(ActionRequest, action) X(ActionRequest, params) X(ActionRequest, callback) \
    X(ActionRequest, user) \
    X(ProgressInfo, phase) X(ProgressInfo, percent) X(ProgressInfo, frameCount) \
    X(ProgressInfo, frameNumber) X(ProgressInfo, lastBlock) X(ProgressInfo, hasData) \
    X(ProgressInfo, reserved) X(ProgressInfo, firstLine) X(ProgressInfo, data) \
    X(ProgressInfo, pixelsPerLine) X(ProgressInfo, lineCount) \
    X(ProgressInfo, bytesPerSample) X(ProgressInfo, channels) X(ProgressInfo, unused) \
    X(ScannerState, deviceState) X(ScannerState, detectedFilmType) \
    X(ScannerState, holderKind) X(ScannerState, frameCount) \
    X(ImageSize, width) X(ImageSize, height) X(ImageSize, resolution) \
    X(ImageAbility, fullSize) X(ImageAbility, prescanSize) X(ImageAbility, indexSize) \
    X(ImageAbility, measureSize) \
    X(ScannerExtInfo, geometryFormatMask) X(ScannerExtInfo, channelValues) \
    X(ScannerExtInfo, stripFrameOrder) X(ScannerExtInfo, slideFrameOrder) \
    X(ScannerExtInfo, modelFlags) X(ScannerExtInfo, channelGains) \
    X(ScannerExtInfo, bitDepthCode) \
    X(ChannelTable, table) X(ChannelTable, sizeCode) X(ChannelTable, wideEntries) \
    X(BaseScanParams, scanType) X(BaseScanParams, filmFormat) X(BaseScanParams, filmType) \
    X(BaseScanParams, frameNumber) X(BaseScanParams, windowX) X(BaseScanParams, windowY) \
    X(BaseScanParams, pixelsPerLine) X(BaseScanParams, lineCount) \
    X(BaseScanParams, resolution) X(BaseScanParams, bytesPerSample) \
    X(BaseScanParams, reservedByte) X(BaseScanParams, scanKind) \
    X(BaseScanParams, jobReserved) X(BaseScanParams, channelLut) \
    X(BaseScanParams, sampleCount) X(BaseScanParams, exposure) \
    X(BaseScanParams, focusPosition) X(BaseScanParams, reserved) \
    X(ScanJobParams, filmFormat) X(ScanJobParams, filmType) X(ScanJobParams, frameNumber) \
    X(ScanJobParams, cropX) X(ScanJobParams, cropY) X(ScanJobParams, cropWidth) \
    X(ScanJobParams, cropHeight) X(ScanJobParams, resolution) \
    X(ScanJobParams, bytesPerSample) X(ScanJobParams, reserved) X(ScanJobParams, exposure) \
    X(ScanJobParams, isPreview) X(ScanJobParams, keepCache) X(ScanJobParams, options) \
    X(ScanJobParams, aeMode) X(ScanJobParams, aeMode2) X(ScanJobParams, aeMode3) \
    X(ScanJobParams, aeRect) X(ScanJobParams, focusMode) X(ScanJobParams, focusX) \
    X(ScanJobParams, focusY) X(ScanJobParams, toneTables) X(ScanJobParams, sampleCount) \
    X(ScanJobParams, monitorProfile) X(ScanJobParams, colorSpace) \
    X(ScanJobParams, iceLevel) X(ScanJobParams, rocLevel) X(ScanJobParams, gemLevel) \
    X(ScanJobParams, gemCheckArea) \
    X(FocusCheckInfo, measure) X(FocusCheckInfo, focusPosition) X(FocusCheckInfo, done) \
    X(HostImageAbility, fullSize) X(HostImageAbility, prescanSize) \
    X(HostImageAbility, indexSize)

/* One row of a layout table, plain C so that both languages read it alike. */
typedef struct PexoraLayoutEntry {
    const char* name;
    /* One column serves both kinds of row: 84 would be the size of ScannerInfo, 12 the offset of
       its modelName. */
    size_t offsetOrSize;
    size_t alignment;
} PexoraLayoutEntry;

#ifdef __cplusplus
extern "C" {
#endif
/* The layout as the C compiler sees it (records_layout_c.c). */
extern const PexoraLayoutEntry pexora_c_record_layout[];
/* The array above is declared without a bound, so sizeof cannot measure it from here and loops
   must stop at this count. The explicit extern matters in C++, where a namespace-scope const
   otherwise has internal linkage. */
extern const size_t pexora_c_record_layout_count;
/* Fills a record through C so that C++ can read it back (a field round-trip). */
void pexora_c_fill_scan_job(ScanJobParams* job, ChannelTable table, const char* profile);
#ifdef __cplusplus
}
#endif

#endif
