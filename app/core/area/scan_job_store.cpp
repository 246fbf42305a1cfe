/*
 * Stores scan jobs as files, in one folder per category below the model's job folder.
 * CreateFolders has to run first, because it fills the two parallel category lists that the index
 * lookups read. A job is identified by the name written inside its file, which can differ from the
 * file name; FindJobByName alone goes by the file name. Listing, reading, writing and deleting
 * start from ListJobFiles and open the candidates to compare names. No job list is kept in memory,
 * so each call sees the folder as it is on disk.
 */
#include "app/core/area/scan_job_store.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "app/core/area/scan_area.h"
#include "app/core/area/scan_job_text.h"
#include "app/core/core_context.h"
#include "app/core/home/home_folder.h"
#include "platform/file_mapping.h"

namespace pexora::core {
namespace fs = std::filesystem;

namespace {

// Highest suffix MakeJobPath tries: after the plain name come _1 to _997, then it gives up.
constexpr int kMaxAlternativeNumber = 997;

// A name that stays one file name inside its folder.
bool soundName(std::string_view name) {
    // The separator literal ends at its own NUL, so find_first_of can't look for that character;
    // it needs the second search, or c_str() would later cut the path short there.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Leaves time untouched on failure; ListJobs relies on this to keep its zero default.
bool modificationTime(const fs::path& file, struct timespec& time) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return false;
    time = status.st_mtim;
    return true;
}

bool olderThan(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

} // namespace

// Appends to the category lists without clearing them, so it is meant to run once per store.
// Folder errors are ignored here and show up later as a failed listing.
void CJobStore::CreateFolders() {
    std::error_code error;
    const fs::path root = JobFolder();
    fs::create_directory(root, error);
    for (int i = 0; i < kJobCategoryCount; ++i) {
        const std::string folder = context_.LoadString(kJobCategoryFolderStrings + i);
        // Skipping before both push_backs keeps names and folders on the same index; a category's
        // index can therefore be lower than its string offset.
        if (folder.empty()) continue;
        if (soundName(folder)) fs::create_directory(root / folder, error);
        categoryNames.push_back(context_.LoadString(kJobCategoryNameStrings + i));
        categoryFolders.push_back(folder);
    }
}

// An unknown name falls back to the last category. With no categories the result is -1, which
// GetCategoryName and GetCategoryFolder answer with an empty string.
int CJobStore::FindCategory(std::string_view name) const {
    for (std::size_t i = 0; i < categoryNames.size(); ++i)
        if (categoryNames[i] == name) return static_cast<int>(i);
    return static_cast<int>(categoryNames.size()) - 1;
}

std::string CJobStore::GetCategoryName(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < categoryNames.size() ? categoryNames[static_cast<std::size_t>(index)]
                                                                                : std::string();
}

std::string CJobStore::GetCategoryFolder(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < categoryFolders.size()
               ? categoryFolders[static_cast<std::size_t>(index)]
               : std::string();
}

fs::path CJobStore::JobFolder() const { return GetModelFolder(context_) / context_.LoadString(kJobFolderString); }

// False means either that the folder couldn't be opened or that it holds no matching file. Order
// is whatever the directory iterator delivers.
bool CJobStore::ListJobFiles(FilmFormatCode format, std::string_view category, std::vector<fs::path>& files) const {
    files.clear();
    const std::string_view extension = JobExtension(format);
    if (extension.empty() || !soundName(category)) return false;
    const std::string suffix = "." + std::string(extension);
    std::error_code error;
    fs::directory_iterator it(JobFolder() / category, error);
    if (error) return false;
    // The error_code increment keeps a read failure from throwing; files found up to then stay in
    // the list.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        std::error_code kindError;
        if (it->is_directory(kindError)) continue;
        if (it->path().extension() == suffix) files.push_back(it->path());
    }
    return !files.empty();
}

// Returns true once matching files exist, even if none yields a readable name and the list stays
// empty.
bool CJobStore::ListJobs(FilmFormatCode format, std::string_view category, std::vector<std::string>& names,
                         bool sorted) const {
    names.clear();
    std::vector<fs::path> files;
    if (!ListJobFiles(format, category, files)) return false;
    struct Entry {
        std::string name;
        struct timespec time;
    };
    std::vector<Entry> entries;
    for (const fs::path& file : files) {
        // The braces zero the time, so a file whose stat fails counts as oldest and sorts last by
        // time.
        Entry entry{GetJobName(file), {}};
        if (entry.name.empty()) continue;
        modificationTime(file, entry.time);
        if (!sorted) {
            entries.insert(entries.begin(), std::move(entry));
            continue;
        }
        auto at = entries.begin();
        for (; at != entries.end(); ++at) {
            // Insertion sort: names ascending, times newest first. With 30 and 10 listed, 20
            // passes 30 and stops before 10, giving 30, 20, 10. Both tests are strict, so equal
            // entries keep their listing order.
            if (sortByName ? at->name > entry.name : olderThan(at->time, entry.time)) break;
        }
        entries.insert(at, std::move(entry));
    }
    for (Entry& entry : entries) names.push_back(std::move(entry.name));
    return true;
}

std::string CJobStore::GetJobName(const fs::path& file) const {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    return ReadJobName(in, context_);
}

// Returns the file already holding this job name, so that a write replaces it, otherwise an unused
// path. Empty means an unsuitable name or category, a format without extension, or no free suffix.
fs::path CJobStore::MakeJobPath(FilmFormatCode format, std::string_view category, std::string_view name) const {
    const std::string_view extension = JobExtension(format);
    if (!soundName(name) || !soundName(category) || extension.empty()) return {};
    std::vector<fs::path> files;
    ListJobFiles(format, category, files);
    for (const fs::path& file : files)
        if (GetJobName(file) == name) return file;

    const fs::path folder = JobFolder() / category;
    std::error_code error;
    fs::path candidate = folder / (std::string(name) + "." + std::string(extension));
    // A file in the way here holds a job of another name: if "A" is taken by job "B", the result
    // is "A_1". A failed existence check counts as taken, so an unknown state is never handed out
    // as free.
    for (int number = 1; fs::exists(candidate, error) || error; ++number) {
        if (number > kMaxAlternativeNumber) return {};
        candidate = folder / (std::string(name) + "_" + std::to_string(number) + "." + std::string(extension));
    }
    return candidate;
}

bool CJobStore::JobExists(FilmFormatCode format, std::string_view category, std::string_view name) const {
    std::vector<std::string> names;
    // The result is ignored because names is empty on failure; order doesn't matter, so sorting is
    // skipped.
    ListJobs(format, category, names, false);
    for (const std::string& each : names)
        if (each == name) return true;
    return false;
}

bool CJobStore::reducedScale() const { return context_.GetPreferences().Word(pref::kSmallPreviews) != 0; }

bool CJobStore::ReadJob(FilmFormatCode format, std::string_view category, std::string_view name, CScanArea& area) const {
    // MakeJobPath answers an unknown name with an unused path, so existence is settled first.
    if (!JobExists(format, category, name)) return false;
    std::ifstream in(MakeJobPath(format, category, name), std::ios::binary);
    if (!in) return false;
    std::string storedName;
    return area.ReadJob(in, storedName, reducedScale(), context_);
}

bool CJobStore::FindJobByName(FilmFormatCode format, std::string_view category, std::string_view name,
                              CScanArea& area) const {
    std::vector<fs::path> files;
    ListJobFiles(format, category, files);
    for (const fs::path& file : files) {
        // Compares the file name without extension, so a job saved under a suffix is found as
        // "A_1", not "A".
        if (file.stem().string() != name) continue;
        std::ifstream in(file, std::ios::binary);
        if (!in) return false;
        std::string storedName;
        return area.ReadJob(in, storedName, reducedScale(), context_);
    }
    return false;
}

bool CJobStore::WriteJob(FilmFormatCode format, std::string_view category, std::string_view name, const CScanArea& area,
                         [[maybe_unused]] bool rotated) const {
    const fs::path file = MakeJobPath(format, category, name);
    if (file.empty()) return false;
    // The whole text is built in memory first, so a failure in the area's WriteJob leaves an
    // existing file untouched.
    std::ostringstream text;
    if (!area.WriteJob(text, name, reducedScale(), context_)) return false;
    return platform::writeFileAtomically(file, std::string_view(text.str()));
}

bool CJobStore::DeleteJob(FilmFormatCode format, std::string_view category, std::string_view name) const {
    std::vector<fs::path> files;
    ListJobFiles(format, category, files);
    for (const fs::path& file : files) {
        if (GetJobName(file) != name) continue;
        std::error_code error;
        // remove also returns false without an error when the file has already gone, which counts
        // as not deleted.
        return fs::remove(file, error) && !error;
    }
    return false;
}

bool CJobStore::GetJobTime(FilmFormatCode format, std::string_view category, std::string_view name, std::string& date,
                           std::string& time) const {
    date.clear(), time.clear();
    struct timespec modified {};
    const fs::path file = MakeJobPath(format, category, name);
    // For an unknown job the path names no existing file, so stat fails and both strings stay
    // empty.
    if (file.empty() || !modificationTime(file, modified)) return false;
    std::tm local{};
    if (!::localtime_r(&modified.tv_sec, &local)) return false;
    char buffer[64];
    // tm_year counts from 1900 and tm_mon from 0: 124, 0, 5 becomes 2024/01/05. The hour below is
    // padded with a space, as in " 9:05:03".
    std::snprintf(buffer, sizeof buffer, "%d/%02d/%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    date = buffer;
    std::snprintf(buffer, sizeof buffer, "%2d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    time = buffer;
    return true;
}

} // namespace pexora::core
