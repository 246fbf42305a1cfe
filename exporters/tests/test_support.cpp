/*
 * Supplies the exporter tests with inputs and checks: plug-ins loaded from the build, synthetic
 * pictures, an installed ICC profile and a pixel comparison by an outside tool. loadPlugin and
 * sampleIccProfile record a failure without stopping the test and still return, so the caller has
 * to check what it gets. The paths a fixture hands out build on dir_, which SetUp fills before
 * each test body.
 */
#include "test_support.h"

#include <algorithm>

namespace pexora::exporters::testing {

std::vector<std::string> folderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

fs::path pluginPath(const std::string& name) { return fs::path(PEXORA_EXPORTER_DIR) / (name + ".gex"); }

std::unique_ptr<host::ExporterPlugin> loadPlugin(const std::string& name) {
    std::string error;
    auto plugin = host::ExporterPlugin::load(pluginPath(name), &error);
    EXPECT_TRUE(plugin) << error;
    return plugin;
}

host::Picture makePicture(int width, int height, int channels, int bits) {
    host::Picture p;
    p.width = width;
    p.height = height;
    p.channels = channels;
    p.bits = bits;
    const int full = bits == 16 ? 65535 : 255;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // Distinct ramps per channel; rows differ so a flipped or shifted row shows.
                const long v = (static_cast<long>(x) * (97 + 31 * c) + static_cast<long>(y) * (53 + 17 * c) * 3 +
                                c * 4099) * (bits == 16 ? 251 : 1);
                // The remainder wraps instead of clamping: at 8 bits, x = 3 in row 0 of channel 0
                // gives 291, stored as 35.
                p.samples.push_back(static_cast<std::uint16_t>(v % (full + 1)));
            }
    return p;
}

std::vector<std::uint8_t> sampleIccProfile() {
    auto bytes = readBytes("/usr/share/color/icc/sRGB.icc");
    EXPECT_GT(bytes.size(), 128u) << "the free ICC profiles are not installed";
    return bytes;
}

std::string sourceAndOrderName(host::SourceKind source, bool bottomUp) {
    // Indexed by the enumerator's value, so the order must follow SourceKind.
    static const char* const kSources[] = {"Memory", "Mapping", "File"};
    return std::string(kSources[static_cast<int>(source)]) + (bottomUp ? "BottomUp" : "TopDown");
}

std::string differingPixels(const fs::path& a, const fs::path& b) {
    const auto r = run("compare -metric AE '" + a.string() + "' '" + b.string() + "' null:");
    // compare exits with 0 for equal images and 1 for differing ones, and prints the count on
    // stderr in both cases; other codes mean it could not compare.
    if (r.exitCode != 0 && r.exitCode != 1) return "-1 " + r.err;
    return r.err;
}

void ScratchFolder::SetUp() {
    dir_ = scratch_.path();
    // A fatal failure here makes GoogleTest skip the test body, so no test writes to a path
    // without a folder.
    ASSERT_FALSE(dir_.empty());
}

// The folder goes with the fixture.
void ScratchFolder::TearDown() {}

} // namespace pexora::exporters::testing
