/* Exports of the colour-management library libQCMLPQ.so: the one line conversion it holds
 * (input side, PCS step, output side), Lab/XYZ/LCh conversions, the 16-bit PCS and fixed-point
 * encodings, and access to the one ICC profile it holds. */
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

/* The conversion: QCMInit; QCMSetInIccProfile / QCMSetOutIccProfile for a side of kind 1 given
 * without a path; QCMExec once per line of `width` pixels; QCMEnd. Every failure ends the
 * conversion before its status is returned. */
QCMLPQ_API int32_t QCMVersion(void) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QCMInit(const ConversionInit* init) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QCMSetInIccProfile(uint32_t size, const void* profile) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QCMSetOutIccProfile(uint32_t size, const void* profile) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QCMExec(uint16_t* input, uint16_t* output) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QCMEnd(void) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QCMGetInIccProfile(int32_t* size, void** profile,
                                           const GeneratedProfileText* text) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QCMGetOutIccProfile(int32_t* size, void** profile,
                                            const GeneratedProfileText* text) PEXORA_NOEXCEPT;
QCMLPQ_API int32_t QCMWidth(void) PEXORA_NOEXCEPT;
QCMLPQ_API uint8_t QCMInputChannels(void) PEXORA_NOEXCEPT;
QCMLPQ_API uint8_t QCMOutputChannels(void) PEXORA_NOEXCEPT;
QCMLPQ_API uint8_t QCMInputPCSChannels(void) PEXORA_NOEXCEPT;
QCMLPQ_API uint8_t QCMOutputPCSChannels(void) PEXORA_NOEXCEPT;
QCMLPQ_API int32_t QCMInputPCS(void) PEXORA_NOEXCEPT;    /* -1 waiting for its profile, 0 none */
QCMLPQ_API int32_t QCMOutputPCS(void) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QCMDevice2PCS(uint16_t* deviceLine, uint16_t* pcsLine) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QCMPCS2Device(uint16_t* pcsLine, uint16_t* deviceLine) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QCMGetInputLut(const uint16_t* in, uint16_t* out) PEXORA_NOEXCEPT;
/* One pixel through a lut's CLUT alone: inChannels samples in, outChannels out. */
QCMLPQ_API ColourStatus QCMInterpolate(const uint16_t* in, uint16_t* out, const IccLutRecord* lut) PEXORA_NOEXCEPT;
/* The outChannels values of the grid entry at gridIndex[0..inChannels-1] (first channel
 * slowest); NULL for an index outside the grid. */
QCMLPQ_API const uint16_t* QCMGetCLUTdata(const IccLutRecord* lut, const uint16_t* gridIndex) PEXORA_NOEXCEPT;
/* The cubic spline through n points of non-decreasing x; QCMSpline evaluates the spline of the
 * last QCMSpline_init, whose points xs, ys and n are passed again. */
QCMLPQ_API ColourStatus QCMSpline_init(const double* x, const double* y, int32_t n) PEXORA_NOEXCEPT;
QCMLPQ_API double QCMSpline(double x, const double* xs, const double* ys, int32_t n) PEXORA_NOEXCEPT;
QCMLPQ_API ColourStatus QCMSpline_end(void) PEXORA_NOEXCEPT;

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
