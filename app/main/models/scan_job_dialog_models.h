// The two scan-job dialogs without their windows. The registration takes a category and a name
// for the current frame's settings; the selection lists the jobs of a category for a film format
// in the job store's order (by name or newest first, one order for the whole program), shows the
// selected job's values and file date, deletes the selected job on the Delete key, and hands back
// the chosen job. The Qt views forward the controls and show what the models hold.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/area/scan_area.h"
#include "app/core/film/film_codes.h"

namespace pexora::core {
class CoreContext;
class CJobStore;
} // namespace pexora::core

namespace pexora::mainui {

enum JobRegisterControl : int { kRegisterCategoryCombo = 2278, kRegisterNameEdit = 2285 };
inline constexpr int kJobRegisterTemplate = 3032;

enum JobSelectControl : int {
    kSelectInputResText = 2099,
    kSelectOutputResText = 2100,
    kSelectDataSizeText = 2151,
    kSelectCategoryCombo = 2178,
    kSelectMagnificationText = 2192,
    kSelectDateText = 2202,
    kSelectTimeText = 2203,
    kSelectOutputHeightText = 2229,
    kSelectOutputWidthText = 2230,
    kSelectUnitText = 2281,
    kSelectJobList = 2284,
    kSelectInputHeightText = 2316,
    kSelectInputWidthText = 2318,
    kSelectByDateRadio = 2322,
    kSelectByNameRadio = 2323,
};
inline constexpr int kJobSelectTemplate = 3037;

class JobRegisterModel {
public:
    // categoryText: the display name of the frame's category; the first category is chosen when
    // it is none of them.
    JobRegisterModel(core::CoreContext& context, core::CJobStore& jobs, core::FilmFormatCode format,
                     const std::string& categoryText, std::string name);

    const std::vector<std::string>& Categories() const { return categories_; }
    int CategoryIndex() const { return categoryIndex_; }
    void SetCategoryIndex(int index) { categoryIndex_ = index; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    bool OkEnabled() const { return !name_.empty(); }

    // OK: a name a file cannot carry is refused (9003) and an existing job of the category and
    // format is overwritten only when the user agrees (9111); false keeps the dialog open.
    bool Ok();
    // After OK: the chosen category's folder.
    const std::string& CategoryFolder() const { return categoryFolder_; }

private:
    core::CoreContext& context_;
    core::CJobStore& jobs_;
    core::FilmFormatCode format_;
    std::vector<std::string> categories_;
    int categoryIndex_ = 0;
    std::string name_;
    std::string categoryFolder_;
};

class JobSelectModel {
public:
    // The frame's film (the job is read into an area made for it), its job category and name
    // (selected when listed), and the bits per sample of the data size.
    JobSelectModel(core::CoreContext& context, core::CJobStore& jobs, core::FilmFormatCode format, std::int32_t glass,
                   core::FilmTypeCode type, int category, std::string jobName, std::int32_t bits);

    // The dialog opens: the list in the program's order, the frame's job selected when listed.
    void Open();

    const std::vector<std::string>& Categories() const { return categories_; }
    int CategoryIndex() const { return categoryIndex_; }
    // 0 by name, 1 newest first: the job store's order, which stays for later listings.
    int Order() const;
    const std::vector<std::string>& Entries() const { return entries_; }
    int Selection() const { return selection_; }

    void Select(int entry);
    void ChangeCategory(int index);
    // Lists again in that order; the selected job stays selected.
    void Resort(int order);
    // The Delete key: the selected job's file is deleted without asking; true when it was.
    bool DeleteSelected();

    // The detail texts by control id (empty without a selection).
    const std::string& DetailText(int controlId) const;
    static const std::array<int, 11>& DetailControls();
    bool OkEnabled() const { return selection_ >= 0; }
    // Cancel reads "閉じる" once a job was deleted.
    bool CancelCloses() const { return changed_; }

    // The chosen job: its category, name and settings.
    int JobCategory() const { return jobCategory_; }
    const std::string& JobName() const { return jobName_; }
    const core::CScanArea& Area() const { return area_; }

private:
    bool validCategory() const { return categoryIndex_ >= 0 && categoryIndex_ < static_cast<int>(categories_.size()); }
    std::string folder() const;
    void Fill();
    void ShowDetails();

    core::CoreContext& context_;
    core::CJobStore& jobs_;
    core::FilmFormatCode format_;
    std::int32_t bits_;
    std::vector<std::string> categories_;
    int categoryIndex_;
    std::vector<std::string> entries_;
    int selection_ = -1;
    core::CScanArea area_;
    std::string jobName_;
    int jobCategory_;
    std::array<std::string, 11> details_;
    bool changed_ = false;
};

} // namespace pexora::mainui
