// The command set of the USB film scanner (model 9), the same on its USB and IEEE-1394 faces:
// identity with its capability bytes, sense, reservation, the window, the scan with its motor
// slope exchange, every READ and SEND data type, object positioning and the firmware boot loader.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/bytes.h"
#include "sim/src/device.h"
#include "sim/src/model9.h"
#include "sim/src/protocol.h"

namespace pexora::sim {

using namespace protocol;
using pexora::bytes::Endian;
using pexora::bytes::Reader;
using pexora::bytes::Writer;

namespace {

constexpr std::uint8_t opReserveUnit = 0x16, opReleaseUnit = 0x17, opScan = 0x1B;
constexpr std::uint16_t kReadQualifier = 0x0A0D;
constexpr std::string_view kFirmwareMarker = "RQ-V2";

// Light levels (red, green, blue) and dark levels in sixteenths of the 16-bit signal; the device
// information announces their high bytes. The dark levels sit on whole 8-bit levels, where the
// device's front end holds them: an 8-bit dark reference then reads as the level announced,
// however little the signal wobbles. The five values the host takes low byte first (reference
// red, green, blue, infrared; exposure limit).
constexpr std::uint16_t kLightLevel[3] = {0x0C80, 0x0D00, 0x0D80};
constexpr std::uint16_t kDarkLevel[3] = {0x0040, 0x0050, 0x0060};
constexpr std::uint16_t announced(std::uint16_t level) { return static_cast<std::uint16_t>(level * 16 >> 8); }
constexpr std::uint16_t kReferenceValues[5] = {30000, 31000, 32000, 28000, 51566};
constexpr std::uint8_t kReferenceLines = 24;   // all colours together
constexpr int kLampPixels = 256, kLampLines = 3;  // the lamp measurement strip
// Red light reaches the infrared sensor row: the share of the red signal that the infrared part
// gains is the infrared reference value over the red one, for equal exposures (the device
// information announces both, and they are how a host takes the leak out again).
constexpr double kRedIntoInfrared = static_cast<double>(kReferenceValues[3]) / kReferenceValues[0];
// The share of the lamp's light that the optics pass to the sensor.
constexpr double kOpticsTransmission = 0.9;
// A gain of the host's shading tables: this value is 1.
constexpr double kShadingUnit = 16384.0;
// A gain of the three-channel device's calibration upload: this value is 1. Its reference
// window asks for 8-bit samples, which the host makes 12-bit (x16) and turns into gains of 1024
// per unit before it multiplies them by 16.
constexpr double kUploadGainUnit = 16384.0;

std::uint16_t holderCode(Holder h) {
    switch (h) {
    case Holder::Aps: return 1;
    case Holder::Strip: return 2;
    case Holder::Slide: return 3;
    case Holder::None: return 255;
    default: return 0;
    }
}

// The 8-bit level nearest a 16-bit value (8.8 fixed point): a code stands for its own level, not
// for the bottom of the interval above it, as the host reads a code k as the level k x 256.
std::uint8_t nearestLevel(std::uint32_t value) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (value + 128) >> 8));
}

// Lamp fall-off across the optics, 1 in the middle.
double illumination(std::int64_t x) {
    const double c = (static_cast<double>(x) - kModel9FullResolution / 2.0) / kModel9FullResolution;
    return 1.0 - 0.2 * c * c;
}

// Full-resolution pixels (or rows) from the window's origin to its pixel i at a resolution. The
// reduced resolutions are whole steps of the sensor: a resolution that is the full resolution over
// a whole number, rounded down, reads every that many pixels (352 dpi is every eighth, as 2820 / 8
// is 352.5); any other resolution steps by full / resolution.
std::int64_t fullResolutionOffset(std::int64_t i, std::uint16_t resolution) {
    const std::int64_t whole = (kModel9FullResolution + resolution / 2) / resolution;
    if (whole >= 1 && kModel9FullResolution / whole == resolution) return i * whole;
    return i * kModel9FullResolution / resolution;
}

// Where the frames lie, in full-resolution pixels and rows of the window's coordinates: the
// frame in place fills a full-frame window from the origin; the other frames of a strip follow at
// the film's pitch, the next slide of a slide holder lies beyond the carriage's reach.
struct FrameGeometry {
    Holder holder;
    double width, height;                 // a full-frame window
    double pictureWidth, pictureHeight;   // the exposed picture, centred in it
    double pitch;                         // rows from one frame to the next
};
constexpr FrameGeometry kFrames9[] = {
    {Holder::Strip, 2688, 4032, 2600, 3950, 4219},
    {Holder::Slide, 2688, 4032, 2560, 3880, 12000},
    {Holder::Aps, 1920, 3328, 1840, 3250, 0},
};

} // namespace

