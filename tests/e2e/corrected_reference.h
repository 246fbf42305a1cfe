// What a corrected scan must hold: the scanning core's corrections (tone tables, hue, saturation and
// lightness, selective colour, unsharp mask) applied by hand to a 16-bit scan of the same frame
// made without them, as the scanner library (the tone tables, on 16-bit samples) and the batch
// (the rest, on the 8-bit picture) apply them to a scan.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/correction/correct_param.h"

namespace pexora::e2e {

// The correction saved as a correction job; false when the file cannot be read as one.
bool ReadCorrectionJob(const std::filesystem::path& correctionJob, core::CCorrectParam& correction);

// Reads the uncorrected scan (any file ImageMagick reads, 16 bits a sample, colour) and writes it
// with the correction applied, 8 bits a sample, as a binary PPM. An empty text on success, else
// what went wrong.
std::string WriteCorrectedReference(const core::CCorrectParam& correction, const std::filesystem::path& plainScan,
                                    const std::filesystem::path& ppm);

// How many samples of two pictures of one size differ by each amount (0..255); empty when either
// cannot be decoded or their sizes differ.
std::vector<long> SampleDifferences(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace pexora::e2e
