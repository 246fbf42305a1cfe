// What distinguishes the simulated models: identity, channels, window and reference geometry.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace pexora::sim {

enum class Family : std::uint8_t {
    IdentityOnly,  // answers INQUIRY, TEST UNIT READY and REQUEST SENSE only (models 5, 6, foreign)
    Scsi,          // the full vendor command set of models 3 and 8
    UsbFilm,       // the command set of the USB film scanner, model 9 (sim/src/model9.cpp)
};

struct ModelSpec {
    std::string_view key;        // endpoint name: "model3", "model8", ...
    int modelType;               // 0 for a foreign device
    Family family;
    std::string_view inquiry;    // vendor (8) and product (16) identification, 24 characters
    std::string_view revision;   // product revision level, 4 characters
    std::uint8_t deviceType;     // INQUIRY peripheral device type (6 = scanner)
    std::uint16_t usbVendor, usbProduct, usbRelease;  // 0 when the model has no USB face
    std::uint8_t channels;       // raw colour channels (3, or 4 with infrared)
    std::uint16_t windowLength;  // SET WINDOW parameter list bytes
    std::uint8_t stepsPerLine35; // carriage steps per line at the base resolution (the 35-mm path and
                                 // the full-resolution medium-format path)
    std::uint8_t stepsPerLineMedium; // per line at the medium-format optics' own resolution
    std::uint8_t referenceBytes; // bytes per sample of the reference lines
    std::uint16_t referenceWidth35, referenceWidthMedium;
    std::array<std::uint8_t, 5> referenceQualifiers; // 35 words, medium words, 35 line, medium line, channel reference
    bool toneCurve;              // READ data type 0x84
    bool eightBitImages;         // accepts 8 bits per pixel
    bool roundWidthUp;           // device line pixels = width * 256 / code rounded up
    std::array<std::uint8_t, 3> planeChannel; // film channel (0 R, 1 G, 2 B) of each plane of a colour line
    std::array<std::uint8_t, 4> channelDelay; // per film channel (R, G, B, IR): sensor row lead in units of
                                              // 8 lines of the optics in use
    std::uint16_t focusBase;     // focus position the drive rests at after power-on
    bool hasAps;
    std::int32_t farEndRow;      // 0: the picture's top faces the carriage's home end; else the film lies
                                 // turned round: film row = farEndRow - device line
    std::int32_t farEdgeColumn;  // the sensor reads across the film from its far edge: film x =
                                 // farEdgeColumn - device x, the frames lying symmetric about it
};

const ModelSpec* findModel(std::string_view key);
const ModelSpec* findModelType(int modelType);

} // namespace pexora::sim
