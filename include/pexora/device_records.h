/* Records between the scanner library and the device layer, and (ActionRequest, ProgressInfo,
   ScannerState) again between the scanner library and the host programs. Integers are
   little-endian; every record passed down lives on the caller's stack for one call, and the
   pointers inside it are borrowed for that call only. */
#ifndef PEXORA_DEVICE_RECORDS_H
#define PEXORA_DEVICE_RECORDS_H

#include <stdint.h>

#include "pexora/layout_check.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ActionRequest.action */
typedef int32_t ActionCode;
enum {
    ACTION_INITIALIZE = 0,
    ACTION_HOME = 1,
    ACTION_EJECT = 2,
    ACTION_MOVE_TO_FRAME = 3,   /* params: int16_t* 1-based frame number */
    ACTION_LOCK_OPTICS = 4,
    ACTION_BASE_SCAN = 0x1000,  /* device layer only; params: BaseScanParams* */
    ACTION_BASE_FINISH = 0x1001,/* device layer only */
    ACTION_SCAN = 0x2000,       /* scanner library only; params: ScanJobParams* */
    ACTION_PRESCAN = 0x2001,
    ACTION_INDEX_SCAN = 0x2002,
    ACTION_FOCUS_CHECK = 0x2003
};

/* Called with a ProgressInfo* (a FocusCheckInfo* during ACTION_FOCUS_CHECK) that is valid for
   the call only; user is the request's user value. Nonzero asks the caller to stop. */
typedef int32_t (*ActionCallback)(int32_t status, void* info, intptr_t user);

/* One action for QFSBaseAction or QFSAction. */
typedef struct ActionRequest {
    ActionCode action;
    void* params;            /* per action, see ActionCode; null for the others */
    ActionCallback callback; /* null when the caller wants no reports */
    intptr_t user;           /* handed back unchanged as the callback's third argument */
} ActionRequest;

#if PEXORA_ABI_X86_64
PEXORA_ASSERT_SIZE(ActionRequest, 32);
PEXORA_ASSERT_OFFSET(ActionRequest, action, 0);
PEXORA_ASSERT_OFFSET(ActionRequest, params, 8);
PEXORA_ASSERT_OFFSET(ActionRequest, callback, 16);
PEXORA_ASSERT_OFFSET(ActionRequest, user, 24);
#endif

/* ProgressInfo.phase */
typedef int32_t ScanPhase;
enum {
    PHASE_IDLE = 0,
    PHASE_SETUP = 1,  /* waiting for the scanner to warm up */
    PHASE_SCANNING = 2,
    PHASE_EXPOSURE = 3,
    PHASE_FOCUS = 4,
    PHASE_FRAME_ADVANCE = 5,
    PHASE_HOME_POSITION = 6,
    PHASE_INITIAL_LOAD = 7,
    PHASE_BUSY = 8
};

/* ProgressInfo.percent in a record handed to the scanner library's data reporter */
#define PROGRESS_PERCENT_KEEP 255

#define PROGRESS_INFO_UNUSED_SIZE 98

/* A progress report, or a block of image lines (hasData 1). */
typedef struct ProgressInfo {
    ScanPhase phase;       /* PHASE_SCANNING in every record that carries lines */
    uint8_t percent;       /* 0-100 of the current phase */
    uint8_t padding;
    int16_t frameCount;    /* frames of the job */
    int16_t frameNumber;   /* 1-based frame being processed */
    uint8_t lastBlock;     /* 1 in the record that carries the last line (block) of the image */
    uint8_t hasData;       /* 0 progress only; 1 the record carries lines */
    int32_t reserved;      /* 0 */
    int32_t firstLine;     /* 0-based image line of the first line carried, from the top */
    uint8_t* data;         /* interleaved samples, bytesPerSample each, little-endian when 2 */
    int32_t pixelsPerLine;
    int32_t lineCount;     /* lines carried */
    uint8_t bytesPerSample;/* 1 or 2 */
    uint8_t channels;      /* samples per pixel */
    uint8_t unused[PROGRESS_INFO_UNUSED_SIZE];
} ProgressInfo;

