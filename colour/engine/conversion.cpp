/*
 * Prepares an input and an output side, precomputes what links them, then converts lines of
 * samples. init() marks both sides waiting and calls prepare(); an ICC side without a path stays
 * waiting until setProfile() supplies its bytes and calls prepare() again. Once both sides are
 * ready, prepare() sets up the PCS step and may build a shortcut that spares exec() the two PCS
 * lines. Each side's pcs field doubles as its state: none, waiting or a real signature. A failure
 * in init(), setProfile() or a line call ends the whole conversion, so the caller must start over
 * with init().
 */
#include "colour/engine/conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "colour/core/file_io.h"
#include "colour/core/fixed_point.h"
#include "colour/core/icc_profile.h"
#include "colour/core/signatures.h"
#include "colour/engine/builtin_spaces.h"
#include "colour/engine/text_lut.h"

namespace pexora::colour {
namespace {

constexpr std::int32_t kXyz = static_cast<std::int32_t>(sig::XYZ);
// Wider than what a lut side can evaluate: with one of the last three spaces a lut side can be
// prepared, but converting a line through it fails with COLOUR_BAD_STATE.
constexpr std::array<std::uint32_t, 5> kAcceptedPcs = {sig::XYZ, fourCC("Lab "), fourCC("Luv "), fourCC("YCbr"),
                                                       fourCC("Yxy ")};

// Closes the profile state when the preparation of a side leaves, on every path. A profile a
// caller was building there is dropped, never written: the engine has taken the state over.
class ProfileCloser {
public:
    explicit ProfileCloser(ProfileState& p) : p_(p) {}
    ProfileCloser(const ProfileCloser&) = delete;
    ProfileCloser& operator=(const ProfileCloser&) = delete;
    ~ProfileCloser() { p_.discard(); }

private:
    ProfileState& p_;
};

// The whole profile file, its length taken from the size field of its header.
ColourStatus readProfileFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.ok()) return COLOUR_OPEN_FAILED;
    std::uint8_t sizeField[4];
    if (!readFully(file.fd(), sizeField, sizeof sizeField)) return COLOUR_READ_FAILED;
    // An ICC profile starts with its total length as a big-endian number; bytes of the file beyond
    // that length are not read.
    const std::uint32_t size = be32(sizeField, 0);
    // A size beyond the end of the file is a short read, found before allocating it.
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) < size) return COLOUR_READ_FAILED;
    // The size field has already been consumed; rewinding puts the header at offset 0 of the
    // buffer.
    if (::lseek(file.fd(), 0, SEEK_SET) != 0) return COLOUR_UNSUPPORTED;
    bytes.assign(size, 0);
    if (!readFully(file.fd(), bytes.data(), bytes.size())) return COLOUR_READ_FAILED;
    return COLOUR_OK;
}

// Gives the side its own copy of the tables, so that it does not depend on the record once the
// profile state is discarded.
void copyLut(const IccLutRecord& record, LutTag& lut) {
    lut.inChannels = record.inChannels;
    lut.outChannels = record.outChannels;
    lut.gridPoints = record.gridPoints;
    lut.inEntries = record.inEntries;
    lut.outEntries = record.outEntries;
    std::copy(std::begin(record.matrix), std::end(record.matrix), lut.matrix.begin());
    const std::size_t inValues = std::size_t(record.inChannels) * record.inEntries;
    const std::size_t outValues = std::size_t(record.outChannels) * record.outEntries;
    const std::size_t clutValues = clutValueCount(record.gridPoints, record.inChannels, record.outChannels, SIZE_MAX);
    lut.inTables.assign(record.inTables, record.inTables + inValues);
    lut.outTables.assign(record.outTables, record.outTables + outValues);
    lut.clut.assign(record.clut, record.clut + clutValues);
}

// The tables lie one channel after another: with 256 entries, channel 2 starts at value 512. Both
// lut directions use forward curves, because an A2B0 or B2A0 lut already runs in the direction of
// its side.
std::vector<CurveRecord> tableCurves(const std::vector<std::uint16_t>& tables, unsigned channels, unsigned entries) {
    std::vector<CurveRecord> curves;
    curves.reserve(channels);
    for (unsigned c = 0; c < channels; ++c)
        curves.push_back(forwardResampled(std::span(tables).subspan(std::size_t(c) * entries, entries)));
    return curves;
}

} // namespace

