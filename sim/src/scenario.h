// A device's scenario, parsed from its endpoint text, e.g. "sim:model8?holder=strip&frames=6".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/src/film.h"
#include "sim/src/models.h"

namespace pexora::sim {

// Holder codes as page 0x24 reports them; None is reported as "no holder" sense.
enum class Holder : std::uint8_t { Medium = 0, Aps = 1, Strip = 2, Slide = 3, Feeder = 4, None = 0xFF };

struct Scenario {
    const ModelSpec* model = nullptr;
    std::string revision;         // INQUIRY bytes 32-35
    Holder holder = Holder::Strip;
    int frames = 6;               // frames in the holder (strip, slide); slides in the feeder
    int apsFrames = 40;           // 15, 25 or 40
    int apsFilm = 0;              // page 0x20 film bits: 0 colour negative, 1 monochrome, 2 positive
    bool apsLoaded = false;       // film drawn from the cartridge
    int warmupPolls = 0;          // TEST UNIT READY / page 0x28 polls before the lamp is warm
    int motionPolls = 2;          // polls a mechanical move keeps the device busy
    bool busyAsStatus = false;    // report busy as status 8 (sense via REQUEST SENSE) instead of check condition
    bool calibrationDue = true;   // page 0x28 bit 0x40 until calibrated
    int targetId = 2;             // SCSI target id of a still-image SCSI path
    int model9Channels = 4;       // model 9: 4 (three colours and infrared) or 3 (three colours, sensor rows apart)
    bool firmwareBoot = false;    // model 9: starts in its boot loader, waiting for a firmware image
    bool hostDirection = false;   // model 9: the scan direction code of the window counts (INQUIRY
                                  // without capability 0x08 in byte 62); else the device picks it
    FilmSpec film;
    std::string logFile;          // every log line is also appended to this file (other processes' tests read it)
};

// nullopt for an endpoint that is not a well-formed "sim:" endpoint of a known model.
std::optional<Scenario> parseEndpoint(std::string_view endpoint);
// A yes/no option: 1, yes, true or 0, no, false.
bool setFlag(std::string_view text, bool& out);

} // namespace pexora::sim
