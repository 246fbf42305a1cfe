// Reads the stored rows of an image that the host hands over in memory, as a file mapping or as
// an open file, one byte range at a time. The host's descriptors are never closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pexora::exporters {

struct ImageSource {
    const std::uint8_t* pixels = nullptr; // the whole image in memory, or null
    int mappingFd = -1;                   // a mappable descriptor holding the image, or -1
    int fileFd = -1;                      // a file holding the image from offset 0, or -1
    std::uint64_t dataSize = 0;           // bytes of image data behind mappingFd
};

class RowSource {
public:
    // Mapping windows are 256 units of `granularity` bytes (a multiple of the page size).
    static constexpr std::uint64_t kDefaultGranularity = 64 * 1024;
    static constexpr std::uint64_t kUnitsPerWindow = 256;

    // tryWholeView: map the whole mapping once up front, falling back to windows when that fails.
    RowSource(const ImageSource& image, bool tryWholeView,
              std::uint64_t granularity = kDefaultGranularity);
    ~RowSource();
    RowSource(const RowSource&) = delete;
    RowSource& operator=(const RowSource&) = delete;

    // True when one of the three sources is given.
    bool hasSource() const;

    // False when the source is known to hold fewer than `bytes` bytes: a mapping's data, an open
    // file's length, or memory given with a size. Memory given without one is taken on trust.
    bool mayHold(std::uint64_t bytes) const;

    // `length` bytes at byte `offset` of the image, valid until the next call; null when there
    // is no source, the range lies outside the data, or a view or read fails.
    const std::uint8_t* fetch(std::uint64_t offset, std::uint64_t length);

    // What the mapping path did, for tests.
    bool usesWholeView() const { return wholeView_ != nullptr; }
    std::uint64_t windowOffset() const { return windowOffset_; }
    std::uint64_t windowSize() const { return windowSize_; }
    unsigned windowMaps() const { return windowMaps_; }

private:
    const std::uint8_t* fetchMapped(std::uint64_t offset, std::uint64_t length);
    const std::uint8_t* fetchFromFile(std::uint64_t offset, std::uint64_t length);
    void unmapWindow();

    ImageSource image_;
    std::uint64_t granularity_;
    std::uint64_t mappedSize_ = 0; // dataSize clipped to what the descriptor holds
    std::uint8_t* wholeView_ = nullptr;
    std::uint8_t* windowView_ = nullptr;
    std::uint64_t windowOffset_ = ~std::uint64_t{0};
    std::uint64_t windowSize_ = 0;
    unsigned windowMaps_ = 0;
    std::vector<std::uint8_t> readBuffer_;
};

} // namespace pexora::exporters