// Callers nest this, as when prepare() fails inside init(); the second end() then finds nothing
// left to clear and does no harm.
ColourStatus Conversion::fail(ColourStatus status) {
    end();
    return status;
}

// Setting pcs to none makes ready() false, so line calls are refused until the next init().
// Pointers handed out by profileOf() must not be used after this. Fields such as hasMatrix keep
// their values here; init() replaces both sides as a whole.
ColourStatus Conversion::end() {
    in_.pcs = kPcsNone;
    out_.pcs = kPcsNone;
    for (ConversionSide* side : {&in_, &out_}) {
        side->profileBytes = {};
        for (CurveRecord& c : side->curves) c = {};
        side->lutInputCurves = {};
        side->lutOutputCurves = {};
        side->lut = {};
    }
    inPath_.reset();
    outPath_.reset();
    fast_.reset();
    pair_.reset();
    inPcs_ = {};
    outPcs_ = {};
    return COLOUR_OK;
}

ColourStatus Conversion::init(const ConversionInit* init) {
    // A conversion has to be ended before the next init(). Calling init() while one exists is
    // refused, and the refusal also ends the existing one.
    if (in_.pcs != kPcsNone || out_.pcs != kPcsNone || !init) return fail(COLOUR_BAD_STATE);
    end();
    in_ = ConversionSide{SideDirection::Input};
    out_ = ConversionSide{SideDirection::Output};
    in_.pcs = out_.pcs = kPcsWaiting;
    inKind_ = init->inKind;
    outKind_ = init->outKind;
    // The path is copied, so the caller's string need not outlive init(). An ICC side given no
    // path ends up with an empty optional, which is what makes it wait for setProfile().
    auto keepPath = [](std::int32_t kind, const char* path) -> std::optional<std::string> {
        if ((kind == CONVERSION_KIND_ICC || kind == CONVERSION_KIND_TEXT_LUT) && path) return std::string(path);
        return std::nullopt;
    };
    inPath_ = keepPath(inKind_, init->inPath);
    outPath_ = keepPath(outKind_, init->outPath);
    mode_ = init->mode;
    bitsPerSample_ = init->bitsPerSample;
    noShift_ = init->noShift;
    width_ = init->width;
    lineCount_ = init->lineCount;
    previewFlag_ = init->previewFlag;
    reserved_ = init->reserved;
    step_ = PcsStep{};
    step_.mode = mode_;
    // Success here does not mean that lines can be converted yet: a side may still be waiting for
    // its bytes.
    if (ColourStatus s = prepare(); s != COLOUR_OK) return fail(s);
    return COLOUR_OK;
}

// Can run up to the point where both sides are ready more than once: it prepares just the sides
// still waiting, so a second call from setProfile() does not read the other side again.
ColourStatus Conversion::prepare() {
    if (in_.pcs == kPcsNone || out_.pcs == kPcsNone) return fail(COLOUR_BAD_STATE);
    if (in_.pcs == kPcsWaiting) {
        in_.direction = SideDirection::Input;
        if (ColourStatus s = prepareSide(in_, inKind_, inPath_); s != COLOUR_OK) return fail(s);
    }
    if (out_.pcs == kPcsWaiting) {
        out_.direction = SideDirection::Output;
        // A text LUT describes an input device only.
        if (outKind_ == CONVERSION_KIND_TEXT_LUT) return fail(COLOUR_BAD_STATE);
        if (ColourStatus s = prepareSide(out_, outKind_, outPath_); s != COLOUR_OK) return fail(s);
    }
    // The steps below need the white points and matrices of both sides; the setProfile() call that
    // completes the last side gets past this line.
    if (in_.pcs == kPcsWaiting || out_.pcs == kPcsWaiting) return COLOUR_OK;

    if (mode_ == PCS_MODE_XYZ_ADAPTATION || mode_ == PCS_MODE_XYZ_ADAPTATION_BLACK) {
        step_.adaptation = adaptationMatrix(in_.whitePoint, out_.whitePoint);
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                step_.adaptationFixed[i][j] = doubleToFixed32(step_.adaptation[i][j], sig::sf32);
        // One joined matrix needs a matrix on both sides; on this path a side that also holds a
        // lut takes its matrix, as long as its device pixels are the matrix's three samples.
        auto matrixSide = [](const ConversionSide& s) { return s.hasMatrix && s.channels == 3; };
        // The black-point mode is left out and goes through the PCS lines. Both sides must also be
        // in XYZ, since the joined matrix has no Lab step.
        if (mode_ == PCS_MODE_XYZ_ADAPTATION && in_.pcs == kXyz && out_.pcs == kXyz && matrixSide(in_) &&
            matrixSide(out_))
            fast_ = buildFastPath(in_, step_.adaptation, out_);
    }
    // Here a lut on either side rules the shortcut out, unlike above: the pair must give the same
    // samples as the PCS lines, and those prefer the lut over the matrix.
    if (mode_ == PCS_MODE_COPY && in_.hasMatrix && out_.hasMatrix && !in_.hasLut() && !out_.hasLut())
        pair_ = buildMatrixPair(out_);
    if (mode_ == PCS_MODE_LAB_MAPPING) {
        // Both white points were checked to be positive, so both white L are too.
        if (in_.whiteLab16[0] == 0 || out_.whiteLab16[0] == 0) return fail(COLOUR_UNSUPPORTED);
        step_.lab = labMapping(in_.whiteLab16, out_.whiteLab16);
    }
    return COLOUR_OK;
}

