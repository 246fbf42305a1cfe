// The command-line host: a PPM or PGM file in, the plug-in's file out, failures as exit codes.
#include "test_support.h"

namespace pexora::exporters::testing {
namespace {

class CommandLineHost : public ScratchFolder {
protected:
    // Builds one shell line with each path in single quotes, so spaces in a path are harmless but
    // a single quote would end it early. The options stay unquoted so that the shell splits them
    // into separate arguments.
    CommandResult exportFile(const std::string& plugin, const fs::path& in, const fs::path& out,
                             const std::string& options = "") {
        return run(std::string(PEXORA_EXPORT_TOOL) + " '" + pluginPath(plugin).string() + "' '" + in.string() +
                   "' '" + out.string() + "' " + options);
    }
};

TEST_F(CommandLineHost, WritesSixteenAndEightBitPicturesFromEachSource) {
    // 21 pixels give rows of 126 bytes here and 21 in the grey file; neither is a multiple of 4,
    // so a slip over row padding would shift the pixels.
    ASSERT_TRUE(host::writePnm(path("rgb16.ppm"), makePicture(21, 11, 3, 16)));
    ASSERT_TRUE(host::writePnm(path("grey8.pgm"), makePicture(21, 11, 1, 8)));
    struct Case {
        std::string plugin, in, out, options;
    };
    const Case cases[] = {
        {"TIFF", "rgb16.ppm", "a.tif", "--source mapping --bottom-up"},
        {"TIFF", "rgb16.ppm", "b.tif", "--type 13 --source file"},
        {"TIFF", "grey8.pgm", "c.tif", "--entry plain"},
        {"BMP", "grey8.pgm", "d.bmp", "--source file --bottom-up"},
    };
    for (const auto& c : cases) {
        const auto r = exportFile(c.plugin, path(c.in), path(c.out), c.options);
        ASSERT_EQ(r.exitCode, 0) << c.out << ": " << r.err;
        // The comparison is with the input picture, so the bottom-up cases must come out upright
        // too.
        EXPECT_EQ(differingPixels(path(c.out), path(c.in)), "0") << c.out;
    }
    const auto jpeg = exportFile("JPEG", path("grey8.pgm"), path("e.jpg"), "--quality 90 --dpi 72,96");
    ASSERT_EQ(jpeg.exitCode, 0) << jpeg.err;
    // djpeg writes its trace to stderr. Two unequal densities show that they are not swapped.
    EXPECT_NE(run("djpeg -verbose -verbose '" + path("e.jpg").string() + "' >/dev/null").err.find("density 72x96"),
              std::string::npos);
}

TEST_F(CommandLineHost, ReportsRefusalsAndBadInput) {
    ASSERT_TRUE(host::writePnm(path("rgb16.ppm"), makePicture(4, 4, 3, 16)));
    const auto refused = exportFile("JPEG", path("rgb16.ppm"), path("x.jpg"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("status 7"), std::string::npos) << refused.err;
    // The header promises 4 x 4 pixels of 3 bytes, 48 in all, but only 2 follow.
    writeBytes(path("bad.ppm"), {'P', '6', '\n', '4', ' ', '4', '\n', '2', '5', '5', '\n', 1, 2});
    EXPECT_EQ(exportFile("BMP", path("bad.ppm"), path("x.bmp")).exitCode, 2);
    EXPECT_EQ(folderNames(dir_), (std::vector<std::string>{"bad.ppm", "rgb16.ppm"}));
}

} // namespace
} // namespace pexora::exporters::testing
