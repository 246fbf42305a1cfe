/*
 * Keeps correction records as files named after their jobs. Reading, writing, renaming, deleting
 * and testing a job all turn its name into a path through MakeCorrectJobPath, which answers an
 * unusable name with an empty path that the caller must check before touching the disk. The folder
 * is worked out afresh from the context on each call, and nothing is cached between calls.
 */
#include "app/core/correction/correct_job_store.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>

#include "app/core/core_context.h"
#include "app/core/home/home_folder.h"
#include "app/core/util/text_utils.h"
#include "platform/file_mapping.h"

namespace pexora::core {
namespace fs = std::filesystem;

namespace {

// A job name names one file in the folder: not empty, no separator, not "." or "..".
bool soundName(std::string_view name) {
    // A zero byte is refused because c_str() would end the path there, dropping the rest of the
    // name and the extension.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace

fs::path CCorrectJobStore::CorrectJobFolder() const {
    return ModelSubfolder(context_, context_.LoadString(kCorrectJobFolderString));
}

fs::path CCorrectJobStore::MakeCorrectJobPath(std::string_view name, std::string_view extension) const {
    if (!soundName(name)) return {};
    return CorrectJobFolder() / (std::string(name) + "." + std::string(extension));
}

void CCorrectJobStore::CreateCorrectJobFolder() const {
    std::error_code error;
    const fs::path folder = CorrectJobFolder();
    // Makes only the last folder level, so the parent must already exist; a failure is not
    // reported.
    if (!fs::is_directory(folder, error)) fs::create_directory(folder, error);
}

bool CCorrectJobStore::ListCorrectJobs(std::vector<std::string>& names) const {
    // Starting empty keeps the list sorted at each insertion, as upper_bound requires, and leaves
    // no old names when the folder cannot be opened.
    names.clear();
    std::error_code error;
    fs::directory_iterator it(CorrectJobFolder(), error);
    if (error) return false;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        std::error_code kindError;
        // Has its own error code so that an entry of unreadable kind is listed as a file and does
        // not end the loop.
        if (it->is_directory(kindError)) continue;
        // What a save that never finished left behind is not a job.
        if (platform::isAtomicWriteLeftover(it->path().filename().string())) continue;
        // Drops only the last extension: "a.b.icj" becomes "a.b".
        std::string title = it->path().stem().string();
        // Before the first entry that compares greater, byte by byte.
        const auto at = std::upper_bound(names.begin(), names.end(), title);
        names.insert(at, std::move(title));
    }
    return true;
}

bool CCorrectJobStore::ReadCorrectJob(std::string_view name, CCorrectParam& settings) const {
    const fs::path file = MakeCorrectJobPath(name);
    if (file.empty()) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::vector<std::uint8_t> data(kCorrectParamBytes);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Cut to the bytes really read, so Read sees a short file at its true length, not padded with
    // zeros.
    data.resize(static_cast<std::size_t>(in.gcount()));
    return settings.Read(data);
}

bool CCorrectJobStore::WriteCorrectJob(std::string_view name, const CCorrectParam& settings) const {
    const fs::path file = MakeCorrectJobPath(name);
    if (file.empty()) return false;
    return platform::writeFileAtomically(file, settings.ToBytes());
}

bool CCorrectJobStore::RenameCorrectJob(std::string_view oldName, std::string_view newName) const {
    // The kernel checks the target and renames in one step, so no job can appear in between;
    // renaming a job to its own name fails too.
    const fs::path from = MakeCorrectJobPath(oldName), to = MakeCorrectJobPath(newName);
    if (from.empty() || to.empty()) return false;
    // Never over an existing job.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool CCorrectJobStore::DeleteCorrectJob(std::string_view name) const {
    const fs::path file = MakeCorrectJobPath(name);
    if (file.empty()) return false;
    std::error_code error;
    // remove gives false without an error for a missing file, so deleting an absent job reports
    // failure.
    return fs::remove(file, error) && !error;
}

bool CCorrectJobStore::CorrectJobExists(std::string_view name) const {
    const fs::path file = MakeCorrectJobPath(name);
    std::error_code error;
    return !file.empty() && fs::exists(file, error);
}

} // namespace pexora::core
