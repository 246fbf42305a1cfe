/*
 * Holds the state behind the two scan-job dialogs: one settles a name and category folder for a
 * new job, the other browses a category's jobs and reads the selected one. In the selection, Fill
 * rebuilds the list and picks a row, and ShowDetails has to follow so that the detail texts, the
 * chosen job and area_ match that row. The chosen job is remembered apart from the row, so it
 * outlives a visit to another category.
 */
#include "app/main/models/scan_job_dialog_models.h"

#include <algorithm>
#include <charconv>

#include "app/core/area/scan_job_store.h"
#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/main/models/job_names.h"
#include "app/main/models/size_panel_model.h"

namespace pexora::mainui {

namespace {

// The order is that of the texts ShowDetails puts into details_; DetailText uses an id's position
// as the index, so both lists must change together.
constexpr std::array<int, 11> kDetailControls{kSelectInputResText,     kSelectOutputResText,   kSelectInputWidthText,
                                              kSelectInputHeightText,  kSelectMagnificationText, kSelectOutputWidthText,
                                              kSelectOutputHeightText, kSelectUnitText,        kSelectDataSizeText,
                                              kSelectDateText,         kSelectTimeText};

// A size as "%3.0f" or "%3.2f": fixed decimals, at least three characters wide.
std::string formatSize(double value, int decimals) {
    // The largest double has 309 digits before the point, so with a sign and two decimals it still
    // fits, and the result needs no error check.
    std::array<char, 400> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals).ptr;
    std::string text(buffer.data(), end);
    // With no decimals 36 gets one leading blank; 5.00 already has four characters and stays as it
    // is.
    if (text.size() < 3) text.insert(0, 3 - text.size(), ' ');
    return text;
}

} // namespace

// ---- registration -----------------------------------------------------------------------------

JobRegisterModel::JobRegisterModel(core::CoreContext& context, core::CJobStore& jobs, core::FilmFormatCode format,
                                   const std::string& categoryText, std::string name)
    : context_(context), jobs_(jobs), format_(format), name_(std::move(name)) {
    jobs_.GetCategoryNames(categories_);
    const auto it = std::find(categories_.begin(), categories_.end(), categoryText);
    categoryIndex_ = it == categories_.end() ? 0 : static_cast<int>(it - categories_.begin());
}

bool JobRegisterModel::Ok() {
    const std::string folder = jobs_.GetCategoryFolder(categoryIndex_);
    if (!ConfirmJobName(context_, name_, [&] { return jobs_.JobExists(format_, folder, name_); })) return false;
    // Stored only after the name is accepted, so a refused OK leaves CategoryFolder() as it was.
    categoryFolder_ = folder;
    return true;
}

// ---- selection --------------------------------------------------------------------------------

JobSelectModel::JobSelectModel(core::CoreContext& context, core::CJobStore& jobs, core::FilmFormatCode format,
                               std::int32_t glass, core::FilmTypeCode type, int category, std::string jobName, std::int32_t bits)
    : context_(context), jobs_(jobs), format_(format), bits_(bits), categoryIndex_(category), jobName_(std::move(jobName)),
      jobCategory_(category) {
    jobs_.GetCategoryNames(categories_);
    if (core::CScanner* scanner = context_.frames().GetScanner()) area_ = core::CScanArea(*scanner, format, glass, type);
    else area_.SetFilmCodes(format, glass, type);
}

const std::array<int, 11>& JobSelectModel::DetailControls() { return kDetailControls; }

int JobSelectModel::Order() const { return jobs_.sortByName ? 0 : 1; }

std::string JobSelectModel::folder() const { return jobs_.GetCategoryFolder(categoryIndex_); }

void JobSelectModel::Open() { Resort(Order()); }

// Leaves selection_ at -1 for an invalid category, and also when the remembered job belongs to
// another category: a job of the same name here must not be taken for it.
void JobSelectModel::Fill() {
    entries_.clear();
    selection_ = -1;
    if (!validCategory()) return;
    jobs_.ListJobs(format_, folder(), entries_, true);
    if (categoryIndex_ != jobCategory_) return;
    const auto it = std::find(entries_.begin(), entries_.end(), jobName_);
    if (it != entries_.end()) selection_ = static_cast<int>(it - entries_.begin());
}

// Without a row only the texts are cleared; jobName_, jobCategory_ and area_ keep the last chosen
// job, which lets Fill find it again.
void JobSelectModel::ShowDetails() {
    if (selection_ < 0) {
        details_ = {};
        return;
    }
    jobName_ = entries_[static_cast<std::size_t>(selection_)];
    jobCategory_ = categoryIndex_;
    // A job that cannot be read leaves the values read before.
    jobs_.ReadJob(format_, folder(), jobName_, area_);
    std::string date, time;
    jobs_.GetJobTime(format_, folder(), jobName_, date, time);
    const int decimals = area_.unit == core::unit::kPixel ? 0 : 2;
    // Units count from 1 but kUnitNames from 0; a unit outside the names gives an empty text
    // instead of an access past the array.
    const bool knownUnit = area_.unit >= 1 && area_.unit <= static_cast<int>(kUnitNames.size());
    details_ = {std::to_string(area_.inputRes),
                std::to_string(area_.outputRes),
                formatSize(area_.inputSizeW, decimals),
                formatSize(area_.inputSizeH, decimals),
                std::to_string(area_.times),
                formatSize(area_.outputSizeW, decimals),
                formatSize(area_.outputSizeH, decimals),
                knownUnit ? kUnitNames[static_cast<std::size_t>(area_.unit - 1)] : "",
                area_.GetDataSizeText(bits_, context_.frames().GetScanner()),
                date,
                time};
}

void JobSelectModel::Select(int entry) {
    selection_ = entry >= 0 && entry < static_cast<int>(entries_.size()) ? entry : -1;
    ShowDetails();
}

// With job "A" of category 2 chosen, going to category 3 selects nothing, and coming straight back
// to 2 selects "A" again if it is still listed.
void JobSelectModel::ChangeCategory(int index) {
    categoryIndex_ = index;
    Fill();
    ShowDetails();
}

void JobSelectModel::Resort(int order) {
    // A copy, because Fill clears entries_. It is empty when the dialog opens, and then Fill's own
    // search for the frame's job decides.
    const std::string remembered = selection_ >= 0 ? entries_[static_cast<std::size_t>(selection_)] : std::string();
    if (order == 0) jobs_.SortByName();
    else jobs_.SortByDate();
    Fill();
    if (!remembered.empty()) {
        const auto it = std::find(entries_.begin(), entries_.end(), remembered);
        if (it != entries_.end()) selection_ = static_cast<int>(it - entries_.begin());
    }
    ShowDetails();
}

bool JobSelectModel::DeleteSelected() {
    if (selection_ < 0 || jobName_.empty() || !validCategory()) return false;
    if (!jobs_.DeleteJob(format_, folder(), jobName_)) return false;
    // jobName_ still holds the deleted name; once the fresh listing lacks it, no row is selected
    // and OK stays disabled until another job is picked.
    Fill();
    ShowDetails();
    changed_ = true;
    return true;
}

const std::string& JobSelectModel::DetailText(int controlId) const {
    static const std::string none;
    const auto it = std::find(kDetailControls.begin(), kDetailControls.end(), controlId);
    return it == kDetailControls.end() ? none : details_[static_cast<std::size_t>(it - kDetailControls.begin())];
}

} // namespace pexora::mainui
