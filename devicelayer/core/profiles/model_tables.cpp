/*
 * Keeps the fixed tables of image sizes and extended information and copies their rows into the
 * records handed to callers. Lookups go by model type first and then by film format bit, and an
 * unknown model or format ends in an empty span, a null pointer, -1 or false instead of an error.
 * The pointers and spans refer to constants that live as long as the program, so callers can keep
 * them. ScsiProfile also uses the size rows as limits for its window positions.
 */
#include "devicelayer/core/profiles/model_tables.h"

#include "devicelayer/core/film_predicates.h"
#include "platform/bytes.h"

namespace pexora::devicelayer {

namespace {

constexpr SizeTriple kNone{};
// One row serves both formats; FindFormatSizes matches a row by any shared bit.
constexpr std::uint32_t k69 = FORMAT_69 | FORMAT_UNIVERSAL_A;

// Columns are full, prescan, index and measure, each with width, height and resolution. For the
// medium formats the measure size is the full size times 1128 / 2820 = 0.4, so 6240 becomes 2496;
// ScsiProfile relies on this width when it places a window.
constexpr FormatSizes kModel3Sizes[] = {
    {FORMAT_35MM, {2688, 4032, 2820}, {336, 504, 352}, {336, 504, 352}, {2688, 4032, 2820}},
    {FORMAT_645, {6240, 4640, 2820}, {312, 232, 141}, kNone, {2496, 1856, 1128}},
    {FORMAT_66, {6240, 6240, 2820}, {312, 312, 141}, kNone, {2496, 2496, 1128}},
    {FORMAT_67, {6240, 7760, 2820}, {312, 388, 141}, kNone, {2496, 3104, 1128}},
    {FORMAT_68, {6240, 8680, 2820}, {312, 434, 141}, kNone, {2496, 3472, 1128}},
    {k69, {6240, 9280, 2820}, {312, 464, 141}, kNone, {2496, 3712, 1128}},
    {FORMAT_APS, {1920, 3328, 2820}, {240, 416, 352}, {240, 416, 352}, {1920, 3328, 2820}},
    {FORMAT_UNIVERSAL_B, {2688, 9280, 2820}, {336, 1160, 352}, kNone, {2688, 9280, 2820}},
};

// Here the medium measure sizes are two thirds of the full ones: 10692 becomes 7128 and 4800
// becomes 3200. There is no APS row, so that format yields -1.
constexpr FormatSizes kModel8Sizes[] = {
    {FORMAT_35MM, {4728, 7008, 4800}, {591, 876, 600}, {295, 438, 300}, {4728, 7008, 4800}},
    {FORMAT_645, {10692, 8064, 4800}, {891, 672, 400}, kNone, {7128, 5376, 3200}},
    {FORMAT_66, {10692, 10692, 4800}, {891, 891, 400}, kNone, {7128, 7128, 3200}},
    {FORMAT_67, {10692, 13248, 4800}, {891, 1104, 400}, kNone, {7128, 8832, 3200}},
    {FORMAT_68, {10692, 14580, 4800}, {891, 1215, 400}, kNone, {7128, 9720, 3200}},
    {k69, {10692, 15840, 4800}, {891, 1320, 400}, kNone, {7128, 10560, 3200}},
    {FORMAT_UNIVERSAL_B, {4728, 15840, 4800}, {591, 1980, 600}, kNone, {4728, 15840, 4800}},
};

constexpr FormatSizes kModel9Sizes[] = {
    {FORMAT_35MM, {2688, 4032, 2820}, {336, 504, 352}, {336, 504, 352}, {2688, 4032, 2820}},
    {FORMAT_APS, {1920, 3328, 2820}, {240, 416, 352}, {240, 416, 352}, {1920, 3328, 2820}},
};

constexpr ExtInfoRow kModel3Ext{
    0, {0, 4, 8, 12, 1, 5, 9, 13}, {1, 2, 4, 3, 5, 6}, {1, 2, 3, 4}, {0, 0, 3, 0, 1, 0},
    {1.237243, 1.207844, 1.221257, 1.0}, 2};
constexpr ExtInfoRow kModel8Ext{
    447, {0, 1, 2, 3, 4, 5, 6, 7}, {2, 1, 3, 4, 6, 5}, {1, 2, 3, 4}, {1, 0, 4, 0, 0, 1},
    {1.117395, 1.100366, 1.119681, 1.209236}, 4};
// The last four channel words are -1, which FillExtInfo turns into values of 0.
constexpr ExtInfoRow kModel9Ext{
    64, {0, 1, 2, 3, -1, -1, -1, -1}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}, {0, 1, 4, 1, 0, 0},
    {1.0, 1.0, 1.0, 1.0}, 4};

void setSize(ImageSize& out, const SizeTriple& in) {
    out.width = in.width;
    out.height = in.height;
    out.resolution = in.resolution;
}

} // namespace

