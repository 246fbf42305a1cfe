// The home move at the end of a prescan, as the tests of a refused home name it: its ready check
// is the last TEST UNIT READY before its OBJECT POSITION.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/host_services.h"

namespace pexora::scanlib::fixtures {

// The fault rule that hits the home move of a job whose transaction log is `jobLog`: at its
// OBJECT POSITION, or with `command` TEST_UNIT_READY at its ready check. Empty when the job sent
// the carriage nowhere.
inline std::string homeMoveFault(const std::string& jobLog, const std::string& command, const std::string& effect) {
    std::istringstream log(jobLog);
    long readyChecks = 0, readyChecksToHome = 0;
    for (std::string line; std::getline(log, line);) {
        readyChecks += line.find(" TEST_UNIT_READY ") != std::string::npos;
        if (line.find(" OBJECT_POSITION ") != std::string::npos) readyChecksToHome = readyChecks;
    }
    if (readyChecksToHome == 0) return {};
    const std::string occurrence = command == "TEST_UNIT_READY" ? "#" + std::to_string(readyChecksToHome) : "";
    return command + occurrence + " -> " + effect;
}

// The image's lines in the other order: what a pass read the wrong way delivers.
inline std::vector<std::uint8_t> upsideDown(const pexora::test::ProgressRecorder::Image& image) {
    std::vector<std::uint8_t> out;
    if (image.lines <= 0) return out;
    const std::size_t line = image.bytes.size() / static_cast<std::size_t>(image.lines);
    for (std::size_t y = static_cast<std::size_t>(image.lines); y-- > 0;)
        out.insert(out.end(), image.bytes.begin() + static_cast<std::ptrdiff_t>(y * line),
                   image.bytes.begin() + static_cast<std::ptrdiff_t>((y + 1) * line));
    return out;
}

} // namespace pexora::scanlib::fixtures
