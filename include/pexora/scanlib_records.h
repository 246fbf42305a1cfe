/* Records of the scanner library's exports: the job parameters of the four job actions, the
   film codes, the option bits, the focus-check record and the hosts' form of the image sizes. */
#ifndef PEXORA_SCANLIB_RECORDS_H
#define PEXORA_SCANLIB_RECORDS_H

#include <stdint.h>

#include "pexora/device_records.h"
#include "pexora/host_records.h"
#include "pexora/layout_check.h"
#include "pexora/status_codes.h"
#include "pexora/transport_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ScanJobParams.options; the same bits form ScanFunctionMask. */
enum {
    SCAN_OPTION_AE_AREA = 0x01,        /* measure the exposure */
    SCAN_OPTION_FOCUS_POINT = 0x02,    /* auto focus before the scan */
    SCAN_OPTION_TONE_TABLES = 0x04,    /* apply the host's tone tables */
    SCAN_OPTION_MULTI_SAMPLE = 0x08,   /* the device averages sampleCount readings per line */
    SCAN_OPTION_COLOR_MATCHING = 0x10,
    SCAN_OPTION_ICE = 0x20,            /* defect correction */
    SCAN_OPTION_ROC = 0x40,            /* colour restoration */
    SCAN_OPTION_GEM = 0x80             /* grain reduction */
};

/* The SCAN_OPTION_* bits a model supports (QFSGetAvailableScanFunction). */
typedef int32_t ScanFunctionMask;

/* Film format of a job; the per-frame caches keep a format under its formatIndex (0-8, in the
   order listed). */
typedef int32_t FilmFormatBit;
enum {
    FILM_FORMAT_35MM = 1,        /* also 16 mm, preparations and the slide feeder */
    FILM_FORMAT_645 = 2,         /* medium format 6x4.5 */
    FILM_FORMAT_6X6 = 4,
    FILM_FORMAT_6X7 = 8,
    FILM_FORMAT_6X8 = 16,
    FILM_FORMAT_6X9 = 32,
    FILM_FORMAT_APS = 64,
    FILM_FORMAT_UNIVERSAL_B = 128,
    FILM_FORMAT_UNIVERSAL_A = 256
};

/* Film type of a job; bit 0x04 marks colour, bit 0x02 negative, bit 0x10000 a medium-format
   holder used without its glass. */
typedef int32_t FilmModeCode;
enum {
    FILM_MODE_COLOUR_POSITIVE = 5,
    FILM_MODE_COLOUR_NEGATIVE = 6,
    FILM_MODE_MONO_POSITIVE = 9,
    FILM_MODE_MONO_NEGATIVE = 10,
    FILM_MODE_MICROSCOPE = 256,           /* colour microscope preparation */
    FILM_MODE_ELECTRON_MICROSCOPE = 512,  /* monochrome */
    FILM_MODE_COLOUR_RAW = 1024,          /* colour, no tone tables */
    FILM_MODE_NO_GLASS = 0x10000,
    FILM_MODE_COLOUR_POSITIVE_NO_GLASS = 0x10005,
    FILM_MODE_COLOUR_NEGATIVE_NO_GLASS = 0x10006,
    FILM_MODE_MONO_POSITIVE_NO_GLASS = 0x10009,
    FILM_MODE_MONO_NEGATIVE_NO_GLASS = 0x1000A,
    FILM_MODE_AUTO = 0x20000              /* APS: the cartridge decides */
};

/* ScanJobParams.colorSpace: no colour matching. 0 and 1 select the monitor profile, 17-26 the
   colour library's built-in spaces. */
#define COLOR_SPACE_NO_MATCHING 16

/* The host's description of one job of ACTION_SCAN, ACTION_PRESCAN, ACTION_INDEX_SCAN or
   ACTION_FOCUS_CHECK; on the host's stack for the call. The library writes filmType (Auto on
   an APS holder) and frameNumber (index scan). */
typedef struct ScanJobParams {
    FilmFormatBit filmFormat;
    FilmModeCode filmType;
    int16_t frameNumber;       /* 1-based */
    int32_t cropX;             /* window x in full-size pixels; focus-point x of the focus check */
    int32_t cropY;             /* window y; focus-point y of the focus check */
    int32_t cropWidth;         /* pixels per output line */
    int32_t cropHeight;        /* output lines */
    int16_t resolution;        /* cropX..resolution all 0: the whole frame at full size */
    uint8_t bytesPerSample;    /* 1 or 2 */
    int32_t reserved;          /* 0; copied into BaseScanParams */
    double exposure[4];        /* red, green, blue, master corrections in EV */
    uint8_t isPreview;         /* 1 for zoom and focus previews */
    uint8_t keepCache;         /* 0: drop the frame's caches; every preview is new */
    uint8_t padding[6];
    uint32_t options;          /* SCAN_OPTION_* */
    uint8_t aeMode;            /* 1: use the film exposure record */
    uint8_t aeMode2;           /* 1: a final scan may reuse the frame's exposure record */
    uint8_t aeMode3;           /* 1: measure inside aeRect; 0: the whole image */
    int32_t aeRect[4];         /* auto-exposure rectangle */
    uint8_t focusMode;         /* 1: use the frame's cached focus position when valid */
    int32_t focusX;
    int32_t focusY;
    ChannelTable toneTables[4];/* red, green, blue (fourth unused) with SCAN_OPTION_TONE_TABLES */
    uint8_t sampleCount;       /* 1, 2, 4, 8 or 16 with SCAN_OPTION_MULTI_SAMPLE */
    const char* monitorProfile;/* path of the output profile, or null */
    int32_t colorSpace;        /* output colour space, see COLOR_SPACE_NO_MATCHING */
    int32_t iceLevel;
    int32_t rocLevel;
    int32_t gemLevel;
    uint8_t gemCheckArea;      /* 1 for the grain check-area scan */
} ScanJobParams;