#if PEXORA_ABI_X86_64
PEXORA_ASSERT_SIZE(ProgressInfo, 144);
PEXORA_ASSERT_OFFSET(ProgressInfo, phase, 0);
PEXORA_ASSERT_OFFSET(ProgressInfo, percent, 4);
PEXORA_ASSERT_OFFSET(ProgressInfo, frameCount, 6);
PEXORA_ASSERT_OFFSET(ProgressInfo, frameNumber, 8);
PEXORA_ASSERT_OFFSET(ProgressInfo, lastBlock, 10);
PEXORA_ASSERT_OFFSET(ProgressInfo, hasData, 11);
PEXORA_ASSERT_OFFSET(ProgressInfo, reserved, 12);
PEXORA_ASSERT_OFFSET(ProgressInfo, firstLine, 16);
PEXORA_ASSERT_OFFSET(ProgressInfo, data, 24);
PEXORA_ASSERT_OFFSET(ProgressInfo, pixelsPerLine, 32);
PEXORA_ASSERT_OFFSET(ProgressInfo, lineCount, 36);
PEXORA_ASSERT_OFFSET(ProgressInfo, bytesPerSample, 40);
PEXORA_ASSERT_OFFSET(ProgressInfo, channels, 41);
PEXORA_ASSERT_OFFSET(ProgressInfo, unused, 42);
#endif

/* ScannerState.deviceState */
enum {
    DEVICE_STATE_READY = 0,
    DEVICE_STATE_NOT_READY = 1, /* warming up */
    DEVICE_STATE_BUSY = 8
};

/* ScannerState.holderKind on output */
typedef int32_t HolderKind;
enum {
    HOLDER_NONE = 0,
    HOLDER_STRIP = 1,        /* 35 mm strip, 6 frames */
    HOLDER_SLIDE = 2,        /* 35 mm slides, 4 frames */
    HOLDER_MEDIUM = 3,       /* medium format, 1 frame */
    HOLDER_APS = 4,          /* APS cartridge */
    HOLDER_SLIDE_FEEDER = 5
};

/* ScannerState.holderKind on input: report a holder change once (STATUS_HOLDER_CHANGED) */
#define HOLDER_REPORT_CHANGE 6

/* Filled by the state queries of the device layer and the scanner library. */
typedef struct ScannerState {
    int32_t deviceState;      /* DEVICE_STATE_* */
    int32_t detectedFilmType; /* FilmModeCode read from an APS cartridge; else 0 */
    HolderKind holderKind;    /* in: 0 or HOLDER_REPORT_CHANGE; out: HolderKind */
    uint16_t frameCount;      /* frames of the loaded holder */
    uint8_t padding[2];       /* not written by the device layer */
} ScannerState;

PEXORA_ASSERT_SIZE(ScannerState, 16);
PEXORA_ASSERT_OFFSET(ScannerState, deviceState, 0);
PEXORA_ASSERT_OFFSET(ScannerState, detectedFilmType, 4);
PEXORA_ASSERT_OFFSET(ScannerState, holderKind, 8);
PEXORA_ASSERT_OFFSET(ScannerState, frameCount, 12);
PEXORA_ASSERT_OFFSET(ScannerState, padding, 14);

/* One image size: pixels across the film, lines along it, pixels per inch. All zero: the size
   does not exist for the format. */
typedef struct ImageSize {
    int32_t width;
    int32_t height;
    int16_t resolution;
    uint8_t padding[2];       /* not written */
} ImageSize;

PEXORA_ASSERT_SIZE(ImageSize, 12);
PEXORA_ASSERT_OFFSET(ImageSize, width, 0);
PEXORA_ASSERT_OFFSET(ImageSize, height, 4);
PEXORA_ASSERT_OFFSET(ImageSize, resolution, 8);

