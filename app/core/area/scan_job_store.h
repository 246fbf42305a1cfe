// Scan jobs on disk: one folder per job category under the model folder's job folder, one text
// job file per job whose extension tells the film format. Jobs are found by the name stored in
// the file; a job name only ever becomes a file name inside its category folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/film/film_codes.h"

namespace pexora::core {

class CoreContext;
class CScanArea;

inline constexpr int kJobFolderString = 9158;
inline constexpr int kJobCategoryCount = 10;
inline constexpr int kJobCategoryFolderStrings = 9148;   // 9148-9157
inline constexpr int kJobCategoryNameStrings = 9201;     // 9201-9210

class CJobStore {
public:
    explicit CJobStore(const CoreContext& context) : context_(context) {}
    virtual ~CJobStore() = default;

    // Creates the job folder and the category folders when missing (failures show later, when
    // files are written) and fills the category arrays.
    void CreateFolders();
    void GetCategoryNames(std::vector<std::string>& names) const { names = categoryNames; }
    void GetCategoryFolders(std::vector<std::string>& folders) const { folders = categoryFolders; }
    // The index of a display name; the last index for an unknown name, -1 without categories.
    int FindCategory(std::string_view name) const;
    std::string GetCategoryName(int index) const;
    std::string GetCategoryFolder(int index) const;

    std::filesystem::path JobFolder() const;
    // Every plain file of the category with the film format's extension; false when none.
    bool ListJobFiles(FilmFormatCode format, std::string_view category, std::vector<std::filesystem::path>& files) const;
    // The stored names of the category's jobs; files without a name are left out. Unsorted: in
    // the reverse of the finding order; sorted: newest first or in byte order of the names.
    bool ListJobs(FilmFormatCode format, std::string_view category, std::vector<std::string>& names, bool sorted) const;
    // The name stored in a job file; empty when it cannot be read.
    std::string GetJobName(const std::filesystem::path& file) const;
    // The file of the job with this stored name, else a free file name made from the job name
    // (with _1 ... _997 added while taken). Empty when all are taken or the name or category
    // would not name a file inside the category folder.
    std::filesystem::path MakeJobPath(FilmFormatCode format, std::string_view category, std::string_view name) const;
    bool JobExists(FilmFormatCode format, std::string_view category, std::string_view name) const;
    // The job whose file title (the file name without its extension) is the name, whatever name
    // the file stores: the first such file of the category read into the area. False, with the
    // area unchanged, when no file has that title or it cannot be read.
    bool FindJobByName(FilmFormatCode format, std::string_view category, std::string_view name, CScanArea& area) const;
    // False, with the area unchanged, for a missing job or one the area refuses.
    bool ReadJob(FilmFormatCode format, std::string_view category, std::string_view name, CScanArea& area) const;
    // Through a temporary file renamed over the job, so a failed save keeps the earlier job.
    bool WriteJob(FilmFormatCode format, std::string_view category, std::string_view name, const CScanArea& area,
                  bool rotated) const;
    bool DeleteJob(FilmFormatCode format, std::string_view category, std::string_view name) const;
    void SortByDate() { sortByDate = 1, sortByName = 0; }
    void SortByName() { sortByDate = 0, sortByName = 1; }
    // The file's modification time in local time: "2026/01/05" and " 9:04:03". False, both empty,
    // when the file's status cannot be read.
    bool GetJobTime(FilmFormatCode format, std::string_view category, std::string_view name, std::string& date,
                    std::string& time) const;

    std::vector<std::string> categoryNames;
    std::vector<std::string> categoryFolders;
    std::int32_t sortByDate = 1;
    std::int32_t sortByName = 0;

private:
    bool reducedScale() const;
    const CoreContext& context_;
};

} // namespace pexora::core
