// pexora-list-scanners: loads the transport library as the device layer does, enumerates the
// scanners and lists them for a person to read.
#include <cstdio>
#include <string>

#include "pexora/transport_records.h"
#include "platform/module.h"
#include "platform/utf8.h"

namespace {

using InitFn = int (*)();
using EndFn = void (*)();
using TotalFn = int (*)();
using InfoFn = int (*)(int, ScannerInfo*);

const char* interfaceName(std::int32_t kind) {
    switch (kind) {
    case INTERFACE_SCSI: return "SCSI";
    case INTERFACE_IEEE1394: return "IEEE-1394";
    case INTERFACE_USB: return "USB";
    default: return "unknown";
    }
}

// Undoes the packing adapter * 16 + target: 18 reads as adapter 1, target 2. Other interfaces show
// a dash in the column.
std::string addressText(const ScannerInfo& info) {
    if (info.interfaceKind != INTERFACE_SCSI) return "-";
    return "adapter " + std::to_string(info.scsiAddress / 16) + ", target " + std::to_string(info.scsiAddress % 16);
}

} // namespace

int main() {
    // Has to stay in scope until the last call below, because the bound function pointers lead
    // into this module.
    auto library = pexora::platform::Module::load("QFSIFLib.dll");
    const auto init = library.bind<InitFn>("QFSScsiLibInit");
    const auto end = library.bind<EndFn>("QFSScsiLibEnd");
    const auto total = library.bind<TotalFn>("QFSScsiGetTotalScanner");
    const auto info = library.bind<InfoFn>("QFSScsiGetScannerInfo");
    // All four are tested before the first call, so a library lacking one of them is turned away
    // before any transport state exists.
    if (!init || !end || !total || !info) {
        std::fprintf(stderr, "The scanner transport library could not be loaded: %s\n", library.error().c_str());
        return 1;
    }
    // QFSScsiLibInit leaves no library object behind when it fails, so this path has nothing to
    // end.
    if (init() != 0) {
        std::fprintf(stderr, "The scanner transport could not read the Windows version (PlatformVersion).\n");
        return 1;
    }
    const int count = total();
    if (count == 0) {
        std::printf("No scanner found.\n");
    } else {
        std::printf("%d scanner%s found:\n", count, count == 1 ? "" : "s");
        std::printf("  %-3s %-16s %-10s %-22s %s\n", "#", "Model", "Interface", "Address", "Revision");
        for (int i = 0; i < count; ++i) {
            ScannerInfo scanner{};
            // A scanner that cannot be described is passed over without renumbering: if index 1 of
            // three fails, the rows are numbered 0 and 2, still the indexes the library takes.
            if (info(i, &scanner) != 0) continue;
            const std::string name = pexora::utf8::fromField(scanner.modelName, sizeof scanner.modelName);
            const std::string revision = pexora::utf8::fromField(scanner.revision, sizeof scanner.revision);
            std::printf("  %-3d %-16s %-10s %-22s %s\n", i, name.c_str(), interfaceName(scanner.interfaceKind),
                        addressText(scanner).c_str(), revision.c_str());
        }
    }
    // Must run before `library` leaves scope at the return, while the code behind the pointer is
    // still loaded.
    end();
    return 0;
}
