// pexora-setup: prepares a machine to run the programs, as an installer would.
#include "tools/setup/setup.h"

#include <iostream>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "usage: pexora-setup [--show] [--plugins FOLDER]\n"
    "Lays out the data folder (HomePath) under $XDG_DATA_HOME/PexoraScan and writes the registry\n"
    "file ($PEXORA_REGISTRY, else $XDG_CONFIG_HOME/PexoraScan/registry.ini), adding only what is\n"
    "missing. When no device is configured, one simulated scanner is set up.\n"
    "  --show            then print HomePath, the registry file, the folders and the devices\n"
    "  --plugins FOLDER  copy the exporter plug-ins (*.gex) from FOLDER\n"
    "                    (default: the Exporter folder of this build)\n";

} // namespace

int main(int argc, char** argv) {
    pexora::setup::Options options;
    bool showAfter = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--show") {
            showAfter = true;
        } else if (arg == "--plugins" && i + 1 < argc) {
            // ++i steps over the folder, so the loop does not read it as an option. A --plugins
            // with nothing after it ends up in the unknown-argument branch.
            options.plugInSource = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            // Help returns before anything is set up, whatever valid options came first.
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << "pexora-setup: unknown argument " << arg << '\n' << kUsage;
            // Status 2 means a bad command line, found before any folder or file is touched;
            // status 1 means that the set-up itself failed.
            return 2;
        }
    }

    const auto outcome = pexora::setup::run(options);
    if (!outcome.ok) {
        std::cerr << "pexora-setup: " << outcome.error << '\n';
        return 1;
    }
    // Must follow a successful run, because show reads the registry file back from disk.
    if (showAfter) pexora::setup::show(outcome, std::cout);
    return 0;
}
