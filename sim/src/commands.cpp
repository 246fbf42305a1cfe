// The vendor command set of the SCSI models: identity, sense, vendor pages, the scan window,
// image and reference reads, and object positioning.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/bytes.h"
#include "sim/src/device.h"
#include "sim/src/frames.h"
#include "sim/src/protocol.h"

namespace pexora::sim {

using namespace protocol;
using pexora::bytes::Endian;
using pexora::bytes::Reader;
using pexora::bytes::Writer;

namespace {

// The tone curve of model 3's analogue channels: at each level value (0-255) the reading of a
// channel, as the device reports it; a level raises the gain by its reading over the first.
constexpr std::uint8_t kToneValues[7] = {0, 32, 64, 96, 128, 192, 255};
constexpr std::uint8_t kToneReadings[7] = {80, 92, 106, 121, 138, 170, 205};

std::uint8_t toneReading(int k, int channel) {
    return static_cast<std::uint8_t>(kToneReadings[k] + (k ? 4 * channel : 0));
}

double analogueGain(int channel, std::uint8_t level) {
    int k = 0;
    while (k < 5 && level > kToneValues[k + 1]) ++k;
    const double t = static_cast<double>(level - kToneValues[k]) / (kToneValues[k + 1] - kToneValues[k]);
    const double reading = toneReading(k, channel) + t * (toneReading(k + 1, channel) - toneReading(k, channel));
    return reading / toneReading(0, channel);
}

// The reference words of the 35-mm or the medium-format path, per channel.
std::uint16_t referenceWord(int channel, bool medium) {
    return static_cast<std::uint16_t>(1200 + 50 * channel + (medium ? 100 : 0));
}

// Passes that read the infrared plane (model 8). The device shades the colours of its plain passes
// itself; with the infrared plane it sends them unshaded, at 1 / (1 + code / 32768) of the shaded
// level, and its reference lines carry each channel's code so that the host does the shading.
// The infrared sensor also takes in a quarter of the red light for each unit of its exposure over
// red's: the reference lines carry the infrared white level with that share in it, and the host
// takes it off again with the red sample and the two exposures. The lamp lights the line evenly,
// so every pixel of a reference line carries the same codes.
constexpr std::uint16_t kUnshadedCode[3] = {1966, 1311, 2621};  // red, green, blue: 1.06, 1.04, 1.08
constexpr double kInfraredWhite = 0.7;     // the infrared sensor's own white level, of full scale
constexpr double kRedIntoInfrared = 0.25;

double shadingGain(int channel) { return 1.0 + kUnshadedCode[channel] / 32768.0; }

// A colour sample as an infrared pass delivers it: rounded up, so that the host's shading gives
// the plain pass's sample or one more.
std::uint16_t unshade(std::uint16_t v, int channel) {
    const std::uint64_t code = kUnshadedCode[channel];
    return static_cast<std::uint16_t>((std::uint64_t{v} * 32768 + 32767 + code) / (32768 + code));
}

// The reference line's sample of channel c: a shading code, 32768 × (full scale / white − 1).
std::uint16_t shadingCode(int channel, double infraredOverRedExposure) {
    if (channel < 3) return kUnshadedCode[channel];
    const double white = kInfraredWhite + kRedIntoInfrared * infraredOverRedExposure / shadingGain(0);
    return static_cast<std::uint16_t>(std::floor((1.0 / white - 1.0) * 32768.0));
}

// Film x of a device x across the film (see ModelSpec::farEdgeColumn).
template <class T>
T filmColumnOf(const ModelSpec& model, T deviceX) {
    return model.farEdgeColumn ? static_cast<T>(model.farEdgeColumn) - deviceX : deviceX;
}

} // namespace

Device::Outcome Device::inquiry(std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data) {
    if ((cdb[1] & 0x01) || cdb[2] != 0) return check(cond::InvalidFieldInCdb);  // no vital product data pages
    const std::uint32_t allocation = (std::uint32_t{cdb[3]} << 8) | cdb[4];
    if (allocation > 0 && dir != DataDir::In) return check(cond::InvalidFieldInCdb);
    Writer w(Endian::Big);
    w.u8(scenario_.model->deviceType);
    w.u8(0);        // not removable
    w.u8(0x02);     // SCSI-2
    w.u8(0x02);     // response data format
    w.u8(31);       // additional length
    w.zeros(3);
    w.fixedString(scenario_.model->inquiry, 24);
    w.fixedString(scenario_.revision, 4);
    auto bytes = w.take();
    bytes.resize(std::min<std::size_t>(bytes.size(), allocation));
    return send(data, bytes);
}

Device::Outcome Device::requestSense(std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data) {
    if (cdb[1] != 0 || cdb[2] != 0 || cdb[3] != 0) return check(cond::InvalidFieldInCdb);
    const std::uint32_t allocation = cdb[4];
    if (allocation > 0 && dir != DataDir::In) return check(cond::InvalidFieldInCdb);
    SenseImage sense = pendingSense_.value_or(noSense());
    pendingSense_.reset();
    std::vector<std::uint8_t> bytes(sense.begin(), sense.begin() + std::min<std::size_t>(sense.size(), allocation));
    return send(data, bytes);
}

Device::Outcome Device::testUnitReady() {
    if (doorOpen_) return check(cond::DoorOpen);
    if (lidOpen_) return check(cond::ApsLidOpen);
    if (coverOpen_) return check(cond::CoverOpen);
    if (motionBusy() || warming()) return busy();
    if (holder_ == Holder::Aps && !apsLoaded_) return check(cond::ApsFilmNotLoaded);
    return Outcome{};
}

std::vector<std::uint8_t> Device::pageData(std::uint8_t page) const {
    std::uint8_t d[5] = {0, 0, 0, 0, 0};
    switch (page) {
    case 0x20:
        if (holder_ == Holder::Aps) {
            static constexpr std::pair<int, std::uint8_t> counts[] = {{15, 0x04}, {25, 0x08}, {40, 0x0C}};
            std::uint8_t countBits = 0x0C;
            for (auto [frames, bits] : counts)
                if (frames == scenario_.apsFrames) countBits = bits;
            static constexpr std::uint8_t filmBits[] = {0, 1, 2};
            d[0] = static_cast<std::uint8_t>(position_);
            d[1] = static_cast<std::uint8_t>(0x10 | countBits | filmBits[scenario_.apsFilm]);
        }
        break;
    case 0x21:
        if (holder_ == Holder::Feeder) {
            d[1] = static_cast<std::uint8_t>(feederInPlace_);
            d[2] = 0x02;
            if (motionBusy()) d[2] |= 0x80;
            if (feederInPlace_ == 0 && feederNext_ > scenario_.frames) d[2] |= 0x04;
        }
        break;
    case 0x24:
        d[0] = static_cast<std::uint8_t>(position_);
        d[1] = holder_ == Holder::None ? 0x0F : static_cast<std::uint8_t>(holder_);
        break;
    case 0x25:
        d[0] = static_cast<std::uint8_t>(resolution_ >> 8);
        d[1] = static_cast<std::uint8_t>(resolution_);
        d[2] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(focus_) >> 8);
        d[3] = static_cast<std::uint8_t>(focus_);
        break;
    case 0x28:
        d[0] = deviceControl_[0];
        d[1] = static_cast<std::uint8_t>((warming() ? 0x20 : 0) | (calibrationDue_ ? 0x40 : 0) |
                                         (dueMedium_ ? 0x08 : 0) | (due35_ ? 0x10 : 0));
        break;
    default:
        break;
    }
    const auto dataLength = static_cast<std::uint8_t>(std::clamp(pageListLength(page) - 6, 0, 5));
    Writer list(Endian::Big);
    list.u16(0);  // mode data length, medium type
    list.u8(6);   // device-specific parameter
    list.u8(0);   // block descriptor length
    list.u8(page);
    list.u8(dataLength);
    list.raw(std::span<const std::uint8_t>(d, dataLength));
    return list.take();
}

