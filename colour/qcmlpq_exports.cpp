// The C entry points of libQCMLPQ.so. Every export that touches module state takes the one
// module lock; the pure formula exports touch none. No exception leaves the library: an
// allocation failure closes the profile and answers 2.
#include "colour/qcmlpq.h"

#include <mutex>
#include <new>

#include "colour/core/colour_module.h"
#include "colour/core/fixed_point.h"
#include "colour/core/lab_formulas.h"
#include "colour/core/signatures.h"

using namespace pexora::colour;

namespace {

std::mutex g_lock;
ColourModule& module() {
    static ColourModule instance;
    return instance;
}

template <typename F>
ColourStatus locked(F&& f) noexcept {
    std::lock_guard lock(g_lock);
    try {
        return f(module().profile);
    } catch (...) {
        module().profile.close();
        return COLOUR_NO_MEMORY;
    }
}

template <typename In, typename Out, typename F>
void apply3(const In* in, Out* out, F&& f) noexcept {
    if (!in || !out) return;
    const auto result = f({in[0], in[1], in[2]});
    for (int i = 0; i < 3; ++i) out[i] = result[static_cast<std::size_t>(i)];
}

} // namespace

extern "C" {

void XYZ2LAB(const double xyz[3], double lab[3]) noexcept { apply3(xyz, lab, xyzToLab); }
void LAB2XYZ(const double lab[3], double xyz[3]) noexcept { apply3(lab, xyz, labToXyz); }
void LCH2Lab(const double lch[3], double lab[3]) noexcept { apply3(lch, lab, lchToLab); }
void Lab2LCH(const double lab[3], double lch[3]) noexcept { apply3(lab, lch, labToLch); }
void XYZ2Lab16(const uint16_t xyz[3], uint16_t lab[3]) noexcept { apply3(xyz, lab, xyzToLab16); }
void Lab2XYZ16(const uint16_t lab[3], uint16_t xyz[3]) noexcept { apply3(lab, xyz, labToXyz16); }
void LCH2Lab16(const uint16_t lch[3], uint16_t lab[3]) noexcept { apply3(lch, lab, lchToLab16); }
void Lab2LCH16(const uint16_t lab[3], uint16_t lch[3]) noexcept { apply3(lab, lch, labToLch16); }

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
    std::lock_guard lock(g_lock);
    return module().profile.version();
}
uint32_t QICCProfileSize(void) noexcept {
    std::lock_guard lock(g_lock);
    return module().profile.profileSize();
}

#define PEXORA_CURVE_TAG(Getter, Setter, tag)                                                   \
    ColourStatus Getter(uint32_t* count, const uint16_t** entries) noexcept {                   \
        return locked([&](ProfileState& p) { return p.curve(tag, count, entries); });           \
    }                                                                                           \
    ColourStatus Setter(uint32_t count, const uint16_t* entries) noexcept {                     \
        return locked([&](ProfileState& p) { return p.setCurve(tag, count, entries); });        \
    }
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

#define PEXORA_LUT_TAG(Getter, Setter, tag)                                                     \
    ColourStatus Getter(IccLutRecord* lut) noexcept {                                           \
        return locked([&](ProfileState& p) { return p.lut(tag, lut); });                        \
    }                                                                                           \
    ColourStatus Setter(const IccLutRecord* lut) noexcept {                                     \
        return locked([&](ProfileState& p) { return p.setLut(tag, lut); });                     \
    }
PEXORA_LUT_TAG(QICCAToB0, QICCSetAToB0, sig::A2B0)
PEXORA_LUT_TAG(QICCAToB1, QICCSetAToB1, sig::A2B1)
PEXORA_LUT_TAG(QICCAToB2, QICCSetAToB2, sig::A2B2)
PEXORA_LUT_TAG(QICCBToA0, QICCSetBToA0, sig::B2A0)
PEXORA_LUT_TAG(QICCBToA1, QICCSetBToA1, sig::B2A1)
PEXORA_LUT_TAG(QICCBToA2, QICCSetBToA2, sig::B2A2)
PEXORA_LUT_TAG(QICCGamut, QICCSetGamut, sig::gamt)

} // extern "C"
