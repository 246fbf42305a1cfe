// The open and save dialogs as the windows ask for them: a request in the program's own terms (a
// filter in the "Name (*.EXT)|*.EXT|...||" form, a default extension, a first name) and the
// chosen path. The program shows them with Qt (app/qt); tests answer them from a script and see
// what was asked. Whatever shows them matches extensions ignoring case, and "*.*" lists every
// file, also one whose name has no dot.
#pragma once

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pexora::core {

struct FileDialogRequest {
    bool save = false;                 // a save dialog; else an open dialog
    std::string title;                 // empty: the dialog's own
    std::string filter;                // "Index (*.IDX)|*.IDX|All (*.*)|*.*||"
    std::string defaultExtension;      // without its dot; added to a name given without one
    std::string initialName;           // a file name, or a path
    std::filesystem::path folder;      // where it opens; empty: the current folder
    bool overwritePrompt = false;      // a save dialog asks before it names an existing file
};

// One type of a filter: the text shown and its patterns ("*.JPG;*.JPE" gives two).
struct FileType {
    std::string description;
    std::vector<std::string> patterns;
    friend bool operator==(const FileType&, const FileType&) = default;
};

// The types of a filter, up to the empty pair that ends it; a pair without its pattern is dropped.
std::vector<FileType> ParseFileFilter(std::string_view filter);

inline constexpr int kFileDialogOk = 1;
inline constexpr int kFileDialogCancel = 2;

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // kFileDialogOk with the chosen path, or kFileDialogCancel.
    virtual int Run(const FileDialogRequest& request, std::string& chosenPath) = 0;
};

// Records every request and answers from a queue: a path (OK) or nothing (Cancel); Cancel once
// the queue is empty.
class ScriptedFileDialogs final : public FileDialogs {
public:
    void answer(std::optional<std::string> path) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(path));
    }
    int Run(const FileDialogRequest& request, std::string& chosenPath) override {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (answers_.empty() || !answers_.front()) {
            if (!answers_.empty()) answers_.pop_front();
            return kFileDialogCancel;
        }
        chosenPath = *answers_.front();
        answers_.pop_front();
        return kFileDialogOk;
    }
    std::vector<FileDialogRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::optional<std::string>> answers_;
    std::vector<FileDialogRequest> requests_;
};

} // namespace pexora::core