Device::Outcome Device::modeSense(std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data) {
    if ((cdb[1] & ~0x18) != 0 || (cdb[2] & 0xC0) != 0 || cdb[3] != 0) return check(cond::InvalidFieldInCdb);
    const std::uint8_t page = cdb[2] & 0x3F;
    const int listLength = pageListLength(page);
    if (listLength == 0 || cdb[4] != listLength || dir != DataDir::In) return check(cond::InvalidFieldInCdb);
    // The page is returned also while the device reports busy or a film condition, as the
    // driver reads the ready and holder pages during warm-up and motion.
    Outcome outcome = send(data, pageData(page));
    if (motionBusy() || warming()) {
        Outcome b = busy();
        b.moved = outcome.moved;
        return b;
    }
    if (page == 0x20 && holder_ == Holder::Aps && !apsLoaded_) {
        Outcome c = check(cond::ApsFilmNotLoaded);
        c.moved = outcome.moved;
        return c;
    }
    return outcome;
}

Device::Outcome Device::modeSelect(std::span<const std::uint8_t> cdb, DataDir dir, std::span<const std::uint8_t> data) {
    if (cdb[1] != 0x10 || cdb[2] != 0 || cdb[3] != 0) return check(cond::InvalidFieldInCdb);
    const std::size_t length = cdb[4];
    if (length == 0) return Outcome{};
    if (dir != DataDir::Out) return check(cond::InvalidFieldInCdb);
    if (data.size() < length || length < 6) return check(cond::ParameterListLength);
    Reader r(data.first(length), Endian::Big);
    r.u16();  // mode data length, medium type: not used
    r.u8();   // device-specific parameter
    const std::uint8_t blockDescriptors = r.u8();
    const std::uint8_t page = r.u8() & 0x3F;
    const std::uint8_t pageLength = r.u8();
    const int listLength = pageListLength(page);
    if (blockDescriptors != 0 || listLength == 0 || pageLength != listLength - 6)
        return check(cond::InvalidFieldInParameters);
    if (static_cast<int>(length) != listLength) return check(cond::ParameterListLength);
    std::uint8_t d[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < pageLength; ++i) d[i] = r.u8();
    // A mechanical order that arrives while the mechanism still moves is taken and carried out
    // after the current move (the driver may send one right after a ready wait that ended on an
    // attention rather than on ready).

    const bool moves = page == 0x20 || page == 0x21 || page == 0x24;
    if (moves && doorOpen_) return check(cond::DoorOpen);
    switch (page) {
    case 0x20:
        if (holder_ != Holder::Aps) return check(cond::HolderMismatch);
        if (lidOpen_) return check(cond::ApsLidOpen);
        if (d[0] == 0x80) {
            apsLoaded_ = true;
        } else if (d[0] == 0xC0) {
            apsLoaded_ = false;
            position_ = 0;
        } else {
            if (!apsLoaded_) return check(cond::ApsFilmNotLoaded);
            if (d[0] < 1 || d[0] > scenario_.apsFrames) return check(cond::NoFrame);
            position_ = d[0];
        }
        window_.reset();
        startMotion();
        return Outcome{};
    case 0x21:
        if (holder_ != Holder::Feeder) return check(cond::HolderMismatch);
        if (d[0] == 0x80) {
            if (feederInPlace_ == 0) {
                if (feederNext_ > scenario_.frames) return check("not-ready-no-film");
                feederInPlace_ = feederNext_++;
                position_ = feederInPlace_;
                startMotion();
            }
        } else if (d[0] == 0xC0) {
            if (feederInPlace_ != 0) {
                feederInPlace_ = 0;
                startMotion();
            }
        } else if (d[0] != 0xE0) {
            return check(cond::InvalidFieldInParameters);
        }
        window_.reset();
        return Outcome{};
    case 0x24:
        if (holder_ == Holder::None) return check(cond::NoHolder);
        if (d[0] > positionsInHolder()) return check(cond::NoFrame);
        position_ = d[0];
        window_.reset();
        startMotion();
        return Outcome{};
    case 0x25: {
        const std::uint16_t resolution = static_cast<std::uint16_t>((d[0] << 8) | d[1]);
        if (resolution == 0 || d[4] != 0) return check(cond::InvalidFieldInParameters);
        resolution_ = resolution;
        focus_ = static_cast<std::int16_t>((d[2] << 8) | d[3]);
        commandNote_ = "focus " + std::to_string(focus_);
        startMotion();  // the focus drive moves
        return Outcome{};
    }
    case 0x28: {
        if (d[1] > 1) return check(cond::InvalidFieldInParameters);
        switch (d[0]) {
        case 0x0A: break;                      // initialise
        case 3: case 4: case 6: case 7: startMotion(); break;
        case 5: dueMedium_ = false; startMotion(); break;
        case 8: due35_ = false; startMotion(); break;
        default: return check(cond::InvalidFieldInParameters);
        }
        deviceControl_[0] = d[0];
        deviceControl_[1] = d[1];
        return Outcome{};
    }
    default:  // 0x29: accepted, no effect
        return Outcome{};
    }
}

