/*
 * Keeps an item's bitmap as a BMP stream and reads it back on demand. WithBitmap tries a temporary
 * file first and falls back to memory, and ReadBitmap uses whichever of the two the item holds.
 * File access goes through a stream that borrows the item's descriptor and starts at offset 0 each
 * time it is constructed.
 */
#include "app/qt/gallery/gallery_item.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace pexora::ui {

namespace {

constexpr float kStoredDotsPerInch = 96.0f;

// A byte stream over an open file descriptor, with its own position (pread and pwrite).
class DescriptorStream final : public core::ByteStream {
public:
    // The descriptor is borrowed and not closed here, so the file object must outlive the stream.
    explicit DescriptorStream(int fd) : fd_(fd) {}

    std::size_t Read(std::span<std::uint8_t> out) override {
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(pos_ + done));
            // An interrupted call is repeated and a short read continued; end of file and an error
            // both show only as a count below out.size().
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        pos_ += done;
        return done;
    }

    bool Write(std::span<const std::uint8_t> data) override {
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(pos_ + done));
            if (n < 0 && errno == EINTR) continue;
            // After a failure pos_ stays where it was, although part of the data may already be in
            // the file.
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        pos_ += done;
        return true;
    }

    std::uint64_t Position() const override { return pos_; }
    bool Seek(std::uint64_t position) override {
        pos_ = position;
        return true;
    }
    std::uint64_t Remaining() const override {
        struct stat st {};
        // Seek accepts a position past the end; the answer is then 0, where the unsigned
        // difference would wrap.
        if (::fstat(fd_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < pos_) return 0;
        return static_cast<std::uint64_t>(st.st_size) - pos_;
    }

private:
    int fd_;
    std::uint64_t pos_ = 0;
};

} // namespace

GalleryItem GalleryItem::WithBitmap(const core::CDibBitmap& bitmap, std::string label, bool temporaryFile) {
    GalleryItem item;
    item.label = std::move(label);
    item.size = bitmap.GetSize();
    if (temporaryFile && item.StoreInFile(bitmap)) return item;
    // No temporary file could be made or written: the bitmap stays in memory rather than being lost.
    item.file_ = {};
    item.memory_.emplace();
    bitmap.WriteBmp(*item.memory_, kStoredDotsPerInch);
    return item;
}

GalleryItem GalleryItem::LabelOnly(std::string label) {
    GalleryItem item;
    item.label = std::move(label);
    return item;
}

bool GalleryItem::StoreInFile(const core::CDibBitmap& bitmap) {
    file_ = platform::TemporaryFile::create({}, "Gal");
    if (!file_ || ::ftruncate(file_.fd(), 0) != 0) return false;
    DescriptorStream stream(file_.fd());
    return bitmap.WriteBmp(stream, kStoredDotsPerInch) == 1;
}

bool GalleryItem::ReadBitmap(core::CDibBitmap& out) const {
    if (file_) {
        DescriptorStream stream(file_.fd());
        return out.Read(stream) == 1;
    }
    if (memory_) {
        // The memory stream keeps its position between calls, so each read has to rewind it first.
        memory_->Seek(0);
        return out.Read(*memory_) == 1;
    }
    return false;
}

} // namespace pexora::ui