std::span<const FormatSizes> ImageSizesOfModel(std::int32_t modelType) {
    switch (modelType) {
    case 3: return kModel3Sizes;
    case 8: return kModel8Sizes;
    case 9: return kModel9Sizes;
    default: return {};
    }
}

// A combined mask such as 0x6 is rejected because 0x6 & 0x5 leaves a bit over; without this test
// it would match the first row sharing either bit.
const FormatSizes* FindFormatSizes(std::int32_t modelType, std::uint32_t format) {
    // Exactly one bit: a mask of several formats names no format.
    if (format == 0 || (format & (format - 1)) != 0) return nullptr;
    for (const FormatSizes& row : ImageSizesOfModel(modelType)) {
        if (row.formats & format) return &row;
    }
    return nullptr;
}

// Writes all four sizes in both cases, so the caller never sees old values next to a result of -1.
// The pointer must be valid.
std::int32_t FillImageAbility(std::int32_t modelType, std::uint32_t format, ImageAbility* out) {
    const FormatSizes* row = FindFormatSizes(modelType, format);
    const FormatSizes zeros{0, kNone, kNone, kNone, kNone};
    const FormatSizes& use = row ? *row : zeros;
    setSize(out->fullSize, use.full);
    setSize(out->prescanSize, use.prescan);
    setSize(out->indexSize, use.index);
    setSize(out->measureSize, use.measure);
    return row ? 0 : -1;
}

const ExtInfoRow* ExtInfoOfModel(std::int32_t modelType) {
    switch (modelType) {
    case 3: return &kModel3Ext;
    case 8: return &kModel8Ext;
    case 9: return &kModel9Ext;
    default: return nullptr;
    }
}

// Returns before writing anything when the model has no row, so the record then keeps its earlier
// contents.
bool FillExtInfo(std::int32_t modelType, std::span<const std::uint8_t> baseData, ScannerExtInfo* out) {
    const ExtInfoRow* row = ExtInfoOfModel(modelType);
    if (!row) return false;
    out->geometryFormatMask = row->geometryFormatMask;
    for (std::size_t i = 0; i < row->channelValueWords.size(); ++i) {
        std::int16_t value = 0;
        if (const int word = row->channelValueWords[i]; word >= 0) {
            // A fresh reader per value, because the word numbers jump about (0, 4, 8, 12, 1 and so
            // on for model 3). They count 16-bit words, so word 12 starts at byte 24.
            bytes::Reader r(baseData);
            r.skip(static_cast<std::size_t>(word) * 2);
            value = r.i16();
        }
        out->channelValues[i] = value;
    }
    for (std::size_t i = 0; i < 6; ++i) out->stripFrameOrder[i] = row->stripFrameOrder[i];
    for (std::size_t i = 0; i < 4; ++i) out->slideFrameOrder[i] = row->slideFrameOrder[i];
    for (std::size_t i = 0; i < 6; ++i) out->modelFlags[i] = row->modelFlags[i];
    for (std::size_t i = 0; i < 4; ++i) out->channelGains[i] = row->channelGains[i];
    out->bitDepthCode = row->bitDepthCode;
    return true;
}

} // namespace pexora::devicelayer
