/* Records and codes of the colour-management library QCMLPQ that cross module boundaries.
 * C-compatible; records with pointers keep their field order and use native pointers. */
#ifndef PEXORA_COLOUR_RECORDS_H
#define PEXORA_COLOUR_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every conversion and profile export. */
typedef int32_t ColourStatus;
enum {
    COLOUR_OK = 0,
    COLOUR_BAD_STATE = 1,         /* wrong state or argument */
    COLOUR_NO_MEMORY = 2,
    COLOUR_SINGULAR_MATRIX = 3,   /* a colorant matrix cannot be inverted */
    COLOUR_UNSUPPORTED = 16,      /* no profile, or one the library does not accept */
    COLOUR_OPEN_FAILED = 18,      /* a file cannot be opened */
    COLOUR_READ_FAILED = 19,      /* a file cannot be read or written; unsupported space or PCS */
    COLOUR_TAG_ABSENT = 20
};

/* Description of one side of a conversion. */
typedef int32_t ConversionKind;
enum {
    CONVERSION_KIND_ICC = 1,
    CONVERSION_KIND_TEXT_LUT = 2
    /* 17-26: built-in RGB spaces (BuiltInRgbSpace) */
};

/* The built-in RGB working spaces, usable as either side's ConversionKind. */
typedef int32_t BuiltInRgbSpace;
enum {
    RGB_SPACE_ADOBE_RGB_1998 = 17,
    RGB_SPACE_APPLE_RGB = 18,
    RGB_SPACE_CIE_RGB = 19,
    RGB_SPACE_COLORMATCH_RGB = 20,
    RGB_SPACE_NTSC_1953 = 21,
    RGB_SPACE_PAL = 22,
    RGB_SPACE_SMPTE_C = 23,
    RGB_SPACE_SRGB = 24,
    RGB_SPACE_WIDE_GAMUT_RGB = 25,
    RGB_SPACE_SMPTE_240M = 26
};

/* The PCS step between the two sides. */
typedef int32_t PcsMode;
enum {
    PCS_MODE_COPY = 0,
    PCS_MODE_LAB_MAPPING = 1,
    PCS_MODE_XYZ_ADAPTATION = 2,
    PCS_MODE_XYZ_ADAPTATION_BLACK = 4
};

/* Starts a conversion; read only during the call. */
typedef struct ConversionInit {
    int32_t inKind;          /* ConversionKind of the input side */
    int32_t outKind;         /* ConversionKind of the output side */
    const char* inPath;      /* profile or text LUT file of the input side, or NULL */
    const char* outPath;     /* profile file of the output side, or NULL */
    int32_t mode;            /* PcsMode */
    uint8_t bitsPerSample;   /* significant bits of each input sample, 1-16 */
    uint8_t padding1[3];
    int32_t noShift;         /* 1: samples used as given; else scaled up and back */
    int32_t width;           /* pixels per line */
    int32_t lineCount;       /* stored, never read */
    int32_t previewFlag;     /* stored, never read */
    int16_t reserved;        /* stored, never read */
} ConversionInit;

/* Texts of a profile generated for a built-in RGB space (QCMGetInIccProfile,
 * QCMGetOutIccProfile); optional. */
typedef struct GeneratedProfileText {
    int32_t deviceModel;      /* written to the header's device model */
    const char* description;  /* text of the 'desc' tag */
    const char* copyright;    /* text of the 'cprt' tag */
} GeneratedProfileText;

/* The decoded profile header (QICCGetHeader); every field in host order. */
typedef struct IccHeaderRecord {
    uint32_t profileSize;
    uint32_t cmmType;
    uint32_t version;
    uint32_t deviceClass;
    uint32_t colourSpace;
    uint32_t pcs;
    uint16_t year, month, day, hours, minutes, seconds;
    uint32_t magic;
    uint32_t platform;
    uint32_t flags;
    uint32_t manufacturer;
    uint32_t model;
    uint32_t attributesHigh;
    uint32_t attributesLow;
    uint32_t renderingIntent;
    int32_t illuminant[3];   /* s15Fixed16 */
    uint32_t creator;
} IccHeaderRecord;

/* What QICCCreate puts into a new profile's header. */
typedef struct IccCreateRecord {
    uint32_t deviceClass;
    uint32_t platform;
    uint32_t deviceModel;
    uint32_t colourSpace;
    uint32_t pcs;
} IccCreateRecord;

/* A lut tag (lut8 or lut16) in host order. The getters point the tables into the library's
 * buffers; the setters read the caller's tables. */
