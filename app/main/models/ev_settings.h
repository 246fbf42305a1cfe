// Named exposure settings: one ".evs" file per name in the folder "Prefs\Standard\EVSetting" of
// the model folder, holding exactly the 48-byte stored form of an exposure adjustment. A file is
// written whole or not at all, and only a file of exactly that size whose values read back is
// ever loaded.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/area/frame_setting.h"

namespace pexora::core {
class CoreContext;
}

namespace pexora::mainui {

inline constexpr int kEvSettingFolderString = 9100;    // "Prefs\Standard\EVSetting"
inline constexpr std::string_view kEvSettingExtension = "evs";
// Names are counted in characters.
inline constexpr std::size_t kEvSettingNameMaximum = 27;

std::filesystem::path EVSettingFolder(const core::CoreContext& context);
// <folder>/<name>.<extension>; empty for a name that is not one file name in the folder (empty,
// ".", ".." or holding a separator), which every operation below then refuses.
std::filesystem::path MakeEVSettingPath(const core::CoreContext& context, std::string_view name,
                                        std::string_view extension = kEvSettingExtension);
// Creates the folder (one level) when nothing of that name exists; failures are left to the write.
void MakeEVSettingFolder(const core::CoreContext& context);
// The names of the ".evs" files of the folder (the extension compared ignoring case), sorted;
// none when the folder is missing, which is not created. The operations below find a listed
// name's file whatever the letters of its extension.
std::vector<std::string> ListEVSettings(const core::CoreContext& context);
bool EVSettingExists(const core::CoreContext& context, std::string_view name);
// Written through a temporary file renamed over the old one; false when that failed (the old
// file, if any, is still there).
bool WriteEVSetting(const core::CoreContext& context, std::string_view name, const core::CExposureAdjust& values);
// The values of the file; none when it cannot be opened, is not exactly 48 bytes long, or holds
// a value that is not a number.
std::optional<core::CExposureAdjust> ReadEVSetting(const core::CoreContext& context, std::string_view name);
// Removes the file; false when it could not be removed.
bool DeleteEVSetting(const core::CoreContext& context, std::string_view name);

} // namespace pexora::mainui
