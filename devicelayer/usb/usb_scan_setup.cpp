// Scan set-up of the USB film scanner: the window (device resolutions, line sizes and the SET
// WINDOW block), the gamma tables, the scan start with its motor slope tables, and the stop.
#include <algorithm>
#include <cmath>

#include "devicelayer/usb/usb_driver_core.h"

namespace pexora::devicelayer::usb {

namespace {

constexpr std::uint32_t kRingLimit = 80;
// Length of the work array in BuildSlopeTable, and so also the longest table StartScan lets
// through to it.
constexpr std::size_t kSlopeLimit = 1000;
constexpr std::uint32_t kOptics = 2820;

// Rounds up, so ceilDiv(7, 3) is 3; a zero divisor gives 0, which callers see as an unusable size
// or resolution.
std::uint32_t ceilDiv(std::uint64_t a, std::uint64_t b) { return b ? static_cast<std::uint32_t>((a + b - 1) / b) : 0; }
std::uint32_t roundUp(std::uint32_t v, std::uint32_t to) { return to ? (v + to - 1) / to * to : v; }

// Big-endian, as the window block needs; bits above the low 16 are cut off, which put32 relies on
// for its lower half.
void put16(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
void put32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    put16(b, at, v >> 16);
    put16(b, at + 2, v);
}

// The step of the 2820-dpi optics a resolution is scanned at.
std::uint32_t opticsStep(std::uint32_t r, bool stepUp) {
    // Stepping up leaves out 352: a request of 300 is scanned at 705 instead of 352, and one of
    // 705 at 1410. Anything above the last bound gets 2820.
    if (stepUp) return r <= 352 ? 705 : r <= 705 ? 1410 : 2820;
    return r <= 352 ? 352 : r <= 705 ? 705 : r <= 1410 ? 1410 : 2820;
}

} // namespace

// The motor slope table: a decay from the start to the end value fitted to the table's length.
std::vector<std::uint8_t> BuildSlopeTable(std::uint16_t length, std::uint16_t tail, std::uint32_t multiplier,
                                          std::uint32_t divisor, std::uint16_t start, std::uint16_t end) {
    // Requires tail < length <= kSlopeLimit, which StartScan checks first. Entry n is where the
    // decay should reach the end value; the tail after it stays level.
    std::array<std::uint8_t, kSlopeLimit> table{};
    const std::size_t n = static_cast<std::size_t>(length - tail);
    // Fills the table for one decay factor and returns the number of entries up to and including
    // the first that rounds to end. From 100 to 20 with k = 0.5 the entries are 100, 60, 40, 30,
    // 25, 23, 21, 21, 20, so the count is 9.
    auto build = [&](double k) {
        table.fill(0);
        table[0] = static_cast<std::uint8_t>(start);
        double v = start;
        std::size_t count = 1;
        while (count < 999) {
            // v stays unrounded between steps; with a small k, rounding it each time would stall
            // the decay before it reached end.
            v = v - (v - end) * k;
            const long r = std::lround(v);
            table[count++] = static_cast<std::uint8_t>(r);
            if (r == end) break;
        }
        return count;
    };
    // Bisection on the factor: a larger k decays faster and gives fewer entries, so a count that
    // is too high raises low. The interval of 0.999 is halved at most 14 times before it falls
    // below 0.0001; the table then holds the last trial.
    double low = 0.001, high = 1.0;
    for (;;) {
        const double k = (low + high) / 2;
        const std::size_t c = build(k);
        if (c == n + 1) break;
        if (c > n + 1) low = k; else high = k;
        if (high - low <= 0.0001) break;
    }
    for (std::size_t i = n + 1; i < length; ++i) table[i] = table[n];
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum += table[i];
    // Raises the sum so that sum * multiplier moves up towards a multiple of divisor. With sum
    // 1000, multiplier 1 and divisor 64 the remainder is 40, so 24 is added and 1024 divides
    // evenly. The division by multiplier truncates, so a larger one may stop just short of the
    // multiple.
    const std::uint32_t r = divisor ? (sum * multiplier) % divisor : 0;
    if (r != 0 && multiplier != 0) {
        std::uint32_t add = std::min<std::uint32_t>((divisor - r) / multiplier, 255);
        // The earliest entries take the raise, each filled to 255 before the next is touched: 24
        // on a first entry of 250 adds 5 there and 19 to the second. The last entry is left as it
        // is.
        for (std::size_t i = 0; i + 1 < length && add > 0; ++i) {
            const std::uint32_t raise = std::min<std::uint32_t>(add, 255u - table[i]);
            table[i] = static_cast<std::uint8_t>(table[i] + raise);
            add -= raise;
        }
    }
    std::vector<std::uint8_t> out(table.begin(), table.begin() + length);
    // Entries go out one lower than fitted, so an end value of 20 is sent as 19. This is why
    // StartScan refuses an end of 0.
    for (auto& e : out) --e;
    return out;
}

// Works on a copy of the request and collects the line sizes in a local geometry, which replaces
// geo_ only after the last check. An earlier return leaves geo_ as it was, but flags such as
// scanFlag40_ and deviceOptions_ may already have changed.
int UsbDriverCore::SetScanParameter(std::int32_t index, const ScanWindow& requested) {
    auto fail = [&] {
        TraceStep("SetScanParameter failed");
        return 0;
    };
    ScannerInfo info{};
    if (binding_.getScannerInfo) binding_.getScannerInfo(index & 0xFFFF, &info);
    if (!abilityRead_) {
        ScannerAbility ability;
        if (!GetScannerAbilityEx(index, ability)) return fail();
    }
    ScanWindow w = requested;
    if (!(w.options & windowopt::Extended)) w.exposureByte = 0;  // beyond the basic record
    ScanGeometry g;
    g.focus = w.focus;
    g.oneLinePerRead = w.doubleCount != 0 && w.lineCondition[0] == 1 && w.lineCondition[1] != 1 &&
                       (info.interfaceKind == 2 || (w.options & windowopt::Infrared));
    // Type 2 is scanned as type 4 with three times the bits, 8 becoming 24; SendScanWindow later
    // divides the output byte count by 3 to match.
    if (w.imageType == 2) {
        w.imageType = 4;
        w.bitsPerPixel = static_cast<std::uint8_t>(w.bitsPerPixel * 3);
        g.greyAsColour = true;
    }
    // Window positions and sizes count in 1/base inch. 1200 pixels over a width of 600 at base 300
    // give 1200 * 300 / 600 = 600 dpi.
    const std::uint32_t base = (w.options & windowopt::Base2400) ? 2400 : 300;
    if (!(w.options & windowopt::ResolutionsGiven)) {
        w.xResolution = static_cast<std::uint16_t>(w.width ? ceilDiv(std::uint64_t{w.pixels} * base, w.width) : 0);
        w.yResolution = static_cast<std::uint16_t>(w.height ? ceilDiv(std::uint64_t{base} * w.lines, w.height) : 0);
    }
    if (w.xResolution == 0 || w.yResolution == 0) {
        driverState_ = state::OutOfRange;
        return fail();
    }
    for (auto& e : w.exposure)
        if (e == 0) e = 100;
    scanFlag40_ = false;
    bool infraredOption = w.options & windowopt::Infrared;
    if (w.options & windowopt::Extended) {
        scanFlag40_ = (w.options & windowopt::Flag40) != 0;
        if (driverInitialised_)
            deviceOptions_ = (w.options & windowopt::WholeLines) ? deviceOptions_ | 0x200 : deviceOptions_ & ~0x200u;
        // These forms carry their line count in multiLines and exclude infrared. The swap must
        // come before outLines and rawLines are taken from w.lines.
        if (w.options & (windowopt::FormA | windowopt::FormB)) {
            w.options = static_cast<std::uint16_t>(w.options & ~windowopt::Infrared);
            infraredOption = false;
            w.lines = w.multiLines;
            infraredFlag_ = false;
        }
    } else {
        deviceOptions_ &= ~0x200u;
    }
    if (abilityCopy_.u16(ScannerAbility::kImageOptions) & 0x8) {
        // With direction 0 the direction bits of the window block stay clear and SendScanWindow
        // leaves line mirroring off.
        w.direction = 0;
        // A device that did not become ready, or did not take the focus, would scan out of focus
        // or not at all: its failure ends the set-up.
        if (!SetFocusPosition(index, w.focus)) return fail();
        g.skipHomeOnStop = (w.options & windowopt::NoHome) != 0;
    }
    g.outLines = w.lines;
    std::uint32_t rawLines = w.lines, step = w.yResolution;
    // Here the scan runs at a fixed optics step and the lines are resampled afterwards. A request
    // of 1000 without stepping up scans at 1410 with resampleMode 1 and resolutionDivisor_ 2; a
    // height of 300 at base 300 then takes 1410 raw lines.
    if ((deviceVariant_ == 5 || scanFlag80_) && w.imageType > 1) {
        const std::uint32_t r = !scanFlag40_ && w.yResolution ? w.yResolution : ceilDiv(std::uint64_t{base} * w.lines, w.height);
        step = opticsStep(r, w.stepUp == 1);
        // When stepping up, 705 itself moves to 1410, so 2820 is the one resolution scanned at its
        // own value and left unresampled.
        g.resampleMode = w.stepUp == 1 ? (r == 2820 ? 0 : 1) : (r == 352 || r == 705 || r == 1410 || r == 2820) ? 0 : 1;
        w.yResolution = static_cast<std::uint16_t>(step);
        resolutionDivisor_ = kOptics / step;
        if (g.resampleMode) rawLines = static_cast<std::uint32_t>((std::uint64_t{step} * w.height * 2 + base) / (2 * base));
    }
    g.yStep = step;
    g.outPixels = w.pixels;
    g.rawLines = rawLines;
    // Both tests guard a division: the divisor may be zero, and so may the truncated quotient.
    if (lineGapDivisor_ && maxResolution_ / lineGapDivisor_)
        g.lineGap = w.yResolution / (maxResolution_ / lineGapDivisor_);
    std::uint32_t windowLines = rawLines;
    if (deviceOptions_ & 0x10) {
        // Gives an even count one or two lines above lineGap + rawLines: 3 + 100 gives 104, 4 +
        // 100 gives 106. The height follows so that the window covers the extra lines, while
        // g.rawLines keeps the smaller count.
        windowLines = 2 * ((g.lineGap + rawLines + 2) / 2);
        w.height = static_cast<std::uint16_t>(ceilDiv(std::uint64_t{base} * windowLines, w.yResolution));
    }
    static constexpr std::size_t kAlignmentOf[] = {108, 108, 109, 109, 110};
    // Must stay ahead of the lookup below, since kAlignmentOf has entries for types 0 to 4 only.
    if (w.imageType > 4) {
        TraceStep("SetScanParameter");
        return 0;
    }
    std::uint32_t align = abilityCopy_.u8(kAlignmentOf[w.imageType]);
    if (align == 0) align = 1;
    g.outBytesPerLine = g.outPixels * w.bitsPerPixel / 8;
    // Pads the line to the device's alignment, for example 1000 pixels to 1008 at 16, and marks it
    // with resampleKind 4 as wider than the output.
    if (!scanFlag80_ && w.imageType > 1 && !scanFlag40_) {
        g.rawPixels = roundUp(g.outPixels, align);
        if (g.rawPixels != g.outPixels) g.resampleKind = 4;
        w.width = static_cast<std::uint16_t>(std::uint64_t{g.rawPixels} * base / w.xResolution);
    } else if (scanFlag80_ && w.imageType > 1) {
        // The raw width follows from the physical width at the optics step: 300 at base 300 and
        // step 1410 is 1410 pixels, or 1424 when aligned to 16.
        g.rawPixels = roundUp(static_cast<std::uint32_t>(std::uint64_t{w.width} * step / base), align);
        g.resampleKind = g.resampleMode;
        w.xResolution = static_cast<std::uint16_t>(step);
        // Without resampling, the raw line must hold at least the pixels the caller expects, so it
        // is sized from the output and the window is widened to suit.
        if (g.resampleMode == 0 && g.rawPixels < g.outPixels) {
            g.resampleKind = 4;
            g.rawPixels = roundUp(g.outPixels, align);
            w.width = static_cast<std::uint16_t>(ceilDiv(std::uint64_t{g.rawPixels} * base, step));
        }
    } else {
        g.rawPixels = g.outPixels;
    }
    g.rawBytesPerLine = g.rawPixels * w.bitsPerPixel / 8;
    // Reached, for example, by a 1-bit line of fewer than 8 pixels, whose byte count truncates to
    // 0.
    if (g.rawBytesPerLine == 0) {
        TraceStep("SetScanParameter");
        return 0;
    }
    if (g.rawPixels != g.outPixels)
        w.width = static_cast<std::uint16_t>(std::uint64_t{base} * g.rawPixels / w.xResolution);
    const bool wide = w.bitsPerPixel == 16 || w.bitsPerPixel == 48;
    // Has to match the weight unit of the line resampler for the same sample size.
    g.unit = wide ? 10000 : 1000000;
    // Share of an output line that each raw line contributes, capped at one whole line. 1000
    // output lines from 2002 raw lines give 1001 * 1000000 / 2002 = 500000, half a line each.
    g.verticalStep = rawLines ? std::min<std::uint32_t>(static_cast<std::uint32_t>((std::uint64_t{g.outLines} + 1) * g.unit / rawLines), g.unit) : g.unit;

    // Forms the line assembly does not serve, and a line ring beyond its 80 entries.
    const bool infrared = infraredOption && channelModel_ == 2;
    const std::uint32_t maxRes = abilityCopy_.u16(ScannerAbility::kMaxResolution);
    // Grows with the vertical resolution: at 1410 of a maximum 2820 with 24 gap entries it is 1411
    // * 24 / 2820 + 2 = 14.
    const std::uint32_t ring = maxRes ? (std::uint32_t{w.yResolution} + 1) * lineGapEntries_ / maxRes + 2 : 2;
    if ((g.greyAsColour && infrared) || (infrared && (w.options & windowopt::DoubleInfrared) && !wide) ||
        ring > kRingLimit) {
        driverState_ = state::OutOfRange;
        return fail();
    }
    g.ringEntries = ring;
    g.imageType = w.imageType;
    g.bitsPerPixel = w.bitsPerPixel;
    g.direction = w.direction;
    // A new geometry starts from defaults, except for scanRunning, which belongs to StartScan and
    // StopScan.
    const ScanGeometry previous = geo_;
    geo_ = g;
    geo_.scanRunning = previous.scanRunning;
    // SendScanWindow takes the raw line size and line counts from geo_, so the new geometry must
    // be stored before this call.
    int r = SendScanWindow(index, w, windowLines);
    if (r && stage_ == kCalibrationIdle && !infraredPassRunning_) r = SendShadingTables(index, w);
    TraceStep(r ? "SetScanParameter" : "SetScanParameter failed");
    return r;
}

// Fills the window block from w and geo_, sends it, and sets the byte and line counters of the
// coming read only once the command has succeeded.
int UsbDriverCore::SendScanWindow(std::int32_t index, const ScanWindow& w, std::uint32_t windowLines) {
    geo_.focus = w.focus;
    const bool extended = (w.options & windowopt::Extended) && (abilityCopy_.u32(ScannerAbility::kCapabilities) & 0x2);
    const std::uint32_t base = (w.options & windowopt::Base2400) ? 2400 : 300;
    std::span<std::uint8_t> b(windowData_);
    windowData_.fill(0);
    b[6] = extended ? 0x0B : 0x00;
    b[7] = 0x33;
    put16(b, 10, w.xResolution);
    put16(b, 12, w.yResolution);
    horizontalStart_ = std::uint32_t{w.x} * kOptics / base;
    // Both bases end up in 1/1200 inch: one inch is 300 * 4 or 2400 / 2. At base 2400 an odd value
    // loses its half unit.
    auto toUnits = [&](std::uint32_t v) { return base == 2400 ? v / 2 : v * 4; };
    put32(b, 14, toUnits(w.x));
    put32(b, 18, toUnits(w.y));
    put32(b, 22, toUnits(w.width));
    put32(b, 26, toUnits(w.height));
    b[30] = static_cast<std::uint8_t>(w.brightness + 128);
    b[31] = 128;
    b[32] = static_cast<std::uint8_t>(w.contrast + 128);
    static constexpr std::uint8_t kComposition[] = {0, 1, 2, 2, 5};
    if (w.imageType > 4) {
        driverState_ = state::ImageType;
        return 0;
    }
    b[33] = kComposition[w.imageType];
    // Bits per channel rather than per pixel: 24-bit colour asks for 8, while 16-bit and 48-bit
    // images ask for 12.
    b[34] = w.bitsPerPixel == 24 ? 8 : (w.bitsPerPixel == 48 || w.bitsPerPixel == 16) ? 12 : w.bitsPerPixel;
    std::uint32_t pattern;
    if (w.imageType == 0) {
        pattern = 0xFFFF;
    } else if (w.imageType == 1) {
        const std::uint32_t count = abilityCopy_.u8(ScannerAbility::kHalftonePatterns);
        // Halftone numbers start at 1 and the device's at 0. With 4 patterns, 2 is sent as 1,
        // while 0 or 9 is sent as 4, one past the last pattern.
        pattern = (w.halftone == 0 || w.halftone > count ? count + 1 : w.halftone) - 1;
    } else {
        pattern = b[32] - 1u;
    }
    put16(b, 35, pattern);
    b[37] = w.reverse ? 0x83 : 0x03;
    b[48] = 0xFF;
    // Goes together with windowLength_ below: 50 + 20 is 70 and 50 + 9 is 59, so neither can
    // change alone.
    b[49] = extended ? 20 : 9;
    b[50] = static_cast<std::uint8_t>(0x40 | (w.direction == 1 ? 0x80 : 0) | (w.imageType == 4 ? 0x20 : 0));
    b[51] = w.vendor[0];
    b[52] = w.vendor[1];
    put16(b, 53, geo_.rawBytesPerLine);
    put16(b, 55, windowLines);
    b[57] = static_cast<std::uint8_t>((w.direction == 2 ? 0x80 : 0) | (w.options & windowopt::Byte57Bit2 ? 0x04 : 0) |
                                      (w.options & windowopt::Byte57Bit1 ? 0x02 : 0) |
                                      ((w.options & windowopt::Flag40) && (w.options & windowopt::Extended) ? 0x08 : 0));
    const bool infrared = (w.options & windowopt::Infrared) && channelModel_ == 2;
    if (!extended) {
        b[58] = 100;
        put16(b, 59, 100), put16(b, 61, 100), put16(b, 63, 100);
    } else if (abilityCopy_.u16(ScannerAbility::kImageOptions) & 0x8) {
        b[58] = w.exposureByte;
        put16(b, 59, w.exposure[0]), put16(b, 61, w.exposure[1]), put16(b, 63, w.exposure[2]);
    }
    b[65] = static_cast<std::uint8_t>(0x10 | (w.options & windowopt::FormB ? 0x08 : 0) | (w.options & windowopt::FormA ? 0x04 : 0) |
                                      (w.options & windowopt::DoubleInfrared ? 0x02 : 0) |
                                      (w.options & windowopt::Byte65Bit7 ? 0x80 : 0) | (w.byte65Bit6 == 1 ? 0x40 : 0) |
                                      (infrared ? 0x01 : 0));
    const bool multi = w.options & (windowopt::FormA | windowopt::FormB);
    if (multi) b[66] = w.sampleCount;
    if (w.options & windowopt::DoubleInfrared) b[69] = w.doubleCount;

    geo_.wideSamples = w.bitsPerPixel != 24;
    geo_.mirrorLines = w.direction == 1 && (deviceOptions_ & ~0x8u) != 0;
    infraredFlag_ = infrared;
    geo_.doubleInfrared = (w.options & windowopt::DoubleInfrared) != 0;
    geo_.doubleCount = geo_.doubleInfrared ? w.doubleCount : 0;
    geo_.sampleCount = multi ? w.sampleCount : 1;
    deviceOptions_ = (w.options & windowopt::FormA) ? deviceOptions_ | 0x1000 : deviceOptions_ & ~0x1000u;

    windowLength_ = (extended ? 70 : 59) + ((w.options & windowopt::DoubleInfrared) ? 1 : 0);
    const int r = SetWindowCommand(index, std::span<const std::uint8_t>(windowData_.data(), windowLength_));
    if (!r) return r;
    geo_.rawBytesPerChannelLine = geo_.rawBytesPerLine / (w.imageType == 4 ? 3 : 1);
    // Totals for the whole scan, in 64 bits. 1000 lines of 3000 bytes make 3,000,000; infrared
    // adds a fourth channel to the output's three, giving 4,000,000. Repeated passes multiply both
    // totals, and double infrared with infrared halves them again.
    geo_.rawBytesLeft = std::uint64_t{geo_.rawLines} * geo_.rawBytesPerLine;
    geo_.outputBytesLeft = std::uint64_t{geo_.outLines} * geo_.outBytesPerLine;
    if (infrared) geo_.outputBytesLeft = geo_.outputBytesLeft / 3 * 4;
    if (multi) geo_.rawBytesLeft *= geo_.sampleCount, geo_.outputBytesLeft *= geo_.sampleCount;
    if (geo_.doubleInfrared && geo_.doubleCount)
        geo_.rawBytesLeft *= geo_.doubleCount, geo_.outputBytesLeft *= geo_.doubleCount;
    if (infrared && geo_.doubleInfrared) geo_.rawBytesLeft /= 2, geo_.outputBytesLeft /= 2;
    if (geo_.greyAsColour) geo_.outputBytesLeft /= 3;
    for (auto& c : channelLines_) c = 0;
    alignedLines_ = emittedLines_ = 0;
    rawLinePos_ = 0xFFFF;
    return 1;
}

// Reduces 65,536 byte entries to 256 words, each covering a block of 256 entries, and appends four
// words at full scale before sending them as one channel's table.
int UsbDriverCore::SetGammaTable(std::int32_t index, std::span<const std::uint8_t> table, std::int32_t channel) {
    // The reduction reads up to entry 255n + 255 of a table of 65,536 entries.
    if (table.size() != 65536) {
        driverState_ = state::OutOfRange;
        TraceStep("SetGammaTable Failed");
        return 0;
    }
    std::vector<std::uint16_t> device;
    try {
        device.assign(260, 0);
    } catch (const std::bad_alloc&) {
        driverState_ = state::NoMemory;
        TraceStep("SetGammaTable Failed");
        return 0;
    }
    // Any number outside 1 to 3 selects channel 2; the device is given it counted from 0.
    if (channel < 1 || channel > 3) channel = 2;
    const std::size_t n = table.size() / 256;
    // Summing 256 bytes gives their mean times 256, the 16-bit scale: a block of 200s yields
    // 51200. The largest sum, 256 * 255 = 65280, still fits the word.
    auto sum = [&](std::size_t from) {
        std::uint16_t s = 0;
        for (std::size_t i = 0; i < n; ++i) s = static_cast<std::uint16_t>(s + table[from + i]);
        return s;
    };
    // The two end words take the table's very first and last entries instead of a block sum, so
    // the curve keeps its exact end points. Their neighbours average the block sum with that
    // block's first entry.
    device[0] = static_cast<std::uint16_t>(table[0] * 256);
    device[1] = static_cast<std::uint16_t>((sum(n) + table[n] * 256) / 2);
    for (std::size_t i = 2; i <= 253; ++i) device[i] = sum(i * n);
    device[254] = static_cast<std::uint16_t>((sum(254 * n) + table[254 * n] * 256) / 2);
    device[255] = static_cast<std::uint16_t>(table[255 * n + 255] * 256);
    for (std::size_t i = 256; i < 260; ++i) device[i] = 0xFF00;
    std::array<std::uint8_t, 520> bytes{};
    for (std::size_t i = 0; i < 260; ++i) {
        // Low byte first, unlike the fields of the window block.
        bytes[2 * i] = static_cast<std::uint8_t>(device[i]);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(device[i] >> 8);
    }
    const int r = SendData(index, datatype::Gamma, static_cast<std::uint16_t>(channel - 1), bytes);
    TraceStep(r ? "SetGammaTable" : "SetGammaTable Failed");
    return r;
}

// Allocates the buffers, reserves the unit and starts the scan, then answers the device's requests
// for motor slope tables. StopScan is the counterpart that frees the buffers and releases the
// unit.
int UsbDriverCore::StartScan(std::int32_t index) {
    geo_.scanRunning = true;
    geo_.readFailed = false;
    auto fail = [&] {
        geo_.scanRunning = false;
        TraceStep("StartScan failed");
        return 0;
    };
    if (!AllocScanBuffers()) return fail();
    if (!ReserveUnit(index)) return fail();
    const auto control = static_cast<std::uint8_t>((scanFlag40_ ? 0x40 : 0) | (scanFlag80_ ? 0x80 : 0));
    if (!ScanCommand(index, control)) return fail();
    std::array<std::uint8_t, 24> p{};
    if (!ReadData(index, datatype::MotorSlope, p)) return fail();
    std::uint32_t sent = 0;
    while (p[17] != 0) {
        auto be16 = [&](std::size_t at) { return static_cast<std::uint16_t>(p[at] << 8 | p[at + 1]); };
        auto be32 = [&](std::size_t at) { return std::uint32_t{be16(at)} << 16 | be16(at + 2); };
        const std::uint16_t length = be16(0), tail = be16(2), start = be16(12), end = be16(14);
        // Preconditions of BuildSlopeTable: the decay can only fall or stay level, the end must
        // survive being lowered by one, and at least one entry must precede the tail.
        if (end > start || end == 0 || length <= tail) return fail();
        if (length > kSlopeLimit) {
            driverState_ = state::OutOfRange;
            return fail();
        }
        // A nonzero p[16] means no table is sent for this request, yet it still counts in sent,
        // which also numbers the tables.
        if (p[16] == 0) {
            // The device waits for the table it asked for: one it did not get ends the start.
            const auto table = BuildSlopeTable(length, tail, be32(4), be32(8), start, end);
            if (!SendData(index, datatype::MotorSlope, static_cast<std::uint16_t>(sent), table)) return fail();
        }
        // Leaves before another read once the announced number is reached: with p[17] at 2 there
        // are two reads in all.
        if (++sent >= p[17]) break;
        if (!ReadData(index, datatype::MotorSlope, p)) return fail();
    }
    TraceStep("StartScan");
    return 1;
}

// Carries on through every step even if the release fails; releasePending_ records that failure
// and the return value reports it. The result of the move home is ignored.
int UsbDriverCore::StopScan(std::int32_t index) {
    FreeScanBuffers();
    const int r = ReleaseUnit(index);
    geo_.scanRunning = false;
    releasePending_ = !r;
    if ((abilityCopy_.u16(ScannerAbility::kImageOptions) & 0x8) && !geo_.skipHomeOnStop) (void)MoveHome(index);
    TraceStep(r ? "StopScan" : "StopScan failed");
    return r;
}

} // namespace pexora::devicelayer::usb
