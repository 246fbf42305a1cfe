// A final scan corrected and saved the way the program does it: a 16-bit scan of a simulated
// frame through the real scanner library, placed in each storage of an image buffer, corrected
// (hue/saturation/lightness, selective colour, unsharp mask) and written by the real TIFF plug-in
// from memory, from the mapping handle and from the temporary file's descriptor.
#include <gtest/gtest.h>

#include <cstring>

#include "app/core/correction/luma_chroma.h"
#include "app/core/correction/unsharp_mask.h"
#include "app/core/image/image_buffer.h"
#include "app/core/tests/library_session.h"
#include "exporters/host/plugin_library.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace pexora::core {
namespace {

// Takes one simulated 16-bit scan and puts the same pixels through the same corrections in a heap
// buffer, a mapping and a temporary file, then has the TIFF plug-in write each result. When the
// session does not open, the scan is an empty image, and the checks at the head of the test are
// there to stop on it. The heap pass has to run first: its corrected rows and its heap.tif are
// what the later passes are compared with.
test::ProgressRecorder::Image finalScan() {
    fixtures::LibrarySession session(8, "holder=strip&frames=6&warmup=0");
    if (!session.open()) return {};
    HostImageAbility ability{};
    // A fatal assertion needs a function returning void, so in this one a failure is only recorded
    // and the scan goes on.
    EXPECT_EQ(session.lib.imageAbility(0, FILM_FORMAT_35MM, &ability), 0);
    ScanJobParams job{};
    job.filmFormat = FILM_FORMAT_35MM;
    job.filmType = FILM_MODE_COLOUR_POSITIVE;
    job.frameNumber = 1;
    job.bytesPerSample = 2;
    job.exposure[3] = -0.5;
    job.colorSpace = COLOR_SPACE_NO_MATCHING;
    const int dpi = 300, full = ability.fullSize.resolution;
    job.resolution = static_cast<std::int16_t>(dpi);
    // Scales the full frame to the job's 300 dpi, multiplying in 64 bits before the division
    // truncates: 10000 pixels at 4000 dpi give 10000 * 300 / 4000 = 750.
    job.cropWidth = static_cast<std::int32_t>(static_cast<std::int64_t>(ability.fullSize.width) * dpi / full);
    job.cropHeight = static_cast<std::int32_t>(static_cast<std::int64_t>(ability.fullSize.height) * dpi / full);
    test::ProgressRecorder recorder;
    EXPECT_EQ(session.run(ACTION_SCAN, job, recorder), STATUS_OK);
    return recorder.image();
}

struct Storage {
    const char* name;
    ImageStorage storage;
};

TEST(CorrectedScan, EveryStorageSavesTheSameTiff) {
    const auto scan = finalScan();
    ASSERT_EQ(scan.channels, 3);
    ASSERT_EQ(scan.bytesPerSample, 2);
    ASSERT_GT(scan.lines, 10);
    const std::int32_t w = scan.pixelsPerLine, h = scan.lines;
    // Three channels of two bytes make six bytes a pixel, so rows of 100 pixels start 600 bytes
    // apart in the scan.
    const std::size_t line = static_cast<std::size_t>(w) * 6;

    CCorrectParam settings;
    settings.hue = 12, settings.saturation = 25, settings.lightness = 4;
    settings.selectiveColor[kRangeRed] = {20, -10, 5, 0};
    settings.selectiveColor[kRangeBlue] = {0, 15, -20, 10};
    settings.usmAmount = 160, settings.usmRadius = 12, settings.usmThreshold = 2, settings.usmShadow = 16;

    auto plugin = exporters::host::ExporterPlugin::load(PEXORA_TIFF_PLUGIN);
    ASSERT_TRUE(plugin && plugin->exportMap);
    testing::TempDir dir;
    std::vector<std::uint8_t> heapResult;
    for (const Storage& s : {Storage{"heap", ImageStorage::Heap}, Storage{"mapping", ImageStorage::Mapping},
                             Storage{"file", ImageStorage::TemporaryFile}}) {
        SCOPED_TRACE(s.name);
        CImageBuffer image;
        ASSERT_EQ(image.Create(s.storage, {w, h}, imagetype::kRgb16, false, nullptr, nullptr, 300, 300), 1);
        // The scan's rows lie end to end, while the buffer's are reached only through GetRow, so
        // neither row padding nor row order in the storage matters here.
        for (std::int32_t y = 0; y < h; ++y) std::memcpy(image.GetRow(y), scan.bytes.data() + y * line, line);
        // Source and target are the same image: each correction works on what the one before left,
        // so another order could give other pixels.
        ASSERT_TRUE(ApplyHslToImage(&image, &image, settings.hue, settings.saturation, settings.lightness, false));
        ASSERT_TRUE(ApplySelectiveColorToImage(&image, settings));
        ASSERT_TRUE(ApplySharpenToImage(&image, &image, settings.usmAmount, settings.usmRadius, settings.usmThreshold, settings.usmShadow));

        std::vector<std::uint8_t> result;
        for (std::int32_t y = 0; y < h; ++y) result.insert(result.end(), image.GetRow(y), image.GetRow(y) + line);
        if (s.storage == ImageStorage::Heap) heapResult = result;
        else EXPECT_EQ(result, heapResult);

        const std::string file = (dir / (std::string(s.name) + ".tif")).string();
        // Only the heap pass hands over an address. The other two pass null, which leaves the
        // plug-in the handle or the descriptor to read from.
        const std::uint8_t* pixels = s.storage == ImageStorage::Heap ? image.GetBits() : nullptr;
        const int mapping = image.GetMappingHandle();
        const int fd = image.GetFile();
        // A negative handle means there is no mapping, and the mapped size is then passed as 0.
        const ExportStatus status = plugin->exportMap(
            file.c_str(), image.GetType(), pixels, mapping, fd, mapping >= 0 ? image.GetDataSize() : 0, image.IsBottomUp(), nullptr,
            w, h, 300, 300, static_cast<std::int32_t>(image.GetRowBytes()), 3, 16, image.GetExtra(), nullptr, 0, nullptr, 0, nullptr,
            0, 1, nullptr, 0);
        ASSERT_EQ(status, 0);
        const auto info = testing::runCommand("tiffinfo " + file);
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find("Image Width: " + std::to_string(w) + " Image Length: " + std::to_string(h)), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Bits/Sample: 16"), std::string::npos);
        EXPECT_NE(info.out.find("Samples/Pixel: 3"), std::string::npos);
        if (s.storage != ImageStorage::Heap) {
            // The AE metric counts differing pixels and is printed on standard error, hence the
            // redirection; "0" means the two files match.
            const auto compare = testing::runCommand("compare -metric AE " + file + " " + (dir / "heap.tif").string() + " null: 2>&1");
            EXPECT_EQ(compare.out, "0") << compare.out;
        }
    }
    // The correction did something.
    EXPECT_NE(std::memcmp(heapResult.data(), scan.bytes.data(), heapResult.size()), 0);
}

} // namespace
} // namespace pexora::core
