// The base scan of the SCSI models: preparation (calibration, focus check, holder, window,
// resolution, exposure set-up), the read plan, and the line path from channel-delayed,
// multi-sampled device lines to the callback.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "devicelayer/core/film_predicates.h"
#include "devicelayer/core/scsi_base_data.h"
#include "devicelayer/core/tick_clock.h"
#include "devicelayer/scsi/infrared_edge.h"
#include "devicelayer/scsi/line_resampler.h"
#include "devicelayer/scsi/scsi_scanner.h"
#include "pexora/status_codes.h"
#include "platform/bytes.h"

namespace pexora::devicelayer {

namespace scsi {

// Carries one BaseScan call through its steps. It holds a reference to the caller's parameters, so
// it must not outlive that call.
struct ScanContext {
    const BaseScanParams& p;
    ActionCallback callback;
    std::intptr_t user;
};

// A line ready for the callback.
struct DeliveredLine {
    std::uint8_t* data = nullptr;
    std::int32_t pixels = 0;
    std::uint8_t channels = 0;
    std::uint8_t bytesPerSample = 2;
    std::int32_t direction = 0;
};

// Derived once by BuildReadPlan and read by ReadLines and ScanLines. The ring pointers and spans
// refer to the scanner's working blocks, so the plan is valid only while those blocks stay in
// place.
struct ReadPlan {
    std::uint32_t readPixels = 0;
    std::uint8_t channels = 0;
    std::uint8_t bytesPerSample = 0;
    std::uint32_t transferLength = 0;
    std::uint8_t advanceLines = 0;
    std::uint16_t qualifierFlags = 0;
    std::uint8_t dataType = 0;
    std::int32_t scanDirection = 0;
    std::span<std::uint8_t> outputLine;
    std::array<std::uint8_t*, kWorkBlockCount> ring{};
    std::uint8_t ringCount = 0;
    std::int32_t interpolationMode = 0;
    std::uint16_t interpolationDenominator = 1;
    std::uint16_t interpolationStep = 0;
    // How many reads behind the newest one each channel's sample for the current output line lies.
    std::array<std::uint8_t, 4> channelDelay{};
    std::array<std::int32_t, 4> channelOffset{};
    InfraredEdgeFix edge;
    std::optional<LineResampler> resampler;
    std::span<std::uint8_t> resampledLine;
    RatioRecord ratio;
    std::uint8_t subsample = 1;
    std::uint32_t extraPixels = 0;
    std::span<std::uint8_t> accumulator;   // 32-bit sums of multi-sampling
    std::span<std::uint16_t> infraredRows;
    std::optional<InfraredRows> infrared;
};

} // namespace scsi

using namespace scsi;

namespace {

constexpr std::uint32_t kPauseMechanical = 6;
constexpr std::uint32_t kWaitShort = 60;
constexpr std::uint32_t kWaitNormal = 1800;
constexpr std::uint32_t kWaitCalibrationStep = 3600;

// Page 0x28 data byte 1.
constexpr std::uint8_t kCalibrationDue = 0x40;
constexpr std::uint8_t kMediumCalibrationDue = 0x08;
constexpr std::uint8_t kSmallCalibrationDue = 0x10;
// Page 0x25 data byte 4.
constexpr std::uint8_t kEdgeDirection = 0x01;
// Medium-format film held without glass lies this much nearer the lens.
constexpr std::int32_t kFocusOffsetWithoutGlass = 88;

constexpr std::size_t kBaseDataSize = scsi_base::kMaxPercent + 4;

// Channels per scan kind; 0 for the reference readouts, which use the model's own count.
constexpr std::array<std::uint8_t, 6> kChannelsByKind{0, 0, 3, 4, 1, 2};

std::uint32_t Sample(const std::uint8_t* line, std::size_t i, std::uint8_t bytesPerSample) {
    return bytesPerSample == 2 ? static_cast<std::uint32_t>(line[2 * i] | (line[2 * i + 1] << 8)) : line[i];
}
void PutSample(std::uint8_t* line, std::size_t i, std::uint8_t bytesPerSample, std::uint32_t v) {
    if (bytesPerSample == 2) {
        line[2 * i] = static_cast<std::uint8_t>(v);
        line[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    } else {
        line[i] = static_cast<std::uint8_t>(v);
    }
}

// Entries of a channel table; 0 for a size code outside the table.
std::uint32_t TableEntries(const ChannelTable& t) {
    // Each step of the size code quadruples the count: the shift gives 256 for code 0, 4096 for
    // code 2 and 65536 for code 4. Callers must treat the 0 as a refusal before they subtract one
    // to get the last index.
    return t.sizeCode >= TABLE_SIZE_256 && t.sizeCode <= TABLE_SIZE_65536 ? 256u << (2 * t.sizeCode) : 0;
}

bool WindowInside(const BaseScanParams& p, const ImageSize& size) {
    return std::int64_t{p.windowX} + p.pixelsPerLine <= size.width &&
           std::int64_t{p.windowY} + p.lineCount <= size.height;
}

// The window against one image size at its own resolution (final scans and focus strips).
bool FitsAtRatio(std::int32_t scanType, std::int64_t start, std::int64_t extent, std::int32_t sizeExtent,
                 std::int16_t sizeResolution, std::int16_t resolution) {
    const RatioRecord r = MakeRatioCode(scanType, static_cast<std::uint16_t>(resolution),
                                        static_cast<std::uint16_t>(sizeResolution));
    // The ratio shrinks the size to the request's resolution: at ratio 2.0 a size of 4000 pixels
    // admits a window ending at 2000 or before. A ratio of zero or less is refused before the
    // division.
    if (r.ratio <= 0.0) return false;
    return static_cast<double>(start + extent) <= sizeExtent / r.ratio;
}

} // namespace

// Sends a progress record without line data. A non-zero answer from the callback becomes
// STATUS_CANCELLED, which CheckFocus passes on like a device error, so a cancel stops the sequence
// at the next report.
std::int32_t ScsiScanner::ReportPhase(const ScanContext& scan, std::int32_t phase) {
    ProgressInfo info{};
    info.phase = phase;
    return scan.callback(0, &info, scan.user) != 0 ? STATUS_CANCELLED : STATUS_OK;
}

// Serves three kinds of request. The reference line comes from the stored base data after a
// calibration check, the reference levels from the last exposure set-up without any command to the
// device, and an image scan runs Prepare and then ScanLines. The two reference kinds never reach
// the image path.
std::int32_t ScsiScanner::BaseScan(const ActionRequest& request) {
    if (!profile_) return STATUS_FAILED;
    if (request.params == nullptr || request.callback == nullptr) return STATUS_BAD_PARAMETER;
    const auto& p = *static_cast<const BaseScanParams*>(request.params);
    const ScanContext scan{p, request.callback, request.user};
    if (p.scanKind < SCAN_KIND_REFERENCE_LINE || p.scanKind > SCAN_KIND_MONO_INFRARED || p.pixelsPerLine <= 0)
        return STATUS_BAD_PARAMETER;
    if (baseBytes().size() < kBaseDataSize) return STATUS_NO_MEMORY;
    const std::uint8_t modelChannels = profile_->GetChannelCount();

    if (p.scanKind == SCAN_KIND_REFERENCE_LINE) {
        if (const std::int32_t r = RunCalibrationCheck(); r != STATUS_OK) return r;
        const std::size_t offset =
            IsMediumFormat(static_cast<std::uint32_t>(p.filmFormat)) ? scsi_base::kReferenceRowMedium : scsi_base::kReferenceRow35;
        // The row holds at most kReferenceRowBytes; a wider window is not read past it.
        if (std::size_t{2} * modelChannels * static_cast<std::size_t>(p.pixelsPerLine) > scsi_base::kReferenceRowBytes)
            return STATUS_BAD_PARAMETER;
        DeliveredLine line{baseBytes().data() + offset, p.pixelsPerLine, modelChannels, 2, 0};
        return DeliverLine(scan, 1, line);
    }
    if (p.scanKind == SCAN_KIND_REFERENCE_LEVELS) {
        std::span<std::uint8_t> out = block(lineBlock(0));
        if (out.empty()) return STATUS_OK;
        const std::size_t samples = std::size_t{modelChannels} * static_cast<std::size_t>(p.pixelsPerLine);
        if (2 * samples > out.size()) return STATUS_BAD_PARAMETER;
        // Every pixel gets the same modelChannels values, which ReadChannelReference stored during
        // the last exposure set-up.
        for (std::size_t i = 0; i < samples; ++i)
            PutSample(out.data(), i, 2, static_cast<std::uint16_t>(channelReference_[i % modelChannels]));
        for (int c = 0; c < 3; ++c) {
            const ChannelTable& t = p.channelLut[c];
            if (t.table == nullptr) continue;
            const std::uint32_t entries = TableEntries(t);
            if (entries == 0) return STATUS_BAD_PARAMETER;
            for (std::size_t i = static_cast<std::size_t>(c); i < samples; i += modelChannels) {
                const std::uint32_t index = std::min(Sample(out.data(), i, 2), entries - 1);
                const auto* table = static_cast<const std::uint8_t*>(t.table);
                PutSample(out.data(), i, 2, t.wideEntries ? Sample(table, index, 2) : table[index]);
            }
        }
        DeliveredLine line{out.data(), p.pixelsPerLine, modelChannels, 2, 0};
        return DeliverLine(scan, 1, line);
    }

    // Image scans: everything the line path divides by or sizes buffers with is checked before
    // anything is sent.
    if (p.resolution <= 0 || p.lineCount <= 0 || p.windowX < 0 || p.windowY < 0 ||
        (p.bytesPerSample != 1 && p.bytesPerSample != 2))
        return STATUS_BAD_PARAMETER;
    // ScanLines subtracts one from the entry count without a check of its own, so a table with an
    // unknown size code has to be stopped here.
    for (int c = 0; c < 3; ++c)
        if (p.channelLut[c].table != nullptr && TableEntries(p.channelLut[c]) == 0) return STATUS_BAD_PARAMETER;
    // The window is checked before anything is sent, so a refused scan leaves the device alone.
    if (!CheckWindow(p)) return STATUS_BAD_PARAMETER;
    if (const std::int32_t r = Prepare(scan); r != STATUS_OK) return r;
    return ScanLines(scan);
}

std::int32_t ScsiScanner::RunCalibrationCheck() {
    if (const std::int32_t r = WaitReady(kWaitShort); r != STATUS_OK) return r;
    std::array<std::uint8_t, kModeBufferLength> list;
    if (const std::int32_t r = SensePage(PAGE_DEVICE_CONTROL, list).status; r != STATUS_OK) return r;
    if (ModeData(list, 1) & kCalibrationDue) return Calibrate();
    // A device that keeps its calibration does not ask for it again, but the base data may hold
    // nothing yet (its file was never written, or was lost): every exposure the window builder
    // computes is a multiple of the reference words in it, so they are read first.
    if (!baseData().worthSaving()) return Calibrate();
    return STATUS_OK;
}

std::int32_t ScsiScanner::Prepare(const ScanContext& scan) {
    const BaseScanParams& p = scan.p;
    // Once positionState_ is non-zero, further index and focus-strip scans skip the whole set-up.
    // They run with the holder kind, edge flag, resolution and reference levels left by earlier
    // calls.
    if ((p.scanType == BASE_SCAN_INDEX || p.scanType == BASE_SCAN_FOCUS_STRIP) && positionState_ != 0)
        return STATUS_OK;
    std::array<std::uint8_t, kModeBufferLength> list;
    if (const std::int32_t r = SensePage(PAGE_RESOLUTION_FOCUS, list).status; r != STATUS_OK) return r;
    // Kept in a member because BuildReadPlan needs it later, when it decides which way the
    // infrared edge fix shifts.
    edgeDirectionFlag_ = (ModeData(list, 4) & kEdgeDirection) != 0;
    if (const std::int32_t r = RunCalibrationCheck(); r != STATUS_OK) return r;
    // The focus check follows the calibration check because it may run Calibrate again at the new
    // focus, and those results have to be the ones that stay.
    if (profile_->RunsPreScanStep())
        if (const std::int32_t r = CheckFocus(scan); r != STATUS_OK) return r;
    if (const std::int32_t r = ReadHolderKind(holderKind_); r != STATUS_OK) return r;
    if (holderKind_ == HOLDER_NONE) return STATUS_NO_HOLDER;
    // Set again even after CheckFocus, which may have moved to a goal lowered for film without
    // glass and does nothing for some scan types.
    if (const std::int32_t r = SetResolution(static_cast<std::uint32_t>(p.filmFormat), p.focusPosition, false);
        r != STATUS_OK)
        return r;
    return SetupExposure(scan);
}

// Compares the device's focus with the one the scan needs and recalibrates when they lie too far
// apart, then asks the device whether the format in use is due for calibration. It acts only on
// final scans and prescans, and both recalibrations can happen in one call.
std::int32_t ScsiScanner::CheckFocus(const ScanContext& scan) {
    const BaseScanParams& p = scan.p;
    if (p.scanType != BASE_SCAN_FINAL && p.scanType != BASE_SCAN_PRESCAN) return STATUS_OK;
    const bool medium = IsMediumFormat(static_cast<std::uint32_t>(p.filmFormat));
    std::array<std::uint8_t, 4> positions{};
    if (const std::int32_t r = commands_.ReadData(4, positions, kReadFocusPositions, 0); r != STATUS_OK) return r;
    bytes::Reader reader(positions, bytes::Endian::Big);
    // The answer holds two big-endian positions; the medium-format one is the second, so two bytes
    // are skipped.
    if (medium) reader.skip(2);
    const std::int16_t device = reader.i16();
    auto goal = static_cast<std::int16_t>(p.focusPosition);
    if (IsWithoutGlass(p.filmType)) goal = static_cast<std::int16_t>(goal - kFocusOffsetWithoutGlass);
    // The difference is formed in 32 bits, where it cannot overflow, and its size fits 16 unsigned
    // bits. For example a goal of 1000 without glass becomes 912; with the device at 950 the
    // distance is 38, enough to recalibrate a colour-infrared scan but not the others, which need
    // more than 200.
    const auto delta = static_cast<std::uint16_t>(std::abs(std::int32_t{goal} - device));

    // Brings focus and resolution to the goal, runs the given calibration steps and measures
    // the reference data again, framed by the set-up and scanning reports.
    const auto recalibrate = [&](std::initializer_list<std::uint8_t> steps) -> std::int32_t {
        if (const std::int32_t r = ReportPhase(scan, PHASE_SETUP); r != STATUS_OK) return r;
        if (const std::int32_t r = SetResolution(static_cast<std::uint32_t>(p.filmFormat), goal, true); r != STATUS_OK)
            return r;
        for (std::uint8_t step : steps) {
            if (const std::int32_t r = SelectPage(PAGE_DEVICE_CONTROL, {step, 0}); r != STATUS_OK) return r;
            Pause(kPauseMechanical);
            if (const std::int32_t r = WaitReady(kWaitCalibrationStep); r != STATUS_OK) return r;
        }
        // The stored reference data was measured before these steps, so it is read afresh before
        // scanning goes on.
        if (const std::int32_t r = Calibrate(); r != STATUS_OK) return r;
        return ReportPhase(scan, PHASE_SCANNING);
    };

    if ((delta > 30 && p.scanKind == SCAN_KIND_COLOUR_INFRARED) || delta > 200) {
        const std::uint8_t s = medium ? 4 : 7;
        if (const std::int32_t r = recalibrate({s, static_cast<std::uint8_t>(s + 1)}); r != STATUS_OK) return r;
    }
    std::array<std::uint8_t, kModeBufferLength> list;
    if (const std::int32_t r = SensePage(PAGE_DEVICE_CONTROL, list).status; r != STATUS_OK) return r;
    if (ModeData(list, 1) & (medium ? kMediumCalibrationDue : kSmallCalibrationDue)) {
        const std::int32_t r = medium ? recalibrate({3, 4, 5}) : recalibrate({6, 7, 8});
        if (r != STATUS_OK) return r;
    }
    return STATUS_OK;
}

bool ScsiScanner::CheckWindow(const BaseScanParams& p) const {
    ImageAbility a{};
    if (GetImageAbility(static_cast<std::uint32_t>(p.filmFormat), &a) != 0) return false;
    switch (p.scanType) {
    case BASE_SCAN_FINAL:
        // Width and height are judged separately, and each may fit either the full or the measure
        // size, at the ratio between that size's resolution and the requested one.
        return a.fullSize.resolution >= p.resolution &&
               (FitsAtRatio(p.scanType, p.windowX, p.pixelsPerLine, a.fullSize.width, a.fullSize.resolution, p.resolution) ||
                FitsAtRatio(p.scanType, p.windowX, p.pixelsPerLine, a.measureSize.width, a.measureSize.resolution,
                            p.resolution)) &&
               (FitsAtRatio(p.scanType, p.windowY, p.lineCount, a.fullSize.height, a.fullSize.resolution, p.resolution) ||
                FitsAtRatio(p.scanType, p.windowY, p.lineCount, a.measureSize.height, a.measureSize.resolution,
                            p.resolution));
    case BASE_SCAN_PRESCAN: return p.resolution == a.prescanSize.resolution && WindowInside(p, a.prescanSize);
    case BASE_SCAN_INDEX: return a.indexSize.resolution >= p.resolution && WindowInside(p, a.indexSize);
    case BASE_SCAN_FOCUS_STRIP:
        return a.fullSize.resolution >= p.resolution &&
               FitsAtRatio(p.scanType, p.windowX, p.pixelsPerLine, a.fullSize.width, a.fullSize.resolution, p.resolution);
    default: return false;
    }
}

std::int32_t ScsiScanner::SetupExposure(const ScanContext& scan) {
    const BaseScanParams& p = scan.p;
    bool run;
    // On models that measure before previews, frame 1 of an index scan measures and the frames
    // after it reuse channelReference_, while a focus strip measures only with positionState_ at
    // 0. Other models measure for final scans only.
    if (profile_->ReadsReferenceBeforePreviews()) {
        run = !(p.scanType == BASE_SCAN_INDEX && (p.frameNumber & 0xFFFF) != 1) &&
              !(p.scanType == BASE_SCAN_FOCUS_STRIP && positionState_ != 0);
    } else {
        run = p.scanType == BASE_SCAN_FINAL;
    }
    if (!run) return STATUS_OK;
    if (positionState_ != 0) {
        if (const std::int32_t r = Home(); r != STATUS_OK) return r;
        if (const std::int32_t r = WaitReady(kWaitNormal); r != STATUS_OK) return r;
    }
    BaseScanParams reference = p;
    reference.scanKind = SCAN_KIND_REFERENCE_LEVELS;
    std::array<double, 3> unused{};
    std::int32_t direction = 0;
    if (const std::int32_t r = SetWindowFor(reference, true, unused, direction); r != STATUS_OK) return r;
    const bool medium = IsMediumFormat(static_cast<std::uint32_t>(p.filmFormat));
    if (const std::int32_t r = SelectPage(PAGE_DEVICE_CONTROL, {static_cast<std::uint8_t>(medium ? 3 : 6), 1});
        r != STATUS_OK)
        return r;
    Pause(kPauseMechanical);
    if (const std::int32_t r = WaitReady(kWaitNormal); r != STATUS_OK) return r;
    return ReadChannelReference();
}

std::int32_t ScsiScanner::SetWindowFor(const BaseScanParams& p, bool reference, std::array<double, 3>& factors,
                                       std::int32_t& direction) {
    // The direction depends on holderKind_ and positionState_, so both must be up to date before
    // this call. The same value must reach BuildReadPlan, or the channel delays would not match
    // the window.
    direction = profile_->ScanDirection(p, holderKind_, positionState_);
    factors = {1.0, 1.0, 1.0};
    const auto window = profile_->BuildWindow(p, holderKind_, direction, factors, baseBytes(), reference);
    if (!window) return STATUS_BAD_PARAMETER;
    const auto length = static_cast<std::size_t>(profile_->GetWindowLength());
    if (window->size() < length) return STATUS_FAILED;
    return commands_.SetWindow(std::span<const std::uint8_t>(window->data(), length));
}

// Works out sizes, interpolation, channel delays and buffers for one pass and checks them before
// the first read, since the loops of ScanLines index without checks. The order matters: ratio and
// subsample factor come first, then line and ring sizes, then the delays, and the ring is tested
// only when the delays are final.
std::int32_t ScsiScanner::BuildReadPlan(const ScanContext& scan, std::int32_t direction, ReadPlan& plan) {
    const BaseScanParams& p = scan.p;
    const ModelProfile& profile = *profile_;
    const auto format = static_cast<std::uint32_t>(p.filmFormat);
    const bool focusStrip = p.scanType == BASE_SCAN_FOCUS_STRIP;

    plan.ratio = profile.GetRatio(p.scanType, p.resolution, format);
    if (plan.ratio.ratio <= 0.0 || plan.ratio.whole == 0) return STATUS_BAD_PARAMETER;
    const bool highRes = plan.ratio.highResPath != 0;
    // At least 1, because the ring size, the delays and the interpolation divide by it.
    plan.subsample = std::max<std::uint8_t>(SubsampleFactor(plan.ratio, p.scanType), 1);
    const std::uint32_t d = plan.subsample;

    const std::int32_t devicePixels = profile.GetDeviceLinePixels(p);
    if (devicePixels <= 0) return STATUS_BAD_PARAMETER;
    plan.readPixels = static_cast<std::uint32_t>(devicePixels);
    plan.channels = kChannelsByKind[static_cast<std::size_t>(p.scanKind)];
    plan.bytesPerSample = p.bytesPerSample;
    plan.extraPixels = static_cast<std::uint32_t>(std::max(profile.ExtraPixels(p.scanType), 0));
    // Sizes are formed in 64 bits and compared with the buffers before they are narrowed. With no
    // extra pixels, 4000 pixels in 3 channels of 2 bytes make a transfer of 24000 bytes.
    const std::uint64_t planeSamples = std::uint64_t{plan.extraPixels} + plan.readPixels;
    const std::uint64_t transfer = planeSamples * plan.channels * plan.bytesPerSample;
    plan.advanceLines = focusStrip ? 0 : profile.GetLineGap(p);
    plan.qualifierFlags = profile.GetReadMask(p, positionState_);
    plan.dataType = (p.scanKind == SCAN_KIND_COLOUR_INFRARED || p.scanKind == SCAN_KIND_MONO_INFRARED)
                        ? kReadImageInfrared
                        : kReadImage;
    plan.scanDirection = direction;

    const bool colour = p.scanKind == SCAN_KIND_COLOUR || p.scanKind == SCAN_KIND_COLOUR_INFRARED;
    // Outside the high-resolution path a colour ring has room for 16 device lines of channel delay
    // and three reads more. A subsample factor of 1 gives 16 + 3 = 19 buffers, a factor of 4 gives
    // 4 + 3 = 7.
    if (colour && !focusStrip)
        plan.ringCount = static_cast<std::uint8_t>(highRes ? static_cast<int>(16 * profile.GetLineGapFactor()) + 3
                                                           : static_cast<int>(16 / d) + 3);
    else
        plan.ringCount = 3;

    // Mode 0 takes a read as it is, 1 averages two reads, 2 blends two neighbouring reads by
    // weight, and 3 blends two such averages. A ratio of exactly 2 gives mode 1, 2 with a fraction
    // gives 3, and 1 with a fraction gives 2. Other scan types stay at mode 0.
    if (p.scanType == BASE_SCAN_FINAL) {
        const bool fraction = plan.ratio.fraction != 0;
        switch (plan.ratio.whole) {
        case 1: plan.interpolationMode = fraction ? 2 : 0; break;
        case 2: case 4: case 8: case 16: plan.interpolationMode = fraction ? 3 : 1; break;
        default: plan.interpolationMode = 3; break;
        }
    }
    if (plan.interpolationMode > 2 && plan.bytesPerSample != 2) return STATUS_FAILED;
    plan.interpolationDenominator = static_cast<std::uint16_t>(256 * d);
    plan.interpolationStep = static_cast<std::uint16_t>(256 * (plan.ratio.whole % d) + plan.ratio.fraction);

    ChannelLayout layout;
    for (std::uint8_t c = 0; c < 4; ++c) layout.order[c] = c;
    profile.GetChannelLayout(p, direction, layout);
    // k / d is one unit of channel distance in reads. With k = 8 it is 8 for a subsample factor of
    // 1, 2 for a factor of 4 and 0 for 16, so a layout delay of 2 means 16, 4 or 0 reads.
    const std::uint32_t k = highRes ? static_cast<std::uint32_t>(8 * profile.GetLineGapFactor()) : 8;
    for (std::uint8_t c = 0; c < plan.channels; ++c) {
        // The layout is kept per film channel: the second channel of a two-channel scan is the
        // infrared one.
        const std::size_t film = plan.channels == 2 && c == 1 ? 3 : c;
        // An order beyond the channel count would put the channel's offset behind the end of the
        // transfer.
        if (layout.order[film] >= plan.channels) return STATUS_FAILED;
        plan.channelDelay[c] = static_cast<std::uint8_t>(layout.delay[film] * (k / d));
        plan.channelOffset[c] = static_cast<std::int32_t>(planeSamples * layout.order[film]);
    }

    // The pass reads ringCount − 3 lines ahead of its first output line, so that every channel
    // finds its delayed line. Where the delays take fewer (at the index ratio they vanish), the
    // rest are read at the window's near end going forwards and so lie outside the picture; a
    // pass running backwards reads them at the far end, so there its channels take the lines
    // that many back, and both directions show the same rows of the film.
    if (direction == 1) {
        // A colour ring at subsample factor 16 has 4 buffers, so one line is read ahead while 8 /
        // 16 makes each delay 0; here each delay is raised to 1. With 19 buffers and a largest
        // delay of 16 nothing is added.
        const std::uint8_t ahead = static_cast<std::uint8_t>(plan.ringCount - 3);
        const std::uint8_t used = *std::max_element(plan.channelDelay.begin(), plan.channelDelay.begin() + plan.channels);
        if (ahead > used)
            for (std::uint8_t c = 0; c < plan.channels; ++c) plan.channelDelay[c] = static_cast<std::uint8_t>(plan.channelDelay[c] + ahead - used);
    }

    // Every buffer the line path touches must hold what this window asks of it.
    const std::uint8_t history = plan.interpolationMode == 3 ? 2 : 1;
    // The oldest read a channel touches lies maxDelay + history behind the newest. It must still
    // be in the ring, or a newer read would be taken for it: a delay of 16 in mode 3 reaches back
    // 18 reads, the most a ring of 19 can hold.
    const std::uint8_t maxDelay = *std::max_element(plan.channelDelay.begin(), plan.channelDelay.begin() + plan.channels);
    if (plan.ringCount > kWorkBlockCount || maxDelay + history >= plan.ringCount) return STATUS_BAD_PARAMETER;
    for (std::uint8_t i = 0; i < plan.ringCount; ++i) {
        const MemBlock& b = workBlock(i);
        if (b.ptr == nullptr || b.size < transfer) return STATUS_BAD_PARAMETER;
        plan.ring[i] = static_cast<std::uint8_t*>(b.ptr);
    }
    plan.transferLength = static_cast<std::uint32_t>(transfer);
    const std::uint64_t lineBytes = std::uint64_t{plan.readPixels} * plan.channels * plan.bytesPerSample;
    plan.outputLine = block(lineBlock(0));
    if (plan.outputLine.size() < lineBytes) return STATUS_BAD_PARAMETER;
    plan.outputLine = plan.outputLine.first(lineBytes);
    if (p.sampleCount > 1) {
        plan.accumulator = block(lineBlock(2));
        if (plan.accumulator.size() < 4 * planeSamples * plan.channels) return STATUS_BAD_PARAMETER;
    }

    if (p.scanKind == SCAN_KIND_COLOUR_INFRARED && (highRes || plan.ratio.ratio < 2.0)) {
        ImageAbility a{};
        GetImageAbility(format, &a);
        const bool medium = IsMediumFormat(format);
        std::int64_t frame;
        if (medium)
            frame = highRes ? a.measureSize.width : static_cast<std::int64_t>(a.measureSize.width / plan.ratio.ratio);
        else
            frame = static_cast<std::int64_t>(a.fullSize.width / plan.ratio.ratio);
        const std::int64_t x = highRes && medium
                             ? static_cast<std::int64_t>(p.windowX * plan.ratio.ratio / profile.GetLineGapFactor())
                             : p.windowX;
        plan.edge = PlanInfraredEdgeFix(frame, x, plan.readPixels, edgeDirectionFlag_ && medium);
    }

    // The later correction views the line as native 16-bit words, which requires two-byte samples
    // and a little-endian host. If no row is prepared the optional stays empty and ScanLines skips
    // the correction.
    if (profile.HasInfrared(p) && plan.bytesPerSample == 2) {
        std::span<std::uint8_t> rows = block(lineBlock(5));
        plan.infraredRows = std::span<std::uint16_t>(reinterpret_cast<std::uint16_t*>(rows.data()), rows.size() / 2);
        plan.infrared = profile.PrepareInfraredRow(p, baseBytes(), plan.infraredRows);
    }

    if (highRes) {
        plan.resampledLine = block(lineBlock(4));
        const std::uint64_t outBytes = std::uint64_t(p.pixelsPerLine) * plan.channels * plan.bytesPerSample;
        if (plan.resampledLine.size() < outBytes) return STATUS_BAD_PARAMETER;
        plan.resampledLine = plan.resampledLine.first(outBytes);
        plan.resampler.emplace(plan.readPixels, static_cast<std::uint32_t>(p.pixelsPerLine),
                               plan.ratio.ratio / profile.GetLineGapFactor(), profile.GetInterpolationWidth());
    }
    return STATUS_OK;
}

std::int32_t ScsiScanner::ReadLines(const ScanContext& scan, const ReadPlan& plan, std::uint8_t* target,
                                    bool advance) {
    const std::uint16_t last =
        static_cast<std::uint16_t>(plan.qualifierFlags | (advance ? plan.advanceLines : std::uint8_t{0}));
    const std::span<std::uint8_t> line(target, plan.transferLength);
    const std::uint32_t k = std::max<std::uint32_t>(scan.p.sampleCount, 1);
    if (k == 1) return commands_.ReadData(plan.transferLength, line, plan.dataType, last);

    const std::size_t samples = plan.transferLength / plan.bytesPerSample;
    auto* sums = reinterpret_cast<std::uint32_t*>(plan.accumulator.data());
    std::fill(sums, sums + samples, 0u);
    for (std::uint32_t i = 0; i < k; ++i) {
        // Only the last transfer carries the line advance, so the samples averaged here belong to
        // the same line.
        const std::uint16_t qualifier = i + 1 == k ? last : plan.qualifierFlags;
        if (const std::int32_t r = commands_.ReadData(plan.transferLength, line, plan.dataType, qualifier); r != STATUS_OK)
            return r;
        for (std::size_t s = 0; s < samples; ++s) sums[s] += Sample(target, s, plan.bytesPerSample);
    }
    // The mean is cut, not rounded: 100, 101 and 101 give 302 / 3 = 100.
    for (std::size_t s = 0; s < samples; ++s) PutSample(target, s, plan.bytesPerSample, sums[s] / k);
    return STATUS_OK;
}

std::int32_t ScsiScanner::ScanLines(const ScanContext& scan) {
    const BaseScanParams& p = scan.p;
    std::array<double, 3> factors{};
    std::int32_t direction = 0;
    // The window comes first because this call also yields the direction and the exposure factors
    // that the rest of the pass works with.
    if (const std::int32_t r = SetWindowFor(p, false, factors, direction); r != STATUS_OK) return r;
    ReadPlan plan;
    if (const std::int32_t r = BuildReadPlan(scan, direction, plan); r != STATUS_OK) return r;

    const std::uint8_t ring = plan.ringCount;
    // Starts on the last buffer so that the first read lands in buffer 0. As an example of the
    // lookup below, with 19 buffers and the newest at 2, five reads back is (2 + 19 - 5) % 19 =
    // 16.
    std::uint8_t newest = ring - 1;
    // The buffer `back` reads behind the newest.
    const auto behind = [&](std::uint32_t back) { return plan.ring[(newest + ring - back % ring) % ring]; };
    // Counts only reads that succeeded and carried the advance; FinishScan hands the sum to the
    // profile for the park window.
    std::int32_t linesAdvanced = 0;
    const auto readNext = [&](bool advance) {
        newest = static_cast<std::uint8_t>((newest + 1) % ring);
        const std::int32_t r = ReadLines(scan, plan, plan.ring[newest], advance);
        if (r == STATUS_OK && advance) linesAdvanced += plan.advanceLines;
        return r;
    };

    // Fills ring - 3 buffers before any output, 16 of 19, so that the channel with the largest
    // delay already finds its line. A ring of 3 reads nothing ahead.
    for (int i = 0; i + 3 < ring; ++i)
        if (const std::int32_t r = readNext(true); r != STATUS_OK) return r;

    const std::uint8_t bps = plan.bytesPerSample;
    const std::uint32_t maxSample = bps == 2 ? 65535 : 255;
    const std::uint8_t channels = plan.channels;
    const std::uint32_t width = plan.readPixels;
    const bool mirror = profile_->MirrorsLines();
    const std::uint64_t D = plan.interpolationDenominator;
    // The distance between output lines in units of 1 / D of a read. For ratio 1.5 and a subsample
    // factor of 1, D is 256 and the step 256 + 128 = 384, one and a half reads.
    const std::uint64_t stepFixed = 256u * plan.ratio.whole + plan.ratio.fraction;
    std::uint8_t* out = plan.outputLine.data();

    std::int32_t delivered = 0;
    // j counts reads after the read-ahead and delivered counts finished lines. They run apart when
    // an output line takes more than one read, and each continue below means that another read is
    // needed first.
    for (std::uint64_t j = 0; delivered < p.lineCount; ++j) {
        const bool readsLast = plan.interpolationMode == 0 && profile_->EndsReadAheadEarly() &&
                               j + 1 == static_cast<std::uint64_t>(p.lineCount);
        if (const std::int32_t r = readNext(!readsLast); r != STATUS_OK) return r;

        // Which reads the next output line is made of, counted back from the newest.
        std::uint32_t weight = 0;
        switch (plan.interpolationMode) {
        case 0: break;
        case 1:
            // Reads 0 and 1 make the first line, 2 and 3 the second.
            if (j % 2 == 0) continue;
            break;
        default: {
            // In mode 2 with D = 256 and step 384, the second line (delivered = 1) lies at 384. It
            // needs j = 384 / 256 + 1 = 2 and gets weight 128, so it is the mean of reads 1 and 2.
            // Mode 3 waits for one read more, as it looks two reads back.
            const std::uint64_t position = std::uint64_t(delivered) * stepFixed;
            const std::uint64_t needed = position / D + (plan.interpolationMode == 3 ? 2 : 1);
            if (j < needed) continue;
            weight = static_cast<std::uint32_t>(position % D);
            break;
        }
        }

        for (std::uint8_t c = 0; c < channels; ++c) {
            const std::uint32_t delay = plan.channelDelay[c];
            const std::size_t offset = plan.extraPixels + static_cast<std::size_t>(plan.channelOffset[c]);
            const std::uint8_t* b0 = behind(delay);
            const std::uint8_t* b1 = behind(delay + 1);
            const std::uint8_t* b2 = behind(delay + 2);
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::size_t s = offset + x;
                std::uint32_t v;
                switch (plan.interpolationMode) {
                case 0: v = Sample(b0, s, bps); break;
                case 1: v = (Sample(b1, s, bps) + Sample(b0, s, bps)) / 2; break;
                case 2:
                    v = static_cast<std::uint32_t>((std::uint64_t{Sample(b1, s, bps)} * (D - weight) +
                                                    std::uint64_t{Sample(b0, s, bps)} * weight) / D);
                    break;
                default: {
                    // The older pair's mean and the newer pair's mean are blended: samples 100,
                    // 200 and 300 at half weight give 150 and 250, hence 200.
                    const std::uint64_t a = (Sample(b2, s, bps) + Sample(b1, s, bps)) / 2;
                    const std::uint64_t b = (Sample(b1, s, bps) + Sample(b0, s, bps)) / 2;
                    v = static_cast<std::uint32_t>((a * (D - weight) + b * weight) / D);
                    break;
                }
                }
                // Scaling rounds and stops at the largest sample: 50000 times 1.5 is 75000 and
                // becomes 65535. There are three factors, so a fourth channel must not index them.
                if (c < 3 && factors[c] > 1.0)
                    v = static_cast<std::uint32_t>(std::min(std::floor(factors[c] * v + 0.5), double(maxSample)));
                // Mirroring writes the first sample of a 4000-pixel line to pixel 3999. It comes
                // before the edge fix and the tables, which therefore work in output order.
                const std::uint32_t pixel = mirror ? width - 1 - x : x;
                PutSample(out, std::size_t{pixel} * channels + c, bps, v);
            }
        }

        if (plan.infrared)
            profile_->CorrectInfrared(
                std::span<std::uint16_t>(reinterpret_cast<std::uint16_t*>(out), std::size_t{width} * channels),
                plan.infraredRows, *plan.infrared);

        // The fix assumes pixels of four 16-bit samples, so other layouts must not reach it.
        if (channels == 4 && bps == 2) ApplyInfraredEdgeFix(plan.outputLine, width, plan.edge);

        // Output tables on the device pixels, then the resampling of the high-resolution path.
        for (int c = 0; c < std::min<int>(channels, 3); ++c) {
            const ChannelTable& t = p.channelLut[c];
            if (t.table == nullptr) continue;
            const std::uint32_t last = TableEntries(t) - 1;
            const auto* table = static_cast<const std::uint8_t*>(t.table);
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::size_t s = std::size_t{x} * channels + static_cast<std::size_t>(c);
                const std::uint32_t index = std::min(Sample(out, s, bps), last);
                // Wide entries can exceed 255, so they are capped before they go into an eight-bit
                // line.
                PutSample(out, s, bps, std::min(t.wideEntries ? Sample(table, index, 2) : table[index], maxSample));
            }
        }
        DeliveredLine line{out, p.pixelsPerLine, channels, bps, direction};
        if (plan.resampler) {
            plan.resampler->Resample(plan.outputLine, plan.resampledLine, channels, bps);
            line.data = plan.resampledLine.data();
        }
        // Lines are numbered from 1. A failed read or a cancel leaves the loop before FinishScan,
        // so positionState_ keeps its value and no parking is started.
        if (const std::int32_t r = DeliverLine(scan, ++delivered, line); r != STATUS_OK) return r;
    }
    return FinishScan(scan, direction == 1 ? 0 : linesAdvanced);
}

