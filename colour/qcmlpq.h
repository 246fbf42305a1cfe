/* Exports of the colour-management library libQCMLPQ.so: Lab/XYZ/LCh conversions, the 16-bit
 * PCS and fixed-point encodings, and access to the one ICC profile the library holds. */
#ifndef PEXORA_QCMLPQ_H
#define PEXORA_QCMLPQ_H

#include <stdint.h>

#include "pexora/colour_records.h"

#define QCMLPQ_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define PEXORA_NOEXCEPT noexcept
extern "C" {
#else
#define PEXORA_NOEXCEPT
#endif

/* Colour-space formulas on doubles (XYZ relative to white = 1) and on 16-bit PCS values. */
QCMLPQ_API void XYZ2LAB(const double xyz[3], double lab[3]) PEXORA_NOEXCEPT;
QCMLPQ_API void LAB2XYZ(const double lab[3], double xyz[3]) PEXORA_NOEXCEPT;
QCMLPQ_API void LCH2Lab(const double lch[3], double lab[3]) PEXORA_NOEXCEPT;
QCMLPQ_API void Lab2LCH(const double lab[3], double lch[3]) PEXORA_NOEXCEPT;
QCMLPQ_API void XYZ2Lab16(const uint16_t xyz[3], uint16_t lab[3]) PEXORA_NOEXCEPT;
QCMLPQ_API void Lab2XYZ16(const uint16_t lab[3], uint16_t xyz[3]) PEXORA_NOEXCEPT;
QCMLPQ_API void LCH2Lab16(const uint16_t lch[3], uint16_t lab[3]) PEXORA_NOEXCEPT;
QCMLPQ_API void Lab2LCH16(const uint16_t lab[3], uint16_t lch[3]) PEXORA_NOEXCEPT;

QCMLPQ_API uint16_t QICCPcsToFixed16(double value, uint32_t selector) PEXORA_NOEXCEPT;
QCMLPQ_API double QICCFixed16ToPcs(uint16_t value, uint32_t selector) PEXORA_NOEXCEPT;
QCMLPQ_API int32_t QICCRadToFixed16(double radians) PEXORA_NOEXCEPT;
QCMLPQ_API double QICCFixed16ToRad(uint16_t value) PEXORA_NOEXCEPT;
QCMLPQ_API double QICCFixed16ToDouble(int32_t value, uint32_t selector) PEXORA_NOEXCEPT;
QCMLPQ_API uint16_t QICCDoubleToFixed16(double value, uint32_t selector) PEXORA_NOEXCEPT;
QCMLPQ_API double QICCFixed32ToDouble(int32_t value, uint32_t selector) PEXORA_NOEXCEPT;
QCMLPQ_API int32_t QICCDoubleToFixed32(double value, uint32_t selector) PEXORA_NOEXCEPT;

/* The profile. */
QCMLPQ_API ColourStatus QICCInit(const char* path) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetIccProfile(uint32_t size, const void* profile) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCCreate(const char* path, const IccCreateRecord* record) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCGetIccProfile(uint32_t* size, const void** image) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCEnd(void) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCGetHeader(IccHeaderRecord* header) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCDeviceClass(uint32_t* deviceClass) PEXORA_NOEXCEPT;
QCMLPQ_API uint32_t QICCVersion(void) PEXORA_NOEXCEPT;
QCMLPQ_API uint32_t QICCProfileSize(void) PEXORA_NOEXCEPT;

/* Tags. */
QCMLPQ_API ColourStatus QICCRedTRC(uint32_t* count, const uint16_t** entries) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCGreenTRC(uint32_t* count, const uint16_t** entries) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCBlueTRC(uint32_t* count, const uint16_t** entries) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetRedTRC(uint32_t count, const uint16_t* entries) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetGreenTRC(uint32_t count, const uint16_t* entries) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetBlueTRC(uint32_t count, const uint16_t* entries) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCRedColorant(double xyz[3]) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCGreenColorant(double xyz[3]) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCBlueColorant(double xyz[3]) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetRedColorant(const double xyz[3]) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetGreenColorant(const double xyz[3]) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetBlueColorant(const double xyz[3]) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCMediaWhitePoint(double xyz[3]) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetMediaWhitePoint(const double xyz[3]) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCMediaBlackPoint(double xyz[3]) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetMediaBlackPoint(const double xyz[3]) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCCopyright(const char** text) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetCopyright(const char* text) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCProfileDescription(const char** text) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetProfileDescription(const char* text) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCAToB0(IccLutRecord* lut) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCAToB1(IccLutRecord* lut) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCAToB2(IccLutRecord* lut) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCBToA0(IccLutRecord* lut) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCBToA1(IccLutRecord* lut) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCBToA2(IccLutRecord* lut) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCGamut(IccLutRecord* lut) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetAToB0(const IccLutRecord* lut) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetAToB1(const IccLutRecord* lut) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetAToB2(const IccLutRecord* lut) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetBToA0(const IccLutRecord* lut) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetBToA1(const IccLutRecord* lut) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetBToA2(const IccLutRecord* lut) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QICCSetGamut(const IccLutRecord* lut) PEXORA_NOEXCEPT;

#ifdef __cplusplus
} /* extern "C" */
#endif
#undef PEXORA_NOEXCEPT
#undef QCMLPQ_API

#endif /* PEXORA_QCMLPQ_H */
