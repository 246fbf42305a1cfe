// Other programs as the tests run them: independent tools used as oracles (sg_decode_sense, nm)
// and our own test hosts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <span>
#include <string>

namespace pexora::testing {

struct ProgramRun {
    int exitCode = -1;   // -1 when the program did not end normally
    std::string out;
    std::string err;
};

// Runs a shell command line and collects what it writes to each stream.
ProgramRun runCommand(const std::string& command);

// sg_decode_sense (sg3-utils) on sense bytes; its text in `out` with the errors folded in.
ProgramRun decodeSense(std::span<const std::uint8_t> sense);

// The functions a shared library exports, as nm lists them (code 'T').
std::set<std::string> exportedFunctions(const std::filesystem::path& library);
// Every symbol the library defines for others, functions and data (codes 'T', 'D' and 'B').
std::set<std::string> exportedSymbols(const std::filesystem::path& library);

} // namespace pexora::testing
