// The world of the USB film scanner (model 9) beyond what every model shares: its two sensor
// configurations, the boot loader that waits for a firmware image, the reservation, the lamp,
// the calibration indicator, the tables the host sends and the running scan.
//
// What the host protocol leaves to the device is decided here once:
// - a scan without the infrared flag comes shaded by the device; a scan with it comes unshaded
//   (dark offset and lamp fall-off left in, red leaking into infrared), and the host corrects it.
//   The four-channel device shades with the host's tables once it has all six for the window's
//   pixels: per pixel (raw - dark level - dark) x gain / 16384, the dark level being the one its
//   device information announces; else as if calibrated perfectly. The three-channel device
//   keeps the gain tables it is sent while a reference window is set (vendor byte 0xFF: three
//   planes, one interleaved table or one grey table, a gain of 16384 being 1 per reference pixel)
//   and shades with them, removing its own dark level; before any such upload it shades ideally.
//   The ramp film comes as the device's own shading leaves it, whatever the host sent;
// - light and dark levels of the device information are the high bytes of the 16-bit levels;
// - reference blocks come in the sample width of the window: 8-bit samples (the signal rounded
//   to the nearest 8-bit level) for a window of 8-bit samples, as the three-channel device's
//   reference window asks, else 16-bit words; the device information gives that width;
// - 8-bit samples go through the host's gamma table of their channel, when it sent one, whose
//   entries carry 8 bits of fraction; either way a sample is the nearest 8-bit level;
// - a focus move is done before the device answers it; carriage moves keep it busy for a while;
// - a pass starts where the last one ended, so passes alternate direction until a move home; a
//   pass the host read from runs to its end even when the host stops reading early;
//   a backward pass at the preview step (352 lines per inch: prescans and index scans) delivers
//   its lines bottom-up; a finer pass (a final scan) delivers them top-down from either end;
// - the dark levels of the device information (bytes 15-20) are big-endian like the light levels;
// - the device picks the scan direction itself (capability 0x08 in INQUIRY byte 62) unless the
//   scenario leaves it to the host (direction=host); a window of direction code 1 is then read in
//   the reverse form: each line right to left and, with sensor rows apart, blue's row first, so
//   that green lags blue by half the gap and red by the whole gap.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pexora::sim {

// One of the two sensor configurations of model 9.
struct Model9Config {
    std::uint8_t variant;       // INQUIRY byte 91: 6 three colours and infrared, 3 three colours
    bool infrared;
    bool lineGap;               // sensor rows apart: the host compensates (INQUIRY byte 50 bit 5)
    std::uint8_t lineGapDivisor;// INQUIRY byte 53: rows apart at full resolution
    bool twelveBit;             // 16-bit words carry 12-bit values
};

inline constexpr Model9Config kModel9Infrared{6, true, false, 0, false};
inline constexpr Model9Config kModel9ThreeColour{3, false, true, 8, true};

inline constexpr std::uint16_t kModel9FullResolution = 2820;
inline constexpr std::uint16_t kModel9ReferencePixels = 2688;
inline constexpr std::uint16_t kModel9PreviewStep = 352;  // the coarsest line step: prescans and index scans
inline constexpr int kModel9FocusLimit = 250;  // the lens travels past the ±200 of its focus steps: sweeps start at ±250

// The scan window as the SET WINDOW data gives it.
struct Model9Window {
    std::uint16_t xResolution = 0, yResolution = 0;
    std::uint32_t x = 0, y = 0, width = 0, height = 0;  // 1/1200 inch
    std::uint8_t composition = 5, bitsPerSample = 12;
    std::uint16_t bytesPerLine = 0, lines = 0;
    bool infrared = false, doubleInfrared = false;
    bool formA = false, formB = false;  // multi-sample forms
    bool reference = false;             // a reference window (vendor byte 0xFF)
    bool fromFarEnd = false;            // byte 57 bit 0x04: the frame is scanned from its far end
    bool turned = false;                // byte 50 bit 0x80 (scan direction code 1): the sensor reads
                                        // each line right to left, its rows in the other order
    std::uint8_t samples = 1;
    std::array<std::uint16_t, 3> exposure{100, 100, 100};
    std::uint8_t exposureByte = 100;

    int channels() const { return composition == 5 ? 3 : 1; }
    int sampleBytes() const { return bitsPerSample == 8 ? 1 : 2; }
    std::uint32_t pixels() const { return bytesPerLine / static_cast<std::uint32_t>(channels() * sampleBytes()); }
    int parts() const { return infrared ? (doubleInfrared ? 3 : 2) : 1; }
};

// The motor slope table the device asks the host for, one per table number.
struct SlopeRequest {
    std::uint16_t length, tail;
    std::uint32_t multiplier, divisor;
    std::uint16_t start, end;
};

struct Model9World {
    const Model9Config* config = &kModel9Infrared;
    bool booting = false;           // the boot loader waits for a firmware image
    bool reenumeratePending = false;// a good image arrived: the device comes back as a new one
    bool reserved = false;
    bool lampFailed = false;
    bool lampDrifting = false;      // each lamp measurement brighter than the last by a few percent
    int lampMeasures = 0;
    std::uint16_t referencePixels = 2688;  // pixels of a reference line
    enum class SlopeFault : std::uint8_t { None, Rising, Long } slopeFault = SlopeFault::None;
    std::uint8_t lampMode = 0;
    std::uint8_t calibration = 1;   // indicator of the device information: 1 uncalibrated, 2 stale, 3 done
    std::int16_t focus = 0;
    int settingUpLeft = 0;          // polls the device sets itself up after a holder change
    bool atFarEnd = false;          // where the last pass ended
    std::optional<std::string> pendingCondition;  // reported once, by the next command
    std::array<std::vector<std::uint16_t>, 3> gamma;
    std::array<std::vector<std::uint16_t>, 6> shading;  // gains of red, green, blue; dark of red, green, blue
    std::array<std::vector<std::uint16_t>, 3> calibrationGains;  // three-channel device, per reference pixel
    std::array<std::uint8_t, 8> infraredExposure{};

    // The scan.
    std::optional<Model9Window> window;
    bool scanning = false;
    bool fromFarEnd = false;         // the carriage starts at the far end and ends at the near one
    bool backward = false;           // the lines come bottom-up
    std::size_t slopesSent = 0;      // slope tables the host has sent (the scan moves after the last)
    std::size_t slopesAsked = 0;     // parameter blocks read
    std::uint32_t lineIndex = 0;     // next line of the pass
    std::uint32_t sampleIndex = 0;   // repeated reads of one line
};

// The motor slope tables of every pass.
inline constexpr SlopeRequest kModel9Slopes[] = {
    {40, 8, 1, 64, 200, 40},
    {24, 4, 1, 32, 150, 60},
};

} // namespace pexora::sim
