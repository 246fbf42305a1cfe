/*
 * Hands out byte ranges of an image from memory, a mapping or a file, in that order of preference
 * when several are given. fetch picks the source: memory is pointed into directly, a mapping is
 * served from one whole view or from a window that moves with the requests, and a file is read
 * into readBuffer_. The window and the buffer are reused, so a later fetch can invalidate an
 * earlier pointer.
 */
#include "exporters/common/row_source.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pexora::exporters {

RowSource::RowSource(const ImageSource& image, bool tryWholeView, std::uint64_t granularity)
    : image_(image), granularity_(granularity ? granularity : kDefaultGranularity) {
    if (image_.pixels || image_.mappingFd < 0) return;
    // A view beyond the end of the descriptor's data would fault on access: never map past it.
    struct stat st {};
    if (::fstat(image_.mappingFd, &st) != 0 || st.st_size < 0) return;
    // The smaller of the stated size and the real one. It stays 0 if fstat fails, and fetchMapped
    // then refuses any range that is not empty.
    mappedSize_ = std::min<std::uint64_t>(image_.dataSize, static_cast<std::uint64_t>(st.st_size));
    if (tryWholeView && mappedSize_ > 0) {
        void* view = ::mmap(nullptr, mappedSize_, PROT_READ, MAP_SHARED, image_.mappingFd, 0);
        if (view != MAP_FAILED) wholeView_ = static_cast<std::uint8_t*>(view);
    }
}

RowSource::~RowSource() {
    if (wholeView_) ::munmap(wholeView_, mappedSize_);
    unmapWindow();
}

bool RowSource::hasSource() const {
    return image_.pixels || image_.mappingFd >= 0 || image_.fileFd >= 0;
}

bool RowSource::mayHold(std::uint64_t bytes) const {
    if (image_.pixels) return !image_.dataSize || bytes <= image_.dataSize;
    if (image_.mappingFd >= 0) return bytes <= mappedSize_;
    if (image_.fileFd >= 0) {
        struct stat st {};
        return ::fstat(image_.fileFd, &st) == 0 && st.st_size >= 0 && bytes <= static_cast<std::uint64_t>(st.st_size);
    }
    return false;
}

const std::uint8_t* RowSource::fetch(std::uint64_t offset, std::uint64_t length) {
    if (image_.pixels) {
        // Memory given with a size is checked against it; without one the host vouches for it.
        if (image_.dataSize && (offset > image_.dataSize || length > image_.dataSize - offset)) return nullptr;
        return image_.pixels + offset;
    }
    if (image_.mappingFd >= 0) return fetchMapped(offset, length);
    if (image_.fileFd >= 0) return fetchFromFile(offset, length);
    return nullptr;
}

const std::uint8_t* RowSource::fetchMapped(std::uint64_t offset, std::uint64_t length) {
    // Subtracting, rather than adding offset and length, keeps the test right when the sum would
    // overflow.
    if (offset > mappedSize_ || length > mappedSize_ - offset) return nullptr;
    if (wholeView_) return wholeView_ + offset;

    const std::uint64_t unit = kUnitsPerWindow * granularity_;
    // Windows start on multiples of the unit, 16 MiB by default, as mmap needs a page-aligned
    // offset. For offset 16777000 and length 1000 the start is 0, the lead 16777000 and the size
    // two units, 33554432, before it is cut to the data.
    const std::uint64_t start = offset / unit * unit;
    const std::uint64_t lead = offset - start;
    std::uint64_t size = (lead + length + unit - 1) / unit * unit;
    if (size > mappedSize_ - start) size = mappedSize_ - start;

    if (start != windowOffset_ || size != windowSize_ || !windowView_) {
        // Must run before windowSize_ changes, since munmap needs the size of the old view.
        unmapWindow();
        windowOffset_ = start;
        windowSize_ = size;
        void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, image_.mappingFd, static_cast<off_t>(start));
        ++windowMaps_;
        windowView_ = view == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(view);
    }
    return windowView_ ? windowView_ + lead : nullptr;
}

const std::uint8_t* RowSource::fetchFromFile(std::uint64_t offset, std::uint64_t length) {
    // Grows but never shrinks, so rows of equal length allocate once.
    if (readBuffer_.size() < length) {
        try {
            readBuffer_.resize(length);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    std::uint64_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(image_.fileFd, readBuffer_.data() + done, length - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return nullptr; // error, or the file ends inside the row
        done += static_cast<std::uint64_t>(n);
    }
    return readBuffer_.data();
}

void RowSource::unmapWindow() {
    if (windowView_) ::munmap(windowView_, windowSize_);
    windowView_ = nullptr;
}

} // namespace pexora::exporters
