// The exporter host and the export progress operation over stand-in plug-ins built in the tree
// (one with every entry point, one with the oldest writer only, one without ExportInfoProc, one
// that fails, one with two extensions, one without resources) and the real JPEG, TIFF and BMP
// plug-ins, all in the Exporter folder of a home folder of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/core/core_context.h"
#include "app/core/export/export_progress.h"
#include "app/core/export/exporter_host.h"
#include "app/core/image/image_buffer.h"
#include "app/core/scan/headless_progress.h"
#include "app/core/image/image_types.h"
#include "app/core/scanner/scanner_select.h"
#include "app/core/tests/core_fixtures.h"
#include "app/core/tests/exporter_folder.h"
#include "app/core/tests/storage_cases.h"
#include "platform/registry.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace pexora::core {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// A home folder whose Exporter folder links the real and the stand-in plug-ins.
class ExportFixture : public ::testing::Test {
protected:
    testing::TempDir root;
    testing::ScopedEnv registryEnv{"PEXORA_REGISTRY", (root / "registry.ini").c_str()};
    CoreContext context;
    ScriptedMessages messages;
    fs::path exporter = root / "home" / "Exporter";

    void SetUp() override {
        fixtures::MakeExporterHome(root / "home", root / "registry.ini");
        fixtures::LinkPlugins(root / "home", PEXORA_TEST_EXPORTER_DIR, {"Full", "Legacy", "NoInfo", "Failing", "TwoExt", "NoRes"});
        fixtures::prepareContext(context, root / "program", 0);
        context.setMessageService(&messages);
    }

    // A 7 x 5 RGB picture with distinct bytes, quality 77 in its extra value.
    static void MakeImage(CImageBuffer& image, ImageStorage storage, std::int32_t type = imagetype::kRgb8) {
        ASSERT_EQ(image.Create(storage, {7, 5}, type, true, nullptr, nullptr, 300, 300, 77), 1);
        for (std::int32_t y = 0; y < 5; ++y) {
            std::vector<std::uint8_t> row(static_cast<std::size_t>(image.GetWidth() * image.GetBytesPerPixel()));
            for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(y * 31 + i * 3);
            ASSERT_EQ(image.WritePixels(0, y, row.data(), row.size()), 1);
        }
    }
    static unsigned long SumOf(CImageBuffer& image) {
        unsigned long sum = 0;
        for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
            const std::uint8_t* row = image.GetRow(y);
            for (std::uint32_t i = 0; i < image.GetRowBytes(); ++i) sum += row[i];
        }
        return sum;
    }
    // The ExportError code of an export, 0 when it was written.
    std::int32_t ExportCode(const std::string& path, CImageBuffer& image) {
        CExporterHost host(exporter);
        try {
            host.Export(path, &image);
        } catch (const ExportException& e) {
            return e.code;
        }
        return 0;
    }
};

TEST_F(ExportFixture, FilterListsThePluginsThatTakeTheTypeInNameOrder) {
    const std::map<std::int32_t, std::string> expected = {
        {imagetype::kRgb8,
         "BMP (*.BMP)|*.BMP|Failing test (*.BAD)|*.BAD|Full test (*.TST;*.TEST)|*.TST;*.TEST|"
         "JPEG (*.JPG;*.JPE;*.JPEG)|*.JPG;*.JPE;*.JPEG|Legacy test (*.LEG)|*.LEG|TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF|"
         "TwoExt test (*.TWO;*.ABCDEFG)|*.TWO;*.ABCDEFG||"},
        {imagetype::kRgb16, "Full test (*.TST;*.TEST)|*.TST;*.TEST|TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF||"},
        {99, "|"},
    };
    CExporterHost host(exporter);
    for (const auto& [type, filter] : expected) {
        std::string out = "x";
        host.BuildFilter(out, type);
        EXPECT_EQ(out, "x" + filter) << type;
    }
    CExporterHost nowhere(root / "missing");
    std::string out;
    nowhere.BuildFilter(out, imagetype::kRgb8);
    EXPECT_EQ(out, "|");
}

