// The C entry points of libQCMLPQ.so. Every export that touches module state takes the one
// module lock; the pure formula exports touch none. No exception leaves the library: an
// allocation failure closes the profile and answers 2.
#include "colour/qcmlpq.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <span>

#include "colour/colour_module.h"
#include "colour/core/fixed_point.h"
#include "colour/core/lab_formulas.h"
#include "colour/core/signatures.h"
#include "colour/engine/clut.h"

using namespace pexora::colour;

namespace {

// The mutex is not recursive, so code running inside an export must not call another locking
// export: that second lock on the same thread would never be granted. One lock covers the profile,
// the conversion and the spline together, because an error in one path can also reset another of
// them.
std::mutex g_lock;
// Built on the first call rather than at library load, so no static initialisation order has to be
// kept. The reference itself carries no locking; callers take g_lock before they ask for it.
ColourModule& module() {
    static ColourModule instance;
    return instance;
}

// Runs f on the module's profile. A failure status that f returns goes to the caller unchanged and
// leaves the profile as f left it; just a thrown exception reaches the handler, whatever its type,
// and becomes COLOUR_NO_MEMORY.
template <typename F>
ColourStatus locked(F&& f) noexcept {
    // Taken outside the try block, so the lock is still held while the handler closes the profile.
    // Inside the block it would be released before the handler ran, and another thread could see a
    // half-changed profile.
    std::lock_guard lock(g_lock);
    try {
        return f(module().profile);
    } catch (...) {
        module().profile.close();
        return COLOUR_NO_MEMORY;
    }
}

// A conversion export: an allocation failure ends the conversion (and closes the profile the
// preparation may have had open) and answers 2.
template <typename F>
ColourStatus converting(F&& f) noexcept {
    // As in locked, the guard has to outlive the try block so that ending the conversion and
    // closing the profile happen as one step for other threads.
    std::lock_guard lock(g_lock);
    try {
        return f(module().conversion);
    } catch (...) {
        // The status of end() is dropped, since the caller has to learn of the exception instead.
        // Closing the profile next also closes one that the caller opened through QICCInit, so
        // after a 2 from a conversion export both have to be set up again.
        module().conversion.end();
        module().profile.close();
        return COLOUR_NO_MEMORY;
    }
}

// T is named by the caller because the results differ in width and cannot carry a ColourStatus.
// There is no try here and the function is noexcept, so an f that throws would terminate the
// process; keep these lambdas to plain reads. Each call locks separately, so two readings may
// straddle a QCMInit made by another thread.
template <typename T, typename F>
T reading(F&& f) noexcept {
    std::lock_guard lock(g_lock);
    return f(module().conversion);
}

constexpr std::int32_t kEngineVersion = 0x01030101;

// Shared body of the three-component formulas; a null pointer on either side leaves the output
// untouched. The braces build whatever array type f takes, which works for double and 16-bit
// formulas alike, but f has to name a single function, as an overloaded name could not be deduced.
template <typename In, typename Out, typename F>
void apply3(const In* in, Out* out, F&& f) noexcept {
    if (!in || !out) return;
    // The whole result is computed before the first write, so in and out may be the same array.
    // Writing out[0] earlier would feed a converted value into the other two components.
    const auto result = f({in[0], in[1], in[2]});
    for (int i = 0; i < 3; ++i) out[i] = result[static_cast<std::size_t>(i)];
}

} // namespace

