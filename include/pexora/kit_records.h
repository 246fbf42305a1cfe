/* Records and entry points shared by the scanner library and the two correction kits it loads
   by file name: the defect-correction kit (DICE...) and the grain/colour-restoration kit
   (DRAG...). Records without pointers keep their exact sizes; records with pointers keep their
   field order and use native pointers (offsets locked for x86-64). */
#ifndef PEXORA_KIT_RECORDS_H
#define PEXORA_KIT_RECORDS_H

#include <stdint.h>

#include "pexora/layout_check.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ======================================================================================
   Defect-correction kit
   ====================================================================================== */

/* Engine variants: 202 for model type 8, 203 for model type 9. */
#define DICE_VARIANT_MODEL8 202
#define DICE_VARIANT_MODEL9 203

#define DICE_PARAMS_SIZE 128
#define DICE_REPLY_SIZE 24

/* Values of DiceParams.inputKind / outputKind. */
#define DICE_KIND_COLOUR_IN 2
#define DICE_KIND_COLOUR_OUT 1
#define DICE_KIND_MONO_IN 4
#define DICE_KIND_MONO_OUT 3

/* Values of DiceParams.placement. */
#define DICE_PLACEMENT_OUTPUT 0          /* final scan: corrected rows go to output buffers */
#define DICE_PLACEMENT_PREVIEW_OUTPUT 1  /* prescan: output buffers */
#define DICE_PLACEMENT_IN_PLACE 2        /* one buffer holding the whole image, corrected in place */

/* Results of DICEInit and DICEBegin besides 0. */
#define DICE_ERR_MEMORY (-1)
#define DICE_ERR_PARAMS (-2)
#define DICE_ERR_STATE (-3)

/* Parameter record of DICEInit, 128 bytes. */
typedef struct DiceParams {
    int32_t inputKind;           /* 0: 2 colour film, 4 otherwise */
    int32_t outputKind;          /* 4: 1 colour film, 3 otherwise */
    int32_t bitsPerSample;       /* 8: 16 */
    int32_t fixed12[6];          /* 12-32: 1, 0, 1, 1, 0, 0 */
    int32_t inputWidth;          /* 36 */
    int32_t inputHeight;         /* 40 */
    int32_t outputWidth;         /* 44 */
    int32_t outputHeight;        /* 48 */
    int32_t linesPerInputBuffer; /* 52 */
    int32_t linesPerOutputBuffer;/* 56 */
    int32_t negativeFilm;        /* 60: 1 for negative film */
    int32_t reserved64;          /* 64: 0 */
    int32_t level;               /* 68: 0, 5 or 10 */
    int32_t preview;             /* 72: 1 for a prescan or the in-place pass */
    int32_t placement;           /* 76: DICE_PLACEMENT_* */
    int32_t frameNumber;         /* 80 */
    int32_t reserved84;          /* 84: 0 */
    uint8_t reserved88[32];      /* 88-119 */
    uint16_t resolution;         /* 120 */
    uint16_t fixed122;           /* 122: 2 */
    uint16_t recordSize;         /* 124: 128 */
    uint16_t reserved126;
} DiceParams;

PEXORA_ASSERT_SIZE(DiceParams, DICE_PARAMS_SIZE);
PEXORA_ASSERT_OFFSET(DiceParams, outputKind, 4);
PEXORA_ASSERT_OFFSET(DiceParams, bitsPerSample, 8);
PEXORA_ASSERT_OFFSET(DiceParams, fixed12, 12);
PEXORA_ASSERT_OFFSET(DiceParams, inputWidth, 36);
PEXORA_ASSERT_OFFSET(DiceParams, outputHeight, 48);
PEXORA_ASSERT_OFFSET(DiceParams, linesPerInputBuffer, 52);
PEXORA_ASSERT_OFFSET(DiceParams, linesPerOutputBuffer, 56);
PEXORA_ASSERT_OFFSET(DiceParams, negativeFilm, 60);
PEXORA_ASSERT_OFFSET(DiceParams, level, 68);
PEXORA_ASSERT_OFFSET(DiceParams, placement, 76);
PEXORA_ASSERT_OFFSET(DiceParams, frameNumber, 80);
PEXORA_ASSERT_OFFSET(DiceParams, resolution, 120);
PEXORA_ASSERT_OFFSET(DiceParams, fixed122, 122);
PEXORA_ASSERT_OFFSET(DiceParams, recordSize, 124);

/* Reply record of DICEInit, 24 bytes: the caller sets recordSize, the kit the rest. */
typedef struct DiceReply {
    uint16_t recordSize;        /* 0: 24 */
    uint16_t inputBufferCount;  /* 2 */
    uint16_t outputBufferCount; /* 4 */
    uint16_t reserved6;
    int32_t reserved8;
    int32_t bytesPerInputBuffer;  /* 12: lines x width x 8 */
    int32_t reserved16;
    int32_t bytesPerOutputBuffer; /* 20: lines x width x 6 */
} DiceReply;

