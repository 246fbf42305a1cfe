// The program's own version, from the project version the build was made with.
#pragma once

namespace pexora::core {

struct ProgramVersion {
    short major = 0;
    short minor = 0;
    short build = 0;
    short revision = 0;
    friend bool operator==(const ProgramVersion&, const ProgramVersion&) = default;
};

ProgramVersion GetProgramVersion();

} // namespace pexora::core