// Bytes or a path make an ICC side ready. With neither, the side keeps kPcsWaiting and the result
// is still COLOUR_OK, which prepare() detects from pcs and not from the status.
ColourStatus Conversion::prepareSide(ConversionSide& side, std::int32_t kind, const std::optional<std::string>& path) {
    switch (kind) {
    case CONVERSION_KIND_ICC:
        if (!path && side.profileBytes.empty()) return COLOUR_OK;   // waits for its bytes
        return prepareFromIcc(side, path);
    case CONVERSION_KIND_TEXT_LUT:
        return readTextLut(path ? path->c_str() : nullptr, side);
    default:
        return prepareBuiltInSide(side, kind);
    }
}

ColourStatus Conversion::prepareFromIcc(ConversionSide& side, const std::optional<std::string>& path) {
    // Bytes from setProfile() take precedence over a path. The path can be dereferenced because
    // prepareSide() returns early when both are missing.
    if (side.profileBytes.empty()) {
        if (ColourStatus s = readProfileFile(*path, side.profileBytes); s != COLOUR_OK) return s;
    }
    // Constructed before the open, so that a failed open discards the state as well.
    ProfileCloser closer(profile_);
    if (ColourStatus s = profile_.openMemory(static_cast<std::uint32_t>(side.profileBytes.size()), side.profileBytes.data());
        s != COLOUR_OK)
        return s;
    std::uint32_t deviceClass = 0;
    if (ColourStatus s = profile_.deviceClass(&deviceClass); s != COLOUR_OK) return s;
    side.deviceClass = deviceClass;

    // Scanner and monitor profiles must have a matrix and may add a lut, which is read second and
    // then decides the channel count. Printer profiles need the lut and get no matrix.
    if (deviceClass == sig::scnr || deviceClass == sig::mntr) {
        if (ColourStatus s = readMatrixPart(side); s != COLOUR_OK) return s;
        return readLutPart(side, false);
    }
    if (deviceClass == sig::prtr) return readLutPart(side, true);
    return COLOUR_UNSUPPORTED;
}

ColourStatus Conversion::readHeader(ConversionSide& side) {
    IccHeaderRecord header{};
    if (ColourStatus s = profile_.header(&header); s != COLOUR_OK) return s;
    side.colourSpace = header.colourSpace;
    // From here on ready() is true although the side is incomplete. That holds no risk of use,
    // because an error in any later step reaches fail() in prepare(), which sets pcs back to none.
    side.pcs = static_cast<std::int32_t>(header.pcs);
    if (std::find(kAcceptedPcs.begin(), kAcceptedPcs.end(), header.pcs) == kAcceptedPcs.end()) return COLOUR_READ_FAILED;
    return COLOUR_OK;
}

ColourStatus Conversion::readPoints(ConversionSide& side) {
    if (ColourStatus s = profile_.xyz(sig::wtpt, side.whitePoint.data()); s != COLOUR_OK) return s;
    // The white point is divided by (lut sides, the Lab mapping); one that is not positive is refused.
    if (!whitePointUsable(side.whitePoint)) return COLOUR_UNSUPPORTED;
    const ColourStatus black = profile_.xyz(sig::bkpt, side.blackPoint.data());
    // The black point is optional and defaults to zero; any other error while reading it still
    // refuses the profile.
    if (black == COLOUR_TAG_ABSENT) side.blackPoint = {0.0, 0.0, 0.0};
    else if (black != COLOUR_OK) return black;
    prepareWhiteAndBlack(side);
    return COLOUR_OK;
}

