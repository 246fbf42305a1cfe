// A program that uses the device layer the way a host that loads it on demand does: load by
// name, start, list the scanners, end and unload; twice, so the second load starts afresh.
#include <cstdio>

#include "devicelayer/qfs_base_lib.h"
#include "pexora/transport_records.h"
#include "platform/module.h"

int main() {
    for (int round = 1; round <= 2; ++round) {
        auto library = pexora::platform::Module::load("QFSBaseLib.dll");
        const auto init = library.bind<decltype(&QFSBaseLibInit)>("QFSBaseLibInit");
        const auto end = library.bind<decltype(&QFSBaseLibEnd)>("QFSBaseLibEnd");
        const auto total = library.bind<decltype(&QFSBaseGetTotalScanner)>("QFSBaseGetTotalScanner");
        const auto info = library.bind<decltype(&QFSBaseGetScannerInfo)>("QFSBaseGetScannerInfo");
        if (!init || !end || !total || !info) {
            std::fprintf(stderr, "cannot load the device layer: %s\n", library.error().c_str());
            return 2;
        }
        if (init() != 0) return 3;
        const int count = total() & 0xFFFF;
        std::printf("round %d:", round);
        for (int i = 0; i < count; ++i) {
            ScannerInfo scanner{};
            if (info(i, &scanner) == 0) std::printf(" model %d", scanner.modelType);
        }
        std::printf("\n");
        end();
        library.reset();
    }
    return 0;
}