/* The device layer's image sizes of one film format. */
typedef struct ImageAbility {
    ImageSize fullSize;    /* the frame at full optical resolution */
    ImageSize prescanSize; /* the prescan (preview) image */
    ImageSize indexSize;   /* the index-scan thumbnail */
    ImageSize measureSize; /* the frame at the resolution of the measuring passes */
} ImageAbility;

PEXORA_ASSERT_SIZE(ImageAbility, 48);
PEXORA_ASSERT_OFFSET(ImageAbility, fullSize, 0);
PEXORA_ASSERT_OFFSET(ImageAbility, prescanSize, 12);
PEXORA_ASSERT_OFFSET(ImageAbility, indexSize, 24);
PEXORA_ASSERT_OFFSET(ImageAbility, measureSize, 36);

/* Indexes into ScannerExtInfo.modelFlags */
enum {
    MODEL_FLAG_MIRRORED_LINES = 0,
    MODEL_FLAG_RAW_CHANNEL_COUNT = 2
};

/* Model data that the scanner library reads from the device layer (QFSGetScannerExtInfo). */
typedef struct ScannerExtInfo {
    uint32_t geometryFormatMask; /* FilmFormatBit set with the extra per-frame geometry step */
    int16_t channelValues[8];    /* two groups of four per-channel values from the base data */
    uint8_t stripFrameOrder[6];  /* 1-based frames in index-scan order, strip holder */
    uint8_t slideFrameOrder[4];  /* the same for the slide holder */
    uint8_t modelFlags[6];       /* MODEL_FLAG_* and further model switches */
    uint8_t padding[4];
    double channelGains[4];      /* red, green, blue, infrared */
    int32_t bitDepthCode;        /* raw bits per sample: 0 8, 1 10, 2 12, 3 14, other 16 */
    uint8_t padding2[4];
} ScannerExtInfo;

PEXORA_ASSERT_SIZE(ScannerExtInfo, 80);
PEXORA_ASSERT_OFFSET(ScannerExtInfo, geometryFormatMask, 0);
PEXORA_ASSERT_OFFSET(ScannerExtInfo, channelValues, 4);
PEXORA_ASSERT_OFFSET(ScannerExtInfo, stripFrameOrder, 20);
PEXORA_ASSERT_OFFSET(ScannerExtInfo, slideFrameOrder, 26);
PEXORA_ASSERT_OFFSET(ScannerExtInfo, modelFlags, 30);
PEXORA_ASSERT_OFFSET(ScannerExtInfo, channelGains, 40);
PEXORA_ASSERT_OFFSET(ScannerExtInfo, bitDepthCode, 72);

/* ChannelTable.sizeCode: 256 << (2 * code) entries */
enum {
    TABLE_SIZE_256 = 0,
    TABLE_SIZE_1024 = 1,
    TABLE_SIZE_4096 = 2,
    TABLE_SIZE_16384 = 3,
    TABLE_SIZE_65536 = 4
};

/* A per-channel output table indexed by the sample value. */
typedef struct ChannelTable {
    void* table;          /* null: no table for the channel */
    int32_t sizeCode;     /* TABLE_SIZE_* */
    int32_t wideEntries;  /* the entries' range as a TABLE_SIZE_* code: 0 one byte each (0-255);
                             1-4 two bytes each, up to 1023 ... 65535 */
} ChannelTable;

#if PEXORA_ABI_X86_64
PEXORA_ASSERT_SIZE(ChannelTable, 16);
PEXORA_ASSERT_OFFSET(ChannelTable, table, 0);
PEXORA_ASSERT_OFFSET(ChannelTable, sizeCode, 8);
PEXORA_ASSERT_OFFSET(ChannelTable, wideEntries, 12);
#endif

