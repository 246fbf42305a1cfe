/* The exporter plug-in interface: image type codes, the EXPORTINFO record, the plug-ins' status,
   the progress callback, the text-tag record, the host's export error codes and the signatures
   of the entry points a host binds by name. */
#ifndef PEXORA_EXPORT_RECORDS_H
#define PEXORA_EXPORT_RECORDS_H

#include <stdint.h>

#include "pexora/layout_check.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pixel layout of an image handed to a plug-in; also the layout of the programs' image buffers.
   8-bit samples are bytes, 16-bit samples little-endian words. */
typedef enum ExportFormatCode {
    EXPORT_FORMAT_DERIVE = 0,      /* derive the code from channels and bits per channel */
    EXPORT_FORMAT_INDEXED_1 = 1,   /* 1 bit per pixel, most significant bit first; 2 palette entries */
    EXPORT_FORMAT_INDEXED_2 = 2,
    EXPORT_FORMAT_INDEXED_3 = 3,
    EXPORT_FORMAT_INDEXED_4 = 4,   /* 2 pixels per byte, high nibble first; 16 palette entries */
    EXPORT_FORMAT_INDEXED_5 = 5,
    EXPORT_FORMAT_INDEXED_6 = 6,
    EXPORT_FORMAT_INDEXED_7 = 7,
    EXPORT_FORMAT_INDEXED_8 = 8,   /* 1 byte per pixel; 256 palette entries */
    EXPORT_FORMAT_BGR_555 = 9,
    EXPORT_FORMAT_GREY_16 = 10,
    EXPORT_FORMAT_BGR_24 = 11,
    EXPORT_FORMAT_BGRX_32 = 12,
    EXPORT_FORMAT_BGR_48 = 13,
    EXPORT_FORMAT_GREY_8 = 14,
    EXPORT_FORMAT_RGB_555 = 15,
    EXPORT_FORMAT_RGB_24 = 16,
    EXPORT_FORMAT_RGBX_32 = 17,
    EXPORT_FORMAT_RGB_48 = 18
} ExportFormatCode;

/* One entry of a plug-in's EXPORTINFO resource (type "EXPORTINFO", id 1000): the extension with
   its leading dot, upper case, and the plug-in's file name, both NUL-padded. The resource is an
   array of these with no header. */
typedef struct ExportInfoRecord {
    char extension[8];
    char moduleName[32];
} ExportInfoRecord;

PEXORA_ASSERT_SIZE(ExportInfoRecord, 40);
PEXORA_ASSERT_OFFSET(ExportInfoRecord, extension, 0);
PEXORA_ASSERT_OFFSET(ExportInfoRecord, moduleName, 8);

#define EXPORT_INFO_RESOURCE_TYPE "EXPORTINFO"
#define EXPORT_INFO_RESOURCE_ID 1000
#define EXPORT_DESCRIPTION_STRING_ID 2000

/* A plug-in's result: 0 written, anything else failed (hosts treat all failures alike). */
typedef uint16_t ExportStatus;

#define EXPORT_STATUS_OK 0u

/* Progress: (done, total, reserved 0); a nonzero result asks the plug-in to stop. */
typedef int32_t (*ExportProgressProc)(int32_t done, int32_t total, int32_t reserved);

/* A text tag for the TIFF plug-in: the tag number and a NUL-terminated text of at most 64 bytes
   including its NUL. */
typedef struct TiffTextTag {
    int32_t tag;
    char text[64];
} TiffTextTag;

PEXORA_ASSERT_SIZE(TiffTextTag, 68);
PEXORA_ASSERT_OFFSET(TiffTextTag, tag, 0);
PEXORA_ASSERT_OFFSET(TiffTextTag, text, 4);

/* The host's export failures, thrown inside the programs as integers. */
typedef enum ExportError {
    EXPORT_ERROR_MEMORY = -10000,
    EXPORT_ERROR_FILE = -10001,      /* also: no plug-in lists the file's extension */
    EXPORT_ERROR_RESOURCE = -10003,
    EXPORT_ERROR_PLUGIN = -10004,    /* the plug-in failed or has no writer */
    EXPORT_ERROR_OTHER = -10006
} ExportError;

/* Image handles are file descriptors: EXPORT_NO_HANDLE is "none". */
#define EXPORT_NO_HANDLE (-1)

/* The entry points of a plug-in, bound by name. */
typedef int32_t (*ExportInfoProcFn)(int32_t typeCode);

typedef ExportStatus (*ImageExportMapProcFn)(
    const char* path, int32_t typeCode, const uint8_t* pixels, int mappingHandle, int fileHandle,
    uint64_t dataSize, int32_t bottomUp, const uint8_t* palette, int32_t width, int32_t height,
    float resolutionX, float resolutionY, int32_t rowBytes, int32_t channels,
    int32_t bitsPerChannel, int32_t quality, const uint8_t* exifData, int32_t exifSize,
    const uint8_t* iccProfile, int32_t iccSize, const TiffTextTag* extraTags,
    int32_t extraTagsSize, int32_t writeJfif, ExportProgressProc progress, int32_t reserved);

typedef ExportStatus (*ImageExportWithDataProcFn)(
    const char* path, int32_t typeCode, const uint8_t* pixels, int32_t bottomUp,
    const uint8_t* palette, int32_t width, int32_t height, float resolutionX, float resolutionY,
    int32_t rowBytes, int32_t channels, int32_t bitsPerChannel, int32_t quality,
    const uint8_t* exifData, int32_t exifSize, const uint8_t* iccProfile, int32_t iccSize,
    const TiffTextTag* extraTags, int32_t extraTagsSize, int32_t writeJfif,
    ExportProgressProc progress, int32_t reserved);

typedef ExportStatus (*ImageExportExProcFn)(
    const char* path, int32_t typeCode, const uint8_t* pixels, int32_t bottomUp,
    const uint8_t* palette, int32_t width, int32_t height, float resolutionX, float resolutionY,
    int32_t rowBytes, int32_t channels, int32_t bitsPerChannel, int32_t quality,
    ExportProgressProc progress, int32_t reserved);

typedef ExportStatus (*ImageExportProcFn)(
    const char* path, const uint8_t* pixels, const uint8_t* palette, int32_t width,
    int32_t height, float resolutionX, float resolutionY, int32_t rowBytes, int32_t channels,
    int32_t bitsPerChannel, int32_t quality, ExportProgressProc progress, int32_t typeCode);

/* Module resources of a plug-in: a pointer to the resource bytes (size stored) or null, and the
   string table lookup (copies at most n-1 bytes and a NUL, returns the bytes copied). */
typedef const void* (*GexFindResourceFn)(const char* type, int id, uint32_t* size);
typedef int (*GexLoadStringFn)(int id, char* buffer, int bufferSize);

#ifdef __cplusplus
}
#endif

#endif
