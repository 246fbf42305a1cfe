// What the two SCSI model profiles share: their constant data in one table each, and the window
// geometry that both compute the same way up to a few model constants.
#pragma once

#include <optional>

#include "devicelayer/core/profiles/model_profile.h"
#include "devicelayer/core/profiles/scsi_window.h"

namespace pexora::devicelayer {

struct ScsiModelData {
    std::int32_t modelType;
    std::uint32_t filmFormats;
    BufferSizes buffers;
    std::string_view modelFolder;
    std::uint8_t channelCount;
    ReferenceGeometry reference;
    std::array<std::uint8_t, 7> referenceDataTypes;
    std::array<std::int16_t, 5> referenceQualifiers;
    std::int16_t windowLength;
    bool linesFollowDirection;
    bool mirrorsLines;
    bool runsPreScanStep;
    double lineGapFactor;
    std::int16_t lockFocusValue;
    bool usesDirectScan;
    std::uint8_t interpolationWidth;
    bool endsReadAheadEarly;
    bool readsReferenceBeforePreviews;
    std::uint16_t baseResolution;          // full optical resolution
    std::uint16_t mediumBaseResolution;    // the low-resolution medium-format path
    double highResFactor;                  // medium path / full path
    std::uint8_t lineGapUnitMedium;        // device lines per subsample step, low-resolution medium path
    std::uint8_t lineGapUnit;              // elsewhere
    // Direction of a pass from position state 3: for an odd frame of a strip, and otherwise.
    std::int32_t stateThreeOddStripDirection;
    std::int32_t stateThreeDirection;
    // The window descriptor.
    std::uint16_t descriptorLength;
    double highResOriginScale;             // along-film frame origin, full-resolution medium path
    std::uint8_t highResColourLag;         // lines between the colour rows on that path (8 elsewhere)
    bool scalesStepOfSingleLine;           // a one-line window's averaging step counts device lines too
};

// An exposure time word from a base value and an exposure factor. A block not yet calibrated
// holds zeros; its times stay at 0 rather than wrapping to the longest time or dividing by zero.
std::int64_t ExposureWord(std::uint16_t base, double factor);

class ScsiProfile : public ModelProfile {
public:
    explicit ScsiProfile(const ScsiModelData& data) : d_(data) {}

    std::int32_t ScanDirection(const BaseScanParams& p, HolderKind holder, std::int32_t state) const override;
    std::uint32_t GetFilmFormats() const override { return d_.filmFormats; }
    std::int32_t GetImageAbility(std::uint32_t format, ImageAbility* out) const override;
    BufferSizes GetBufferSizes() const override { return d_.buffers; }
    std::int16_t FramePosition(std::int32_t frame, HolderKind holder) const override;
    std::string_view GetModelFolder() const override { return d_.modelFolder; }
    std::uint8_t GetChannelCount() const override { return d_.channelCount; }
    ReferenceGeometry GetReferenceGeometry() const override { return d_.reference; }
    std::array<std::uint8_t, 7> GetReferenceDataTypes() const override { return d_.referenceDataTypes; }
    std::array<std::int16_t, 5> GetReferenceQualifiers() const override { return d_.referenceQualifiers; }
    std::uint8_t GetLineGap(const BaseScanParams& p) const override;
    std::int16_t GetWindowLength() const override { return d_.windowLength; }
    bool LinesFollowDirection() const override { return d_.linesFollowDirection; }
    bool MirrorsLines() const override { return d_.mirrorsLines; }
    bool RunsPreScanStep() const override { return d_.runsPreScanStep; }
    RatioRecord GetRatio(std::int32_t scanType, std::int32_t resolution, std::uint32_t format) const override;
    double GetLineGapFactor() const override { return d_.lineGapFactor; }
    std::int16_t GetLockFocusValue() const override { return d_.lockFocusValue; }
    std::int32_t GetDeviceLinePixels(const BaseScanParams& p) const override;
    bool UsesDirectScan() const override { return d_.usesDirectScan; }
    std::uint8_t GetInterpolationWidth() const override { return d_.interpolationWidth; }
    void GetExtInfo(std::span<const std::uint8_t> baseData, ScannerExtInfo* out) const override;
    bool EndsReadAheadEarly() const override { return d_.endsReadAheadEarly; }
    bool ReadsReferenceBeforePreviews() const override { return d_.readsReferenceBeforePreviews; }

protected:
    // The across-film origin of a window, counted from the far edge (both models); the along-
    // film origin is each model's own.
    struct OriginBasis {
        std::int32_t measureWidth = 0;
        std::int32_t heightLimit = 0;
        std::int32_t x = 0;
    };
    OriginBasis WindowOriginBasis(std::uint32_t format, const RatioRecord& r, const BaseScanParams& p) const;

    // Steps shared by both window builders.
    struct PassGeometry {
        RatioRecord ratio;
        std::uint8_t subsample = 1;
        bool highRes = false;
        bool lowResMedium = false;
        std::int64_t width = 0;
        std::int64_t length = 0;
    };
    // The ratio, the subsample step, the device width for t pixels (rounded up or down) and the
    // length of the pass. nullopt when the window cannot be scanned.
    std::optional<PassGeometry> PassGeometryOf(const BaseScanParams& p, std::int64_t devicePixels,
                                               bool roundWidthUp) const;
    static bool WindowIsScannable(const BaseScanParams& p);

    // The header every pass starts from: composition, bit order, focus, ratio, averaging step and
    // size of the pass, and its origin on the film (with room for the lag between the colour
    // rows) counted in device lines. `frameOrigin` receives the frame's own origin. nullopt when
    // the frame has no origin on this holder.
    std::optional<WindowHeader> OpenWindow(const BaseScanParams& p, HolderKind holder, std::int32_t direction,
                                           const PassGeometry& g, std::uint8_t bitsPerPixel,
                                           Point& frameOrigin) const;
    // A focus-strip pass reads one line at 1:1, forwards.
    static void MakeFocusLine(WindowHeader& h);

    const ScsiModelData& d_;
};

} // namespace pexora::devicelayer
