#include "tests/e2e/corrected_reference.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "app/core/correction/correct_param.h"
#include "app/core/correction/luma_chroma.h"
#include "app/core/correction/tone_table.h"
#include "app/core/correction/unsharp_mask.h"
#include "app/core/image/image_buffer.h"
#include "app/core/image/image_types.h"
#include "tests/support/programs.h"

namespace pexora::e2e {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A binary PPM of 8 bits a sample: its size and its rows, top first.
struct Ppm {
    int width = 0, height = 0;
    std::vector<std::uint8_t> samples;
};

bool ReadPpm(const fs::path& file, Ppm& ppm) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> ppm.width >> ppm.height >> maximum;
    in.get();
    if (!in || magic != "P6" || maximum != 255 || ppm.width <= 0 || ppm.height <= 0) return false;
    ppm.samples.resize(static_cast<std::size_t>(ppm.width) * static_cast<std::size_t>(ppm.height) * 3);
    in.read(reinterpret_cast<char*>(ppm.samples.data()), static_cast<std::streamsize>(ppm.samples.size()));
    return static_cast<std::size_t>(in.gcount()) == ppm.samples.size();
}

// Any picture ImageMagick reads, as 8-bit samples.
bool Decode(const fs::path& picture, Ppm& ppm, std::string* error = nullptr) {
    const fs::path decoded = picture.string() + ".decoded.ppm";
    const auto convert = testing::runCommand("convert " + picture.string() + " -depth 8 ppm:" + decoded.string());
    const bool read = convert.exitCode == 0 && ReadPpm(decoded, ppm);
    fs::remove(decoded);
    if (!read && error) *error = "ImageMagick cannot decode " + picture.string() + ": " + convert.err;
    return read;
}

} // namespace

std::vector<long> SampleDifferences(const fs::path& a, const fs::path& b) {
    Ppm first, second;
    if (!Decode(a, first) || !Decode(b, second) || first.width != second.width || first.height != second.height) return {};
    std::vector<long> counts(256);
    for (std::size_t i = 0; i < first.samples.size(); ++i)
        ++counts[static_cast<std::size_t>(std::abs(first.samples[i] - second.samples[i]))];
    return counts;
}

std::string WriteCorrectedReference(const fs::path& correctionJob, const fs::path& plainScan, const fs::path& ppm) {
    core::CCorrectParam correction;
    if (!correction.Read(Bytes(correctionJob))) return "the correction job " + correctionJob.string() + " cannot be read";

    Ppm plain;
    std::string error;
    if (!Decode(plainScan, plain, &error)) return error;

    core::CImageBuffer image;
    if (!image.Create(core::ImageStorage::Heap, {plain.width, plain.height}, core::imagetype::kRgb8, false))
        return "no buffer for the picture";
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(plain.width);
    for (int y = 0; y < plain.height; ++y)
        std::copy_n(plain.samples.data() + rowBytes * static_cast<std::size_t>(y), rowBytes, image.GetRow(y));

    // The tone tables as the batch hands them to the scanner (balance and contrast, then levels
    // and curves, the master composed into each colour), then what the batch applies to the
    // scanned picture. The pivot only matters with a contrast, which these sessions leave at 0.
    core::ToneTable table{};
    core::InitToneTable(table);
    core::BuildToneTable(true, table, 128, correction);
    if (!core::ApplyToneTableToImage(&image, &image, table) ||
        !core::ApplyHslToImage(&image, &image, correction.hue, correction.saturation, correction.lightness, false) ||
        !core::ApplySelectiveColorToImage(&image, correction) ||
        !core::ApplySharpenToImage(&image, &image, correction.usmAmount, correction.usmRadius, correction.usmThreshold,
                                   correction.usmShadow))
        return "the corrections could not be applied";

    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << plain.width << " " << plain.height << "\n255\n";
    for (int y = 0; y < plain.height; ++y) out.write(reinterpret_cast<const char*>(image.GetRow(y)), static_cast<std::streamsize>(rowBytes));
    return out ? std::string{} : "cannot write " + ppm.string();
}

} // namespace pexora::e2e
