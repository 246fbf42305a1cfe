// What a corrected scan must hold: the scanning core's corrections (tone tables, hue, saturation and
// lightness, selective colour, unsharp mask) applied by hand to a scan of the same frame made
// without them, as the batch and the scanner apply them to a scan.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pexora::e2e {

// Reads the correction saved as a correction job and the uncorrected scan (any file ImageMagick
// reads, 8 bits a sample, colour), and writes the corrected picture as a binary PPM. An empty
// text on success, else what went wrong.
std::string WriteCorrectedReference(const std::filesystem::path& correctionJob, const std::filesystem::path& plainScan,
                                    const std::filesystem::path& ppm);

// How many samples of two pictures of one size differ by each amount (0..255); empty when either
// cannot be decoded or their sizes differ.
std::vector<long> SampleDifferences(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace pexora::e2e
