/*
 * Runs outside tools through the shell and turns their output into text or symbol sets for the
 * tests. Both the sense decoder and the nm queries go through runCommand, which collects the two
 * streams in files of a temporary folder.
 */
#include "tests/support/programs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace pexora::testing {
namespace {

// Inside single quotes only the quote itself is special, so it is written as close, escaped quote,
// reopen: a'b becomes 'a'\''b'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::set<std::string> definedSymbols(const std::filesystem::path& library, std::string_view codes) {
    const ProgramRun nm = runCommand("nm -D --defined-only " + quoted(library.string()));
    if (nm.exitCode != 0) throw std::runtime_error("nm failed on " + library.string() + ": " + nm.err);
    std::set<std::string> names;
    std::istringstream lines(nm.out);
    std::string address, code, name;
    // Expects three columns per line; --defined-only matters here, since undefined symbols have no
    // address and would shift the columns.
    while (lines >> address >> code >> name)
        if (code.size() == 1 && codes.find(code[0]) != std::string_view::npos) names.insert(name);
    return names;
}

} // namespace

ProgramRun runCommand(const std::string& command) {
    TempDir streams;
    const auto out = streams / "out", err = streams / "err";
    // The parentheses make the redirections cover the whole command line, not just its last
    // command.
    const int raw = std::system(("(" + command + ") >" + quoted(out.string()) + " 2>" + quoted(err.string())).c_str());
    ProgramRun run;
    // A program ended by a signal gives -1.
    run.exitCode = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(out);
    run.err = readFile(err);
    return run;
}

ProgramRun decodeSense(std::span<const std::uint8_t> sense) {
    std::string command = "sg_decode_sense";
    char hex[4];
    for (std::uint8_t b : sense) {
        std::snprintf(hex, sizeof hex, " %02x", b);
        command += hex;
    }
    return runCommand(command + " 2>&1");
}

std::set<std::string> exportedFunctions(const std::filesystem::path& library) { return definedSymbols(library, "T"); }

std::set<std::string> exportedSymbols(const std::filesystem::path& library) { return definedSymbols(library, "TDB"); }

} // namespace pexora::testing
