// Correction jobs: a correction record saved under a name the user gives, one ".icj" file each
// in the model folder's correction-job folder, listed, read, written, renamed, deleted and tested
// by job name (never by path).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/correction/correct_param.h"

namespace pexora::core {

class CoreContext;

inline constexpr int kCorrectJobFolderString = 9014;
inline constexpr std::string_view kCorrectJobExtension = "icj";

class CCorrectJobStore {
public:
    explicit CCorrectJobStore(const CoreContext& context) : context_(context) {}
    virtual ~CCorrectJobStore() = default;

    std::filesystem::path CorrectJobFolder() const;
    // The file of a job; empty for a name that is empty or holds a path separator.
    std::filesystem::path MakeCorrectJobPath(std::string_view name, std::string_view extension = kCorrectJobExtension) const;

    void CreateCorrectJobFolder() const;
    // Every file's title in byte order (equal titles after existing ones); false when the folder
    // does not exist.
    bool ListCorrectJobs(std::vector<std::string>& names) const;
    bool ReadCorrectJob(std::string_view name, CCorrectParam& settings) const;
    // Through a temporary file renamed over the job, so a failed write keeps the earlier job.
    bool WriteCorrectJob(std::string_view name, const CCorrectParam& settings) const;
    // Fails on an existing target or a missing source.
    bool RenameCorrectJob(std::string_view oldName, std::string_view newName) const;
    bool DeleteCorrectJob(std::string_view name) const;
    bool CorrectJobExists(std::string_view name) const;

    // Listing order flags; nothing changes them, so listings are always by name.
    static constexpr int kByName = 1;
    static constexpr int kByDate = 0;
    int order = kByName;

private:
    const CoreContext& context_;
};

} // namespace pexora::core
