// The resources of the programs, as data built into them.
#pragma once

#include <string_view>

namespace pexora::resources {

// The text of the main program's string table (resources/strings/pexora-scan.strings).
std::string_view PexoraScanStringSource();
// The text of the easy program's string table (resources/strings/pexora-scan-easy.strings).
std::string_view PexoraScanEasyStringSource();

// Accelerator table 5000 of the main program: key sequences in Qt's portable text form
// ("Num" = a key of the numeric keypad) and the command each one sends to the main window.
struct Accelerator {
    std::string_view keys;
    int command;
};
inline constexpr int kMainAcceleratorTable = 5000;
inline constexpr Accelerator kMainAccelerators[] = {
    {"Ctrl+0", 32774},       {"Ctrl+Num+0", 32774},   {"Ctrl+1", 32773},       {"Ctrl+Num+1", 32773},
    {"Ctrl+2", 32772},       {"Ctrl+Num+2", 32772},   {"Ctrl+3", 32771},       {"Ctrl+Num+3", 32771},
    {"Ctrl+A", 32795},       {"Ctrl+Shift+A", 32796}, {"Ctrl+Shift+H", 32794}, {"Ctrl+Shift+I", 32786},
    {"Ctrl+Shift+L", 32790}, {"Ctrl+Shift+R", 32777}, {"Del", 32782},
};

} // namespace pexora::resources
