// What every plug-in leaves at the path: a refused, cancelled or failed export keeps the file
// that was there and leaves no temporary file; a finished one replaces it.
#include <csignal>
#include <sys/resource.h>

#include "test_support.h"

namespace pexora::exporters::testing {
namespace {

using host::EntryPoint;
using host::SourceKind;

// The status numbers differ between plug-ins, so each row carries its own. refusedCode is a code
// the export turns down for the 3-channel, 8-bit test image. For TIFF that is 9, which the plug-in
// accepts as a code but which stands for 3 channels of 5 bits.
struct SafetyCase {
    std::string plugin, extension;
    int refusedCode;
    ExportStatus refused, cancelled, cannotCreate, writeFailed;
};

// TIFF answers 0xFFFF both to a cancel and to a failed write, so its status alone does not tell
// the two apart.
const SafetyCase kPlugins[] = {
    {"JPEG", "jpg", 17, 7, 0xFFFF, 6, 4},
    {"TIFF", "tif", 9, 6, 0xFFFF, 2, 0xFFFF},
    {"BMP", "bmp", 13, 6, 8, 6, 4},
};

void PrintTo(const SafetyCase& c, std::ostream* os) { *os << c.plugin; }

// The progress callback of these tests: counts calls and stops from a chosen row on.
struct ProgressLog {
    int calls = 0;
    int zeroCalls = 0;
    // -1 never stops. With 0 every call asks to stop; with 1 the calls that report 0 finished rows
    // still let the export go on.
    int stopFrom = -1;
} progressLog;

// The callback receives no context argument, so it keeps its counts in the global log. Returning 1
// asks the plug-in to cancel.
int32_t progress(int32_t done, int32_t total, int32_t reserved) {
    ++progressLog.calls;
    progressLog.zeroCalls += done == 0;
    EXPECT_EQ(reserved, 0);
    EXPECT_GT(total, 0);
    return progressLog.stopFrom >= 0 && done >= progressLog.stopFrom ? 1 : 0;
}

class OutputSafety : public ScratchFolder, public ::testing::WithParamInterface<SafetyCase> {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        plugin_ = loadPlugin(GetParam().plugin);
        target_ = path("picture." + GetParam().extension);
        writeBytes(target_, earlier_);
        image_ = *host::layOut(makePicture(200, 150, 3, 8), 16, false);
        // The log is global and would otherwise carry counts and the stopping row over from the
        // test before.
        progressLog = {};
    }
    ExportStatus exportWith(const host::ExportOptions& options) {
        return host::runExport(*plugin_, EntryPoint::Map, SourceKind::Memory, image_, target_, options);
    }
    // Looks at the folder as well as the contents, because a leftover temporary file would not
    // show in the target.
    void expectEarlierFileOnly() {
        EXPECT_EQ(readBytes(target_), earlier_);
        EXPECT_EQ(folderNames(dir_), std::vector<std::string>{target_.filename().string()});
    }

    std::unique_ptr<host::ExporterPlugin> plugin_;
    fs::path target_;
    const std::vector<std::uint8_t> earlier_{'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    host::StoredImage image_;
};

TEST_P(OutputSafety, RefusedCodeKeepsTheEarlierFile) {
    host::ExportOptions options;
    options.typeCode = GetParam().refusedCode;
    EXPECT_EQ(exportWith(options), GetParam().refused);
    expectEarlierFileOnly();
    options.typeCode = 0; // derived from 2 channels: no such code
    image_.channels = 2;
    EXPECT_NE(exportWith(options), 0);
    expectEarlierFileOnly();
}

TEST_P(OutputSafety, ImpossibleGeometryIsRefusedBeforeAnyFile) {
    // Each tuple spoils one value of a valid 200 x 150 image. The last stride is one byte short of
    // the 200 x 3 = 600 that a row needs.
    for (const auto& [width, height, rowBytes] : {std::tuple{0, 150, 600}, std::tuple{200, 0, 600},
                                                  std::tuple{200, -3, 600}, std::tuple{200, 150, 599}}) {
        auto image = image_;
        image.width = width;
        image.height = height;
        image.rowBytes = rowBytes;
        EXPECT_NE(host::runExport(*plugin_, EntryPoint::Map, SourceKind::Memory, image, target_, {}), 0)
            << width << "x" << height << " stride " << rowBytes;
        expectEarlierFileOnly();
    }
}

TEST_P(OutputSafety, CancelAtTheStartOrAfterTheFirstRowKeepsTheEarlierFile) {
    host::ExportOptions options;
    options.progress = progress;
    progressLog.stopFrom = 0;
    EXPECT_EQ(exportWith(options), GetParam().cancelled);
    expectEarlierFileOnly();
    if (GetParam().plugin == "JPEG") {
        // Each of these calls already answers 1, so the count also shows that the first two
        // answers do not end the calls at once.
        EXPECT_EQ(progressLog.zeroCalls, 3) << "twice at the start, once before row 0";
    }

    progressLog = {};
    progressLog.stopFrom = 1;
    EXPECT_EQ(exportWith(options), GetParam().cancelled);
    expectEarlierFileOnly();
}

TEST_P(OutputSafety, WriteFailureKeepsTheEarlierFile) {
    // The file-size limit makes the write fail partway, as a full disk would.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ would end the test process. With the signal ignored, the write
    // returns an error the plug-in can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The status is kept and checked only after the limit and the handler are restored, so that
    // the test's own output does not run under the limit.
    const ExportStatus status = exportWith({});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(status, GetParam().writeFailed);
    expectEarlierFileOnly();
}

TEST_P(OutputSafety, MissingFolderAndNoSourceFail) {
    EXPECT_EQ(host::runExport(*plugin_, EntryPoint::Map, SourceKind::Memory, image_,
                              path("missing/picture." + GetParam().extension), {}),
              GetParam().cannotCreate);
    auto none = image_;
    none.bytes.clear(); // no pixels, no mapping, no file
    // Calls the entry point directly with a null pixel pointer and no handles. The size, stride
    // and depth describe a valid picture, so the missing source is what must make the call fail.
    EXPECT_NE(plugin_->exportMap(target_.c_str(), 16, nullptr, EXPORT_NO_HANDLE, EXPORT_NO_HANDLE, 0, 0, nullptr, 200,
                                 150, 300, 300, 600, 3, 8, 75, nullptr, 0, nullptr, 0, nullptr, 0, 1, nullptr, 0),
              0);
    expectEarlierFileOnly();
}

TEST_P(OutputSafety, FinishedExportReplacesTheEarlierFileWithAnOrdinaryOne) {
    EXPECT_EQ(exportWith({}), 0);
    EXPECT_NE(readBytes(target_), earlier_);
    EXPECT_EQ(folderNames(dir_), std::vector<std::string>{target_.filename().string()});
    // The finished file must be readable and writable by its owner, however it came to stand at
    // the target path.
    const auto perms = fs::status(target_).permissions();
    EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none);
    EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
}

INSTANTIATE_TEST_SUITE_P(Plugins, OutputSafety, ::testing::ValuesIn(kPlugins),
                         [](const auto& info) { return info.param.plugin; });

} // namespace
} // namespace pexora::exporters::testing
