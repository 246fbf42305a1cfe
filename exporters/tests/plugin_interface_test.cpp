// What a host sees of each plug-in before it exports: the exported names, the type codes each
// accepts, the EXPORTINFO records, the description and the filter line built from them.
#include <set>
#include <sstream>

#include "exporters/common/format_codes.h"
#include "test_support.h"

namespace pexora::exporters::testing {
namespace {

// What each plug-in is expected to report. The order of the extensions counts: they are compared
// as a list, the first names the files of the entry-point test, and the last is tried against
// handlesFile.
struct PluginFacts {
    std::string name;
    std::set<int> accepted;
    std::vector<std::string> extensions;
    std::string filter;
};

const std::vector<PluginFacts> kPlugins = {
    {"JPEG", {11, 14, 16}, {".JPG", ".JPE", ".JPEG"}, "JPEG (*.JPG;*.JPE;*.JPEG)|*.JPG;*.JPE;*.JPEG|"},
    {"TIFF", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, {".TIF", ".TIFF"},
     "TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|"},
    {"BMP", {1, 4, 8, 11, 14, 16}, {".BMP"}, "BMP (*.BMP)|*.BMP|"},
};

void PrintTo(const PluginFacts& p, std::ostream* os) { *os << p.name; }

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF, which a plain char can hold.
std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class PluginInterface : public ::testing::TestWithParam<PluginFacts> {};

TEST_P(PluginInterface, ExportsExactlyTheEntryPointsAndResourceLookup) {
    const auto r = run("nm -D --defined-only '" + pluginPath(GetParam().name).string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::set<std::string> names;
    std::istringstream lines(r.out);
    // nm puts the symbol name last, so the text after the last space is taken. In a line without a
    // space rfind gives npos, npos + 1 wraps to 0, and the whole line is kept.
    for (std::string line; std::getline(lines, line);) names.insert(line.substr(line.rfind(' ') + 1));
    // The sets must be equal, so a helper symbol exported by accident fails the test just as a
    // missing entry point does.
    EXPECT_EQ(names, (std::set<std::string>{"ExportInfoProc", "ImageExportProc", "ImageExportExProc",
                                            "ImageExportWithDataProc", "ImageExportMapProc", "GexFindResource",
                                            "GexLoadString"}));
}

TEST_P(PluginInterface, AcceptsItsTypeCodesOnly) {
    auto plugin = loadPlugin(GetParam().name);
    ASSERT_TRUE(plugin);
    // Goes past both ends of the range 1 to 18. It includes 0, which an export takes as "derive
    // the code" but which no plug-in accepts as a code.
    for (int code = -1; code <= 20; ++code)
        EXPECT_EQ(plugin->accepts(code), GetParam().accepted.count(code) == 1) << "code " << code;
}

TEST_P(PluginInterface, ResourcesGiveExtensionsDescriptionAndFilter) {
    auto plugin = loadPlugin(GetParam().name);
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->extensions(), GetParam().extensions);
    EXPECT_EQ(plugin->description(), GetParam().name);
    EXPECT_EQ(plugin->filterEntry(), GetParam().filter);

    // Every record names the plug-in's own file, NUL-padded to 32 bytes.
    std::uint32_t size = 0;
    // Asked for in lower case here, so the type name has to be found whatever its case.
    const auto* bytes = static_cast<const char*>(plugin->findResource("exportinfo", 1000, &size));
    ASSERT_NE(bytes, nullptr);
    // One 40-byte record for each extension, 120 bytes for JPEG's three. The file name fills the
    // last 32 bytes of a record, from byte 8 on.
    ASSERT_EQ(size, 40u * GetParam().extensions.size());
    for (std::uint32_t i = 0; i < size / 40; ++i)
        EXPECT_EQ(std::string(bytes + 40 * i + 8, 32), GetParam().name + ".GEX" + std::string(32 - GetParam().name.size() - 4, '\0'));
    EXPECT_EQ(plugin->findResource("EXPORTINFO", 1001, &size), nullptr);
    // The variable still held the length from the lookup that succeeded, so a failed lookup must
    // set it to 0 itself.
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(plugin->findResource("STRING", 1000, &size), nullptr);

    // The records hold upper-case extensions and the path a lower-case one, so the match must
    // ignore case.
    EXPECT_TRUE(plugin->handlesFile("/x/photo" + lowerCase(GetParam().extensions.back())));
    EXPECT_FALSE(plugin->handlesFile("/x/photo"));
}

TEST_P(PluginInterface, LoadStringCutsToTheBufferLikeTheWindowsCall) {
    auto plugin = loadPlugin(GetParam().name);
    ASSERT_TRUE(plugin);
    // Filled with letters so that the terminating NUL checked below can only come from the call.
    char buf[3] = {'x', 'x', 'x'};
    // Three bytes hold two characters and the NUL: "JPEG" is cut to "JP", and the result 2 does
    // not count the NUL.
    EXPECT_EQ(plugin->loadString(2000, buf, 3), 2);
    EXPECT_EQ(std::string(buf), GetParam().name.substr(0, 2));
    // An unknown id gives 0 and must also empty the buffer, which still held the cut name.
    EXPECT_EQ(plugin->loadString(2001, buf, 3), 0);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(plugin->loadString(2000, buf, 0), 0);
}

class PluginEntryPoints : public ScratchFolder, public ::testing::WithParamInterface<PluginFacts> {};

TEST_P(PluginEntryPoints, EveryEntryPointWritesTheSamePicture) {
    auto plugin = loadPlugin(GetParam().name);
    ASSERT_TRUE(plugin);
    // The oldest entry point always reads bottom-up, so the image is handed over that way.
    auto image = host::layOut(makePicture(13, 5, 3, 8), 16, true);
    const std::string ext = lowerCase(GetParam().extensions.front());
    // Every pass compares its file with e0, so the entry point listed first in the loop must be
    // the one with the value 0.
    const fs::path first = path("e0" + ext);
    for (const auto entry : {host::EntryPoint::Map, host::EntryPoint::WithData, host::EntryPoint::Ex,
                             host::EntryPoint::Plain}) {
        const auto name = path("e" + std::to_string(static_cast<int>(entry)) + ext);
        ASSERT_EQ(host::runExport(*plugin, entry, host::SourceKind::Memory, *image, name, {}), 0);
        EXPECT_EQ(differingPixels(name, first), "0");
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, PluginEntryPoints, ::testing::ValuesIn(kPlugins),
                         [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Plugins, PluginInterface, ::testing::ValuesIn(kPlugins),
                         [](const auto& info) { return info.param.name; });

TEST(FormatCodes, ZeroIsDerivedFromChannelsAndBits) {
    struct Case {
        int channels, bits, code;
    };
    // The last number is the expected code. 0 means that no code fits, as for two channels or for
    // one channel of 2 bits.
    for (const Case c : {Case{1, 1, 1}, Case{1, 4, 4}, Case{1, 8, 8}, Case{1, 16, 10}, Case{3, 5, 9},
                         Case{3, 8, 11}, Case{3, 16, 18}, Case{4, 8, 12}, Case{2, 8, 0}, Case{1, 2, 0},
                         Case{4, 16, 0}})
        EXPECT_EQ(effectiveCode(0, c.channels, c.bits), c.code) << c.channels << "x" << c.bits;
    // A code that is given wins over the derived one: 3 channels of 8 bits alone would give 11.
    EXPECT_EQ(effectiveCode(16, 3, 8), 16);
}

} // namespace
} // namespace pexora::exporters::testing