typedef struct IccLutRecord {
    uint8_t inChannels;
    uint8_t outChannels;
    uint16_t inEntries;
    uint16_t outEntries;
    uint8_t gridPoints;
    uint8_t padding1;
    int32_t matrix[9];       /* getters: s15Fixed16; setters: whole numbers */
    uint16_t* inTables;      /* inChannels x inEntries, channel after channel */
    uint16_t* outTables;     /* outChannels x outEntries */
    uint16_t* clut;          /* gridPoints^inChannels entries of outChannels values */
} IccLutRecord;

#ifdef __cplusplus
} /* extern "C" */
#endif

#if defined(__cplusplus)
#define PEXORA_COLOUR_ASSERT static_assert
#else
#define PEXORA_COLOUR_ASSERT _Static_assert
#endif

#if defined(__x86_64__)
PEXORA_COLOUR_ASSERT(sizeof(ConversionInit) == 56, "ConversionInit size");
PEXORA_COLOUR_ASSERT(offsetof(ConversionInit, inPath) == 8, "ConversionInit.inPath");
PEXORA_COLOUR_ASSERT(offsetof(ConversionInit, outPath) == 16, "ConversionInit.outPath");
PEXORA_COLOUR_ASSERT(offsetof(ConversionInit, mode) == 24, "ConversionInit.mode");
PEXORA_COLOUR_ASSERT(offsetof(ConversionInit, bitsPerSample) == 28, "ConversionInit.bitsPerSample");
PEXORA_COLOUR_ASSERT(offsetof(ConversionInit, noShift) == 32, "ConversionInit.noShift");
PEXORA_COLOUR_ASSERT(offsetof(ConversionInit, width) == 36, "ConversionInit.width");
PEXORA_COLOUR_ASSERT(offsetof(ConversionInit, lineCount) == 40, "ConversionInit.lineCount");
PEXORA_COLOUR_ASSERT(offsetof(ConversionInit, previewFlag) == 44, "ConversionInit.previewFlag");
PEXORA_COLOUR_ASSERT(offsetof(ConversionInit, reserved) == 48, "ConversionInit.reserved");
PEXORA_COLOUR_ASSERT(sizeof(IccLutRecord) == 72, "IccLutRecord size");
PEXORA_COLOUR_ASSERT(sizeof(GeneratedProfileText) == 24, "GeneratedProfileText size");
PEXORA_COLOUR_ASSERT(offsetof(GeneratedProfileText, description) == 8, "GeneratedProfileText.description");
PEXORA_COLOUR_ASSERT(offsetof(GeneratedProfileText, copyright) == 16, "GeneratedProfileText.copyright");
PEXORA_COLOUR_ASSERT(offsetof(IccLutRecord, gridPoints) == 6, "IccLutRecord.gridPoints");
PEXORA_COLOUR_ASSERT(offsetof(IccLutRecord, matrix) == 8, "IccLutRecord.matrix");
PEXORA_COLOUR_ASSERT(offsetof(IccLutRecord, inTables) == 48, "IccLutRecord.inTables");
PEXORA_COLOUR_ASSERT(offsetof(IccLutRecord, outTables) == 56, "IccLutRecord.outTables");
PEXORA_COLOUR_ASSERT(offsetof(IccLutRecord, clut) == 64, "IccLutRecord.clut");
#endif
/* Pointer-free records keep their exact size on every platform. */
PEXORA_COLOUR_ASSERT(sizeof(IccHeaderRecord) == 84, "IccHeaderRecord size");
PEXORA_COLOUR_ASSERT(offsetof(IccHeaderRecord, year) == 24, "IccHeaderRecord.year");
PEXORA_COLOUR_ASSERT(offsetof(IccHeaderRecord, magic) == 36, "IccHeaderRecord.magic");
PEXORA_COLOUR_ASSERT(offsetof(IccHeaderRecord, attributesHigh) == 56, "IccHeaderRecord.attributesHigh");
PEXORA_COLOUR_ASSERT(offsetof(IccHeaderRecord, illuminant) == 68, "IccHeaderRecord.illuminant");
PEXORA_COLOUR_ASSERT(offsetof(IccHeaderRecord, creator) == 80, "IccHeaderRecord.creator");
PEXORA_COLOUR_ASSERT(sizeof(IccCreateRecord) == 20, "IccCreateRecord size");

#undef PEXORA_COLOUR_ASSERT

#endif /* PEXORA_COLOUR_RECORDS_H */
