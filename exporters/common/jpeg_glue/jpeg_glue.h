// JPEG compression into memory and decompression from memory over libjpeg (version 6
// interface). A fatal libjpeg error ends the operation with a failure result, never a message
// and never a jump out of the caller; libjpeg prints nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pexora::jpeg {

enum class InputKind { Rgb, Grey };

struct CompressSettings {
    int width = 0;
    int height = 0;
    InputKind input = InputKind::Rgb;
    int quality = 75;                      // libjpeg's scaling, baseline tables forced
    std::uint16_t densityX = 0, densityY = 0; // dots per inch
    bool writeJfif = true;
    std::span<const std::uint8_t> app1;    // written as given after the JFIF marker (or nothing)
    std::span<const std::uint8_t> app2;    // written as given after APP1 (or nothing)
};

// One compression into a growing memory block.
class JpegEncoder {
public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // Sets the encoder up and writes the start of the file and the markers.
    bool start(const CompressSettings& settings);
    // One row of width × components samples, top row first.
    bool writeRow(const std::uint8_t* row);
    // Completes the file; the output then holds it whole.
    bool finish();

    bool failed() const;
    const std::vector<std::uint8_t>& output() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

struct DecodedJpeg {
    int width = 0;
    int height = 0;
    int components = 0; // 1 grey, 3 red-green-blue
    std::vector<std::uint8_t> pixels; // rows of width × components bytes, top first
};

// Decodes a whole JPEG held in memory; nothing when it is not a readable JPEG.
std::optional<DecodedJpeg> decodeJpeg(std::span<const std::uint8_t> data);

} // namespace pexora::jpeg