#if PEXORA_ABI_X86_64
PEXORA_ASSERT_SIZE(ScanJobParams, 224);
PEXORA_ASSERT_OFFSET(ScanJobParams, filmFormat, 0);
PEXORA_ASSERT_OFFSET(ScanJobParams, filmType, 4);
PEXORA_ASSERT_OFFSET(ScanJobParams, frameNumber, 8);
PEXORA_ASSERT_OFFSET(ScanJobParams, cropX, 12);
PEXORA_ASSERT_OFFSET(ScanJobParams, cropY, 16);
PEXORA_ASSERT_OFFSET(ScanJobParams, cropWidth, 20);
PEXORA_ASSERT_OFFSET(ScanJobParams, cropHeight, 24);
PEXORA_ASSERT_OFFSET(ScanJobParams, resolution, 28);
PEXORA_ASSERT_OFFSET(ScanJobParams, bytesPerSample, 30);
PEXORA_ASSERT_OFFSET(ScanJobParams, reserved, 32);
PEXORA_ASSERT_OFFSET(ScanJobParams, exposure, 40);
PEXORA_ASSERT_OFFSET(ScanJobParams, isPreview, 72);
PEXORA_ASSERT_OFFSET(ScanJobParams, keepCache, 73);
PEXORA_ASSERT_OFFSET(ScanJobParams, options, 80);
PEXORA_ASSERT_OFFSET(ScanJobParams, aeMode, 84);
PEXORA_ASSERT_OFFSET(ScanJobParams, aeMode2, 85);
PEXORA_ASSERT_OFFSET(ScanJobParams, aeMode3, 86);
PEXORA_ASSERT_OFFSET(ScanJobParams, aeRect, 88);
PEXORA_ASSERT_OFFSET(ScanJobParams, focusMode, 104);
PEXORA_ASSERT_OFFSET(ScanJobParams, focusX, 108);
PEXORA_ASSERT_OFFSET(ScanJobParams, focusY, 112);
PEXORA_ASSERT_OFFSET(ScanJobParams, toneTables, 120);
PEXORA_ASSERT_OFFSET(ScanJobParams, sampleCount, 184);
PEXORA_ASSERT_OFFSET(ScanJobParams, monitorProfile, 192);
PEXORA_ASSERT_OFFSET(ScanJobParams, colorSpace, 200);
PEXORA_ASSERT_OFFSET(ScanJobParams, iceLevel, 204);
PEXORA_ASSERT_OFFSET(ScanJobParams, rocLevel, 208);
PEXORA_ASSERT_OFFSET(ScanJobParams, gemLevel, 212);
PEXORA_ASSERT_OFFSET(ScanJobParams, gemCheckArea, 216);
#endif

/* The info record of the host's callback during ACTION_FOCUS_CHECK; on the library's stack
   for the call. */
typedef struct FocusCheckInfo {
    uint16_t measure;        /* library: detail measure of the last strip */
    int16_t focusPosition;   /* host: position of the next strip; 0 before the first call */
    uint8_t done;            /* host: nonzero stops; focusPosition becomes the frame's focus */
    uint8_t padding;
} FocusCheckInfo;

PEXORA_ASSERT_SIZE(FocusCheckInfo, 6);
PEXORA_ASSERT_OFFSET(FocusCheckInfo, measure, 0);
PEXORA_ASSERT_OFFSET(FocusCheckInfo, focusPosition, 2);
PEXORA_ASSERT_OFFSET(FocusCheckInfo, done, 4);

/* The hosts' form of ImageAbility (QFSGetImageAbility): the device layer's first three sizes. */
typedef struct HostImageAbility {
    ImageSize fullSize;
    ImageSize prescanSize;
    ImageSize indexSize;
} HostImageAbility;

PEXORA_ASSERT_SIZE(HostImageAbility, 36);
PEXORA_ASSERT_OFFSET(HostImageAbility, fullSize, 0);
PEXORA_ASSERT_OFFSET(HostImageAbility, prescanSize, 12);
PEXORA_ASSERT_OFFSET(HostImageAbility, indexSize, 24);

#ifdef __cplusplus
}
#endif

#endif