Device::Outcome Device::setWindow(std::span<const std::uint8_t> cdb, DataDir dir, std::span<const std::uint8_t> data) {
    for (int i = 1; i < 6; ++i)
        if (cdb[i] != 0) return check(cond::InvalidFieldInCdb);
    const std::uint32_t length = be24(cdb, 6);
    const ModelSpec& model = *scenario_.model;
    if (length != model.windowLength || dir != DataDir::Out) return check(cond::InvalidFieldInCdb);
    if (data.size() < length) return check(cond::ParameterListLength);
    if (motionBusy() || warming()) return busy();
    if (holder_ == Holder::None) return check(cond::NoHolder);

    Reader r(data.first(length), Endian::Big);
    bool headerZero = true;
    for (int i = 0; i < 6; ++i) headerZero &= r.u8() == 0;
    const std::uint16_t descriptorLength = r.u16();
    const std::uint8_t windowId = r.u8();
    r.skip(1 + 4);  // reserved, X and Y resolution
    Window w;
    w.x = r.u32();
    w.y = r.u32();
    w.width = r.u32();
    w.length = r.u32();
    r.skip(3);  // brightness, threshold, contrast
    w.composition = r.u8();
    w.bitsPerPixel = r.u8();
    r.skip(3);
    w.backward = (r.u16() & 0x8000) != 0;
    r.skip(8);
    w.focus = r.i16();
    w.ratioWhole = r.u8();
    w.ratioFraction = r.u8();
    w.step = r.u8();
    r.skip(1);
    if (model.modelType == 8) {
        r.skip(3);
        w.sampleCount = r.u8();
        r.skip(18);  // up to the exposure words at 76
        for (auto& e : w.exposure) e = r.u16();
    } else {
        for (auto& level : w.level) level = r.u8();  // 54-56: the channels' analogue levels
        r.skip(1);
        w.longExposure = (r.u8() & 0x10) != 0;   // 58: exposure words count in units of four
        r.skip(9);                                 // up to the exposure words at 68
        for (int c = 0; c < 3; ++c) w.exposure[c] = r.u16();
        r.skip(6);                                 // up to the channel gains at 80
        std::array<std::uint8_t, 3> gain{}, offset{};
        for (auto& g : gain) g = r.u8();
        for (auto& o : offset) o = r.u8();
        // The amplifier's unity is 128, or 64 where the averaging of neighbouring pixels is on
        // (which the window marks with an offset of the same value).
        for (std::size_t c = 0; c < 3; ++c) w.amplifier[c] = gain[c] / (offset[c] ? 64.0 : 128.0);
    }
    const bool bitsOk = w.bitsPerPixel == 16 || (w.bitsPerPixel == 8 && model.eightBitImages);
    if (r.failed() || !headerZero || descriptorLength != length - 8 || windowId != 0 || w.width == 0 ||
        w.length == 0 || (w.composition != 255 && w.composition != 250) || !bitsOk || w.ratioWhole == 0 ||
        w.sampleCount == 0)
        return check(cond::InvalidFieldInParameters);
    const std::uint64_t code = std::uint64_t{w.ratioWhole} * 256 + w.ratioFraction;
    const std::uint64_t scaled = std::uint64_t{w.width} * 256;
    w.devicePixels = static_cast<std::uint32_t>(model.roundWidthUp ? (scaled + code - 1) / code : scaled / code);
    if (w.devicePixels == 0 || w.devicePixels > 65535) return check(cond::InvalidFieldInParameters);
    window_ = w;
    carriage_ = w.backward ? std::int64_t{w.y} + w.length : std::int64_t{w.y};
    sampleIndex_ = 0;

    // What the optics will see through this window.
    FilmRenderer::Setup setup;
    setup.position = position_;
    setup.focusError = std::abs(static_cast<int>(w.focus) - bestFocusAt(position_));
    commandNote_ = "focus " + std::to_string(w.focus);
    // Averaged passes are worth seeing in the log: the window asks for them in the middle of its data.
    if (w.sampleCount > 1) commandNote_ += ", samples " + std::to_string(w.sampleCount);
    setup.opticsWidth = model.referenceWidth35;
    bool known = false;
    const auto words = referenceData(0x81, model.referenceQualifiers[0], 2u * model.channels, known);
    for (std::size_t c = 0; c < 4 && c < model.channels; ++c) {
        const double nominal = ((words[2 * c] << 8) | words[2 * c + 1]) + 1.0;
        const double time = (w.exposure[c] + 1.0) * (w.longExposure ? 4.0 : 1.0);
        const double gain = c < 3 ? analogueGain(static_cast<int>(c), w.level[c]) * w.amplifier[c] : 1.0;
        setup.exposure[c] = w.exposure[c] ? std::clamp(time / nominal * gain, 0.05, 16.0) : 1.0;
    }
    setup.pictures = picturesInView(w);
    // Line pixel j is read at device x w.x + j x code / 256 and the lines arrive mirrored, so
    // rendered sample i (sent as pixel N - 1 - i) lies at device x w.x + (N - 1 - i) x code / 256.
    std::vector<std::int64_t> columns(w.devicePixels);
    for (std::uint32_t i = 0; i < w.devicePixels; ++i) {
        const std::uint64_t pixel = model.farEdgeColumn ? w.devicePixels - 1 - i : i;
        columns[i] = filmColumnOf(model, std::int64_t{w.x} + static_cast<std::int64_t>(pixel * code / 256));
    }
    renderer_.emplace(scenario_.film, setup, std::move(columns));
    return Outcome{};
}