PEXORA_ASSERT_SIZE(DiceReply, DICE_REPLY_SIZE);
PEXORA_ASSERT_OFFSET(DiceReply, inputBufferCount, 2);
PEXORA_ASSERT_OFFSET(DiceReply, outputBufferCount, 4);
PEXORA_ASSERT_OFFSET(DiceReply, bytesPerInputBuffer, 12);
PEXORA_ASSERT_OFFSET(DiceReply, bytesPerOutputBuffer, 20);

/* A buffer handed back by DICEDequeueInputBuff / DICEDequeueOutputBuff: the channel pointers
   it was queued with (red, green, blue, infrared; infrared null for an output buffer). The
   first pointer is the buffer itself. */
typedef struct DiceBufferDesc {
    uint16_t* channel[4];
} DiceBufferDesc;

#if PEXORA_ABI_X86_64
PEXORA_ASSERT_SIZE(DiceBufferDesc, 32);
#endif

typedef void* DiceHandle;

typedef int32_t (*DiceLoadProc)(void);
typedef int32_t (*DiceUnloadProc)(void);
typedef int32_t (*DiceVersionProc)(void);
typedef DiceHandle (*DiceNewProc)(int32_t variant);
typedef int32_t (*DiceDeleteProc)(DiceHandle);
typedef int32_t (*DiceInitProc)(DiceHandle, const DiceParams*, DiceReply*);
typedef int32_t (*DiceBeginProc)(DiceHandle, int32_t inputBuffers, int32_t outputBuffers);
typedef int32_t (*DiceEndProc)(DiceHandle);
typedef int32_t (*DiceAbortProc)(DiceHandle);
typedef int32_t (*DiceProcessProc)(DiceHandle);
typedef int32_t (*DiceCompleteProc)(DiceHandle);
typedef int32_t (*DiceQueueInputBuffProc)(DiceHandle, uint16_t* red, uint16_t* green,
                                          uint16_t* blue, uint16_t* infrared);
typedef int32_t (*DiceQueueOutputBuffProc)(DiceHandle, uint16_t* red, uint16_t* green,
                                           uint16_t* blue);
typedef int32_t (*DiceDequeueBuffProc)(DiceHandle, DiceBufferDesc*);
typedef int32_t (*DiceNeedBuffProc)(DiceHandle);

/* ======================================================================================
   Grain/colour-restoration kit
   ====================================================================================== */

/* Engine variants: 201 (model type 3, "DRAGLib"), 202 and 203 (types 8 and 9, "DRAGTVN002"). */
#define DRAG_VARIANT_MODEL3 201
#define DRAG_VARIANT_MODEL8 202
#define DRAG_VARIANT_MODEL9 203

/* Pass kinds (DragMainRecord.passKind). */
#define DRAG_PASS_STATISTICS 0
#define DRAG_PASS_RESTORATION 1

/* Detail codes: what the library's callbacks answer, written by the kit into the detail of a
   failed call. */
#define DRAG_DETAIL_NONE 0
#define DRAG_DETAIL_NO_POOL_MEMORY 1
#define DRAG_DETAIL_READ_ERROR 2
#define DRAG_DETAIL_WRITE_ERROR 3
#define DRAG_DETAIL_STOPPED 4
#define DRAG_DETAIL_ROW_GONE 5

/* Results of the kit's calls besides 0. */
#define DRAG_ERR_MEMORY (-1)
#define DRAG_ERR_FAILED (-2)
#define DRAG_ERR_POOL (-16)

/* Rows rowStart <= y < rowEnd, columns columnStart <= x < columnEnd of one image. */
typedef struct DragRowWindow {
    int32_t columnEnd;
    int32_t columnStart;
    int32_t rowStart;
    int32_t rowEnd;
} DragRowWindow;

PEXORA_ASSERT_SIZE(DragRowWindow, 16);

/* The library's callbacks. Rows are planar: channel c's rows start at c x rows x columns
   samples of the window. */
typedef int32_t (*DragSupplyRowsProc)(const DragRowWindow* window, int16_t* destination,
                                      void* context);
typedef int32_t (*DragAcceptRowsProc)(const DragRowWindow* window, const int16_t* source,
                                      void* context);
typedef int32_t (*DragPoolAllocProc)(void** address, uint32_t size);
typedef int32_t (*DragPoolFreeProc)(void* address);
typedef int32_t (*DragPoolQueryProc)(uint32_t minimum, uint32_t preferred, uint32_t maximum,
                                     uint32_t* granted);

/* One image of a pass; context is handed back to the row callbacks. The window is
   columns x0 <= x < x1 and rows y0 <= y < y1. */
typedef struct DragImageDesc {
    void* context;
    int32_t width;
    int32_t height;
    int32_t channels;
    int32_t x1;
    int32_t x0;
    int32_t y0;
    int32_t y1;
} DragImageDesc;