std::vector<Picture> Device::pictures9() const {
    std::vector<Picture> pictures;
    const auto* g = std::find_if(std::begin(kFrames9), std::end(kFrames9),
                                 [&](const FrameGeometry& f) { return f.holder == holder_; });
    if (g == std::end(kFrames9)) return pictures;
    const int inPlace = std::max(position_, 1);
    const int frames = holder_ == Holder::Aps ? scenario_.apsFrames : scenario_.frames;
    for (int frame = 1; frame <= frames; ++frame) {
        if (g->pitch == 0 && frame != inPlace) continue;  // APS: only the frame drawn into place
        Picture p;
        p.frame = frame;
        const double top = (frame - inPlace) * g->pitch;
        p.left = (g->width - g->pictureWidth) / 2;
        p.right = p.left + g->pictureWidth;
        p.top = top + (g->height - g->pictureHeight) / 2;
        p.bottom = p.top + g->pictureHeight;
        p.anchorX = 0;
        p.anchorRow = top;
        p.aspect = g->pictureHeight / g->pictureWidth;
        pictures.push_back(p);
    }
    return pictures;
}

std::vector<std::uint8_t> Device::inquiry9() const {
    const Model9Config& cfg = *m9_.config;
    std::vector<std::uint8_t> d(96, 0);
    d[0] = scenario_.model->deviceType;
    d[2] = 0x02;
    d[3] = 0x02;
    d[4] = 96 - 5;
    for (std::size_t i = 0; i < 24; ++i) d[8 + i] = static_cast<std::uint8_t>(scenario_.model->inquiry[i]);
    for (std::size_t i = 0; i < 4; ++i) d[32 + i] = static_cast<std::uint8_t>(scenario_.revision[i]);
    d[36] = 0x01;            // bits 0-2 = 1
    d[37] = 28;              // maximum resolution / 100
    d[38] = 28;
    d[39] = 0x24;            // extended record (bit 2), resolutions at 40-47 (bit 5)
    for (int at : {40, 42, 44, 46}) d[at] = kModel9FullResolution >> 8, d[at + 1] = kModel9FullResolution & 0xFF;
    d[50] = static_cast<std::uint8_t>(0x08 | (cfg.lineGap ? 0x20 : 0));
    d[51] = 0x80;            // the 62-byte window descriptor
    d[52] = 0x01;            // non-volatile data present
    d[53] = cfg.lineGapDivisor;
    d[54] = 4, d[55] = 1, d[56] = 0, d[57] = 8, d[58] = 32, d[59] = 32;  // pixel alignments
    d[60] = 0xC0, d[61] = 0x90, d[63] = 5, d[64] = 1;
    d[62] = scenario_.hostDirection ? 0x00 : 0x08;  // 0x08: the device picks the direction, exposure fields honoured
    for (int i = 0; i < 8; ++i) d[65 + i] = static_cast<std::uint8_t>(i + 1);
    d[75] = 0x0F, d[76] = 0xFF;                     // white target
    d[77] = 0x01, d[78] = 0x00, d[79] = 0x02, d[80] = 0x00;
    d[89] = kModel9FullResolution >> 8, d[90] = kModel9FullResolution & 0xFF;
    d[91] = cfg.variant;
    return d;
}

std::vector<std::uint8_t> Device::deviceInfo9() const {
    Writer w(Endian::Big);
    w.u16(m9_.referencePixels);
    w.u8(referenceSampleBytes9());
    w.u8(kReferenceLines);
    w.u8(m9_.calibration);
    w.u8(0x0C);                               // dark reference available, colour white reference
    w.zeros(3);
    for (auto v : kLightLevel) w.u16(announced(v));
    for (auto v : kDarkLevel) w.u16(announced(v));
    w.setEndian(Endian::Little);
    for (auto v : kReferenceValues) w.u16(v);
    w.zeros(34 - 31);
    return w.take();
}

std::vector<std::uint8_t> Device::holderStatus9() const {
    std::vector<std::uint8_t> d(8, 0);
    d[0] = static_cast<std::uint8_t>(holderCode(holder_));
    d[2] = static_cast<std::uint8_t>(holder_ == Holder::Aps ? scenario_.apsFrames
                                     : holder_ == Holder::None ? 0 : scenario_.frames);
    if (holder_ == Holder::Aps) d[3] = static_cast<std::uint8_t>(scenario_.apsFilm);
    d[4] = m9_.settingUpLeft > 0 ? 1 : 0;
    return d;
}

// Reference samples come in the width the window asks for: 8-bit samples for a window of 8-bit
// samples, else 16-bit words (of 12-bit values on the three-channel device).
std::uint8_t Device::referenceSampleBytes9() const {
    return m9_.window && m9_.window->sampleBytes() == 1 ? 1 : 2;
}