std::vector<Picture> Device::picturesInView(const Window& w) const {
    const ModelSpec& model = *scenario_.model;
    int inPlace = position_, onFilm = scenario_.frames;
    if (holder_ == Holder::Feeder) inPlace = feederInPlace_;
    if (holder_ == Holder::Medium) onFilm = 1;
    if (holder_ == Holder::Aps) onFilm = apsLoaded_ ? scenario_.apsFrames : 0;
    // Optics rows to the film rows that image lines are read from (see readImage).
    const double rowsPerOpticsRow = static_cast<double>(opticsStep()) / linesStep();
    auto filmRow = [&](double opticsRow) {
        const double deviceRow = opticsRow * rowsPerOpticsRow;
        return model.farEndRow ? model.farEndRow - deviceRow : deviceRow;
    };
    // The film rows the window can reach, with room for the sensor rows' lead.
    const double margin = 64;
    const double first = filmRow((static_cast<double>(w.y) / opticsStep()) - margin);
    const double last = filmRow((static_cast<double>(w.y) + w.length) / opticsStep() + margin);
    const double reachLo = std::min(first, last), reachHi = std::max(first, last);
    const double scale = scenario_.film.scale ? scenario_.film.scale : 1;

    std::vector<Picture> pictures;
    for (const FrameInView& f : framesInView(model.modelType, holder_, inPlace, onFilm)) {
        Picture p;
        p.frame = f.frame;
        // The frame's scan window in film x: its near corner is the device's far one.
        const double frameLeft = filmColumnOf(model, f.left + (model.farEdgeColumn ? f.width - 1 : 0));
        p.left = frameLeft + (f.width - f.pictureWidth) / 2;
        p.right = p.left + f.pictureWidth;
        const double edgeA = filmRow(f.top + (f.height - f.pictureHeight) / 2);
        const double edgeB = filmRow(f.top + (f.height + f.pictureHeight) / 2);
        p.top = std::min(edgeA, edgeB);
        p.bottom = std::max(edgeA, edgeB);
        p.anchorX = frameLeft;
        p.anchorRow = std::min(filmRow(f.top), filmRow(f.top + f.height));
        p.aspect = f.pictureHeight / f.pictureWidth;
        // Only pictures the window can see (a scaled scene is drawn shrunk towards the anchor).
        const double seenLo = p.anchorRow + (reachLo - p.anchorRow) * scale;
        const double seenHi = p.anchorRow + (reachHi - p.anchorRow) * scale;
        if (seenHi >= p.top && seenLo <= p.bottom) pictures.push_back(p);
    }
    return pictures;
}

