// A home folder of a test's own whose Exporter folder links the built plug-ins, with the registry
// naming it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "platform/registry.h"

namespace pexora::core::fixtures {

// Links <from>/<name>.gex into <home>/Exporter for each name.
inline void LinkPlugins(const std::filesystem::path& home, const std::filesystem::path& from,
                        std::initializer_list<const char*> names) {
    const std::filesystem::path exporter = home / "Exporter";
    std::filesystem::create_directories(exporter);
    for (const char* name : names)
        std::filesystem::create_symlink(from / (std::string(name) + ".gex"), exporter / (std::string(name) + ".gex"));
}

// The real JPEG, TIFF and BMP plug-ins in <home>/Exporter and a registry file naming home.
inline void MakeExporterHome(const std::filesystem::path& home, const std::filesystem::path& registryFile) {
    LinkPlugins(home, PEXORA_EXPORTER_DIR, {"JPEG", "TIFF", "BMP"});
    platform::KeyStore registry;
    registry.set(platform::kProductKey, "HomePath", home.string());
    ASSERT_TRUE(registry.save(registryFile));
}

} // namespace pexora::core::fixtures
