// A program that ends the way a careless host does: the transport library loaded, a command
// carried to every scanner so each keeps its device open, and exit() without QFSScsiLibEnd and
// without unloading. What remains is torn down by the process's exit alone.
#include <cstdio>
#include <cstdlib>

#include "pexora/transport_records.h"
#include "platform/module.h"

int main() {
    // A local: exit() leaves it alone, so the library is never unloaded by this program.
    auto library = pexora::platform::Module::load("QFSIFLib.dll");
    const auto init = library.bind<int (*)()>("QFSScsiLibInit");
    const auto total = library.bind<int (*)()>("QFSScsiGetTotalScanner");
    const auto exec = library.bind<int (*)(int, ScsiRequest*)>("QFSScsiExecCommand");
    if (!init || !total || !exec || init() != 0) {
        std::fprintf(stderr, "cannot start the transport library: %s\n", library.error().c_str());
        return 2;
    }
    const int count = total();
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        std::uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};  // TEST UNIT READY
        std::uint8_t sense[SCSI_SENSE_LENGTH] = {};
        ScsiRequest request{};
        request.cdb = cdb;
        request.cdbLength = sizeof cdb;
        request.direction = SCSI_DIRECTION_NONE;
        request.valid = 1;
        request.autoSense = 1;
        request.sense = sense;
        request.senseLength = sizeof sense;
        if (exec(i, &request) == 0) ++answered;
    }
    std::printf("%d of %d scanners answered\n", answered, count);
    std::fflush(stdout);
    std::exit(0);
}
