#include "tests/e2e/corrected_reference.h"

#include <array>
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
#include "tests/support/wide_tone_table.h"

namespace pexora::e2e {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A binary PPM: its size and its samples, rows top first, 8 or 16 bits each (16-bit samples
// stored most significant byte first in the file, read into native values here).
struct Ppm {
    int width = 0, height = 0;
    std::vector<std::uint16_t> samples;
};

bool ReadPpm(const fs::path& file, int bits, Ppm& ppm) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> ppm.width >> ppm.height >> maximum;
    in.get();
    if (!in || magic != "P6" || maximum != (1 << bits) - 1 || ppm.width <= 0 || ppm.height <= 0) return false;
    const std::size_t count = static_cast<std::size_t>(ppm.width) * static_cast<std::size_t>(ppm.height) * 3;
    const std::size_t width = bits == 16 ? 2 : 1;
    std::vector<std::uint8_t> bytes(count * width);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(in.gcount()) != bytes.size()) return false;
    ppm.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        ppm.samples[i] = width == 2 ? static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]) : bytes[i];
    return true;
}

// Any picture ImageMagick reads, as samples of 8 or 16 bits.
bool Decode(const fs::path& picture, int bits, Ppm& ppm, std::string* error = nullptr) {
    const fs::path decoded = picture.string() + ".decoded.ppm";
    const auto convert =
        testing::runCommand("convert " + picture.string() + " -depth " + std::to_string(bits) + " ppm:" + decoded.string());
    const bool read = convert.exitCode == 0 && ReadPpm(decoded, bits, ppm);
    fs::remove(decoded);
    if (!read && error) *error = "ImageMagick cannot decode " + picture.string() + " at " + std::to_string(bits) + " bits: " + convert.err;
    return read;
}

} // namespace

std::vector<long> SampleDifferences(const fs::path& a, const fs::path& b) {
    Ppm first, second;
    if (!Decode(a, 8, first) || !Decode(b, 8, second) || first.width != second.width || first.height != second.height) return {};
    std::vector<long> counts(256);
    for (std::size_t i = 0; i < first.samples.size(); ++i)
        ++counts[static_cast<std::size_t>(std::abs(first.samples[i] - second.samples[i]))];
    return counts;
}

bool ReadCorrectionJob(const fs::path& correctionJob, core::CCorrectParam& correction) {
    return correction.Read(Bytes(correctionJob));
}

std::string WriteCorrectedReference(const core::CCorrectParam& correction, const fs::path& plainScan, const fs::path& ppm) {
    Ppm plain;
    std::string error;
    if (!Decode(plainScan, 16, plain, &error)) return error;

    // The tone tables as the batch hands them to the scanner (balance and contrast, then levels
    // and curves, the master composed into each colour), looked up by the scanner library with
    // the 16-bit samples of the scan, the high byte kept. The pivot only matters with a contrast,
    // which these sessions leave at 0.
    core::ToneTable table{};
    core::InitToneTable(table);
    core::BuildToneTable(true, table, 128, correction);
    core::ComposeToneTable(table, false);
    std::array<std::vector<std::uint16_t>, 3> wide;
    for (std::size_t c = 0; c < 3; ++c) wide[c] = testing::WidenToneChannel(table[c]);

    core::CImageBuffer image;
    if (!image.Create(core::ImageStorage::Heap, {plain.width, plain.height}, core::imagetype::kRgb8, false))
        return "no buffer for the picture";
    const std::size_t rowSamples = 3 * static_cast<std::size_t>(plain.width);
    for (int y = 0; y < plain.height; ++y) {
        const std::uint16_t* from = plain.samples.data() + rowSamples * static_cast<std::size_t>(y);
        std::uint8_t* row = image.GetRow(y);
        for (std::size_t i = 0; i < rowSamples; ++i) row[i] = static_cast<std::uint8_t>(wide[i % 3][from[i]] >> 8);
    }

    // Then what the batch applies to the scanned picture.
    if (!core::ApplyHslToImage(&image, &image, correction.hue, correction.saturation, correction.lightness, false) ||
        !core::ApplySelectiveColorToImage(&image, correction) ||
        !core::ApplySharpenToImage(&image, &image, correction.usmAmount, correction.usmRadius, correction.usmThreshold,
                                   correction.usmShadow))
        return "the corrections could not be applied";

    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << plain.width << " " << plain.height << "\n255\n";
    for (int y = 0; y < plain.height; ++y) out.write(reinterpret_cast<const char*>(image.GetRow(y)), static_cast<std::streamsize>(rowSamples));
    return out ? std::string{} : "cannot write " + ppm.string();
}

} // namespace pexora::e2e