// One block of reference lines: dark (0x66), grey white (0x61) or colour white (0x62). The device
// information says its white reference is a colour one, so its dark block has the colour form too.
std::vector<std::uint8_t> Device::reference9(std::uint8_t type) const {
    const bool narrow = referenceSampleBytes9() == 1;
    const bool infrared = m9_.config->infrared;
    const int lines = type != 0x61 ? kReferenceLines / 3 : kReferenceLines;
    const int samples = type != 0x61 ? 3 : 1;
    Writer w(Endian::Little);
    for (int line = 0; line < lines; ++line) {
        for (int part = infrared ? 0 : 1; part < 2; ++part) {  // the infrared part first
            for (int x = 0; x < m9_.referencePixels; ++x) {
                for (int s = 0; s < samples; ++s) {
                    const int c = part == 0 ? 0 : (samples == 3 ? s : 1);
                    const int wobble = static_cast<int>(mix(scenario_.film.seed, static_cast<std::uint64_t>(x),
                                                            static_cast<std::uint64_t>(line * 4 + c + part * 16)) % 17) - 8;
                    double v = kDarkLevel[c] * 16.0 + wobble;
                    if (type != 0x66 && (part == 1 || s == 0)) v += kLightLevel[c] * 16.0 * illumination(x);
                    if (part == 0 && s != 0) v = 0;
                    const auto word = static_cast<std::uint16_t>(std::clamp(v, 0.0, 65535.0));
                    if (narrow) w.u8(nearestLevel(word));
                    else w.u16(m9_.config->twelveBit ? static_cast<std::uint16_t>(word >> 4) : word);
                }
            }
        }
    }
    return w.take();
}

std::vector<std::uint8_t> Device::slopeParameters9() {
    Writer w(Endian::Big);
    if (m9_.slopesAsked >= std::size(kModel9Slopes)) {
        w.zeros(24);
        return w.take();
    }
    const SlopeRequest& s = kModel9Slopes[m9_.slopesAsked++];
    using Fault = Model9World::SlopeFault;
    w.u16(m9_.slopeFault == Fault::Long ? 1001 : s.length);
    w.u16(s.tail);
    w.u32(s.multiplier);
    w.u32(s.divisor);
    w.u16(s.start);
    w.u16(m9_.slopeFault == Fault::Rising ? s.start + 1 : s.end);
    w.u8(0);  // the host sends this table
    w.u8(static_cast<std::uint8_t>(std::size(kModel9Slopes)));
    w.zeros(6);
    return w.take();
}

// A command that sends data and succeeds has taken all of it.
Device::Outcome Device::tookData(Outcome outcome, std::span<const std::uint8_t> cdb) {
    if (outcome.status == kGood) outcome.moved = be24(cdb, 6);
    return outcome;
}

Device::Outcome Device::execute9(std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data) {
    const std::uint8_t op = cdb[0];
    if (op != opScan && cdb.back() != 0) return check(cond::InvalidFieldInCdb);  // control byte
    if (m9_.booting && op != opInquiry && op != opRequestSense && op != opTestUnitReady && op != opRead &&
        op != opSend)
        return check(cond::CommandSequence);
    if (op != opInquiry && op != opRequestSense && m9_.pendingCondition) {
        auto condition = *m9_.pendingCondition;
        m9_.pendingCondition.reset();
        return check(condition);
    }
    switch (op) {
    case opInquiry: {
        if ((cdb[1] & 0x01) || cdb[2] != 0 || cdb[3] != 0) return check(cond::InvalidFieldInCdb);
        if (cdb[4] > 0 && dir != DataDir::In) return check(cond::InvalidFieldInCdb);
        auto bytes = inquiry9();
        bytes.resize(std::min<std::size_t>(bytes.size(), cdb[4]));
        return send(data, bytes);
    }
    case opRequestSense: return requestSense(cdb, dir, data);
    case opTestUnitReady:
        if (doorOpen_) return check(cond::FrontDoorOpen);
        if (motionBusy()) return busy();
        return Outcome{};
    case opReserveUnit:
        if (dir != DataDir::None) return check(cond::InvalidFieldInCdb);
        m9_.reserved = true;
        return Outcome{};
    case opReleaseUnit:
        if (dir != DataDir::None) return check(cond::InvalidFieldInCdb);
        m9_.reserved = false;
        // A pass the host read from runs on to its end: the carriage stops at the far end.
        if (m9_.scanning && m9_.window && !m9_.window->formA && m9_.lineIndex > 0) m9_.atFarEnd = !m9_.fromFarEnd;
        m9_.scanning = false;  // also ends a focus run
        return Outcome{};
    case opScan: return scan9(cdb, dir);
    case opSetWindow: return tookData(setWindow9(cdb, dir, data), cdb);
    case opRead: return read9(cdb, dir, data);
    case opSend: return tookData(send9(cdb, dir, data), cdb);
    case opObjectPosition: {
        static constexpr std::uint8_t codes[] = {0, 1, 2, 4, 5, 8};
        if (std::find(std::begin(codes), std::end(codes), cdb[1]) == std::end(codes) || dir != DataDir::None)
            return check(cond::InvalidFieldInCdb);
        if (doorOpen_) return check(cond::FrontDoorOpen);
        if (motionBusy()) return busy();
        if (cdb[1] == 2) m9_.atFarEnd = false;  // home
        m9_.scanning = false;
        startMotion();
        return Outcome{};
    }
    default: return check(cond::InvalidOpcode);
    }
}