int Device::linesStep() const {
    // The low-resolution medium-format path moves the carriage in the coarser steps of the
    // medium-format optics; its averaging step is a whole number of them (also at ratio 1), while
    // the full-resolution path averages over the finer 35-mm steps.
    const ModelSpec& model = *scenario_.model;
    if (holder_ == Holder::Medium && window_ && window_->step != 0 && window_->step % model.stepsPerLineMedium == 0)
        return model.stepsPerLineMedium;
    return model.stepsPerLine35;
}

int Device::opticsStep() const {
    // The medium-format holder is seen through the medium-format optics on both of its paths.
    const ModelSpec& model = *scenario_.model;
    return holder_ == Holder::Medium ? model.stepsPerLineMedium : model.stepsPerLine35;
}

Device::Outcome Device::read(std::span<const std::uint8_t> cdb, DataDir dir, std::span<std::uint8_t> data) {
    if (cdb[1] != 0 || cdb[3] != 0) return check(cond::InvalidFieldInCdb);
    const std::uint8_t type = cdb[2];
    const std::uint16_t qualifier = static_cast<std::uint16_t>((cdb[4] << 8) | cdb[5]);
    const std::uint32_t length = be24(cdb, 6);
    if (length == 0 || dir != DataDir::In) return check(cond::InvalidFieldInCdb);
    if (motionBusy()) return busy();
    if (type == 0x00 || type == 0x01) return readImage(type, qualifier, length, data);
    bool known = false;
    auto bytes = referenceData(type, qualifier, length, known);
    if (!known || bytes.size() != length) return check(cond::InvalidFieldInCdb);
    return send(data, bytes);
}

