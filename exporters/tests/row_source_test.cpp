// The row source: windows over a mapping, reads from a file, and every range checked against
// the data that is really there.
#include <sys/mman.h>
#include <unistd.h>

#include "exporters/common/row_source.h"
#include "test_support.h"

namespace pexora::exporters::testing {
namespace {

constexpr std::uint64_t MB = 1024 * 1024;

// A memory-file mapping whose byte i holds the low byte of (i / 4096 + i).
class MappedImage {
public:
    explicit MappedImage(std::uint64_t size) : fd_(::memfd_create("row-source-test", MFD_CLOEXEC)), size_(size) {
        EXPECT_GE(fd_, 0);
        std::vector<std::uint8_t> chunk(MB);
        for (std::uint64_t base = 0; base < size; base += MB) {
            const std::uint64_t n = std::min(MB, size - base);
            for (std::uint64_t i = 0; i < n; ++i) chunk[i] = expected(base + i);
            EXPECT_EQ(::pwrite(fd_, chunk.data(), n, static_cast<off_t>(base)), static_cast<ssize_t>(n));
        }
    }
    ~MappedImage() { ::close(fd_); }
    static std::uint8_t expected(std::uint64_t i) { return static_cast<std::uint8_t>(i / 4096 + i); }
    int fd() const { return fd_; }

private:
    int fd_;
    std::uint64_t size_;
};

TEST(RowSource, MappingIsReadThroughWindowsOfTheUnitClippedToTheData) {
    MappedImage image(40 * MB);
    RowSource source({nullptr, image.fd(), -1, 40 * MB}, /*tryWholeView=*/false, 64 * 1024);
    struct Step {
        std::uint64_t offset, length, windowOffset, windowSize;
        unsigned maps;
    };
    const Step steps[] = {
        {0, 3000, 0, 16 * MB, 1},
        {3000, 3000, 0, 16 * MB, 1},                // same window: no new view
        {17 * MB, 3000, 16 * MB, 16 * MB, 2},
        {16 * MB - 1000, 3000, 0, 32 * MB, 3},      // straddles a boundary: two units
        {32 * MB + 5, 3000, 32 * MB, 8 * MB, 4},    // the last window ends with the data
        {40 * MB - 3000, 3000, 32 * MB, 8 * MB, 4},
    };
    for (const auto& s : steps) {
        const std::uint8_t* p = source.fetch(s.offset, s.length);
        ASSERT_NE(p, nullptr) << s.offset;
        EXPECT_EQ(source.windowOffset(), s.windowOffset) << s.offset;
        EXPECT_EQ(source.windowSize(), s.windowSize) << s.offset;
        EXPECT_EQ(source.windowMaps(), s.maps) << s.offset;
        EXPECT_EQ(p[0], MappedImage::expected(s.offset));
        EXPECT_EQ(p[s.length - 1], MappedImage::expected(s.offset + s.length - 1));
    }
    EXPECT_FALSE(source.usesWholeView());
}

TEST(RowSource, RangesOutsideTheDataAreRefusedForEverySource) {
    MappedImage image(MB);
    std::vector<std::uint8_t> memory(MB);
    // The mapping claims more than the descriptor holds: only what is there may be read.
    RowSource mapped({nullptr, image.fd(), -1, 2 * MB}, true);
    EXPECT_TRUE(mapped.usesWholeView());
    EXPECT_NE(mapped.fetch(MB - 10, 10), nullptr);
    EXPECT_EQ(mapped.fetch(MB - 10, 11), nullptr);
    EXPECT_EQ(mapped.fetch(~std::uint64_t{0} - 5, 10), nullptr);

    RowSource file({nullptr, -1, image.fd(), 0}, false);
    const std::uint64_t beyond4GB = (std::uint64_t{1} << 32) + 16;
    EXPECT_EQ(file.fetch(beyond4GB, 10), nullptr);
    EXPECT_EQ(file.fetch(MB - 5, 10), nullptr); // the file ends inside the row
    const std::uint8_t* p = file.fetch(MB - 10, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[9], MappedImage::expected(MB - 1));

    RowSource sizedMemory({memory.data(), -1, -1, MB}, false);
    EXPECT_EQ(sizedMemory.fetch(MB, 1), nullptr);
    EXPECT_EQ(sizedMemory.fetch(10, 20), memory.data() + 10);

    RowSource none({}, true);
    EXPECT_FALSE(none.hasSource());
    EXPECT_EQ(none.fetch(0, 1), nullptr);
}

TEST(RowSource, MemoryComesFirstAndTheMappingIsThenNeverMapped) {
    MappedImage image(MB);
    std::vector<std::uint8_t> memory(16, 7);
    RowSource source({memory.data(), image.fd(), -1, 16}, true);
    EXPECT_EQ(source.fetch(4, 4), memory.data() + 4);
    EXPECT_FALSE(source.usesWholeView());
    EXPECT_EQ(source.windowMaps(), 0u);
}

} // namespace
} // namespace pexora::exporters::testing