TEST_F(ExportFixture, ThePluginListingTheExtensionIsChosenWhateverItsCase) {
    const std::map<std::string, std::string> cases = {
        {"/out/image.jpeg", "JPEG"}, {"/out/image.Tif", "TIFF"}, {"/out/image.tiff", "TIFF"},
        {"/out/image.abcdefg", "TwoExt"},   // an extension field filled without a NUL
        {"/out/image.noi", "NoInfo"},       // listing the extension is enough to be chosen
        {"/out.b/image", ""}, {"C:\\a.b\\image", ""}, {"/out/image", ""}, {"/out/image.gif", ""},
        {"/out/image.abcdefgh", ""},
    };
    for (const auto& [path, plugin] : cases) {
        CExporterHost host(exporter);
        EXPECT_EQ(host.SelectPluginForFile(path), !plugin.empty()) << path;
        if (!plugin.empty()) {
            EXPECT_EQ(host.KeptPlugin()->extensions().empty(), false);
        }
    }
    // The description and extensions as the host reads them.
    auto two = ExporterPlugin::load(exporter / "TwoExt.gex");
    ASSERT_TRUE(two);
    EXPECT_EQ(CExporterHost::GetPluginExtensions(*two), (std::vector<std::string>{".TWO", ".ABCDEFG"}));
    auto bare = ExporterPlugin::load(exporter / "NoRes.gex");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(CExporterHost::GetPluginExtensions(*bare).empty());
    EXPECT_EQ(CExporterHost::GetPluginDescription(*bare), "");
    EXPECT_FALSE(CExporterHost::PluginAcceptsType(ExporterPlugin::load(exporter / "NoInfo.gex").get(), 16));
    EXPECT_FALSE(CExporterHost::PluginAcceptsType(nullptr, 16));
    // A path whose last dot is in a folder name has no extension: nothing is written.
    CImageBuffer image;
    MakeImage(image, ImageStorage::Heap);
    EXPECT_EQ(ExportCode((root / "a.tst" / "image").string(), image), EXPORT_ERROR_FILE);
}

TEST_F(ExportFixture, TheImageReachesThePluginInPlaceThroughTheMapWriter) {
    struct Expect {
        const char* pixels;
        const char* handles;
    };
    const std::map<std::string, Expect> expected = {
        {"Heap", {"pixels=1", "mapping=0 file=0 dataSize=0"}},
        {"WholeMapping", {"pixels=1", "mapping=1 file=0 dataSize=%"}},
        {"WindowedMapping", {"pixels=0", "mapping=1 file=0 dataSize=%"}},
        {"TemporaryFile", {"pixels=0", "mapping=0 file=1 dataSize=0"}},
    };
    for (const auto& storage : fixtures::kStorages) {
        SCOPED_TRACE(storage.name);
        ScopedImageStorageSettings scope(fixtures::storageSettings(storage, 4096));
        CImageBuffer image;
        MakeImage(image, storage.storage);
        const fs::path out = root / (std::string(storage.name) + ".tst");
        ASSERT_EQ(ExportCode(out.string(), image), 0);
        const Expect& e = expected.at(storage.name);
        std::string handles = e.handles;
        if (auto at = handles.find('%'); at != std::string::npos) handles.replace(at, 1, std::to_string(image.GetDataSize()));
        // Full.gex also has the oldest writer; the mapping writer is the one called.
        EXPECT_EQ(ReadText(out), std::string("entry=Map type=16 ") + e.pixels + " " + handles +
                                     " width=7 height=5 quality=77 sum=" + std::to_string(SumOf(image)));
    }
}

TEST_F(ExportFixture, WritersThatReadMemoryOnlyGetOnlyImagesInMemory) {
    CImageBuffer heap;
    MakeImage(heap, ImageStorage::Heap);
    ASSERT_EQ(ExportCode((root / "heap.leg").string(), heap), 0);
    EXPECT_EQ(ReadText(root / "heap.leg"), "entry=Plain type=16 pixels=1 mapping=0 file=0 dataSize=0 width=7 height=5 "
                                           "quality=77 sum=" + std::to_string(SumOf(heap)));
    ScopedImageStorageSettings scope(fixtures::storageSettings(fixtures::kStorages[3], 4096));
    CImageBuffer file;
    MakeImage(file, ImageStorage::TemporaryFile);
    EXPECT_EQ(ExportCode((root / "file.leg").string(), file), EXPORT_ERROR_PLUGIN);
    EXPECT_FALSE(fs::exists(root / "file.leg"));
}