std::int32_t ScsiScanner::DeliverLine(const ScanContext& scan, std::int32_t n, const DeliveredLine& line) {
    const BaseScanParams& p = scan.p;
    const bool follows = profile_->LinesFollowDirection();
    const bool countsUp = (!follows && line.direction == 0) || (follows && line.direction == 1);
    ProgressInfo info{};
    info.phase = PHASE_SCANNING;
    info.hasData = 1;
    info.reserved = 0;
    info.data = line.data;
    info.pixelsPerLine = line.pixels;
    info.lineCount = 1;
    info.bytesPerSample = line.bytesPerSample;
    info.channels = line.channels;
    info.lastBlock = n == p.lineCount ? 1 : 0;
    info.firstLine = countsUp ? n - 1 : p.lineCount - n;
    return scan.callback(0, &info, scan.user) != 0 ? STATUS_CANCELLED : STATUS_OK;
}

std::int32_t ScsiScanner::FinishScan(const ScanContext& scan, std::int32_t linesAdvanced) {
    const BaseScanParams& p = scan.p;
    // The new state is stored before parking, because the park window is built from it.
    positionState_ = profile_->NextPositionState(p, holderKind_, positionState_);
    if (p.scanType == BASE_SCAN_FOCUS_STRIP) return STATUS_OK;
    const auto park = profile_->ParkWindow(p, holderKind_, positionState_, linesAdvanced);
    if (!park) return STATUS_OK;
    if (const std::int32_t r = WaitReady(kWaitShort); r != STATUS_OK) return r;
    const auto length = static_cast<std::size_t>(profile_->GetWindowLength());
    if (park->size() < length) return STATUS_FAILED;
    if (const std::int32_t r = commands_.SetWindow(std::span<const std::uint8_t>(park->data(), length)); r != STATUS_OK)
        return r;
    std::array<std::uint8_t, 3> ignored{};
    if (const std::int32_t r = commands_.ReadData(3, ignored, kReadImage, 0); r != STATUS_OK) return r;
    // A device that is still busy counts as success, so the scan returns without waiting for the
    // park to end.
    const std::int32_t r = WaitReady(0);
    return r == STATUS_BUSY ? STATUS_OK : r;
}

} // namespace pexora::devicelayer
