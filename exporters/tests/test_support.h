// Shared pieces of the exporter tests: a scratch folder, the plug-ins by path, the independent
// tools run as oracles, and pictures with every sample value distinct enough to show a fault.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exporters/host/export_call.h"
#include "exporters/host/plugin_library.h"
#include "exporters/host/test_image.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace pexora::exporters::host {
inline void PrintTo(SourceKind source, std::ostream* os) {
    *os << (source == SourceKind::Memory ? "memory" : source == SourceKind::Mapping ? "mapping" : "file");
}
} // namespace pexora::exporters::host

namespace pexora::exporters::testing {

namespace fs = std::filesystem;

using CommandResult = pexora::testing::ProgramRun;

// Runs a shell command; a missing tool shows as exit code 127 and fails the test that needs it.
inline CommandResult run(const std::string& command) { return pexora::testing::runCommand(command); }

using pexora::testing::readBytes;
using pexora::testing::writeBytes;
// The names in a folder, sorted.
std::vector<std::string> folderNames(const fs::path& folder);

// The plug-in file of the build ("JPEG", "TIFF", "BMP").
fs::path pluginPath(const std::string& name);
std::unique_ptr<host::ExporterPlugin> loadPlugin(const std::string& name);

// A picture with ramps in each channel, different per channel and per row.
host::Picture makePicture(int width, int height, int channels, int bits);

// An ICC profile from the installed free profiles.
std::vector<std::uint8_t> sampleIccProfile();

// A table of cases crossed with every source a host hands an image over in and both row orders.
template <class Cases>
auto withEverySource(const Cases& cases) {
    return ::testing::Combine(::testing::ValuesIn(cases),
                              ::testing::Values(host::SourceKind::Memory, host::SourceKind::Mapping,
                                                host::SourceKind::File),
                              ::testing::Bool());
}
// "MappingBottomUp" and the like, for test names.
std::string sourceAndOrderName(host::SourceKind source, bool bottomUp);

// ImageMagick's count of differing pixels between two images ("-1" when compare failed).
std::string differingPixels(const fs::path& a, const fs::path& b);

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    fs::path path(const std::string& name) const { return dir_ / name; }
    pexora::testing::TempDir scratch_;
    fs::path dir_;
};

} // namespace pexora::exporters::testing
