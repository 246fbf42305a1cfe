// Calibration of the USB film scanner: the status query with its file reload, the lamp warm-up,
// the nine reference passes, their reduction to dark levels and gains, the calibration files and
// the shading tables of every image scan.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "devicelayer/usb/usb_driver_core.h"

namespace pexora::devicelayer::usb {

namespace fs = std::filesystem;

namespace {

// The warm-up limit is one budget for both loops of WarmUpCheck, which share the same elapsed
// total.
constexpr std::uint32_t kWarmUpLimitMs = 120000, kLampRecheckMs = 10001, kSettleMs = 1000;
constexpr std::uint16_t kCalibrationPixels = 2688, kCalibrationWidth = 286;
// Four channel rows of 16-bit entries, which is also the size in bytes of each four-row
// calibration file.
constexpr std::size_t kRowBytes = 4 * kCalibrationRowLength * 2;
// The shift skips the first 552 entries of a row; 552 + 2136 = 2688, so the shifted range ends
// where the kCalibrationPixels wide reference ends.
constexpr std::uint32_t kShadingShift = 552, kShadingShiftPixels = 2136;

// Device information fields (host order once read).
std::uint16_t info16(std::span<const std::uint8_t> info, std::size_t at) {
    // Low byte first, whatever the byte order of the host. The caller must make sure that at + 1
    // lies inside the span.
    return static_cast<std::uint16_t>(info[at] | info[at + 1] << 8);
}
// Byte offsets of three consecutive 16-bit levels each: 9, 11, 13 for light and 15, 17, 19 for
// dark.
constexpr std::size_t kLightLevels = 9, kDarkLevels = 15;
// Bits of info[5].
constexpr std::uint8_t kDarkAvailable = 0x04, kColourReference = 0x08, kInterleavedUpload = 0x10;

struct CalibrationFile {
    const char* name;
    std::size_t rows;
};

// Rows of the raw arrays, one after the other.
std::span<std::uint16_t> rowsOf(auto& rows) { return {rows[0].data(), rows.size() * kCalibrationRowLength}; }

// Trimmed mean of one column: the floor(n/3) smallest values dropped, the rest averaged.
std::uint16_t trimmedMean(std::vector<std::uint16_t>& v) {
    // For {10, 90, 30, 20, 40, 50} two values are dropped (10 and 20) and 210 / 4 gives 52. An
    // empty vector yields 0.
    const std::size_t drop = v.size() / 3;
    // A full sort is not needed: nth_element puts the smallest values in front, in no particular
    // order. It rearranges the caller's vector, so pass scratch data.
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(drop), v.end());
    const std::size_t kept = v.size() - drop;
    if (kept == 0) return 0;
    std::uint64_t sum = 0;
    for (std::size_t i = drop; i < v.size(); ++i) sum += v[i];
    return static_cast<std::uint16_t>(sum / kept);
}

// Entries within mean ± mean / (mean x 1/55) become the mean.
void flattenRow(std::span<std::uint16_t> row) {
    if (row.empty()) return;
    std::uint64_t sum = 0;
    for (auto v : row) sum += v;
    const auto mean = static_cast<std::uint16_t>(sum / row.size());
    // For a mean of 6000, t is 109 and q is 55, so entries from 5945 to 6055 become 6000. Below a
    // mean of 55, t is 0 and the guard in the next line avoids a division by zero; the window then
    // holds the mean alone.
    const auto t = static_cast<std::uint32_t>(static_cast<float>(mean) * (1.0f / 55.0f));
    const std::uint16_t q = t ? static_cast<std::uint16_t>(mean / t) : 0;
    const auto lo = static_cast<std::uint16_t>(mean - q), hi = static_cast<std::uint16_t>(mean + q);
    for (auto& v : row)
        if (v >= lo && v <= hi) v = mean;
}

// Copies src into dst one entry to the left; the last entry repeats.
void shiftLeft(std::span<const std::uint16_t> src, std::span<std::uint16_t> dst, std::size_t n) {
    // Limiting n to both spans keeps the index j + 1 inside src. {5, 6, 7} becomes {6, 7, 7}; with
    // n of 0 the loop does not run and dst stays as it was.
    n = std::min({n, src.size(), dst.size()});
    for (std::size_t j = 0; j < n; ++j) dst[j] = src[std::min(j + 1, n - 1)];
}

std::vector<std::uint8_t> littleEndian(std::span<const std::uint16_t> entries) {
    std::vector<std::uint8_t> bytes(entries.size() * 2);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The bytes are split by hand so that files and device tables do not depend on the host:
        // 0x1234 becomes 34 12. ReadCalibrationFile joins them in the same order.
        bytes[2 * i] = static_cast<std::uint8_t>(entries[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(entries[i] >> 8);
    }
    return bytes;
}

} // namespace

// Maps a focus position to a row 0-8 of cal_.infraredWhite: 0 around the centre, 1-4 for positive
// and 5-8 for negative positions. Positions beyond ±200 fall back to the centre row, so the result
// can be used as an index without a further check.
int CalibrationFocusStep(std::int16_t f) {
    if (f < -200 || f > 200) return 0;
    if (f >= -25 && f <= 24) return 0;
    // Steps are 50 wide: 25 to 74 give 1, 75 to 124 give 2, and 175 to 200 give 4.
    if (f > 0) return std::min((f + 25) / 50, 4);
    // The offset is 24 here because -25 still belongs to the centre: -26 to -75 give 5, -76 to
    // -125 give 6, and -176 to -200 give 8.
    return 4 + std::min((-f + 24) / 50, 4);
}

// ---------------------------------------------------------------------------------------------
// Files

bool UsbDriverCore::CalibrationFolder(std::string& path) {
    std::string model;
    const bool modelOk = ModelHomeFolder(model);
    const fs::path folder = fs::path(model) / "Prefs" / "Calibration";
    // The path is filled in before the checks, so the caller receives it even when the result is
    // false.
    path = folder.string();
    if (!modelOk) return false;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    // Prefs is made as well: without it a first calibration could never be kept.
    fs::create_directories(folder, ec);
    // The folder is tested again after creation, so true means that it exists now and not merely
    // that no error was reported.
    return !ec && fs::is_directory(folder, ec);
}

// Writes to a temporary name beside the target and renames it when complete, so a write that
// breaks off leaves the previous calibration file intact.
bool UsbDriverCore::WriteCalibrationFile(std::string_view name, std::span<const std::uint16_t> entries) {
    std::string folder;
    if (!CalibrationFolder(folder)) return false;
    const fs::path target = fs::path(folder) / std::string(name);
    fs::path temporary = target;
    temporary += ".tmp";
    const auto bytes = littleEndian(entries);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // One check covers opening, writing and flushing, because a stream that failed earlier
        // stays failed. Leaving this block closes the file before it is renamed.
        if (!out.flush()) return false;
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
    return !ec;
}

// Fills entries from a file of exactly the right size. The bytes go through a buffer first, so a
// missing, wrongly sized or unreadable file leaves entries untouched.
bool UsbDriverCore::ReadCalibrationFile(std::string_view name, std::span<std::uint16_t> entries) {
    std::string folder;
    if (!CalibrationFolder(folder)) return false;
    const fs::path file = fs::path(folder) / std::string(name);
    std::error_code ec;
    if (fs::file_size(file, ec) != entries.size() * 2 || ec) return false;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes(entries.size() * 2);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return false;
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Status and the calibration runs

int UsbDriverCore::CalibrationStatus(std::int32_t index, std::int32_t mode, std::int32_t& value) {
    // Every call puts the stage back to idle, including one that is then refused for its mode or
    // value. Mode 1 stores a status of 0 to 3 given by the caller; mode 2 asks the device and
    // returns the status in value.
    stage_ = kCalibrationIdle;
    if (mode == 1) {
        if (value < 0 || value > 3) return 0;
        calibrationStatus_ = static_cast<std::uint8_t>(value);
        return 1;
    }
    if (mode != 2) return 0;
    std::array<std::uint8_t, kDeviceInfoLength> info{};
    if (!ReadDeviceInfo(index, info)) return 0;
    if (referenceCount_ == 0) referenceCount_ = static_cast<std::uint32_t>(kRowBytes);
    // Device byte 1 becomes 0, which InitializeScanner takes as a request to calibrate; 2 becomes
    // 3 and anything else becomes 2.
    value = info[4] == 1 ? 0 : info[4] == 2 ? 3 : 2;
    // When the device asks for a calibration, the stored files are not worth loading, so the
    // pending reload is dropped.
    if (info[4] == 1) calibrationReload_ = false;
    // Stored before the reload: if a file cannot be read, the caller sees 3 while
    // calibrationStatus_ keeps what the device reported.
    calibrationStatus_ = static_cast<std::uint8_t>(value);
    if (calibrationReload_) {
        // Reading stops at the first file that fails; rows loaded before it stay replaced. The
        // reload flag then remains set, so the next query tries all five files again.
        const bool all = ReadCalibrationFile("dark.bin", rowsOf(cal_.dark)) &&
                         ReadCalibrationFile("white.bin", rowsOf(cal_.white)) &&
                         ReadCalibrationFile("darkAvg.bin", rowsOf(cal_.darkAvg)) &&
                         ReadCalibrationFile("whiteAvg.bin", rowsOf(cal_.whiteAvg)) &&
                         ReadCalibrationFile("IRwhiteAvg.bin", rowsOf(cal_.infraredWhite));
        if (!all) {
            value = 3;
            return 1;
        }
        calibrationReload_ = false;
    }
    return 1;
}

// Calibrates when needed. Before the driver is initialised the device decides through
// CalibrationStatus; afterwards the remembered status does, with 0 and 1 both meaning that a
// calibration is due.
int UsbDriverCore::InitializeScanner(std::int32_t index) {
    if (!TestUnitReady(index)) {
        TraceStep("InitializeScanner failed");
        return 0;
    }
    bool calibrate;
    if (!driverInitialised_) {
        std::int32_t value = 0;
        calibrate = CalibrationStatus(index, 2, value) && value == 0;
        calibrationStatus_ = calibrate ? 1 : 2;
    } else {
        calibrate = calibrationStatus_ == 0 || calibrationStatus_ == 1;
    }
    if (!calibrate) {
        TraceStep("InitializeScanner");
        return 1;
    }
    abilityRead_ = false;
    int r = CalibrateAll(index);
    // The reference windows carry the NoHome option, so the return home is made here, once, after
    // the passes have succeeded.
    if (r) r = MoveHome(index);
    TraceStep(r ? "InitializeScanner" : "InitializeScanner failed");
    return r;
}

// The full sequence: lamp mode, warm-up, lamp mode again, a pause to settle, then the passes. A
// failure before the passes leaves calibrationStatus_ unchanged, so a calibration that was due
// stays due.
int UsbDriverCore::CalibrateAll(std::int32_t index) {
    stage_ = 0;
    if (!SetLampMode(index, 0) || !TestUnitReady(index) || !WarmUpCheck(index) || !SetLampMode(index, 0) ||
        !TestUnitReady(index))
        return 0;
    BusyWait(kSettleMs);
    const int r = RunReferencePasses(index);
    calibrationStatus_ = 2;
    return r;
}

// Runs the passes alone, without the lamp and warm-up steps of CalibrateAll, and leaves
// calibrationStatus_ as it is.
int UsbDriverCore::DoCalibration(std::int32_t index) {
    const int r = RunReferencePasses(index);
    TraceStep(r ? "DoCalibration" : "DoCalibration failed");
    return r;
}

// Scans and reads the reference once per focus position. stage_ counts the passes and steers the
// methods below: stage 0 also reads the dark line and fills the averaged rows, and each stage
// fills its own row of infrared gains.
int UsbDriverCore::RunReferencePasses(std::int32_t index) {
    stage_ = 0;
    int r = 0;
    for (int k = 0; k < kFocusSteps; ++k) {
        if (!CalibrateAtFocus(index, kCalibrationFocusOrder[k])) return 0;
        const int passResult = ReadCalibrationData(index);
        // A reference wider than the calibration rows ends the calibration.
        if (!passResult && driverState_ == state::OutOfRange) return 0;
        // Each assignment replaces the one before, so the value returned is the result of the last
        // pass. A failed read that is not a width error goes on to the next focus position.
        if (k >= 5) r = passResult;
        // This must follow ReadCalibrationData, which uses stage_ to choose what to read and where
        // to store it.
        ++stage_;
        if (k == 4 || k == kFocusSteps - 1) SetFocusPosition(index, 0);
    }
    // Written after the loop because each pass supplies one row; the file is complete only now.
    if (channelModel_ == 2) WriteCalibrationFile("IRwhiteAvg.bin", rowsOf(cal_.infraredWhite));
    return r;
}

// Scans a single reference line at the given focus. With exposures null, each colour gets 100,
// which equals a factor of 1.0 in CalibrateInfraredPass.
int UsbDriverCore::CalibrateAtFocus(std::int32_t index, std::int16_t focus, const std::uint16_t* exposures) {
    abilityCopy_.setU16(ScannerAbility::kMaxResolution, 2820);
    ScanWindow w;
    w.width = kCalibrationWidth;
    w.height = 1;
    w.pixels = kCalibrationPixels;
    w.lines = 1;
    w.imageType = 4;
    // The four-channel device scans with 48 bits and the infrared option; ReadReferenceBlock
    // relies on the resulting two-part block.
    w.bitsPerPixel = channelModel_ == 2 ? 48 : 24;
    w.vendor[0] = 0xFF;
    w.options = static_cast<std::uint16_t>(windowopt::Extended | windowopt::ResolutionsGiven | windowopt::NoHome |
                                           (channelModel_ == 2 ? windowopt::Infrared : 0));
    for (int c = 0; c < 3; ++c) w.exposure[c] = exposures ? exposures[c] : 100;
    w.exposureByte = 100;
    w.xResolution = w.yResolution = 2820;
    w.focus = focus;
    if (!TestUnitReady(index)) return 0;
    (void)SetScanParameter(index, w);
    return TestUnitReady(index);
}

// ---------------------------------------------------------------------------------------------
// Lamp warm-up

std::uint64_t UsbDriverCore::elapsedSince(std::uint32_t& last, std::uint64_t& total) {
    const std::uint32_t now = clock_->tickCount();
    // The unsigned 32-bit difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
    // 0x10 is 32 ms. The 64-bit total then adds up these steps.
    total += static_cast<std::uint32_t>(now - last);
    last = now;
    return total;
}

// Gives the mean of the first sample of each channel group in one 8-bit lamp line. The light
// status byte must be readable, but its value plays no part in the mean.
bool UsbDriverCore::MeasureLampRed(std::int32_t index, std::uint32_t& mean) {
    std::array<std::uint8_t, 1> light{};
    std::array<std::uint8_t, 34> geometry{};
    if (!ReadData(index, datatype::LightStatus, light) || !ReadData(index, datatype::LampGeometry, geometry))
        return false;
    // The pixel count comes high byte first here, unlike the device information fields that info16
    // reads.
    const std::uint32_t pixels = static_cast<std::uint32_t>(geometry[0] << 8 | geometry[1]);
    const std::uint32_t channels = geometry[2], lines = geometry[3];
    const bool colour = geometry[5] & 0x08;
    std::vector<std::uint8_t> line(std::size_t{channels} * lines * pixels);
    // An empty line, from a zero in the geometry, counts as a failed measurement.
    if (line.empty() || !ReadData(index, datatype::LampLine, line)) return false;
    const std::size_t count = colour ? 3u * pixels : pixels;
    std::uint64_t sum = 0;
    std::size_t n = 0;
    // The second condition keeps the index inside the line. With 3 channels, 1 line and 100 pixels
    // in colour, count is 300 but the 300-byte line ends the loop after 100 samples.
    for (std::size_t i = 0; i < count && i * channels < line.size(); ++i, ++n) sum += line[i * channels];
    mean = n ? static_cast<std::uint32_t>(sum / n) : 0;
    return true;
}

// First waits for the light status to leave 3, then compares lamp measurements about ten seconds
// apart until two of them agree.
int UsbDriverCore::WarmUpCheck(std::int32_t index) {
    std::uint32_t last = clock_->tickCount();
    std::uint64_t elapsed = 0;
    auto fail = [&] {
        TraceStep("WarmUpCheck failed");
        return 0;
    };
    for (;;) {
        std::int32_t status = 0;
        // Running out of time here is a failure, even if the status has just left 3.
        if (!GetLightStatus(index, &status) || elapsedSince(last, elapsed) > kWarmUpLimitMs) return fail();
        if (status != 3) break;
    }
    std::uint32_t m0 = 0, m1 = 0;
    if (!MeasureLampRed(index, m0)) return fail();
    for (;;) {
        BusyWait(kLampRecheckMs);
        if (!MeasureLampRed(index, m1)) return fail();
        // Two dark measurements count as a settled lamp.
        const std::uint32_t hi = std::max(m0, m1), lo = std::min(m0, m1);
        // Integer division makes this a match of at least 98 percent: 194 against 200 gives 97 and
        // goes on, 196 against 200 gives 98 and stops. Testing hi first avoids a division by zero.
        if (hi == 0 || 100 * lo / hi > 97) break;
        m0 = m1;
        // Running out of time in this loop ends the comparison but still returns 1, since the lamp
        // has already left status 3.
        if (elapsedSince(last, elapsed) > kWarmUpLimitMs) break;
    }
    TraceStep("WarmUpCheck");
    return 1;
}

// ---------------------------------------------------------------------------------------------
// One reference pass

bool UsbDriverCore::ReadReferenceBlock(std::int32_t index, std::uint8_t type, std::span<const std::uint8_t> info,
                                       std::vector<std::uint16_t>& line) {
    // Reads one dark or white reference and reduces its repeated lines to a single line, one
    // trimmed mean per sample. On the four-channel device the output runs in groups of four, three
    // visible samples and then the infrared one.
    const std::uint32_t pixels = info16(info, 0), bytesPerSample = info[2], lines = info[3];
    const bool colour = type != datatype::GreyWhite;
    const std::size_t size = std::size_t{bytesPerSample} * lines * pixels;
    const bool joined = channelModel_ == 2;
    // The four-channel device sends an infrared and a visible part for each line, hence twice the
    // size.
    std::vector<std::uint8_t> block(joined ? 2 * size : size);
    if (block.empty() || !ReadData(index, type, block)) return false;
    // A colour line takes three of the counted lines: 9 lines give 3 values per column, of which
    // trimmedMean drops the smallest. With fewer than 3 lines the column is empty and the result
    // is all zeros.
    const std::uint32_t reduced = lines / 3;
    const std::size_t perLine = colour ? 3u * pixels : pixels;          // samples of one line as sent
    const std::size_t outLine = joined ? 4u * pixels : perLine;         // samples after joining
    const std::size_t lineBytes = perLine * bytesPerSample * (joined ? 2 : 1);
    auto sample = [&](std::size_t byteAt) -> std::uint16_t {
        return bytesPerSample == 2 ? static_cast<std::uint16_t>(block[byteAt] | block[byteAt + 1] << 8) : block[byteAt];
    };
    line.assign(outLine, 0);
    // Shared by all output samples. trimmedMean reorders it, which does no harm because every
    // entry is refilled for the next sample.
    std::vector<std::uint16_t> column(reduced);
    for (std::size_t i = 0; i < outLine; ++i) {
        for (std::uint32_t l = 0; l < reduced; ++l) {
            const std::size_t base = l * lineBytes;
            std::size_t at;
            if (!joined) {
                at = base + i * bytesPerSample;
            } else {
                // With 2 pixels of 2 bytes each part has 6 samples. Output 5 is pixel 1, channel
                // 1, read at byte (6 + 3 + 1) x 2 = 20 of the line; output 7 is the infrared of
                // pixel 1, read at byte 6.
                const std::size_t pixel = i / 4, c = i % 4;
                // The infrared part comes first; its first sample of each triple is the infrared.
                at = c == 3 ? base + pixel * 3 * bytesPerSample
                            : base + (perLine + pixel * 3 + c) * bytesPerSample;
            }
            column[l] = sample(at);
        }
        line[i] = trimmedMean(column);
    }
    return true;
}

void UsbDriverCore::SubtractDarkLevels(std::span<const std::uint8_t> info, std::vector<std::uint16_t>& dark) const {
    const std::size_t k = channelModel_ == 2 ? 4 : 3;
    const bool colour = info[5] & kColourReference;
    std::uint16_t start = abilityCopy_.u16(ScannerAbility::kWhiteTarget);
    if (start == 0xFFFF) start = 0;
    std::array<std::uint16_t, 4> offset{start, start, start, start};
    for (int c = 0; c < 4; ++c) {
        // The fourth channel shares the first level, and without a colour reference all channels
        // do. 0xFFFF marks a level that is not given and keeps the start value.
        const std::uint16_t level = info16(info, kDarkLevels + 2 * (colour && c < 3 ? c : 0));
        if (level != 0xFFFF) offset[static_cast<std::size_t>(c)] = level;
    }
    // With wide samples the low byte of the level moves to the high byte: 0x0012 becomes 0x1200.
    if (geo_.wideSamples)
        for (auto& o : offset) o = static_cast<std::uint16_t>((o & 0xFF) << 8);
    for (std::size_t i = 0; i < dark.size(); ++i) {
        const std::uint16_t o = offset[i % k];
        // Stops at 0, because an unsigned difference would otherwise wrap to a very large level.
        dark[i] = dark[i] > o ? static_cast<std::uint16_t>(dark[i] - o) : 0;
    }
}

int UsbDriverCore::ReadCalibrationData(std::int32_t index) {
    std::array<std::uint8_t, kDeviceInfoLength> info{};
    if (!ReadDeviceInfo(index, info)) return 0;
    const std::size_t k = channelModel_ == 2 ? 4 : 3;
    const std::uint32_t pixels = info16(info, 0);
    // The state tells RunReferencePasses that the width was the cause, which ends the whole
    // calibration instead of this one pass.
    if (pixels > kCalibrationRowLength) {
        driverState_ = state::OutOfRange;
        return 0;
    }
    // The dark line is read in the first pass if the device offers it; later passes use the copy
    // in cal_.firstDark.
    const bool withDark = stage_ == 0 && (info[5] & kDarkAvailable);
    const bool colour = geo_.imageType == 4 || (info[5] & kColourReference);
    std::vector<std::uint16_t> dark, white;
    if (withDark && !ReadReferenceBlock(index, datatype::DarkReference, info, dark)) return 0;
    if (!ReadReferenceBlock(index, colour ? datatype::ColourWhite : datatype::GreyWhite, info, white)) return 0;
    referenceCount_ = static_cast<std::uint32_t>(white.size());
    // Spreads the interleaved line over the channel rows: with k of 4, sample 9 goes to row 1,
    // entry 2. Rows are cleared first so that a shorter line leaves no old values; with k of 3 the
    // last row stays zero.
    auto split = [&](const std::vector<std::uint16_t>& line, std::array<CalibrationRow, 4>& rows) {
        for (auto& row : rows) row.fill(0);
        for (std::size_t i = 0; i < line.size() && i / k < kCalibrationRowLength; ++i) rows[i % k][i / k] = line[i];
    };
    if (withDark) {
        split(dark, cal_.dark);
        if (channelModel_ == 2) WriteCalibrationFile("dark.bin", rowsOf(cal_.dark));
    }
    split(white, cal_.white);
    if (channelModel_ == 2) {
        WriteCalibrationFile("white.bin", rowsOf(cal_.white));
        // The rows in memory are now newer than the files, and a pending reload would overwrite
        // them at the next status query.
        calibrationReload_ = false;
    }
    // Dark and white are shifted alike, and before the subtraction below, so that both are on the
    // same scale. The rows kept in cal_ hold the unshifted samples.
    if (channelModel_ == 1) {
        auto shift = [&](std::vector<std::uint16_t>& v) {
            for (auto& s : v) s = static_cast<std::uint16_t>(geo_.wideSamples ? s >> 4 : s << 4);
        };
        shift(white);
        if (withDark) shift(dark);
    }
    // Copied before ComputeShading, which lowers dark in place; the following passes need the line
    // as it was measured.
    if (withDark) cal_.firstDark = dark;
    if (!cal_.firstDark.empty())
        for (std::size_t i = 0; i < white.size() && i < cal_.firstDark.size(); ++i)
            white[i] = static_cast<std::uint16_t>(white[i] - cal_.firstDark[i]);
    // Dropped after the last pass so that a later run without a dark line does not subtract this
    // one.
    if (stage_ == 8) cal_.firstDark.clear();
    return ComputeShading(index, info, withDark ? &dark : nullptr, white);
}

// Turns the white line into gains, keeps them in cal_ and, for some devices, uploads them. dark is
// null unless this pass has read a dark line.
int UsbDriverCore::ComputeShading(std::int32_t index, std::span<const std::uint8_t> info,
                                  std::vector<std::uint16_t>* dark, std::vector<std::uint16_t>& white) {
    const std::size_t k = channelModel_ == 2 ? 4 : 3;
    const bool colour = info[5] & kColourReference;
    const bool first = stage_ == 0;
    if (first && dark) SubtractDarkLevels(info, *dark);

    // Gains: target x threshold / white, the target itself for a white below the threshold.
    const std::uint32_t threshold = channelModel_ == 2 ? 16384 : 1024;
    std::uint16_t start = abilityCopy_.u16(ScannerAbility::kWhiteTarget);
    if (start == 0) start = 0xFFF0;
    // The result is cut to 16 bits: 0xFFF0 x 16 leaves 0xFF00.
    if (channelModel_ == 2) start = static_cast<std::uint16_t>(start * 16);
    std::array<std::uint16_t, 4> target{start, start, start, start};
    const std::uint16_t redLight = info16(info, kLightLevels);
    for (int c = 0; c < 4; ++c) {
        // A level of 0 means none is given and keeps the start value. The fourth channel shares
        // the first level.
        const std::uint16_t level = colour ? info16(info, kLightLevels + 2 * (c < 3 ? c : 0)) : redLight;
        if (level != 0) target[static_cast<std::size_t>(c)] = level;
    }
    for (auto& t : target) {
        if (geo_.wideSamples) t = static_cast<std::uint16_t>((t & 0xFF) << 8);
        else if (t < 256) t = static_cast<std::uint16_t>(t * 16);
    }
    std::vector<std::uint16_t> gain(white.size());
    for (std::size_t i = 0; i < white.size(); ++i) {
        const std::uint32_t s = white[i], t = target[i % k];
        // Adding s / 2 rounds to nearest: a target of 4000, threshold 1024 and white of 2000 give
        // 4097000 / 2000 = 2048. The threshold test also keeps a zero white out of the division,
        // and the quotient never exceeds the target, so it fits 16 bits.
        gain[i] = static_cast<std::uint16_t>(s < threshold ? t : (std::uint64_t{t} * threshold + s / 2) / s);
    }
    if (!geo_.wideSamples && redLight < 256)
        for (auto& g : gain) g = static_cast<std::uint16_t>(g * 16);

    // Working rows (four-channel device only), one entry to the left into the kept rows.
    std::array<CalibrationRow, 4> darkWork{}, gainWork{};
    const std::size_t perRow = std::min(white.size() / 4, kCalibrationRowLength);
    if (channelModel_ == 2) {
        for (std::size_t i = 0; i < perRow * 4; ++i) gainWork[i % 4][i / 4] = gain[i];
        if (first && dark) {
            for (std::size_t i = 0; i < perRow * 4 && i < dark->size(); ++i) darkWork[i % 4][i / 4] = (*dark)[i];
            // Flattened before the shift below, so that the kept dark rows hold the smoothed
            // values.
            for (auto& row : darkWork) flattenRow(std::span<std::uint16_t>(row.data(), perRow));
        }
    }
    // Row 3 holds the infrared gains, stored under the pass number. SendShadingTables looks them
    // up with CalibrationFocusStep, so the focus order of the passes and the numbering there must
    // agree. The range test protects the index.
    if (stage_ >= 0 && stage_ < kFocusSteps)
        shiftLeft(gainWork[3], cal_.infraredWhite[static_cast<std::size_t>(stage_)], perRow);
    if (first) {
        for (std::size_t c = 0; c < 4; ++c) {
            shiftLeft(darkWork[c], cal_.darkAvg[c], perRow);
            shiftLeft(gainWork[c], cal_.whiteAvg[c], perRow);
        }
        WriteCalibrationFile("darkAvg.bin", rowsOf(cal_.darkAvg));
        WriteCalibrationFile("whiteAvg.bin", rowsOf(cal_.whiteAvg));
    }
    // The device entry carries both values: the upper 10 bits of the gain and the dark level in
    // steps of 1024 in the lower 6. Gain 0x1234 with dark 5000 gives 0x1200 | 4 = 0x1204. The rows
    // in cal_ were filled before this and hold the plain gains.
    if (first && dark)
        for (std::size_t i = 0; i < gain.size() && i < dark->size(); ++i)
            gain[i] = static_cast<std::uint16_t>((gain[i] & 0xFFC0) | ((*dark)[i] / 1024));
    if (channelModel_ == 2) {
        std::vector<std::uint16_t> visible;
        for (std::size_t i = 0; i < gain.size(); ++i)
            if (i % 4 != 3) visible.push_back(gain[i]);
        gain = std::move(visible);
    }
    const bool interleaved = info[5] & kInterleavedUpload;
    // The four-channel device receives no table here; SendShadingTables builds its tables from the
    // kept rows. Of the others, only variants 3 and 5 take an upload.
    if (channelModel_ == 2 || (deviceVariant_ != 3 && deviceVariant_ != 5)) return 1;
    if (colour && !interleaved) {
        const std::size_t p = gain.size() / 3;
        int r = 1;
        // One table per colour, with the colour as qualifier; the first refused table ends the
        // upload.
        for (std::size_t c = 0; c < 3 && r; ++c) {
            std::vector<std::uint16_t> plane(p);
            for (std::size_t j = 0; j < p; ++j) plane[j] = gain[j * 3 + c];
            r = SendData(index, datatype::Shading, static_cast<std::uint16_t>(c), littleEndian(plane));
        }
        return r;
    }
    return SendData(index, datatype::Shading, colour ? 0x12 : 0x11, littleEndian(gain));
}

// Takes a dark reference with the given exposures and keeps it in cal_.infraredPass, which
// SendShadingTables uses when the window has stageShading 1.
int UsbDriverCore::CalibrateInfraredPass(std::int32_t index, double red, double green, double blue, std::uint8_t e1,
                                         std::uint8_t e2, std::uint8_t e3) {
    abilityCopy_.setU16(ScannerAbility::kMaxResolution, 2820);
    std::array<std::uint8_t, 8> exposure{e1, e2, e3};
    if (!SendData(index, datatype::InfraredExposure, 0, exposure)) return 0;
    // Factors become hundredths with the fraction cut off: 1.5 gives 150.
    const std::uint16_t exposures[3] = {static_cast<std::uint16_t>(red * 100), static_cast<std::uint16_t>(green * 100),
                                        static_cast<std::uint16_t>(blue * 100)};
    ScanWindow w;
    w.width = kCalibrationWidth;
    w.height = 1;
    w.pixels = kCalibrationPixels;
    w.lines = 1;
    w.bitsPerPixel = channelModel_ == 2 ? 48 : 24;
    w.vendor[0] = 0xFF;
    w.options = static_cast<std::uint16_t>(windowopt::Extended | windowopt::ResolutionsGiven | windowopt::NoHome |
                                           (channelModel_ == 2 ? windowopt::Infrared : 0));
    for (int c = 0; c < 3; ++c) w.exposure[c] = exposures[c];
    w.xResolution = w.yResolution = 2820;
    if (!TestUnitReady(index)) return 0;
    // The flag is set just for the duration of SetScanParameter and cleared whatever its result.
    infraredPassRunning_ = true;
    (void)SetScanParameter(index, w);
    infraredPassRunning_ = false;
    std::array<std::uint8_t, kDeviceInfoLength> info{};
    // Read after the scan has been set, because the sizes of the reference block are taken from
    // this information.
    if (!ReadDeviceInfo(index, info) || !TestUnitReady(index)) return 0;
    if (info16(info, 0) > kCalibrationRowLength) {
        driverState_ = state::OutOfRange;
        return 0;
    }
    std::vector<std::uint16_t> dark;
    if (!ReadReferenceBlock(index, datatype::DarkReference, info, dark)) return 0;
    referenceCount_ = static_cast<std::uint32_t>(dark.size());
    const std::size_t k = channelModel_ == 2 ? 4 : 3;
    // This replaces the raw dark rows, and on the four-channel device dark.bin as well, that the
    // first reference pass wrote.
    for (auto& row : cal_.dark) row.fill(0);
    for (std::size_t i = 0; i < dark.size() && i / k < kCalibrationRowLength; ++i) cal_.dark[i % k][i / k] = dark[i];
    if (channelModel_ == 2) WriteCalibrationFile("dark.bin", rowsOf(cal_.dark));
    SubtractDarkLevels(info, dark);
    if (channelModel_ == 2) {
        std::array<CalibrationRow, 4> work{};
        const std::size_t perRow = std::min(dark.size() / 4, kCalibrationRowLength);
        for (std::size_t i = 0; i < perRow * 4; ++i) work[i % 4][i / 4] = dark[i];
        for (std::size_t c = 0; c < 4; ++c) {
            flattenRow(std::span<std::uint16_t>(work[c].data(), perRow));
            shiftLeft(work[c], cal_.infraredPass[c], perRow);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Shading for image scans

int UsbDriverCore::SendShadingTables(std::int32_t index, const ScanWindow& window) {
    // Picks the infrared gains measured nearest to the focus of this scan; the visible gains and
    // the usual dark rows come from the first pass.
    const auto h = static_cast<std::size_t>(CalibrationFocusStep(window.focus));
    const std::uint32_t n = geo_.rawPixels, d = std::max<std::uint32_t>(resolutionDivisor_, 1);
    const std::uint32_t start = horizontalStart_ + (window.shadingShift == 1 ? kShadingShift : 0);
    const auto& darkRows = window.stageShading == 1 ? cal_.infraredPass : cal_.darkAvg;
    const CalibrationRow* gainRows[4] = {&cal_.whiteAvg[0], &cal_.whiteAvg[1], &cal_.whiteAvg[2],
                                         &cal_.infraredWhite[h]};
    // The mean of d entries per raw pixel; entries beyond the row count as its last one.
    auto meanOf = [&](const CalibrationRow& row, std::uint32_t j) {
        // With start 552, d 4 and j 10, the entries 592 to 595 are averaged.
        std::uint64_t sum = 0;
        for (std::uint32_t e = 0; e < d; ++e)
            sum += row[std::min<std::size_t>(std::size_t{start} + std::size_t{j} * d + e, kCalibrationRowLength - 1)];
        return static_cast<std::uint16_t>(sum / d);
    };
    std::array<std::vector<std::uint16_t>, 4> darkT, gainT;
    for (std::size_t c = 0; c < 4; ++c) {
        darkT[c].resize(n);
        gainT[c].resize(n);
        for (std::uint32_t j = 0; j < n; ++j) {
            darkT[c][j] = meanOf(darkRows[c], j);
            gainT[c][j] = meanOf(*gainRows[c], j);
        }
    }
    // Each table follows the parts of the raw line.
    const std::uint8_t count = geo_.doubleCount;
    // Builds the table of channel c. Its length must match the raw line: without infrared the
    // channel repeats 1, 2 or 4 times; with infrared the table has 2, 3 or 6 parts of n entries.
    auto layout = [&](const std::array<std::vector<std::uint16_t>, 4>& t, std::size_t c) {
        std::vector<std::uint16_t> out;
        auto add = [&](const std::vector<std::uint16_t>& v) { out.insert(out.end(), v.begin(), v.end()); };
        const std::vector<std::uint16_t> zeros(n, 0);
        if (!infraredFlag_) {
            const int times = count == 0 ? 1 : count == 2 ? 2 : 4;
            for (int i = 0; i < times; ++i) add(t[c]);
        } else if (count == 0) {
            // Here the infrared part goes with channel 0 alone; the other two channels carry zeros
            // in its place so that their tables keep the same length.
            add(c == 0 ? t[3] : zeros);
            add(t[c]);
        } else if (count == 2) {
            add(t[3]), add(t[c]), add(t[c]);
        } else {
            add(t[3]), add(t[c]), add(t[c]), add(t[3]), add(t[c]), add(t[c]);
        }
        return out;
    };
    // Dark tables (qualifiers 3-5), then gains (0-2). A table the device did not take leaves its
    // channel shaded with the last pass's: the scan must not start on it.
    for (std::size_t c = 0; c < 3; ++c)
        if (!SendData(index, datatype::Shading, static_cast<std::uint16_t>(3 + c), littleEndian(layout(darkT, c)))) return 0;
    for (std::size_t c = 0; c < 3; ++c)
        if (!SendData(index, datatype::Shading, static_cast<std::uint16_t>(c), littleEndian(layout(gainT, c)))) return 0;
    return 1;
}

// Copies the kept rows out, interleaved by four, with the infrared gains chosen by focus. Mode 1
// ignores pixelCount and delivers entries 552 to 2687. Pixels beyond the row length are not
// written.
int UsbDriverCore::GetFocusShadingRows(std::span<std::uint16_t> darkOut, std::span<std::uint16_t> gainOut,
                                       std::uint32_t pixelCount, std::int16_t focus, std::int32_t mode) const {
    const auto h = static_cast<std::size_t>(CalibrationFocusStep(focus));
    const std::uint32_t first = mode == 1 ? kShadingShift : 0, count = mode == 1 ? kShadingShiftPixels : pixelCount;
    for (std::uint32_t p = 0; p < count && first + p < kCalibrationRowLength; ++p) {
        for (std::size_t c = 0; c < 4; ++c) {
            const std::size_t at = std::size_t{p} * 4 + c;
            // Each output has its own bound, so either span may be short or empty and the other is
            // still filled.
            if (at < darkOut.size()) darkOut[at] = cal_.darkAvg[c][first + p];
            if (at < gainOut.size()) gainOut[at] = c < 3 ? cal_.whiteAvg[c][first + p] : cal_.infraredWhite[h][first + p];
        }
    }
    return 1;
}

// Copies the dark rows of CalibrateInfraredPass, interleaved by four. Output stops at the end of
// the rows or of the span, whichever comes first, and the remainder of a longer span is left as it
// was.
int UsbDriverCore::GetInfraredShadingRows(std::span<std::uint16_t> out, std::uint32_t pixelCount) const {
    for (std::uint32_t p = 0; p < pixelCount && p < kCalibrationRowLength; ++p)
        for (std::size_t c = 0; c < 4; ++c)
            if (std::size_t{p} * 4 + c < out.size()) out[std::size_t{p} * 4 + c] = cal_.infraredPass[c][p];
    return 1;
}

} // namespace pexora::devicelayer::usb
