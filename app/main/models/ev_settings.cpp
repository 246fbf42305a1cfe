/*
 * Keeps exposure settings as files, one for each name, in a subfolder of the model's folder.
 * Reading, overwriting and deleting all find their file through existingFile, so they reach a file
 * whose extension is written in other letters too; MakeEVSettingPath names the file when a setting
 * is new. WriteEVSetting does not make the folder itself, which is left to MakeEVSettingFolder.
 */
#include "app/main/models/ev_settings.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "app/core/core_context.h"
#include "app/core/home/home_folder.h"
#include "app/core/util/text_utils.h"
#include "platform/file_mapping.h"

namespace pexora::mainui {

namespace fs = std::filesystem;

namespace {

// The file a listed name stands for: "<name>.evs", or else a file of that title whose extension
// is "evs" in other letters (the list shows those too); empty when there is none.
fs::path existingFile(const core::CoreContext& context, std::string_view name) {
    const fs::path path = MakeEVSettingPath(context, name);
    if (path.empty()) return {};
    std::error_code error;
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as
    // existing.
    if (fs::exists(fs::symlink_status(path, error))) return path;
    fs::directory_iterator it(path.parent_path(), error);
    if (error) return {};
    // Advanced with an error code, so a folder that fails while being read ends the search instead
    // of throwing.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::string file = it->path().filename().string();
        // Only the extension is compared loosely: "Night" finds "Night.EVS" but not "night.evs".
        if (core::GetFileTitle(file, false) == name &&
            core::EqualsIgnoringCase(core::GetFileExtension(file, false), kEvSettingExtension))
            return it->path();
    }
    return {};
}

} // namespace

fs::path EVSettingFolder(const core::CoreContext& context) {
    return core::ModelSubfolder(context, context.LoadString(kEvSettingFolderString));
}

fs::path MakeEVSettingPath(const core::CoreContext& context, std::string_view name, std::string_view extension) {
    // The empty path stands for a refused name; existingFile and WriteEVSetting both test for it
    // before touching the disk.
    if (!core::IsSingleFileName(name)) return {};
    std::string file(name);
    file += '.';
    file += extension;
    return EVSettingFolder(context) / file;   // the bytes of the UTF-8 name, as they are
}

void MakeEVSettingFolder(const core::CoreContext& context) {
    const fs::path folder = EVSettingFolder(context);
    std::error_code error;
    // Makes just the last folder level, and a failure is not reported to the caller.
    if (!fs::exists(fs::symlink_status(folder, error))) fs::create_directory(folder, error);
}

std::vector<std::string> ListEVSettings(const core::CoreContext& context) {
    return core::ListFilesWithExtension(EVSettingFolder(context), kEvSettingExtension, false);
}

bool EVSettingExists(const core::CoreContext& context, std::string_view name) {
    return !existingFile(context, name).empty();
}

bool WriteEVSetting(const core::CoreContext& context, std::string_view name, const core::CExposureAdjust& values) {
    fs::path path = existingFile(context, name);   // overwritten under its own name
    if (path.empty()) path = MakeEVSettingPath(context, name);
    if (path.empty()) return false;
    const std::vector<std::uint8_t> image = values.Write();
    return platform::writeFileAtomically(path, image);
}

std::optional<core::CExposureAdjust> ReadEVSetting(const core::CoreContext& context, std::string_view name) {
    const fs::path path = existingFile(context, name);
    if (path.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than the form: a longer file is not an exposure setting.
    std::vector<std::uint8_t> image(core::CExposureAdjust::kImageSize + 1);
    in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // The count decides, not the stream's state: a file of exactly the right length also hits its
    // end when the extra byte is asked for, which sets the stream's fail bit.
    if (static_cast<std::size_t>(in.gcount()) != core::CExposureAdjust::kImageSize) return std::nullopt;
    // Drops the spare byte, so Read gets exactly kImageSize bytes.
    image.pop_back();
    core::CExposureAdjust values;
    if (!values.Read(image)) return std::nullopt;
    return values;
}

bool DeleteEVSetting(const core::CoreContext& context, std::string_view name) {
    const fs::path path = existingFile(context, name);
    std::error_code error;
    // remove returns false without an error when the file is already gone, so true means this call
    // deleted it.
    return !path.empty() && fs::remove(path, error) && !error;
}

} // namespace pexora::mainui