Device::Outcome Device::readImage(std::uint8_t type, std::uint16_t qualifier, std::uint32_t length,
                                  std::span<std::uint8_t> data) {
    const ModelSpec& model = *scenario_.model;
    if (!window_) return check(cond::CommandSequence);
    if (warming()) return busy();
    if (type == 0x01 && model.channels < 4) return check(cond::InvalidFieldInCdb);
    const Window& w = *window_;
    const int channels = (w.composition == 255 ? 3 : 1) + (type == 0x01 ? 1 : 0);
    const int bytesPerSample = w.bitsPerPixel / 8;
    const std::uint32_t pixels = w.devicePixels;
    if (length != pixels * static_cast<std::uint32_t>(channels * bytesPerSample)) return check(cond::InvalidFieldInCdb);

    // Which film channel each plane carries.
    auto planeChannel = [&](int plane) -> int {
        if (channels == 1) return 1;
        if (channels == 2) return plane == 0 ? 1 : 3;
        return plane < 3 ? model.planeChannel[static_cast<std::size_t>(plane)] : 3;
    };
    const std::int64_t step = linesStep();
    // A line takes in the band of film the carriage passes in one averaging step: going forwards
    // the band ahead of the carriage, going backwards the band behind it. A backward pass starts
    // at the window's far edge and so reads the same bands as a forward pass of the window.
    const std::int64_t band = w.backward ? carriage_ - w.step : carriage_;
    std::vector<std::uint8_t> line(length);
    std::vector<std::uint16_t> samples(pixels), red(pixels);
    // The test patterns stay ideal: no shading and no crosstalk on them.
    const Pattern pattern = scenario_.film.pattern;
    const bool unshaded = type == 0x01 && channels == 4 && pattern != Pattern::Ramp && pattern != Pattern::Flat;
    // The red the infrared takes in: the red plane's own row where the two sensor rows coincide.
    std::optional<std::int64_t> redRow;
    for (int plane = 0; plane < channels; ++plane) {
        const int channel = planeChannel(plane);
        // Each channel's sensor row lies ahead of the carriage by its line delay: a fixed distance
        // on the sensor, so 8 lines of the optics in use per delay unit whatever the line pitch.
        const std::int64_t lead = 8 * std::int64_t{opticsStep()} * model.channelDelay[static_cast<std::size_t>(channel)];
        const std::int64_t deviceRow = floorDiv(band + lead, step);
        const std::int64_t filmRow = model.farEndRow ? model.farEndRow - deviceRow : deviceRow;
        renderer_->render(filmRow, channel, sampleIndex_, samples);
        if (unshaded) {
            if (channel < 3) {
                if (channel == 0) {
                    red = samples;
                    redRow = filmRow;
                }
                for (auto& v : samples) v = unshade(v, channel);
            } else {
                if (redRow != filmRow) renderer_->render(filmRow, 0, sampleIndex_, red);
                const double share = kRedIntoInfrared * (w.exposure[3] + 1.0) / (w.exposure[0] + 1.0);
                for (std::uint32_t j = 0; j < pixels; ++j)
                    samples[j] = static_cast<std::uint16_t>(
                        std::min(samples[j] + std::round(share * unshade(red[j], 0)), 65535.0));
            }
        }
        for (std::uint32_t j = 0; j < pixels; ++j) {
            const std::uint16_t v = samples[pixels - 1 - j];  // lines arrive mirrored
            const std::size_t at = (std::size_t{static_cast<std::uint32_t>(plane)} * pixels + j) * bytesPerSample;
            if (bytesPerSample == 2) {
                line[at] = static_cast<std::uint8_t>(v);
                line[at + 1] = static_cast<std::uint8_t>(v >> 8);
            } else {
                line[at] = static_cast<std::uint8_t>(v >> 8);
            }
        }
    }
    const std::uint8_t advance = static_cast<std::uint8_t>(qualifier & 0xFF);
    if (advance) {
        carriage_ += w.backward ? -std::int64_t{advance} : std::int64_t{advance};
        sampleIndex_ = 0;
    } else {
        ++sampleIndex_;
    }
    return send(data, line);
}

