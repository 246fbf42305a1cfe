// What both programs do first: the application's name, the Fusion style and the Noto Sans CJK JP
// face pinned, no quitting when the splash (the last window) closes; and the trace of the
// start-up and exit steps into the file that PEXORA_TRACE names, one step a line after the
// milliseconds since the program started.
#pragma once

#include <fstream>
#include <functional>
#include <string_view>

namespace pexora::qt {

void SetUpApplication(const char* name);

// The trace call when PEXORA_TRACE names a file (opened into file, which must outlive the call);
// empty otherwise.
std::function<void(std::string_view)> TraceFromEnvironment(std::ofstream& file);

} // namespace pexora::qt