ColourStatus Conversion::readMatrixPart(ConversionSide& side) {
    side.channels = 3;
    side.pcsChannels = 3;
    if (ColourStatus s = readHeader(side); s != COLOUR_OK) return s;
    const std::array<std::uint32_t, 3> colorantTags = {sig::rXYZ, sig::gXYZ, sig::bXYZ};
    for (std::size_t c = 0; c < 3; ++c) {
        double xyz[3];
        if (ColourStatus s = profile_.xyz(colorantTags[c], xyz); s != COLOUR_OK) return s;
        // Each tag fills one column, so that multiplying by (red, green, blue) gives X, Y and Z.
        for (std::size_t row = 0; row < 3; ++row) side.colorants[row][c] = xyz[row];
    }
    // The white point has to be known before prepareMatrix(), which scales the colorant rows to
    // it.
    if (ColourStatus s = readPoints(side); s != COLOUR_OK) return s;
    // An input side turns device samples into linear ones; an output side has linear values after
    // its matrix and needs the curves the other way round.
    const auto direction = side.direction == SideDirection::Input ? CurveDirection::Forward : CurveDirection::Inverse;
    const std::array<std::uint32_t, 3> curveTags = {sig::rTRC, sig::gTRC, sig::bTRC};
    for (std::size_t c = 0; c < 3; ++c) {
        std::uint32_t count = 0;
        const std::uint16_t* entries = nullptr;
        if (ColourStatus s = profile_.curve(curveTags[c], &count, &entries); s != COLOUR_OK) return s;
        side.curves[c] = iccCurveTable(std::span(entries, count), direction);
    }
    return prepareMatrix(side);
}

ColourStatus Conversion::readLutPart(ConversionSide& side, bool lutRequired) {
    if (ColourStatus s = readHeader(side); s != COLOUR_OK) return s;
    const bool input = side.direction == SideDirection::Input;
    IccLutRecord record{};
    const ColourStatus found = profile_.lut(input ? sig::A2B0 : sig::B2A0, &record);
    // A matrix profile without this tag is complete as it is. Other errors count even when the lut
    // is optional, so a damaged lut is not silently replaced by the matrix.
    if (found == COLOUR_TAG_ABSENT && !lutRequired) return COLOUR_OK;
    if (found != COLOUR_OK) return found;
    // The PCS lines hold three samples per pixel; a lut with another count on its PCS side
    // would read or write past them.
    const unsigned pcsSide = input ? record.outChannels : record.inChannels;
    if (pcsSide != 3) return COLOUR_UNSUPPORTED;
    // Sets the stride of the device line: a B2A0 lut with four outputs makes exec() write four
    // samples per pixel, and the caller's buffer must hold them.
    side.channels = input ? record.inChannels : record.outChannels;
    side.pcsChannels = 3;
    copyLut(record, side.lut);
    side.lutInputCurves = tableCurves(side.lut.inTables, side.lut.inChannels, side.lut.inEntries);
    side.lutOutputCurves = tableCurves(side.lut.outTables, side.lut.outChannels, side.lut.outEntries);
    return readPoints(side);
}

// Accepts bytes for an ICC side alone, and their count must equal the size field in the header.
// The minimum of 4 lets that field be read.
ColourStatus Conversion::setProfile(SideDirection which, std::uint32_t size, const void* profile) {
    const std::int32_t kind = which == SideDirection::Input ? inKind_ : outKind_;
    if (kind != CONVERSION_KIND_ICC || !profile || size < 4 || be32(std::span(static_cast<const std::uint8_t*>(profile), 4), 0) != size)
        return fail(COLOUR_BAD_STATE);
    ConversionSide& side = sideOf(which);
    const auto* bytes = static_cast<const std::uint8_t*>(profile);
    // The bytes are copied, so the caller may release its buffer afterwards. A pointer obtained
    // earlier from profileOf() for this side may no longer be valid.
    side.profileBytes.assign(bytes, bytes + size);
    return prepare();
}

