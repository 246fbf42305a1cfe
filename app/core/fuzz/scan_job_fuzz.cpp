// A text scan job: the reader never fails on content, and the name it gives is valid UTF-8. Any
// name, however odd its bytes, written into a job reads back as written (as valid UTF-8); a job
// that reads writes back to a text that reads and writes as the same text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/core/area/scan_area.h"
#include "app/core/area/scan_job_text.h"
#include "app/core/core_context.h"
#include "app/core/fuzz/fuzz_check.h"

using namespace pexora::core;

namespace {

const CoreContext& context() {
    static const CoreContext c;
    return c;
}

std::string written(const CScanArea& area, std::string_view name) {
    std::ostringstream out;
    FUZZ_EXPECT(area.WriteJob(out, name, false, context()));
    return out.str();
}

CScanArea usableArea() {
    CScanArea a;
    a.guiResolution = 100;
    a.guiWidth = 400, a.guiHeight = 600;
    a.inputRes = 300, a.outputRes = 350, a.times = 100;
    a.inputSizeW = 36, a.inputSizeH = 24, a.outputSizeW = 91.44, a.outputSizeH = 60.96;
    a.trimmingSizeW = 1200, a.trimmingSizeH = 800;
    a.xLength = 2000, a.yLength = 3000;
    return a;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::istringstream nameOnly(text);
    FUZZ_EXPECT(fuzz::IsValidUtf8(ReadJobName(nameOnly, context())));
    CScanArea area = usableArea();
    std::string name;
    std::istringstream job(text);
    if (area.ReadJob(job, name, false, context())) {
        FUZZ_EXPECT(fuzz::IsValidUtf8(name));
        const std::string once = written(area, name);
        CScanArea again = usableArea();
        std::string nameAgain;
        std::istringstream in(once);
        if (again.ReadJob(in, nameAgain, false, context())) {
            FUZZ_EXPECT(nameAgain == name);
            FUZZ_EXPECT(written(again, nameAgain) == once);
        }
    }

    // The input's first bytes as a name.
    const std::string odd = text.substr(0, 64);
    std::istringstream back(written(usableArea(), odd));
    FUZZ_EXPECT(ReadJobName(back, context()) == ValidUtf8(odd));
    return 0;
}