Device::Outcome Device::scan9(std::span<const std::uint8_t> cdb, DataDir dir) {
    if (cdb[1] || cdb[2] || cdb[3] || cdb[4] != 1 || (cdb[5] & ~0xC0) || dir != DataDir::None)
        return check(cond::InvalidFieldInCdb);
    if (!m9_.window || !m9_.reserved) return check(cond::CommandSequence);
    if (doorOpen_) return check(cond::FrontDoorOpen);
    if (holder_ == Holder::None) return check(cond::HolderMissing);
    if (motionBusy() || warming()) return busy();
    m9_.scanning = true;
    m9_.slopesAsked = m9_.slopesSent = 0;
    m9_.lineIndex = 0;
    m9_.sampleIndex = 0;
    m9_.fromFarEnd = !m9_.window->formA && (m9_.atFarEnd || m9_.window->fromFarEnd);
    // Only a pass at the preview step hands its lines over as the carriage meets them; a finer
    // pass comes top-down whichever end it starts from.
    m9_.backward = m9_.fromFarEnd && m9_.window->yResolution <= kModel9PreviewStep;
    if (m9_.fromFarEnd) commandNote_ = m9_.backward ? "from the far end, lines bottom first" : "from the far end";
    return Outcome{};
}

Device::Outcome Device::setWindow9(std::span<const std::uint8_t> cdb, DataDir dir, std::span<const std::uint8_t> data) {
    for (int i = 1; i < 6; ++i)
        if (cdb[i] != 0) return check(cond::InvalidFieldInCdb);
    const std::uint32_t length = be24(cdb, 6);
    if (dir != DataDir::Out || length < 59 || length > 71) return check(cond::InvalidFieldInCdb);
    if (data.size() < length) return check(cond::ParameterListLength);
    if (motionBusy()) return busy();
    Reader r(data.first(length), Endian::Big);
    for (int i = 0; i < 6; ++i)
        if (r.u8() != 0) return check(cond::InvalidFieldInParameters);
    const std::uint16_t descriptor = r.u16();
    const bool extended = descriptor == 0x0B33;
    if ((descriptor != 0x0033 && !extended) || (extended ? length < 70 : length > 60))
        return check(cond::ParameterListLength);
    Model9Window w;
    if (r.u8() != 0) return check(cond::InvalidFieldInParameters);  // window identifier
    r.skip(1);
    w.xResolution = r.u16();
    w.yResolution = r.u16();
    w.x = r.u32();
    w.y = r.u32();
    w.width = r.u32();
    w.height = r.u32();
    r.skip(3);
    w.composition = r.u8();
    w.bitsPerSample = r.u8();
    r.seek(48);
    const std::uint8_t marker = r.u8(), kind = r.u8();
    w.turned = (r.u8() & 0x80) != 0;
    w.reference = r.u8() == 0xFF;
    r.seek(53);
    w.bytesPerLine = r.u16();
    w.lines = r.u16();
    w.fromFarEnd = (r.u8() & 0x04) != 0;
    if (extended) {
        r.seek(58);
        w.exposureByte = r.u8();
        for (auto& e : w.exposure) e = r.u16();
        const std::uint8_t flags = r.u8();
        w.samples = r.u8();
        w.infrared = flags & 0x01;
        w.doubleInfrared = flags & 0x02;
        w.formA = flags & 0x04;
        w.formB = flags & 0x08;
        if (w.doubleInfrared && length != 71) return check(cond::ParameterListLength);
        if (w.infrared && !m9_.config->infrared) return check(cond::InvalidFieldInParameters);
        if ((w.formA || w.formB) == (w.samples == 0)) return check(cond::InvalidFieldInParameters);
        for (auto& e : w.exposure)
            if (e == 0) e = 100;
        if (w.exposureByte == 0) w.exposureByte = 100;
    }
    const bool sizes = w.xResolution >= 1 && w.xResolution <= kModel9FullResolution && w.yResolution >= 1 &&
                       w.yResolution <= kModel9FullResolution && w.width > 0 && w.height > 0;
    const bool format = (w.composition == 2 || w.composition == 5) &&
                        (w.bitsPerSample == 8 || w.bitsPerSample == 12 || w.bitsPerSample == 16);
    if (!sizes || !format || marker != 0xFF || kind != (extended ? 20 : 9) || w.lines == 0 || w.bytesPerLine == 0 ||
        w.bytesPerLine % static_cast<std::uint32_t>(w.channels() * w.sampleBytes()) != 0)
        return check(cond::InvalidFieldInParameters);
    if (!w.formA && !w.formB) w.samples = 1;
    m9_.window = w;
    m9_.scanning = false;
    renderer_.reset();
    return Outcome{};
}

