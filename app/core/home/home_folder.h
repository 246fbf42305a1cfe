// The folders under which the programs keep their files: the home folder named by the registry
// value "HomePath", the model folder below it, and the program folder as the fall-back of both.
// They are worked out afresh on every call.
#pragma once

#include <filesystem>
#include <string_view>

namespace pexora::core {

class CoreContext;

// The folder of the running program (the context's programFolder).
std::filesystem::path GetProgramFolder(const CoreContext& context);
// HomePath when it is set and names something that exists; else the program folder.
std::filesystem::path GetHomeFolder(const CoreContext& context);
// HomePath/<model folder name> when HomePath is set and that folder exists; else the program
// folder.
std::filesystem::path GetModelFolder(const CoreContext& context);
// A folder below the model folder, given as the string tables write it ("Prefs\\Standard\\Cache").
std::filesystem::path ModelSubfolder(const CoreContext& context, std::string_view backslashedPath);
// Creates the HomePath folder when it is set and missing; failures are ignored.
void MakeHomeFolder(const CoreContext& context);

// The registry's HomePath as a path; empty when the value is missing or empty.
std::filesystem::path ConfiguredHomePath(const CoreContext& context);

} // namespace pexora::core
