/*
 * Checks shared memory mappings, temporary files and atomic file replacement against the real file
 * system. A mapping is reached through its descriptor or a duplicate of it, and views made from
 * either must show the same bytes. Temporary files and uncommitted writers clean up when they go
 * out of scope, so those tests use inner blocks and then look at what is left in the folder.
 * Failing inputs such as bad ranges, missing folders and the null handle must be reported by an
 * empty or false result.
 */
#include "platform/file_mapping.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace pexora::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    // Since 7 is odd, the byte sequence repeats only after 256 bytes, so a view that starts a few
    // bytes off does not compare equal.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

// Counts direct entries of any kind, which lets the tests notice a leftover temporary file without
// knowing its generated name.
int entriesIn(const fs::path& folder) {
    int n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

TEST(PageFileMapping, ViewsOfOneMappingShareTheBytesAcrossDescriptors) {
    // 12388 bytes is not a whole number of 4096-byte pages, so the size reported must be the one
    // asked for and not a rounded one.
    const std::size_t size = 3 * 4096 + 100;
    PageFileMapping mapping = PageFileMapping::create(size, "image");
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping.size(), size);
    EXPECT_EQ(fileSize(mapping.fd()), static_cast<std::int64_t>(size));

    // A length of 0 asks for everything from the offset to the end, here the full 12388 bytes.
    MappedView whole = MappedView::map(mapping.fd(), 0, 0, MapAccess::ReadWrite);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole.size(), size);
    EXPECT_EQ(whole.data()[size - 1], 0); // a new mapping reads as zeros
    auto bytes = pattern(size);
    std::copy(bytes.begin(), bytes.end(), whole.data());

    // The handle handed to another module is a duplicate descriptor; an unaligned view of it
    // sees the same bytes.
    UniqueFd handed = duplicateFd(mapping.fd());
    ASSERT_TRUE(handed);
    // mmap takes only page-aligned file offsets. With 4096-byte pages the range really starts at
    // 4096, and data() has to point 904 bytes into it.
    MappedView part = MappedView::map(handed.get(), 5000, 300, MapAccess::Read);
    ASSERT_TRUE(part);
    ASSERT_EQ(part.size(), 300u);
    EXPECT_TRUE(std::equal(part.data(), part.data() + 300, bytes.begin() + 5000));

    // Ranges outside the mapping are refused rather than faulting later.
    EXPECT_FALSE(MappedView::map(mapping.fd(), size - 10, 11, MapAccess::Read));
    // With length 0 the offset must still lie inside the mapping: one past the end is refused, and
    // so is the end itself, where nothing is left to map.
    EXPECT_FALSE(MappedView::map(mapping.fd(), size + 1, 0, MapAccess::Read));
    EXPECT_FALSE(MappedView::map(mapping.fd(), size, 0, MapAccess::Read));
    EXPECT_FALSE(MappedView::map(kNoHandle, 0, 1, MapAccess::Read));

    MappedView moved = std::move(part);
    EXPECT_FALSE(part); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.data()[0], bytes[5000]);
}

TEST(TemporaryFile, UniqueFilesRemovedUnlessKept) {
    TempDir dir;
    fs::path kept;
    {
        TemporaryFile a = TemporaryFile::create(dir.path(), "scan");
        // Folder and prefix are the same as for a, which still exists, so the names can differ
        // only in their generated part.
        TemporaryFile b = TemporaryFile::create(dir.path(), "scan");
        ASSERT_TRUE(a && b);
        EXPECT_NE(a.path(), b.path());
        EXPECT_EQ(a.path().parent_path(), dir.path());
        EXPECT_EQ(a.path().filename().string().rfind("scan", 0), 0u);
        ASSERT_EQ(::write(a.fd(), "abc", 3), 3);
        EXPECT_EQ(fileSize(a.fd()), 3);
        // A file grown for a mapping, never shrunk; a file-backed view writes through.
        ASSERT_TRUE(growFile(b.fd(), 4096));
        // Asking for 100 bytes succeeds because the file already has 4096, and its size stays as
        // it is.
        ASSERT_TRUE(growFile(b.fd(), 100));
        EXPECT_EQ(fileSize(b.fd()), 4096);
        EXPECT_FALSE(growFile(kNoHandle, 1));
        MappedView view = MappedView::map(b.fd(), 0, 4096, MapAccess::ReadWrite);
        ASSERT_TRUE(view);
        view.data()[10] = 0x5A;
        EXPECT_TRUE(view.flush());
        EXPECT_EQ(testing::readFile(b.path())[10], 0x5A);
        // After keep() the file outlives b. The block then ends, a is removed, and one entry
        // remains in the folder.
        b.keep();
        kept = b.path();
    }
    EXPECT_EQ(entriesIn(dir.path()), 1);
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(TemporaryFile::create(dir / "missing-folder"));
}

TEST(AtomicFileWriter, ReplacesOnlyOnCommitAndLeavesNoTemporaryFiles) {
    TempDir dir;
    const fs::path target = dir / "preference.dat";
    testing::writeFile(target, "old contents");
    ::chmod(target.c_str(), 0640);

    {
        // The block limits the writer's life: its destructor has to discard the unfinished bytes
        // before the target is looked at again.
        AtomicFileWriter writer(target);
        ASSERT_TRUE(writer.ok());
        EXPECT_TRUE(writer.write(std::string_view("half written")));
        // dropped without commit: a failed save
    }
    EXPECT_EQ(testing::readFile(target), "old contents");
    EXPECT_EQ(entriesIn(dir.path()), 1);

    auto bytes = pattern(10000);
    ASSERT_TRUE(writeFileAtomically(target, bytes));
    std::string back = testing::readFile(target);
    // The file comes back as char, which may be signed; without the cast, bytes above 127 would
    // not match the pattern.
    EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes.begin(), bytes.end(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // a replaced file keeps its permissions
    EXPECT_EQ(entriesIn(dir.path()), 1);

    // A new file; a missing folder fails.
    ASSERT_TRUE(writeFileAtomically(dir / "new.txt", std::string_view("")));
    EXPECT_TRUE(fs::exists(dir / "new.txt"));
    EXPECT_FALSE(writeFileAtomically(dir / "no/such/folder.txt", std::string_view("x")));
}

} // namespace
} // namespace pexora::platform