Device::Outcome Device::read9(std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data) {
    const std::uint8_t type = cdb[2];
    const std::uint16_t qualifier = static_cast<std::uint16_t>((cdb[4] << 8) | cdb[5]);
    const std::uint32_t length = be24(cdb, 6);
    if (cdb[1] || cdb[3] || qualifier != kReadQualifier || length == 0 || dir != DataDir::In)
        return check(cond::InvalidFieldInCdb);
    auto exact = [&](std::vector<std::uint8_t> bytes) {
        return bytes.size() == length ? send(data, bytes) : check(cond::InvalidFieldInCdb);
    };
    if (m9_.booting && type != 0x90) return check(cond::CommandSequence);
    switch (type) {
    case 0x00: return image9(length, data);
    case 0x60: return exact(deviceInfo9());
    case 0x61: case 0x62: case 0x66: {
        if (motionBusy() || warming()) return busy();
        auto block = reference9(type);
        if (type != 0x66 && block.size() == length && m9_.calibration != 3) m9_.calibration = 3;
        return exact(std::move(block));
    }
    case 0x70: {  // lamp measurement geometry: pixels, channels, lines, colour
        std::vector<std::uint8_t> g(34, 0);
        g[0] = kLampPixels >> 8, g[1] = kLampPixels & 0xFF, g[2] = 3, g[3] = kLampLines, g[5] = 0x08;
        return exact(std::move(g));
    }
    case 0x71: {  // one lamp measurement: channels x lines x pixels bytes, the colours interleaved,
                  // brighter as the lamp warms
        double warm = scenario_.warmupPolls ? 1.0 - 0.5 * warmupLeft_ / scenario_.warmupPolls : 1.0;
        if (m9_.lampDrifting) warm = std::min(0.5 + 0.04 * m9_.lampMeasures++, 1.2);
        std::vector<std::uint8_t> m;
        for (int line = 0; line < kLampLines; ++line)
            for (int x = 0; x < kLampPixels; ++x)
                for (int c = 0; c < 3; ++c)
                    m.push_back(static_cast<std::uint8_t>(200.0 * warm * illumination(x * 11) - 6 * c +
                                                          mix(scenario_.film.seed, static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(line * 3 + c)) % 5));
        return exact(std::move(m));
    }
    case 0x69: {
        Writer w(Endian::Big);
        w.u16(0x4E56);
        w.u32(0x00012345);
        w.u32(kModel9FullResolution);
        w.u32(1000);
        for (int i = 0; i < 13; ++i) w.u16(static_cast<std::uint16_t>(i == 3 ? 2 : 0x100 + i));  // offset 20: option mode 2
        w.zeros(128 - 40);
        return exact(w.take());
    }
    case 0x6C:
        if (!m9_.scanning) return check(cond::CommandSequence);
        if (length != 24) return check(cond::InvalidFieldInCdb);
        return send(data, slopeParameters9());
    case 0x87:
        if (motionBusy()) return busy();
        return exact(holderStatus9());
    case 0x90: {
        std::vector<std::uint8_t> status(34, 0);
        status[0] = m9_.booting ? 1 : 0;
        return exact(std::move(status));
    }
    case 0xA0: {
        std::vector<std::uint8_t> status{static_cast<std::uint8_t>(m9_.lampFailed ? 4 : warming() ? 3 : 1)};
        return exact(std::move(status));
    }
    default: return check(cond::InvalidFieldInCdb);
    }
}

