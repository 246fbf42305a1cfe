/*
 * Holds the catalogue of named sense conditions and turns an entry into the bytes a device sends.
 * A name is looked up in the table, and the condition found is encoded by buildSense as a
 * fixed-format image. The table is constant after its first use and the lookup hands out copies,
 * so callers share no changeable state.
 */
#include "sim/src/sense.h"

namespace pexora::sim {

// Names must stay unique, because the lookup stops at the first match. The codes need not be:
// "aps-film-not-loaded", "no-film" and "no-holder" all carry key 2, ASC 0x3A, ASCQ 0, and only the
// vendor bit tells them apart. The vendor byte is a decimal offset into the image, and 0 there
// means that no vendor bit is set.
const std::vector<SenseCondition>& senseConditions() {
    // key / ASC / ASCQ / vendor byte / vendor bit
    static const std::vector<SenseCondition> table = {
        {"no-sense", 0x0, 0x00, 0x00, 0, 0},
        {"recovered", 0x1, 0x00, 0x00, 0, 0},
        {cond::HolderMismatch, 0x2, 0x00, 0x00, 20, 2},
        {"not-ready-no-film", 0x2, 0x00, 0x02, 20, 2},
        {cond::BecomingReady, 0x2, 0x04, 0x01, 0, 0},
        {"read-retries-exhausted", 0x2, 0x11, 0x0C, 0, 0},
        {cond::ApsFilmNotLoaded, 0x2, 0x3A, 0x00, 19, 0},
        {cond::NoFilm, 0x2, 0x3A, 0x00, 18, 0},
        {cond::NoHolder, 0x2, 0x3A, 0x00, 20, 2},
        {"self-configuring", 0x2, 0x3E, 0x00, 0, 0},
        {cond::RetryLater, 0x2, 0x90, 0x00, 0, 0},
        {"lamp-overcurrent", 0x2, 0x60, 0x00, 20, 3},
        {"led-failure", 0x2, 0x60, 0x00, 0, 0},
        {"medium-error", 0x3, 0x00, 0x00, 0, 0},
        {"device-timeout", 0x4, 0x00, 0x00, 20, 2},
        {cond::NoFrame, 0x4, 0x00, 0x02, 19, 5},
        {"home-not-found", 0x4, 0x15, 0x01, 18, 5},
        {"focus-home-not-found", 0x4, 0x15, 0x01, 20, 5},
        {"optics-drive", 0x4, 0x15, 0x01, 20, 0},
        {"remove-holder", 0x4, 0x4C, 0x00, 0, 0},
        {cond::DoorOpen, 0x4, 0x53, 0x00, 20, 6},
        {"holder-insertion", 0x4, 0x53, 0x00, 18, 6},
        {"holder-handling", 0x4, 0x53, 0x00, 18, 3},
        {cond::ApsLidOpen, 0x4, 0x53, 0x00, 18, 1},
        {"aps-chamber", 0x4, 0x53, 0x00, 19, 7},
        {"frame-advance", 0x4, 0x53, 0x00, 19, 2},
        {"rewind", 0x4, 0x53, 0x00, 19, 1},
        {cond::CoverOpen, 0x4, 0x60, 0x00, 19, 6},
        {"lamp-fault", 0x4, 0x60, 0x00, 20, 3},
        {"feeder-eject-blocked", 0x5, 0x00, 0x00, 20, 2},
        {cond::ParameterListLength, 0x5, 0x1A, 0x00, 0, 0},
        {cond::InvalidOpcode, 0x5, 0x20, 0x00, 0, 0},
        {cond::InvalidFieldInCdb, 0x5, 0x24, 0x00, 0, 0},
        {"lun-not-supported", 0x5, 0x25, 0x00, 0, 0},
        {cond::InvalidFieldInParameters, 0x5, 0x26, 0x00, 0, 0},
        {"parameter-not-supported", 0x5, 0x26, 0x01, 0, 0},
        {"parameter-value-invalid", 0x5, 0x26, 0x02, 0, 0},
        {cond::CommandSequence, 0x5, 0x2C, 0x00, 0, 0},
        {"read-past-end", 0x5, 0x3B, 0x09, 0, 0},
        {"invalid-identify", 0x5, 0x3D, 0x00, 0, 0},
        {"parity-error", 0x5, 0x47, 0x00, 0, 0},
        {"initiator-error", 0x5, 0x48, 0x00, 0, 0},
        {"invalid-message", 0x5, 0x49, 0x00, 0, 0},
        {cond::CoverOpened, 0x6, 0x00, 0x00, 19, 4},
        {"cover-opened-2", 0x6, 0x00, 0x00, 19, 3},
        {"unit-timeout", 0x6, 0x08, 0x01, 20, 2},
        {cond::HolderChanged, 0x6, 0x28, 0x00, 0, 0},
        {cond::PowerOn, 0x6, 0x29, 0x00, 0, 0},
        // Model 9: key 3 with a vendor code.
        {"holder-in-the-way", 0x3, 0x80, 0x01, 0, 0},
        {cond::FrontDoorOpen, 0x3, 0x80, 0x02, 0, 0},
        {cond::HolderMissing, 0x3, 0x80, 0x03, 0, 0},
        {cond::HolderSwapped, 0x3, 0x80, 0x05, 0, 0},
        {"aps-door", 0x3, 0x81, 0x00, 0, 0},
        {cond::ApsLid, 0x3, 0x81, 0x01, 0, 0},
        {"aps-no-film", 0x3, 0x81, 0x02, 0, 0},
        {"aps-lid-latch", 0x3, 0x81, 0x03, 0, 0},
        {cond::FrameMissing, 0x3, 0x81, 0x04, 0, 0},
        {"frame-advance-failed", 0x3, 0x81, 0x05, 0, 0},
        {"rewind-failed", 0x3, 0x81, 0x06, 0, 0},
        {cond::LampCoverOpened, 0x3, 0x81, 0x07, 0, 0},
        {"film-jam", 0x3, 0x81, 0x08, 0, 0},
        {"vendor-unknown", 0x3, 0x80, 0x09, 0, 0},
    };
    return table;
}

// Matches the whole name, case included; an unknown name gives nullopt, which callers must tell
// apart from the "no-sense" entry.
std::optional<SenseCondition> findCondition(std::string_view name) {
    for (const auto& c : senseConditions())
        if (c.name == name) return c;
    return std::nullopt;
}

// Starts from an all-zero image, so every byte not set below is reported as 0. For "door-open" the
// result has 4 in byte 2, 0x53 in byte 12 and 0x40 in byte 20 (bit 6).
SenseImage buildSense(const SenseCondition& condition) {
    SenseImage s{};
    s[0] = 0x70;                       // current error, fixed format
    // The mask keeps the key in the low four bits, leaving the flag bits in the upper half of this
    // byte clear.
    s[2] = condition.key & 0x0F;
    // Counts the bytes that follow byte 7: 22 - 8 = 14. It follows kSenseLength if the image
    // grows.
    s[7] = kSenseLength - 8;           // additional sense length
    // Device::usbStatusOf reads this byte back: on model 9 a check condition with 0x90 here
    // becomes busy status.
    s[12] = condition.asc;
    s[13] = condition.ascq;
    // The lower bound keeps a vendor bit from overwriting the standard fields and also skips
    // entries with vendor byte 0; the upper bound keeps the write inside the array.
    if (condition.vendorByte >= 18 && condition.vendorByte < kSenseLength)
        s[condition.vendorByte] = static_cast<std::uint8_t>(1u << condition.vendorBit);
    return s;
}

// The members left out take their zero defaults, so only bytes 0 and 7 of the image are non-zero.
SenseImage noSense() { return buildSense(SenseCondition{"no-sense"}); }

} // namespace pexora::sim