// The input line is working storage: scaling shifts it in place, and a lut side overwrites it with
// curve values. Callers must not expect their samples back.
ColourStatus Conversion::exec(std::uint16_t* input, std::uint16_t* output) {
    const int shift = 16 - int(bitsPerSample_);
    if (!in_.ready() || !out_.ready()) return fail(COLOUR_BAD_STATE);
    if (shift < 0 || shift > 15 || width_ < 0 || !input || !output) return fail(COLOUR_BAD_STATE);
    const auto pixels = static_cast<std::size_t>(width_);
    // Samples are moved to the top of the 16 bits, since the curve tables are indexed by the full
    // range. With 12 bits the shift is 4: 0x0ABC becomes 0xABC0, and a result of 0xABCF goes back
    // to 0x0ABC, truncated. A noShift_ of 1 means both lines use the full range already.
    const bool scale = noShift_ != 1 && shift != 0;
    if (scale)
        for (std::size_t i = 0; i < pixels * in_.channels; ++i) input[i] = static_cast<std::uint16_t>(input[i] << shift);

    // At most one shortcut exists, as each is built for a different mode, so the order of these
    // tests does not matter.
    if (fast_) {
        runFastPath(*fast_, in_, out_, input, output, pixels);
    } else if (pair_) {
        runMatrixPair(*pair_, in_, out_, input, output, pixels);
    } else {
        inPcs_.resize(pixels * in_.pcsChannels);
        outPcs_.resize(pixels * out_.pcsChannels);
        ColourStatus s = deviceToPcs(in_, input, inPcs_.data(), pixels);
        if (s == COLOUR_OK) s = runPcsStep(step_, in_, out_, inPcs_.data(), outPcs_.data(), pixels);
        if (s == COLOUR_OK) s = pcsToDevice(out_, outPcs_.data(), output, pixels);
        if (s != COLOUR_OK) return fail(s);
    }

    if (scale)
        for (std::size_t i = 0; i < pixels * out_.channels; ++i) output[i] = static_cast<std::uint16_t>(output[i] >> shift);
    return COLOUR_OK;
}

// The pointer returned refers to storage owned by the side; it lasts until the conversion ends or
// the side's bytes are replaced.
ColourStatus Conversion::profileOf(SideDirection which, std::int32_t* size, void** profile,
                                   const GeneratedProfileText* text) {
    ConversionSide& side = sideOf(which);
    if (side.pcs == kPcsNone || !size || !profile) return fail(COLOUR_BAD_STATE);
    // A built-in profile is generated on first request and kept. Later calls return the same bytes
    // and ignore the text argument.
    if (side.profileBytes.empty()) {
        const std::int32_t kind = which == SideDirection::Input ? inKind_ : outKind_;
        if (kind == CONVERSION_KIND_TEXT_LUT || kind >= 32) return fail(COLOUR_BAD_STATE);
        std::vector<std::uint8_t> image;
        if (ColourStatus s = generateBuiltInProfile(profile_, kind, text, image); s != COLOUR_OK) return fail(s);
        side.profileBytes = std::move(image);
    }
    *size = static_cast<std::int32_t>(be32(side.profileBytes, 0));
    *profile = side.profileBytes.data();
    return COLOUR_OK;
}

// Needs just the input side, so it works while the output side still waits. Samples are taken at
// full 16-bit scale: bitsPerSample_ and noShift_ play no part here.
ColourStatus Conversion::deviceToPcsLine(std::uint16_t* device, std::uint16_t* pcs) {
    if (!in_.ready() || width_ < 0 || !device || !pcs) return fail(COLOUR_BAD_STATE);
    if (ColourStatus s = deviceToPcs(in_, device, pcs, static_cast<std::size_t>(width_)); s != COLOUR_OK) return fail(s);
    return COLOUR_OK;
}

// The counterpart for the output side, also without any shift. The PCS line may be overwritten on
// the way.
ColourStatus Conversion::pcsToDeviceLine(std::uint16_t* pcs, std::uint16_t* device) {
    if (!out_.ready() || width_ < 0 || !device || !pcs) return fail(COLOUR_BAD_STATE);
    if (ColourStatus s = pcsToDevice(out_, pcs, device, static_cast<std::size_t>(width_)); s != COLOUR_OK) return fail(s);
    return COLOUR_OK;
}

// Runs the look-up table without the curves around it or the white scaling, so the input must
// already hold input-curve values. It leaves the input line untouched.
ColourStatus Conversion::inputLutLine(const std::uint16_t* in, std::uint16_t* out) {
    if (!in_.ready() || !in_.hasLut() || width_ < 0 || !in || !out) return fail(COLOUR_BAD_STATE);
    interpolateLine(in_.lut, in, out, static_cast<std::size_t>(width_));
    return COLOUR_OK;
}

} // namespace pexora::colour