Device::Outcome Device::send9(std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data) {
    const std::uint8_t type = cdb[2];
    const std::uint16_t qualifier = static_cast<std::uint16_t>((cdb[4] << 8) | cdb[5]);
    const std::uint32_t length = be24(cdb, 6);
    if (cdb[1] || cdb[3] || length == 0 || dir != DataDir::Out) return check(cond::InvalidFieldInCdb);
    if (data.size() < length) return check(cond::ParameterListLength);
    const std::span<const std::uint8_t> d = data.first(length);
    auto zerosFrom = [&](std::size_t from) { return std::all_of(d.begin() + static_cast<std::ptrdiff_t>(from), d.end(), [](auto b) { return b == 0; }); };
    const Outcome bad = check(cond::InvalidFieldInParameters);
    if (m9_.booting != (type == 0x90)) return check(cond::CommandSequence);
    switch (type) {
    case 0x87: {  // frame position
        if (length != 8 || qualifier != 0) return check(cond::InvalidFieldInCdb);
        if (d[0] != holderCode(holder_) || !zerosFrom(2)) return bad;
        if (doorOpen_) return check(cond::FrontDoorOpen);
        if (holder_ == Holder::None) return check(cond::HolderMissing);
        if (motionBusy()) return busy();
        if (d[1] == 255) {
            holder_ = Holder::None;
            position_ = 0;
        } else {
            if (d[1] > holderStatus9()[2]) return check(cond::FrameMissing);
            // Already over that frame: the carriage stays where the last pass left it.
            if (d[1] == position_ && m9_.atFarEnd) return Outcome{};
            position_ = d[1];
        }
        m9_.atFarEnd = false;
        startMotion();
        return Outcome{};
    }
    case 0x88: {  // focus: magnitude with bit 15 set for positive positions
        if (length != 8 || qualifier != 0) return check(cond::InvalidFieldInCdb);
        if (!zerosFrom(2)) return bad;
        const int raw = (d[0] << 8) | d[1];
        const int magnitude = raw & 0x7FFF;
        const int position = raw & 0x8000 ? magnitude : -magnitude;
        if (magnitude > kModel9FocusLimit || (raw & 0x8000 && magnitude == 0)) return bad;
        if (motionBusy()) return busy();
        // The lens motor is quick: the move is done before the device answers.
        m9_.focus = static_cast<std::int16_t>(position);
        renderer_.reset();
        return Outcome{};
    }
    case 0x92:  // lamp mode
        if (length != 8 || qualifier != 0) return check(cond::InvalidFieldInCdb);
        if (d[0] > 3 || !zerosFrom(1)) return bad;
        m9_.lampMode = d[0];
        return Outcome{};
    case 0x91:  // exposure of an infrared reference pass
        if (length != 8 || qualifier != 0) return check(cond::InvalidFieldInCdb);
        if (!zerosFrom(3)) return bad;
        std::copy(d.begin(), d.end(), m9_.infraredExposure.begin());
        return Outcome{};
    case 0x81: {  // gamma table of one channel: 260 little-endian words
        if (length != 520 || qualifier > 2) return check(cond::InvalidFieldInCdb);
        Reader r(d, Endian::Little);
        auto& table = m9_.gamma[qualifier];
        table.resize(260);
        for (auto& e : table) e = r.u16();
        return Outcome{};
    }
    case 0x82: {  // shading data
        const bool known = qualifier <= 5 || qualifier == 0x11 || qualifier == 0x12;
        const std::uint32_t unit = qualifier == 0x12 ? 6 : 2;
        if (!known || length % unit != 0) return check(cond::InvalidFieldInCdb);
        // A table fits the window: one entry per pixel of each part of its lines (up to six
        // parts), or one per reference pixel for the gains of a reference window.
        const std::uint32_t entries = length / unit;
        const bool calibrationUpload = !m9_.config->infrared && m9_.window && m9_.window->reference &&
                                       (qualifier <= 2 || qualifier >= 0x11);
        if (calibrationUpload) {
            if (entries != kModel9ReferencePixels) return check(cond::InvalidFieldInCdb);
            Reader r(d, Endian::Little);
            std::vector<std::uint16_t> table(length / 2);
            for (auto& e : table) e = r.u16();
            for (std::size_t c = 0; c < 3; ++c) {
                if (qualifier <= 2 && c != qualifier) continue;
                auto& gains = m9_.calibrationGains[c];
                gains.resize(entries);
                for (std::size_t x = 0; x < entries; ++x) gains[x] = qualifier == 0x12 ? table[x * 3 + c] : table[x];
            }
            return Outcome{};
        }
        const std::uint32_t pixels = m9_.window ? m9_.window->pixels() : 0;
        if (qualifier > 5 || pixels == 0 || entries % pixels != 0 || entries / pixels > 6 || entries / pixels == 5)
            return check(cond::InvalidFieldInCdb);
        {
            Reader r(d, Endian::Little);
            auto& table = m9_.shading[qualifier];
            table.resize(length / 2);
            for (auto& e : table) e = r.u16();
        }
        return Outcome{};
    }
    case 0x6C: {  // one motor slope table
        if (!m9_.scanning || qualifier != m9_.slopesSent || m9_.slopesSent >= m9_.slopesAsked)
            return check(cond::CommandSequence);
        const SlopeRequest& s = kModel9Slopes[m9_.slopesSent];
        if (length != s.length) return check(cond::InvalidFieldInCdb);
        // The host sends each step less one; the steps run down from the start to the end value
        // and their total fits the divisor.
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < d.size(); ++i) {
            total += d[i] + 1u;
            if (i > 0 && d[i] > d[i - 1]) return bad;
        }
        if (d.back() + 1u != (s.end & 0xFF) || d.front() + 1u < (s.start & 0xFF) || (total * s.multiplier) % s.divisor != 0)
            return bad;
        ++m9_.slopesSent;
        return Outcome{};
    }
    case 0x90: {  // firmware image and its byte sum
        if (qualifier != 0 || length < 5) return check(cond::InvalidFieldInCdb);
        const auto image = d.first(length - 4);
        std::uint32_t sum = 0;
        for (auto b : image) sum += b;
        Reader r(d.subspan(length - 4), Endian::Little);
        if (r.u32() != sum) return bad;
        const std::string_view text(reinterpret_cast<const char*>(image.data()), image.size());
        const auto at = text.find(kFirmwareMarker);
        if (at == std::string_view::npos || at + 20 > image.size()) return bad;
        const char version[4] = {text[at + 16], '.', text[at + 18], text[at + 19]};
        for (int i : {0, 2, 3})
            if (version[i] < '0' || version[i] > '9') return bad;
        scenario_.revision.assign(version, 4);
        m9_.booting = false;
        m9_.reenumeratePending = true;
        return Outcome{};
    }
    default: return check(cond::InvalidFieldInCdb);
    }
}