std::vector<std::uint8_t> Device::referenceData(std::uint8_t type, std::uint16_t qualifier, std::uint32_t length,
                                                bool& known) {
    const ModelSpec& model = *scenario_.model;
    const auto& q = model.referenceQualifiers;
    const int n = model.channels;
    Writer out(Endian::Big);
    known = true;
    switch (type) {
    case 0x81: {  // reference words of the 35-mm or medium-format path
        if (qualifier != q[0] && qualifier != q[1]) break;
        for (int c = 0; c < n; ++c) out.u16(referenceWord(c, qualifier == q[1]));
        return out.take();
    }
    case 0x82:  // channel reference values
        if (qualifier != q[4]) break;
        for (int c = 0; c < n; ++c) out.u16(static_cast<std::uint16_t>(0x7000 + 0x100 * c));
        return out.take();
    case 0x83: {  // a reference line, plane after plane
        if (qualifier != q[2] && qualifier != q[3]) break;
        const bool medium = qualifier == q[3];
        const int width = medium ? model.referenceWidthMedium : model.referenceWidth35;
        const std::size_t expected = std::size_t{model.referenceBytes} * n * width;
        if (length != expected) return {};  // reported as a wrong length by the caller
        out.setEndian(Endian::Little);       // 16-bit samples travel little-endian
        if (n == 4) {  // shading codes for the passes with infrared
            const double irOverRed = (referenceWord(3, medium) + 1.0) / (referenceWord(0, medium) + 1.0);
            for (int c = 0; c < n; ++c)
                for (int x = 0; x < width; ++x) out.u16(shadingCode(c, irOverRed));
            if (medium) calibrationDue_ = false;
            return out.take();
        }
        for (int c = 0; c < n; ++c) {
            for (int x = 0; x < width; ++x) {
                const double u = (x - width / 2.0) / width;
                const int wobble = static_cast<int>(mix(scenario_.film.seed, static_cast<std::uint64_t>(x),
                                                        static_cast<std::uint64_t>(c), medium) % 129) - 64;
                const auto v = static_cast<std::uint16_t>(52000.0 * (1.0 - 0.2 * u * u) - 1500.0 * c + wobble);
                if (model.referenceBytes == 2) out.u16(v); else out.u8(static_cast<std::uint8_t>(v >> 8));
            }
        }
        if (medium) calibrationDue_ = false;
        return out.take();
    }
    case 0x84:  // seven tone-curve points: value, then red, green and blue readings
        if (!model.toneCurve || qualifier != 0) break;
        {
            for (int k = 0; k < 7; ++k) {
                out.u8(kToneValues[k]);
                for (int c = 0; c < 3; ++c) out.u8(toneReading(k, c));
            }
        }
        return out.take();
    case 0x85:  // focus positions of the 35-mm and the medium-format path
        if (qualifier != 0) break;
        out.u16(static_cast<std::uint16_t>(focus_));
        out.u16(static_cast<std::uint16_t>(focus_));
        return out.take();
    default:
        break;
    }
    known = false;
    return {};
}

Device::Outcome Device::objectPosition(std::span<const std::uint8_t> cdb) {
    for (int i = 2; i < 10; ++i)
        if (cdb[i] != 0) return check(cond::InvalidFieldInCdb);
    const std::uint8_t function = cdb[1];
    if (function != 0 && function != 2 && function != 5) return check(cond::InvalidFieldInCdb);
    if (doorOpen_) return check(cond::DoorOpen);
    window_.reset();
    switch (function) {
    case 0:  // unload: the holder comes out
        if (holder_ == Holder::None) return Outcome{};
        holder_ = Holder::None;
        holderChangedPending_ = true;
        position_ = 0;
        feederInPlace_ = 0;
        break;
    case 2:  // home: the carriage; the holder keeps the frame it was moved to
        carriage_ = 0;
        break;
    default:  // lock the optics for transport
        opticsLocked_ = true;
        break;
    }
    startMotion();
    return Outcome{};
}

} // namespace pexora::sim