extern "C" {

// A constant, so no lock is needed and the call does not wait for a running conversion.
std::int32_t QCMVersion(void) noexcept { return kEngineVersion; }

ColourStatus QCMInit(const ConversionInit* init) noexcept {
    return converting([&](Conversion& c) { return c.init(init); });
}
ColourStatus QCMSetInIccProfile(uint32_t size, const void* profile) noexcept {
    return converting([&](Conversion& c) { return c.setProfile(SideDirection::Input, size, profile); });
}
ColourStatus QCMSetOutIccProfile(uint32_t size, const void* profile) noexcept {
    return converting([&](Conversion& c) { return c.setProfile(SideDirection::Output, size, profile); });
}
ColourStatus QCMExec(uint16_t* input, uint16_t* output) noexcept {
    // The lock is held for the whole line, so other locking exports wait until the line is
    // finished.
    return converting([&](Conversion& c) { return c.exec(input, output); });
}
ColourStatus QCMEnd(void) noexcept {
    return converting([&](Conversion& c) { return c.end(); });
}
ColourStatus QCMGetInIccProfile(int32_t* size, void** profile, const GeneratedProfileText* text) noexcept {
    return converting([&](Conversion& c) { return c.profileOf(SideDirection::Input, size, profile, text); });
}
ColourStatus QCMGetOutIccProfile(int32_t* size, void** profile, const GeneratedProfileText* text) noexcept {
    return converting([&](Conversion& c) { return c.profileOf(SideDirection::Output, size, profile, text); });
}
int32_t QCMWidth(void) noexcept {
    return reading<int32_t>([](const Conversion& c) { return c.width(); });
}
uint8_t QCMInputChannels(void) noexcept {
    return reading<uint8_t>([](const Conversion& c) { return c.input().channels; });
}
uint8_t QCMOutputChannels(void) noexcept {
    return reading<uint8_t>([](const Conversion& c) { return c.output().channels; });
}
uint8_t QCMInputPCSChannels(void) noexcept {
    return reading<uint8_t>([](const Conversion& c) { return c.input().pcsChannels; });
}
uint8_t QCMOutputPCSChannels(void) noexcept {
    return reading<uint8_t>([](const Conversion& c) { return c.output().pcsChannels; });
}
int32_t QCMInputPCS(void) noexcept {
    return reading<int32_t>([](const Conversion& c) { return c.input().pcs; });
}
int32_t QCMOutputPCS(void) noexcept {
    return reading<int32_t>([](const Conversion& c) { return c.output().pcs; });
}
ColourStatus QCMDevice2PCS(uint16_t* deviceLine, uint16_t* pcsLine) noexcept {
    return converting([&](Conversion& c) { return c.deviceToPcsLine(deviceLine, pcsLine); });
}
ColourStatus QCMPCS2Device(uint16_t* pcsLine, uint16_t* deviceLine) noexcept {
    return converting([&](Conversion& c) { return c.pcsToDeviceLine(pcsLine, deviceLine); });
}
ColourStatus QCMGetInputLut(const uint16_t* in, uint16_t* out) noexcept {
    return converting([&](Conversion& c) { return c.inputLutLine(in, out); });
}
ColourStatus QCMInterpolate(const uint16_t* in, uint16_t* out, const IccLutRecord* lut) noexcept {
    // The null tests come first because clutViewOf dereferences lut. A refusal here happens before
    // the lock and leaves a running conversion alone.
    if (!in || !out || !lut || !clutViewValid(clutViewOf(*lut))) return COLOUR_BAD_STATE;
    // The conversion itself is not used; the wrapper serves for its lock and its handler. An
    // exception thrown while interpolating therefore still ends the conversion in progress.
    return converting([&](Conversion&) {
        ClutInterpolator(clutViewOf(*lut)).pixel(in, out);
        return COLOUR_OK;
    });
}
const uint16_t* QCMGetCLUTdata(const IccLutRecord* lut, const uint16_t* gridIndex) noexcept {
    // Works from the caller's record alone, hence no module lock.
    return lut ? clutEntry(clutViewOf(*lut), gridIndex) : nullptr;
}
ColourStatus QCMSpline_init(const double* x, const double* y, int32_t n) noexcept {
    // n is tested while still signed: -1 cast to a 64-bit size_t would become
    // 18446744073709551615, and the spans below would claim that many points.
    if (!x || !y || n <= 0) return COLOUR_BAD_STATE;
    return converting([&](Conversion&) {
        const auto count = static_cast<std::size_t>(n);
        module().spline.init(std::span(x, count), std::span(y, count));
        return COLOUR_OK;
    });
}
// The points passed again are ignored: the value comes from the spline that the last
// QCMSpline_init stored, so different arrays here have no effect.
double QCMSpline(double x, const double*, const double*, int32_t) noexcept {
    std::lock_guard lock(g_lock);
    return module().spline(x);
}
ColourStatus QCMSpline_end(void) noexcept {
    std::lock_guard lock(g_lock);
    // Clears just the spline; the conversion and the profile keep their state.
    module().spline.clear();
    return COLOUR_OK;
}

// These eight differ in element type and formula alone, and each may convert in place, as in
// XYZ2LAB(v, v).
void XYZ2LAB(const double xyz[3], double lab[3]) noexcept { apply3(xyz, lab, xyzToLab); }
void LAB2XYZ(const double lab[3], double xyz[3]) noexcept { apply3(lab, xyz, labToXyz); }
void LCH2Lab(const double lch[3], double lab[3]) noexcept { apply3(lch, lab, lchToLab); }
void Lab2LCH(const double lab[3], double lch[3]) noexcept { apply3(lab, lch, labToLch); }
void XYZ2Lab16(const uint16_t xyz[3], uint16_t lab[3]) noexcept { apply3(xyz, lab, xyzToLab16); }
void Lab2XYZ16(const uint16_t lab[3], uint16_t xyz[3]) noexcept { apply3(lab, xyz, labToXyz16); }
void LCH2Lab16(const uint16_t lch[3], uint16_t lab[3]) noexcept { apply3(lch, lab, lchToLab16); }
void Lab2LCH16(const uint16_t lab[3], uint16_t lch[3]) noexcept { apply3(lab, lch, labToLch16); }

// The encodings forward value and selector unchanged and take no lock, so they can run while
// another thread converts a line.
uint16_t QICCPcsToFixed16(double value, uint32_t selector) noexcept { return pcsToFixed16(value, selector); }
double QICCFixed16ToPcs(uint16_t value, uint32_t selector) noexcept { return fixed16ToPcs(value, selector); }
int32_t QICCRadToFixed16(double radians) noexcept { return radToFixed16(radians); }
double QICCFixed16ToRad(uint16_t value) noexcept { return fixed16ToRad(value); }
double QICCFixed16ToDouble(int32_t value, uint32_t selector) noexcept { return fixed16ToDouble(value, selector); }
uint16_t QICCDoubleToFixed16(double value, uint32_t selector) noexcept { return doubleToFixed16(value, selector); }
double QICCFixed32ToDouble(int32_t value, uint32_t selector) noexcept { return fixed32ToDouble(value, selector); }
int32_t QICCDoubleToFixed32(double value, uint32_t selector) noexcept { return doubleToFixed32(value, selector); }

ColourStatus QICCInit(const char* path) noexcept {
    return locked([&](ProfileState& p) { return p.openFile(path); });
}
ColourStatus QICCSetIccProfile(uint32_t size, const void* profile) noexcept {
    return locked([&](ProfileState& p) { return p.openMemory(size, profile); });
}
ColourStatus QICCCreate(const char* path, const IccCreateRecord* record) noexcept {
    return locked([&](ProfileState& p) { return p.create(path, record); });
}
ColourStatus QICCGetIccProfile(uint32_t* size, const void** image) noexcept {
    // The lock ends with the call and does not cover the caller's later reading through *image.
    // Callers on several threads must themselves keep profile changes away from that reading.
    return locked([&](ProfileState& p) { return p.serialise(size, image); });
}
ColourStatus QICCEnd(void) noexcept {
    return locked([&](ProfileState& p) { return p.end(); });
}
ColourStatus QICCGetHeader(IccHeaderRecord* header) noexcept {
    return locked([&](ProfileState& p) { return p.header(header); });
}
ColourStatus QICCDeviceClass(uint32_t* deviceClass) noexcept {
    return locked([&](ProfileState& p) { return p.deviceClass(deviceClass); });
}
uint32_t QICCVersion(void) noexcept {
    // Locked by hand because locked() returns a ColourStatus and this returns a plain number; with
    // no handler here, version() must not throw.
    std::lock_guard lock(g_lock);
    return module().profile.version();
}
uint32_t QICCProfileSize(void) noexcept {
    std::lock_guard lock(g_lock);
    return module().profile.profileSize();
}

// Each use defines a getter and a setter for one tag, so these functions are found by searching
// for the macro's arguments, not for a definition. Keep // comments out of the body: the
// backslashes join its lines first, and such a comment would swallow the rest.
#define PEXORA_CURVE_TAG(Getter, Setter, tag)                                                   \
    ColourStatus Getter(uint32_t* count, const uint16_t** entries) noexcept {                   \
        return locked([&](ProfileState& p) { return p.curve(tag, count, entries); });           \
    }                                                                                           \
    ColourStatus Setter(uint32_t count, const uint16_t* entries) noexcept {                     \
        return locked([&](ProfileState& p) { return p.setCurve(tag, count, entries); });        \
    }
// No semicolon follows, as the expansion is two complete function definitions. The names must
// match those declared in the header, which gives them their default visibility.
PEXORA_CURVE_TAG(QICCRedTRC, QICCSetRedTRC, sig::rTRC)
PEXORA_CURVE_TAG(QICCGreenTRC, QICCSetGreenTRC, sig::gTRC)
PEXORA_CURVE_TAG(QICCBlueTRC, QICCSetBlueTRC, sig::bTRC)

#define PEXORA_XYZ_TAG(Getter, Setter, tag)                                                     \
    ColourStatus Getter(double xyz[3]) noexcept {                                               \
        return locked([&](ProfileState& p) { return p.xyz(tag, xyz); });                       \
    }                                                                                           \
    ColourStatus Setter(const double xyz[3]) noexcept {                                         \
        return locked([&](ProfileState& p) { return p.setXyz(tag, xyz); });                    \
    }
PEXORA_XYZ_TAG(QICCRedColorant, QICCSetRedColorant, sig::rXYZ)
PEXORA_XYZ_TAG(QICCGreenColorant, QICCSetGreenColorant, sig::gXYZ)
PEXORA_XYZ_TAG(QICCBlueColorant, QICCSetBlueColorant, sig::bXYZ)
PEXORA_XYZ_TAG(QICCMediaWhitePoint, QICCSetMediaWhitePoint, sig::wtpt)
PEXORA_XYZ_TAG(QICCMediaBlackPoint, QICCSetMediaBlackPoint, sig::bkpt)

ColourStatus QICCCopyright(const char** text) noexcept {
    return locked([&](ProfileState& p) { return p.copyright(text); });
}
ColourStatus QICCSetCopyright(const char* text) noexcept {
    return locked([&](ProfileState& p) { return p.setCopyright(text); });
}
ColourStatus QICCProfileDescription(const char** text) noexcept {
    return locked([&](ProfileState& p) { return p.description(text); });
}
ColourStatus QICCSetProfileDescription(const char* text) noexcept {
    return locked([&](ProfileState& p) { return p.setDescription(text); });
}

// The record that the getter fills points to tables, as its inTables, outTables and clut members
// show, so the caller reads them after the lock is released, under the same rule as the image from
// QICCGetIccProfile.
#define PEXORA_LUT_TAG(Getter, Setter, tag)                                                     \
    ColourStatus Getter(IccLutRecord* lut) noexcept {                                           \
        return locked([&](ProfileState& p) { return p.lut(tag, lut); });                        \
    }                                                                                           \
    ColourStatus Setter(const IccLutRecord* lut) noexcept {                                     \
        return locked([&](ProfileState& p) { return p.setLut(tag, lut); });                     \
    }
// The gamut tag shares this pair with the six A2B and B2A tags, since it is read and set through
// the same lut record.
PEXORA_LUT_TAG(QICCAToB0, QICCSetAToB0, sig::A2B0)
PEXORA_LUT_TAG(QICCAToB1, QICCSetAToB1, sig::A2B1)
PEXORA_LUT_TAG(QICCAToB2, QICCSetAToB2, sig::A2B2)
PEXORA_LUT_TAG(QICCBToA0, QICCSetBToA0, sig::B2A0)
PEXORA_LUT_TAG(QICCBToA1, QICCSetBToA1, sig::B2A1)
PEXORA_LUT_TAG(QICCBToA2, QICCSetBToA2, sig::B2A2)
PEXORA_LUT_TAG(QICCGamut, QICCSetGamut, sig::gamt)

} // extern "C"
