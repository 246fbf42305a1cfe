// The set-up command's work: lay out the data folder (HomePath) and write the registry stand-in,
// adding only what is missing so that it can run any number of times.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

namespace pexora::setup {

struct Options {
    // Folder of built exporter plug-ins (*.gex) to copy into HomePath/Exporter; empty: the
    // Exporter folder beside the program's own folder.
    std::filesystem::path plugInSource;
};

struct Outcome {
    bool ok = false;
    std::string error;                      // why it failed, when !ok
    std::filesystem::path homePath;
    std::filesystem::path registryFile;
    bool registryWritten = false;           // false when everything was already there
};

// $XDG_DATA_HOME/PexoraScan, XDG_DATA_HOME defaulting to ~/.local/share.
std::filesystem::path defaultHomePath();

Outcome run(const Options& options);

// HomePath, the registry file, the folder tree under HomePath and the configured devices.
void show(const Outcome& outcome, std::ostream& out);

} // namespace pexora::setup