bool Device::worldEvent9(std::string_view key, std::string_view value) {
    auto openClosed = [&](bool& flag) {
        if (value == "open") return flag = true, true;
        if (value == "closed") return flag = false, true;
        return false;
    };
    if (key == "holder") {
        static constexpr std::pair<std::string_view, Holder> holders[] = {
            {"aps", Holder::Aps}, {"strip", Holder::Strip}, {"slide", Holder::Slide}, {"none", Holder::None}};
        for (auto [name, kind] : holders) {
            if (name != value) continue;
            holder_ = kind;
            position_ = 0;
            m9_.window.reset();
            m9_.scanning = false;
            m9_.pendingCondition = std::string(cond::HolderSwapped);
            m9_.settingUpLeft = 3;  // polls of holder status byte 4
            return true;
        }
        return false;
    }
    if (key == "door") return openClosed(doorOpen_);
    if (key == "cover") {
        if (value != "open") return value == "closed";
        m9_.pendingCondition = std::string(cond::LampCoverOpened);
        return true;
    }
    if (key == "lid") {
        if (value != "open") return value == "closed";
        m9_.pendingCondition = std::string(cond::ApsLid);
        return true;
    }
    if (key == "lamp") {
        if (value == "failed") return m9_.lampFailed = true, true;
        if (value == "ok") return m9_.lampFailed = false, m9_.lampDrifting = false, true;
        if (value == "drifting") return m9_.lampDrifting = true, m9_.lampMeasures = 0, true;
        return false;
    }
    if (key == "best-focus") return setBestFocus(value);
    if (key == "calibration" && value == "due") return m9_.calibration = 2, true;
    if (key == "reference" && value == "wide") return m9_.referencePixels = kModel9FullResolution + 1, true;
    if (key == "slopes") {  // parameter blocks the host must refuse
        static constexpr std::pair<std::string_view, Model9World::SlopeFault> faults[] = {
            {"rising", Model9World::SlopeFault::Rising}, {"long", Model9World::SlopeFault::Long}};
        for (auto [name, fault] : faults)
            if (name == value) return m9_.slopeFault = fault, true;
        return false;
    }
    if (key == "condition") {  // any condition of the table, reported once by the next command
        if (!findCondition(value)) return false;
        m9_.pendingCondition = std::string(value);
        return true;
    }
    if (key == "power-on" && value.empty()) {
        warmupLeft_ = scenario_.warmupPolls;
        motionLeft_ = 0;
        const Model9Config* config = m9_.config;
        m9_ = Model9World{};
        m9_.config = config;
        m9_.booting = scenario_.firmwareBoot;
        renderer_.reset();
        pendingSense_.reset();
        return true;
    }
    return false;
}

void Device::reenumerateIfDue() {
    if (!m9_.reenumeratePending) return;
    m9_.reenumeratePending = false;
    ++generation_;
    exclusiveClaims_ = sharedClaims_ = 0;
}

