// The one conversion the library holds: an input side, a PCS step and an output side, prepared
// from ICC profiles, a text LUT file or the built-in RGB spaces, converting lines of 16-bit
// samples. The QCM exports are thin wrappers over this object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "colour/core/profile_state.h"
#include "colour/engine/conversion_side.h"
#include "colour/engine/pcs_step.h"
#include "pexora/colour_records.h"

namespace pexora::colour {

class Conversion {
public:
    // Sides of ICC profiles are read, and profiles of built-in spaces generated, through the
    // library's one profile state; doing so closes whatever profile a caller had open there.
    explicit Conversion(ProfileState& profile) : profile_(profile) {}

    ColourStatus init(const ConversionInit* init);
    ColourStatus setProfile(SideDirection side, std::uint32_t size, const void* profile);
    ColourStatus exec(std::uint16_t* input, std::uint16_t* output);
    ColourStatus end();
    ColourStatus profileOf(SideDirection side, std::int32_t* size, void** profile, const GeneratedProfileText* text);

    ColourStatus deviceToPcsLine(std::uint16_t* device, std::uint16_t* pcs);
    ColourStatus pcsToDeviceLine(std::uint16_t* pcs, std::uint16_t* device);
    ColourStatus inputLutLine(const std::uint16_t* in, std::uint16_t* out);

    std::int32_t width() const { return width_; }
    const ConversionSide& input() const { return in_; }
    const ConversionSide& output() const { return out_; }
    bool usesFastPath() const { return fast_.has_value(); }

private:
    ColourStatus prepare();
    ColourStatus prepareSide(ConversionSide& side, std::int32_t kind, const std::optional<std::string>& path);
    ColourStatus prepareFromIcc(ConversionSide& side, const std::optional<std::string>& path);
    ColourStatus readMatrixPart(ConversionSide& side);
    ColourStatus readLutPart(ConversionSide& side, bool lutRequired);
    ColourStatus readPoints(ConversionSide& side);
    ColourStatus readHeader(ConversionSide& side);
    ColourStatus fail(ColourStatus status);
    ConversionSide& sideOf(SideDirection d) { return d == SideDirection::Input ? in_ : out_; }

    ProfileState& profile_;
    ConversionSide in_{SideDirection::Input};
    ConversionSide out_{SideDirection::Output};
    std::int32_t inKind_ = 0, outKind_ = 0;
    std::optional<std::string> inPath_, outPath_;
    std::int32_t mode_ = 0;
    std::uint8_t bitsPerSample_ = 0;
    std::int32_t noShift_ = 0, width_ = 0, lineCount_ = 0, previewFlag_ = 0;
    std::int16_t reserved_ = 0;
    PcsStep step_;
    std::optional<FastPath> fast_;
    std::optional<MatrixPair> pair_;   // mode 0 between two matrix sides
    // The two PCS lines of a conversion, kept between lines so that no line allocates.
    std::vector<std::uint16_t> inPcs_, outPcs_;
};

} // namespace pexora::colour
