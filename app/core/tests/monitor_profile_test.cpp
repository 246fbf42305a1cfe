// The monitor-profile check over the real colour library, on the profiles of Debian's
// icc-profiles-free and argyll packages, with LittleCMS as the independent reader of each
// profile's device class; and the colour library's errors as statuses.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/colour/monitor_profile.h"
#include "colour/qcmlpq.h"
#include "tests/support/temp_dir.h"

namespace pexora::core {
namespace {

namespace fs = std::filesystem;

// The files are read from the installed packages, and the test below fails if one of them is
// absent.
const char* const kDebianProfiles[] = {
    "/usr/share/color/icc/sRGB.icc",
    "/usr/share/color/icc/Gray.icc",
    "/usr/share/color/icc/LStar-RGB.icc",
    "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc",
    "/usr/share/color/icc/CineLogCurve.icc",
    "/usr/share/color/icc/ITULab.icc",
    "/usr/share/color/argyll/ref/sRGB.icm",
    "/usr/share/color/argyll/ref/ProPhoto.icm",
    "/usr/share/color/argyll/ref/lab2lab.icm",
};

// The device class as LittleCMS reads it.
cmsProfileClassSignature lcmsClass(const fs::path& file) {
    cmsHPROFILE profile = cmsOpenProfileFromFile(file.c_str(), "r");
    // Zero stands for a file that LittleCMS can't open; the caller asserts that the class is not
    // zero before using it.
    if (!profile) return static_cast<cmsProfileClassSignature>(0);
    const cmsProfileClassSignature cls = cmsGetDeviceClass(profile);
    cmsCloseProfile(profile);
    return cls;
}

// No profile is held by the colour library.
bool noProfileOpen() { return QICCProfileSize() == 0; }

// The expected status follows from the class LittleCMS reads, not from a fixed list: 0 for a
// display profile, 25 for any other readable class.
TEST(MonitorProfile, DebianProfilesPassOnlyAsMonitorClass) {
    int monitors = 0;
    int others = 0;
    for (const char* file : kDebianProfiles) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(fs::exists(file)) << "icc-profiles-free and argyll must be installed";
        const cmsProfileClassSignature cls = lcmsClass(file);
        ASSERT_NE(cls, 0);
        const std::int32_t status = CheckMonitorProfile(file);
        EXPECT_EQ(status, cls == cmsSigDisplayClass ? 0 : 25);
        (cls == cmsSigDisplayClass ? monitors : others)++;
        EXPECT_TRUE(noProfileOpen());
    }
    // These counts keep the loop from passing on one kind of profile only, which would leave
    // either the 0 or the 25 result untested.
    EXPECT_GT(monitors, 0);
    EXPECT_GE(others, 3) << "abstract, colour-space and input profiles are among them";
}

TEST(MonitorProfile, DamagedAndMissingFilesGiveTheirStatusAndLeaveNothingOpen) {
    testing::TempDir dir;
    const auto original = testing::readBytes("/usr/share/color/icc/sRGB.icc");
    // An ICC header is 128 bytes long. The patches below write at offsets 8 and 12 through
    // std::copy, which checks no bounds, so the original must reach past them.
    ASSERT_GT(original.size(), 128u);
    // Each call patches a new copy of the original, so a damaged file differs from the good
    // profile in the given bytes alone.
    auto patched = [&](const char* name, std::size_t offset, std::vector<std::uint8_t> bytes) {
        auto copy = original;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(offset));
        testing::writeBytes(dir / name, copy);
        return dir / name;
    };
    // Bytes 12 to 15 of the header hold the device class and byte 8 the major version. Reading the
    // class back with LittleCMS proves that the patch made a valid printer profile, so its 25
    // comes from the class and not from damage.
    const fs::path printer = patched("printer.icc", 12, {'p', 'r', 't', 'r'});
    ASSERT_EQ(lcmsClass(printer), cmsSigOutputClass);
    const fs::path version1 = patched("version1.icc", 8, {0x01});
    const fs::path unknownClass = patched("unknown.icc", 12, {'x', 'y', 'z', 'w'});
    // 60 bytes end inside the header, so this file exists but can't be read as a profile: 30,
    // where a missing file gives 29.
    testing::writeBytes(dir / "short.icm", std::vector<std::uint8_t>(original.begin(), original.begin() + 60));

    struct Case {
        fs::path file;
        std::int32_t status;
    };
    const Case cases[] = {
        {printer, 25},
        {version1, 27},
        {unknownClass, 27},        // the class query fails; the profile is closed all the same
        {dir / "short.icm", 30},
        {dir / "missing.icm", 29},
        {"", 29},
    };
    // The open count is checked after every case, since a profile left open by one failure would
    // also upset the cases after it. An empty path counts as a missing file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        EXPECT_EQ(CheckMonitorProfile(c.file.string()), c.status);
        EXPECT_TRUE(noProfileOpen());
    }
}

// The last three rows are codes without a status of their own (0, 4 and -1). They become 1, a
// failure, so an unknown error can't pass for the success value 0.
TEST(MonitorProfile, EveryColourErrorBecomesAFailureStatus) {
    const std::pair<std::int32_t, std::int32_t> table[] = {
        {1, 1},   {2, 7},   {3, 26},  {16, 27}, {17, 28}, {18, 29},
        {19, 30}, {20, 31}, {21, 32}, {0, 1},   {4, 1},   {-1, 1},
    };
    for (auto [colour, status] : table) EXPECT_EQ(ProfileErrorToCode(colour), status) << colour;
}

} // namespace
} // namespace pexora::core