Device::Outcome Device::image9(std::uint32_t length, std::span<std::uint8_t> data) {
    if (!m9_.scanning || !m9_.window || m9_.slopesSent < std::size(kModel9Slopes)) return check(cond::CommandSequence);
    const Model9Window& w = *m9_.window;
    const std::uint32_t partBytes = w.bytesPerLine;
    const std::uint32_t lineBytes = partBytes * static_cast<std::uint32_t>(w.parts());
    if (length % lineBytes != 0) return check(cond::InvalidFieldInCdb);
    const std::uint32_t count = length / lineBytes;
    const std::uint32_t total = w.lines * (w.formB ? w.samples : 1u);
    if (!w.formA && m9_.lineIndex + count > total) return check(cond::ReadPastEnd);

    const std::uint32_t pixels = w.pixels();
    if (!renderer_) {
        FilmRenderer::Setup setup;
        setup.position = position_;
        setup.focusError = std::abs(m9_.focus - bestFocusAt(position_));
        for (int c = 0; c < 3; ++c) setup.exposure[c] = w.exposure[static_cast<std::size_t>(c)] / 100.0;
        setup.exposure[3] = w.exposureByte / 100.0;
        setup.opticsWidth = kModel9FullResolution;
        setup.darkOffset = 0;  // the sensor's dark level is the device's own, and its dark reference shows it
        setup.transmission = kOpticsTransmission;
        setup.pictures = pictures9();
        const std::int64_t x0 = std::int64_t{w.x} * kModel9FullResolution / 1200;
        columns9_.resize(pixels);
        falloff9_.resize(pixels);
        for (std::uint32_t j = 0; j < pixels; ++j) {
            // A turned window reads its line right to left.
            columns9_[j] = x0 + fullResolutionOffset(w.turned ? pixels - 1 - j : j, w.xResolution);
            falloff9_[j] = illumination(columns9_[j]);
        }
        renderer_.emplace(scenario_.film, setup, columns9_);
    }
    // Sensor rows apart: green lags red by half the gap, blue by the whole gap; the other way
    // round when the sensor is turned.
    const int gap = m9_.config->lineGap ? w.yResolution / (kModel9FullResolution / m9_.config->lineGapDivisor) : 0;
    const int delay[4] = {w.turned ? gap : 0, gap / 2, w.turned ? 0 : gap, 0};
    const std::int64_t y0 = std::int64_t{w.y} * kModel9FullResolution / 1200;
    const bool shaded = !w.infrared;
    // A shaded scan uses the host's dark and gain tables when it sent them for every pixel of the
    // window (the four-channel device) or the gains of its last calibration upload (the
    // three-channel device); otherwise the device's own shading, which is ideal. The ramp film
    // always comes as that ideal shading leaves it.
    const bool ramp = scenario_.film.pattern == Pattern::Ramp;
    const bool hostShading = !ramp && m9_.config->infrared &&
                             std::all_of(m9_.shading.begin(), m9_.shading.end(),
                                         [&](const auto& t) { return t.size() >= pixels; });
    const bool uploadShading = !ramp && !m9_.config->infrared &&
                               std::all_of(m9_.calibrationGains.begin(), m9_.calibrationGains.end(),
                                           [](const auto& t) { return !t.empty(); });

    std::vector<std::uint8_t> out(length);
    std::size_t at = 0;
    std::array<std::vector<std::uint16_t>, 4> rows;
    for (auto& row : rows) row.resize(pixels);
    const bool narrow = w.sampleBytes() == 1, twelveBit = m9_.config->twelveBit;
    auto put = [&](double value, int channel) {
        std::uint16_t v = static_cast<std::uint16_t>(std::clamp(value, 0.0, 65535.0));
        if (narrow) {
            const auto& g = m9_.gamma[static_cast<std::size_t>(channel < 3 ? channel : 0)];
            out[at++] = nearestLevel(g.empty() ? v : g[v >> 8]);
            return;
        }
        if (twelveBit) v >>= 4;
        out[at++] = static_cast<std::uint8_t>(v);
        out[at++] = static_cast<std::uint8_t>(v >> 8);
    };
    for (std::uint32_t n = 0; n < count; ++n, ++m9_.lineIndex) {
        std::uint32_t line = w.formB ? m9_.lineIndex / w.samples : m9_.lineIndex % w.lines;
        const std::uint32_t sample = w.formB ? m9_.lineIndex % w.samples : m9_.lineIndex / w.lines;
        if (m9_.backward) line = w.lines - 1 - line;
        for (int c = 0; c < 4; ++c) {
            if (c == 3 && !w.infrared) continue;
            const std::int64_t windowRow = std::int64_t{line} - (m9_.backward ? -delay[c] : delay[c]);
            const std::int64_t row = y0 + fullResolutionOffset(windowRow, w.yResolution);
            renderer_->render(row, c, sample, rows[static_cast<std::size_t>(c)]);
        }
        // Unshaded, the signal keeps the lamp's fall-off and each pixel's dark residual, and red leaks
        // into infrared.
        auto signal = [&](int c, std::uint32_t j) {
            const double v = rows[static_cast<std::size_t>(c)][j];
            if (ramp || (shaded && !hostShading && !uploadShading)) return v;
            const std::uint16_t darkLevel = kDarkLevel[std::min(c, 2)];
            const double raw = std::min(darkLevel * 16.0 + v * falloff9_[j], 65535.0);  // the sensor's range
            const auto k = static_cast<std::size_t>(c);
            if (shaded && hostShading) {
                const std::uint32_t at = w.turned ? pixels - 1 - j : j;  // the tables run left to right
                return (raw - (announced(darkLevel) << 8) - m9_.shading[3 + k][at]) * m9_.shading[k][at] / kShadingUnit;
            }
            if (shaded) {
                const auto& gains = m9_.calibrationGains[k];
                const auto x = static_cast<std::size_t>(std::clamp<std::int64_t>(columns9_[j], 0, static_cast<std::int64_t>(gains.size()) - 1));
                return (raw - darkLevel * 16.0) * gains[x] / kUploadGainUnit;
            }
            // The device takes the dark level it announces off every image sample, shaded or not;
            // what the host's tables or its own correction take off is the rest of each pixel's.
            const double offset = static_cast<double>(announced(darkLevel) << 8);
            if (c != 3) return raw - offset;
            // The infrared row takes half the light of a colour row, and the red light of its
            // exposure leaks in.
            const double redLight = rows[0][j] * falloff9_[j] / (w.exposure[0] / 100.0);
            return darkLevel * 16.0 - offset + v * falloff9_[j] / 2 + kRedIntoInfrared * redLight * (w.exposureByte / 100.0);
        };
        for (int part = 0; part < w.parts(); ++part) {
            const bool infraredPart = w.infrared && part == 0;
            for (std::uint32_t j = 0; j < pixels; ++j) {
                if (w.channels() == 1) {
                    put(infraredPart ? signal(3, j) : signal(1, j), infraredPart ? 3 : 1);
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    if (infraredPart) put(c == 0 ? signal(3, j) : 0.0, 3);
                    else put(signal(c, j), c);
                }
            }
        }
    }
    if (!w.formA && m9_.lineIndex == total) m9_.atFarEnd = !m9_.fromFarEnd;
    out.resize(at);
    return send(data, out);
}

} // namespace pexora::sim