// The last rows of a temporary-file image lie in its window; when the disk is full the window
// cannot reach the file, and the export fails as a file failure instead of writing stale bytes:
// through the export dialog the user sees the write failure.
TEST_F(ExportFixture, AnImageWhoseFileCannotTakeItsWindowIsAFileFailure) {
    fixtures::FullDisk disk(false);
    ScopedImageStorageSettings scope(fixtures::onFullDisk(disk, fixtures::storageSettings(fixtures::kStorages[3], 4096)));
    CImageBuffer image;
    ASSERT_EQ(image.Create(ImageStorage::TemporaryFile, {7, 5}, imagetype::kRgb8, true), 1);
    for (std::int32_t y = 0; y < 5; ++y) std::memset(image.GetRow(y), 200, 21);
    disk.full = true;
    EXPECT_EQ(ExportCode((root / "full.tif").string(), image), EXPORT_ERROR_FILE);
    EXPECT_FALSE(fs::exists(root / "full.tif"));
    HeadlessProgressRunner runner;
    CExportProgress progress(context, runner, (root / "full.tif").string(), &image, 1, 1, true);
    EXPECT_EQ(runner.RunModal(progress), kIdCancel);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].stringId, 9096);
    EXPECT_FALSE(fs::exists(root / "full.tif"));
    disk.full = false;
    ASSERT_EQ(ExportCode((root / "full.tif").string(), image), 0);
    const auto run = testing::runCommand("convert " + (root / "full.tif").string() + " -format '%[fx:mean*255]' info:");
    EXPECT_EQ(run.out, "200") << run.err;
}

TEST_F(ExportFixture, TheRealPluginsWriteTheImage) {
    CImageBuffer image;
    MakeImage(image, ImageStorage::Heap);
    for (const char* name : {"out.jpeg", "out.TIF", "out.bmp"}) {
        ASSERT_EQ(ExportCode((root / name).string(), image), 0) << name;
        const auto run = testing::runCommand("identify -format '%w %h' " + (root / name).string());
        EXPECT_EQ(run.out, "7 5") << name << run.err;
    }
}

// ---- the export progress operation ----

TEST_F(ExportFixture, FailuresShowTheirMessageOnceAndEndCancelled) {
    CImageBuffer image;
    MakeImage(image, ImageStorage::Heap);
    const std::map<std::string, int> cases = {
        {"x.bad", 9096},          // a plug-in's nonzero status: a failed write, not "disk full"
        {"x.gif", 9096},          // no plug-in lists the extension
        {"folder.tst/x", 9096},   // no extension
    };
    HeadlessProgressRunner runner;
    for (const auto& [name, message] : cases) {
        ScriptedMessages shown;
        context.setMessageService(&shown);
        CExportProgress progress(context, runner, (root / name).string(), &image, 1, 1, true);
        EXPECT_EQ(runner.RunModal(progress), kIdCancel) << name;
        EXPECT_TRUE(progress.finished());
        EXPECT_TRUE(progress.cancelled());
        ASSERT_EQ(shown.shown().size(), 1u) << name;
        EXPECT_EQ(shown.shown()[0].stringId, message) << name;
        EXPECT_EQ(shown.shown()[0].text, context.LoadString(message));
    }
    CExportProgress progress(context, runner, (root / "x.tst").string(), &image, 1, 1, true);
    EXPECT_EQ(progress.StatusText(), "データを処理中です");
    EXPECT_EQ(ExportErrorMessage(EXPORT_ERROR_MEMORY), 9075);
    EXPECT_EQ(ExportErrorMessage(EXPORT_ERROR_RESOURCE), 9091);
}

TEST_F(ExportFixture, ProgressFollowsThePluginAndACancelThroughItShowsNothing) {
    CImageBuffer image;
    MakeImage(image, ImageStorage::Heap);
    for (bool showBar : {true, false}) {
        SCOPED_TRACE(showBar);
        HeadlessProgressRunner runner;
        CExportProgress progress(context, runner, (root / "p.tst").string(), &image, 1, 1, showBar);
        EXPECT_EQ(runner.RunModal(progress), kIdOk);
        std::vector<std::string> told = runner.last()->events();
        // The plug-in reports 0 of 5 rows, then 5 of 5; the bar shows once rows are written.
        const std::vector<std::string> expected = showBar
            ? std::vector<std::string>{"text データを処理中です", "bar off", "progress 0/5", "cancel on", "bar on", "progress 5/5", "cancel on", "ended 1"}
            : std::vector<std::string>{"text データを処理中です", "progress 0/5", "cancel on", "progress 5/5", "cancel on", "ended 1"};
        EXPECT_EQ(told, expected);
    }
    // The user cancels once the plug-in has written its rows: the plug-in stops, removes its
    // file and nothing is shown.
    HeadlessProgressRunner runner;
    runner.CancelAtCallback(2);
    CExportProgress progress(context, runner, (root / "c.tst").string(), &image, 1, 1, true);
    EXPECT_EQ(runner.RunModal(progress), kIdCancel);
    EXPECT_TRUE(progress.finished());
    EXPECT_FALSE(fs::exists(root / "c.tst"));
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
} // namespace pexora::core