#if PEXORA_ABI_X86_64
PEXORA_ASSERT_SIZE(DragImageDesc, 40);
PEXORA_ASSERT_OFFSET(DragImageDesc, width, 8);
PEXORA_ASSERT_OFFSET(DragImageDesc, channels, 16);
PEXORA_ASSERT_OFFSET(DragImageDesc, x1, 20);
PEXORA_ASSERT_OFFSET(DragImageDesc, y1, 32);
#endif

/* Main record of DRAGInit (268 bytes in its 32-bit form). recordSize holds
   sizeof(DragMainRecord). */
typedef struct DragMainRecord {
    uint16_t recordSize;
    uint16_t reserved2;
    int32_t fixed4;            /* 1 */
    int32_t fixed8;            /* 1 */
    int32_t bitsPerSample;     /* kit bits per sample of the colour images: 8 to 16 */
    uint16_t resolution;
    uint16_t reserved18;
    int32_t lastWindowRow;     /* y1 - 1 of image 0's window */
    int32_t negativeFilm;
    int32_t negativeForColour; /* as negativeFilm, 0 when only grain is reduced */
    DragSupplyRowsProc supplyRows;
    DragAcceptRowsProc acceptRows;
    DragPoolAllocProc poolAlloc;
    DragPoolFreeProc poolFree;
    DragPoolQueryProc poolQuery;
    int32_t passKind;          /* DRAG_PASS_* */
    DragImageDesc statisticsImages[2];  /* statistics pass: images 0 and 1 */
    int32_t reserved120;
    DragImageDesc restorationImages[4]; /* restoration pass: images 0 to 3 */
    int32_t colourRestoration; /* 1: restore faded colour */
    int32_t colourLevel;       /* 0-100 */
    int32_t grainReduction;    /* 1: reduce grain */
    int32_t grainLevel;        /* 0-100 */
} DragMainRecord;

#if PEXORA_ABI_X86_64
PEXORA_ASSERT_SIZE(DragMainRecord, 344);
PEXORA_ASSERT_OFFSET(DragMainRecord, bitsPerSample, 12);
PEXORA_ASSERT_OFFSET(DragMainRecord, resolution, 16);
PEXORA_ASSERT_OFFSET(DragMainRecord, lastWindowRow, 20);
PEXORA_ASSERT_OFFSET(DragMainRecord, negativeForColour, 28);
PEXORA_ASSERT_OFFSET(DragMainRecord, supplyRows, 32);
PEXORA_ASSERT_OFFSET(DragMainRecord, poolQuery, 64);
PEXORA_ASSERT_OFFSET(DragMainRecord, passKind, 72);
PEXORA_ASSERT_OFFSET(DragMainRecord, statisticsImages, 80);
PEXORA_ASSERT_OFFSET(DragMainRecord, reserved120, 160);
PEXORA_ASSERT_OFFSET(DragMainRecord, restorationImages, 168);
PEXORA_ASSERT_OFFSET(DragMainRecord, colourRestoration, 328);
PEXORA_ASSERT_OFFSET(DragMainRecord, grainLevel, 340);
#endif

/* Answer record of DRAGInit, 12 bytes: the kit writes the statistics image's size. */
typedef struct DragAnswer {
    uint16_t recordSize; /* 12 */
    uint16_t reserved2;
    int32_t statisticsWidth;
    int32_t statisticsHeight;
} DragAnswer;

PEXORA_ASSERT_SIZE(DragAnswer, 12);
PEXORA_ASSERT_OFFSET(DragAnswer, statisticsWidth, 4);
PEXORA_ASSERT_OFFSET(DragAnswer, statisticsHeight, 8);

typedef void* DragHandle;

typedef int32_t (*DragLoadProc)(void);
typedef int32_t (*DragUnloadProc)(void);
typedef int32_t (*DragVersionProc)(void);
typedef DragHandle (*DragNewProc)(int32_t variant, int32_t reservedA, int32_t reservedB);
typedef int32_t (*DragDeleteProc)(DragHandle);
typedef int32_t (*DragInitProc)(DragHandle, DragMainRecord*, DragAnswer*, int32_t* detail);
typedef int32_t (*DragSetStatisticsImageInfoProc)(DragHandle, const DragImageDesc*);
typedef int32_t (*DragBeginProc)(DragHandle, int32_t* detail);
typedef int32_t (*DragEndProc)(DragHandle, int32_t* detail);
typedef int32_t (*DragAbortProc)(DragHandle, int32_t* detail);
typedef int32_t (*DragProcessProc)(DragHandle, int32_t rows, int32_t* percent, int32_t* detail);
typedef int32_t (*DragCompleteProc)(DragHandle);
typedef int32_t (*DragSetAvailableInputRowProc)(DragHandle, int32_t row);

#ifdef __cplusplus
}
#endif

#endif