/* BaseScanParams.scanType: the purpose of the pass */
enum {
    BASE_SCAN_FINAL = 0,
    BASE_SCAN_PRESCAN = 1,   /* also the measuring passes */
    BASE_SCAN_INDEX = 2,
    BASE_SCAN_FOCUS_STRIP = 3
};

/* BaseScanParams.scanKind */
enum {
    SCAN_KIND_REFERENCE_LINE = 0,   /* one-line readout of the reference line */
    SCAN_KIND_REFERENCE_LEVELS = 1, /* one-line readout of the reference levels */
    SCAN_KIND_COLOUR = 2,           /* 3 channels */
    SCAN_KIND_COLOUR_INFRARED = 3,  /* 4 channels: red, green, blue, infrared */
    SCAN_KIND_MONO = 4,             /* 1 channel */
    SCAN_KIND_MONO_INFRARED = 5     /* 2 channels */
};

/* One window to scan with ACTION_BASE_SCAN; every line goes to the request's callback. */
typedef struct BaseScanParams {
    int32_t scanType;        /* BASE_SCAN_* */
    int32_t filmFormat;      /* FilmFormatBit */
    int32_t filmType;        /* FilmModeCode */
    int32_t frameNumber;     /* 1-based; only the low 16 bits are meaningful */
    int32_t windowX;         /* origin across the film, pixels at resolution */
    int32_t windowY;         /* origin along the film */
    int32_t pixelsPerLine;   /* window width */
    int32_t lineCount;       /* window height: lines to deliver */
    int16_t resolution;      /* pixels per inch */
    uint8_t bytesPerSample;  /* 1 or 2 */
    uint8_t reservedByte;    /* not read */
    int32_t scanKind;        /* SCAN_KIND_* */
    int32_t jobReserved;     /* copied from the job parameters; not read */
    ChannelTable channelLut[4]; /* red, green, blue, infrared; the device layer reads three */
    uint8_t sampleCount;     /* 1, 2, 4, 8 or 16 readings averaged per line */
    double exposure[4];      /* red, green, blue, infrared; 1.0 is nominal */
    int16_t focusPosition;
    int32_t reserved;        /* written 0; not read */
} BaseScanParams;

#if PEXORA_ABI_X86_64
PEXORA_ASSERT_SIZE(BaseScanParams, 160);
PEXORA_ASSERT_OFFSET(BaseScanParams, scanType, 0);
PEXORA_ASSERT_OFFSET(BaseScanParams, filmFormat, 4);
PEXORA_ASSERT_OFFSET(BaseScanParams, filmType, 8);
PEXORA_ASSERT_OFFSET(BaseScanParams, frameNumber, 12);
PEXORA_ASSERT_OFFSET(BaseScanParams, windowX, 16);
PEXORA_ASSERT_OFFSET(BaseScanParams, windowY, 20);
PEXORA_ASSERT_OFFSET(BaseScanParams, pixelsPerLine, 24);
PEXORA_ASSERT_OFFSET(BaseScanParams, lineCount, 28);
PEXORA_ASSERT_OFFSET(BaseScanParams, resolution, 32);
PEXORA_ASSERT_OFFSET(BaseScanParams, bytesPerSample, 34);
PEXORA_ASSERT_OFFSET(BaseScanParams, reservedByte, 35);
PEXORA_ASSERT_OFFSET(BaseScanParams, scanKind, 36);
PEXORA_ASSERT_OFFSET(BaseScanParams, jobReserved, 40);
PEXORA_ASSERT_OFFSET(BaseScanParams, channelLut, 48);
PEXORA_ASSERT_OFFSET(BaseScanParams, sampleCount, 112);
PEXORA_ASSERT_OFFSET(BaseScanParams, exposure, 120);
PEXORA_ASSERT_OFFSET(BaseScanParams, focusPosition, 152);
PEXORA_ASSERT_OFFSET(BaseScanParams, reserved, 156);
#endif

#ifdef __cplusplus
}
#endif

#endif
