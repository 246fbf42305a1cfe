// The path of scanned blocks from the scanner library's callback to the image: each block is
// described by a layout (where its channels lie and where it lands, already turned into the
// frame's orientation), queued, and written by a copy thread into the image buffer. The producer
// is held back while too many blocks wait; with a temporary-file image it merges waiting blocks
// into larger bands instead. The same layout places preview and index blocks into bitmaps.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace pexora::core {

class CImageBuffer;
class CDibBitmap;

// Where one channel of a block is read: the sample of target pixel (x + c, y + r) lies at
// offset + c * xStep + r * yStep bytes of the block's data.
struct PlaneSteps {
    std::int64_t offset = 0, xStep = 0, yStep = 0;
    friend bool operator==(const PlaneSteps&, const PlaneSteps&) = default;
};

struct ScanImageLayout {
    std::int32_t totalWidth = 0, totalHeight = 0;
    std::array<PlaneSteps, 3> planes{};
    std::int32_t x = 0, y = 0, height = 0, width = 0;
    friend bool operator==(const ScanImageLayout&, const ScanImageLayout&) = default;

    void Set(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
             const std::array<PlaneSteps, 3>& planes, std::int32_t totalWidth, std::int32_t totalHeight);
    // A block of interleaved samples: channel i at byte sampleBytes * i of a pixel.
    static ScanImageLayout Interleaved(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                       std::int32_t channels, std::int32_t sampleBytes, std::int32_t totalWidth,
                                       std::int32_t totalHeight);
    // Clockwise by 90, 180 or 270 degrees; any other angle changes nothing. 180 assumes the block
    // spans the target's full height.
    void Rotate(std::int32_t degrees);
    // The vertical mirror assumes the block spans the target's full height.
    void Mirror(bool horizontal, bool vertical);
};

// What a block must fit: the target's size, channels and bytes per sample.
struct BlockTarget {
    std::int32_t width = 0, height = 0, channels = 0, sampleBytes = 0;
};
// The block lies inside the target and every sample it addresses inside its data.
bool BlockFits(std::span<const std::uint8_t> data, const ScanImageLayout& layout, const BlockTarget& target);

class CScanDataBlock {
public:
    // copy: the bytes are duplicated into a buffer the block owns; else the pointer is only kept.
    CScanDataBlock(const ScanImageLayout& layout, const std::uint8_t* data, std::size_t byteSize, bool copy);
    CScanDataBlock(const ScanImageLayout& layout, std::unique_ptr<std::uint8_t[]> owned, std::size_t byteSize);

    ScanImageLayout layout;
    std::span<const std::uint8_t> Data() const { return {data_, size_}; }
    void Replace(std::unique_ptr<std::uint8_t[]> owned, std::size_t byteSize);

private:
    std::unique_ptr<std::uint8_t[]> owned_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

class CScanDataQueue {
public:
    static constexpr std::size_t kMaxMergedBytes = 0x2000000;   // 32 MiB

    // target is borrowed; maxQueued <= 0: the producer never waits.
    CScanDataQueue(CImageBuffer* target, bool startWorker, std::int32_t maxQueued);
    ~CScanDataQueue();   // stops the copy thread, leaving queued blocks unwritten
    CScanDataQueue(const CScanDataQueue&) = delete;
    CScanDataQueue& operator=(const CScanDataQueue&) = delete;

    // Clears the copy error and starts the copy thread.
    void StartWorker();
    // The producer's side: waits while more than maxQueued blocks wait, or merges into the last
    // block when the image lives in a temporary file.
    void Push(const ScanImageLayout& layout, const std::uint8_t* data, std::size_t byteSize, bool copy);
    std::size_t GetCount() const;
    std::unique_ptr<CScanDataBlock> PopFront();
    // The copy thread ends at its next turn; returns once it has.
    void Stop();
    // The copy thread ends once the queue is empty.
    void Finish();
    // True once the copy thread has ended (or none was started), waiting at most that long.
    bool WaitWorker(std::int32_t milliseconds);
    // Set by the copy thread when a block could not be written.
    bool CopyError() const { return copyError_.load(); }

private:
    bool AppendToLast(const ScanImageLayout& layout, const std::uint8_t* data, std::size_t byteSize);
    void Work();

    CImageBuffer* target_;
    std::int32_t maxQueued_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<CScanDataBlock>> blocks_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finish_{false};
    std::atomic<bool> copyError_{false};
    std::atomic<bool> ended_{false};
    std::mutex endLock_;
    std::condition_variable endChanged_;
    std::thread worker_;
};

// Writes a block into the image at its place; false when it does not fit the image or a row
// cannot be reached.
bool CopyBlockToImage(std::span<const std::uint8_t> data, const ScanImageLayout& layout, CImageBuffer& target);
// Writes a block into a plain top-down pixel buffer of three 8-bit channels (reversed for BGR);
// false when it does not fit.
bool CopyBlockToBuffer(std::span<const std::uint8_t> data, const ScanImageLayout& layout, std::uint8_t* bits,
                       std::size_t rowBytes, std::int32_t width, std::int32_t height, bool bgr);
// A block in top-down image orientation into a bottom-up 24-bit bitmap.
bool CopyBlockToBitmap(std::span<const std::uint8_t> data, const ScanImageLayout& layout, CDibBitmap& bitmap);

} // namespace pexora::core
