#include "devicelayer/core/status_decoding.h"

#include <array>
#include <initializer_list>

#include "pexora/status_codes.h"

namespace pexora::devicelayer {

namespace {

constexpr int kAny = -1;

// One vendor bit of the sense data: byte 18, 19 or 20 and its bit number.
struct VendorBit {
    std::uint8_t byte;
    std::uint8_t bit;
    std::int32_t code;
};

// A sense condition. The vendor bits are tested in order; the first that is set gives the code.
// Without vendor bits the row's code applies; with vendor bits none of which is set, otherwise.
struct SenseRow {
    int key;
    int asc;    // kAny for every ASC
    int ascq;   // kAny for every ASCQ
    std::int32_t code;
    std::array<VendorBit, 7> bits;
    std::uint8_t bitCount;
    std::int32_t otherwise;
};

constexpr SenseRow row(int key, int asc, int ascq, std::int32_t code) {
    return {key, asc, ascq, code, {}, 0, STATUS_FAILED};
}
constexpr SenseRow row(int key, int asc, int ascq, std::initializer_list<VendorBit> bits,
                       std::int32_t otherwise = STATUS_FAILED) {
    SenseRow r{key, asc, ascq, STATUS_FAILED, {}, 0, otherwise};
    for (const auto& b : bits) r.bits[r.bitCount++] = b;
    return r;
}

constexpr SenseRow kSenseTable[] = {
    row(0, kAny, kAny, STATUS_OK),
    row(1, kAny, kAny, STATUS_FAILED),
    row(2, 0x00, 0x00, {{20, 2, STATUS_HOLDER_MISMATCH}}),
    row(2, 0x00, 0x02, {{20, 2, STATUS_NO_FILM}}),
    row(2, 0x04, 0x01, STATUS_BUSY),
    row(2, 0x11, 0x0C, STATUS_BUSY),
    row(2, 0x3A, 0x00, {{19, 0, STATUS_CODE_46}, {18, 0, STATUS_NO_FILM}, {20, 2, STATUS_NO_HOLDER}}),
    row(2, 0x3E, 0x00, STATUS_BUSY),
    row(2, 0x60, 0x00, {{20, 3, STATUS_LAMP_OVERCURRENT}}, STATUS_LED_ERROR),
    row(3, kAny, kAny, STATUS_FAILED),
    row(4, 0x00, 0x00, {{20, 2, STATUS_TIMEOUT}}),
    row(4, 0x00, 0x02, {{19, 5, STATUS_NO_FRAME}}),
    row(4, 0x15, 0x01, {{18, 5, STATUS_HOME_NOT_FOUND}, {20, 5, STATUS_FOCUS_HOME_NOT_FOUND},
                        {20, 0, STATUS_OPTICS_DRIVE_ERROR}}),
    row(4, 0x4C, 0x00, STATUS_REMOVE_HOLDER),
    row(4, 0x53, 0x00, {{20, 6, STATUS_HOLDER_DOOR_OPEN}, {18, 6, STATUS_HOLDER_DOOR_OPEN},
                        {18, 3, STATUS_HOLDER_DOOR_OPEN}, {18, 1, STATUS_APS_LID_OPEN},
                        {19, 7, STATUS_APS_LID_OPEN2}, {19, 2, STATUS_FRAME_ADVANCE_ERROR},
                        {19, 1, STATUS_REWIND_ERROR}}),
    row(4, 0x60, 0x00, {{19, 6, STATUS_LAMP_COVER_OPEN}, {20, 3, STATUS_LAMP_OVERCURRENT}}),
    row(5, 0x00, 0x00, {{20, 2, STATUS_FEEDER_EJECT_BLOCKED}}),
    row(5, 0x1A, 0x00, STATUS_BAD_PARAMETER),
    row(5, 0x20, 0x00, STATUS_BAD_PARAMETER),
    row(5, 0x24, 0x00, STATUS_BAD_PARAMETER),
    row(5, 0x25, 0x00, STATUS_BAD_PARAMETER),
    row(5, 0x3D, 0x00, STATUS_BAD_PARAMETER),
    row(5, 0x26, 0x00, STATUS_BAD_PARAMETER),
    row(5, 0x26, 0x01, STATUS_BAD_PARAMETER),
    row(5, 0x26, 0x02, STATUS_BAD_PARAMETER),
    row(5, 0x3B, 0x09, STATUS_HARDWARE_ERROR),
    row(5, 0x47, 0x00, STATUS_BUS_ERROR),
    row(5, 0x48, 0x00, STATUS_BUS_ERROR),
    row(5, 0x49, 0x00, STATUS_BUS_ERROR),
    row(6, 0x00, 0x00, {{19, 4, STATUS_LAMP_COVER_OPENED}, {19, 3, STATUS_LAMP_COVER_OPENED}}),
    row(6, 0x08, 0x01, {{20, 2, STATUS_TIMEOUT}}),
    row(6, 0x28, 0x00, STATUS_HOLDER_CHANGED),
    row(6, 0x29, 0x00, STATUS_OK),   // power-on or reset: nothing to report
};

// A driver state and its code; a holder condition depends on the calibration stage.
struct DriverStateRow {
    std::int32_t state;
    std::int32_t code;
};

constexpr DriverStateRow kDriverStateTable[] = {
    {104, STATUS_CLOSE_FRONT_DOOR}, {105, STATUS_NO_HOLDER},
    {115, STATUS_LAMP_OVERCURRENT}, {127, STATUS_NO_MEMORY},
    {152, STATUS_NO_MEMORY},        {129, STATUS_NO_SCANNER},
    {155, STATUS_NO_SCANNER},       {131, STATUS_DEVICE_BUSY},
    {150, STATUS_BUSY},             {162, STATUS_BUSY},
    {151, STATUS_BAD_PARAMETER},    {154, STATUS_HARDWARE_ERROR},
    {164, STATUS_HARDWARE_ERROR},   {200, STATUS_DOOR_TO_APS},
    {201, STATUS_APS_LID_OPEN},     {202, STATUS_NO_FILM},
    {203, STATUS_APS_LID_OPEN2},    {204, STATUS_NO_FRAME},
    {205, STATUS_FRAME_ADVANCE_ERROR}, {206, STATUS_REWIND_ERROR},
    {207, STATUS_LAMP_COVER_OPENED},   {209, STATUS_HOLDER_CHANGED},
};

constexpr std::int32_t kDriverStateHolder = 103;
constexpr std::int32_t kCalibratedStage = 2;

std::uint8_t byteAt(std::span<const std::uint8_t> sense, std::size_t i) {
    return i < sense.size() ? sense[i] : 0;
}

} // namespace

std::int32_t DecodeSense(std::span<const std::uint8_t> sense) {
    const int key = byteAt(sense, 2) & 0x0F;
    const int asc = byteAt(sense, 12);
    const int ascq = byteAt(sense, 13);
    for (const SenseRow& r : kSenseTable) {
        if (r.key != key || (r.asc != kAny && r.asc != asc) || (r.ascq != kAny && r.ascq != ascq)) continue;
        if (r.bitCount == 0) return r.code;
        for (std::uint8_t i = 0; i < r.bitCount; ++i) {
            if (byteAt(sense, r.bits[i].byte) & (1u << r.bits[i].bit)) return r.bits[i].code;
        }
        return r.otherwise;
    }
    return STATUS_FAILED;
}

std::int32_t MapDriverState(std::int32_t driverState, std::int32_t calibrationStage) {
    // A failed transfer or file operation is a plain failure. Its operating-system error number
    // is not a driver state and must not be read as a device condition.
    if (driverState == kDriverStateSystemFailure) return STATUS_FAILED;
    if (driverState == kDriverStateHolder)
        return calibrationStage < kCalibratedStage ? STATUS_REMOVE_HOLDER : STATUS_DOOR_TO_35MM;
    for (const DriverStateRow& r : kDriverStateTable) {
        if (r.state == driverState) return r.code;
    }
    return STATUS_FAILED;
}

} // namespace pexora::devicelayer
