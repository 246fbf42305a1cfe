// A model-9 base-data file as base_data_reader.py, a reader of its own, finds it: each line of
// its output as a key ("ref", "dark", "gain", "irmin") with the numbers that follow it.
#pragma once

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/programs.h"

namespace pexora::devicelayer::usb::test {

struct BaseDataReading {
    int exitCode = -1;
    std::string output;
    std::map<std::string, std::vector<long long>> values;
};

inline BaseDataReading ReadBaseDataIndependently(const std::filesystem::path& reader, const std::filesystem::path& file) {
    const auto run = pexora::testing::runCommand("/usr/bin/python3 '" + reader.string() + "' '" + file.string() + "' 2>&1");
    BaseDataReading reading{run.exitCode, run.out, {}};
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        for (long long v; in >> v;) reading.values[key].push_back(v);
    }
    return reading;
}

} // namespace pexora::devicelayer::usb::test
