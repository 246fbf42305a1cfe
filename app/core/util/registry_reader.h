// The read-only registry reader of the programs, over the registry stand-in file. The context
// holds its root and base key; every read loads the file afresh, so nothing is cached.
#pragma once

#include <string>
#include <string_view>

namespace pexora::core {

class CoreContext;

inline constexpr std::string_view kLocalMachineRoot = "HKLM";

void SetRegistryRoot(CoreContext& context, std::string_view root);
// The base key path is the string-table text with that id.
void SetRegistryBaseKey(CoreContext& context, int stringId);
// The base key below the root, or "<base>\<section>" for a section string id other than 0.
std::string MakeRegistryKeyPath(const CoreContext& context, int sectionId = 0);

// The value when the key exists, the value is a string and it fits 260 bytes with its
// terminating zero; otherwise false and an empty out.
bool ReadRegistryValue(std::string_view root, std::string_view keyPath, std::string_view valueName, std::string& out);
// The value under root\base[\section], or an empty text.
std::string ReadRegistryString(const CoreContext& context, int sectionId, std::string_view valueName);

} // namespace pexora::core
