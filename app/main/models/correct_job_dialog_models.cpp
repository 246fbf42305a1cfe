/*
 * Backs the naming and the choosing of stored correction jobs. In the selection, MakeScaled has to
 * run before MakeThumbnails, because every thumbnail starts as a copy of the scaled picture. A
 * rename takes three calls: LabelEditBegun keeps the old name, LabelEdited checks the new one and
 * renames the job, and LabelEditEnded shows the message a refusal left behind.
 */
#include "app/main/models/correct_job_dialog_models.h"

#include "app/core/core_context.h"
#include "app/core/correction/preview_correction.h"
#include "app/core/frames/frame_store.h"
#include "app/core/util/text_utils.h"
#include "app/main/models/job_names.h"

namespace pexora::mainui {

// ---- name -------------------------------------------------------------------------------------

CorrectJobNameModel::CorrectJobNameModel(core::CoreContext& context, std::string name)
    : context_(context), jobs_(context), name_(std::move(name)) {}

bool CorrectJobNameModel::Ok() {
    return ConfirmJobName(context_, name_, [&] { return jobs_.CorrectJobExists(name_); });
}

// ---- selection --------------------------------------------------------------------------------

CorrectJobSelectModel::CorrectJobSelectModel(core::CoreContext& context, const core::CDibBitmap* source,
                                             core::FilmTypeCode filmType)
    : context_(context), jobs_(context), source_(source), filmType_(filmType) {}

void CorrectJobSelectModel::MakeScaled(core::BitmapSize place) {
    if (!source_ || !source_->IsValid()) {
        scaled_.LoadResourceBitmap(kCorrectJobSampleBitmap);
        return;
    }
    const core::BitmapSize size = source_->GetSize();
    const core::Rect whole{0, 0, size.cx, size.cy};
    // Just the width and height of the fitted rectangle are used below; the copy starts at 0,0, so
    // the scaled picture carries no margin.
    const core::Rect fitted = core::FitRectKeepAspect({0, 0, place.cx, place.cy}, whole);
    scaled_.CreateFromRect(*source_, {0, 0, fitted.width(), fitted.height()}, whole, source_->GetBitsPerPixel());
}

std::vector<CorrectJobThumbnail> CorrectJobSelectModel::MakeThumbnails() const {
    std::vector<CorrectJobThumbnail> thumbnails;
    std::vector<std::string> names;
    jobs_.ListCorrectJobs(names);
    const bool colourFilm = core::IsColorFilmType(filmType_, context_.frames().GetScanner());
    const int outputBits = context_.frames().GetOutputBitDepth();
    // Measured once on the uncorrected picture, so all the jobs are applied around the same pivot.
    const std::int32_t pivot = core::MeanLuminance(&scaled_);
    for (const std::string& name : names) {
        core::CCorrectParam job;
        if (!jobs_.ReadCorrectJob(name, job)) continue;   // a job that does not read gets no thumbnail
        // Each job works on its own copy; applied to scaled_ itself, the corrections would add up
        // from one thumbnail to the next.
        CorrectJobThumbnail thumbnail{name, core::CDibBitmap(&scaled_)};
        core::ApplyCorrectionToDib(colourFilm, outputBits, &scaled_, &thumbnail.bitmap, pivot, job);
        thumbnails.push_back(std::move(thumbnail));
    }
    return thumbnails;
}

void CorrectJobSelectModel::LabelEditBegun(const std::string& selectedLabel) {
    renameError_ = 0;
    oldName_ = selectedLabel;
}

bool CorrectJobSelectModel::LabelEdited(bool hasSelection, const std::string& label) {
    // Nothing selected or nothing changed: the old label stays without a word.
    if (!hasSelection || label == oldName_) return false;
    // The character check comes first, so the store is not asked to look up or rename to a name it
    // could not carry.
    if (core::HasInvalidNameChars(label)) renameError_ = kInvalidJobNameMessage;
    else if (jobs_.CorrectJobExists(label)) renameError_ = kRenameTakenMessage;
    else if (jobs_.RenameCorrectJob(oldName_, label)) {
        changed_ = true;
        return true;
    } else renameError_ = kRenameFailedMessage;
    return false;
}

void CorrectJobSelectModel::LabelEditEnded() {
    if (renameError_ == 0) return;
    const int message = renameError_;
    // Cleared before the message is shown, so another end-of-edit notice arriving meanwhile finds
    // nothing left to report.
    renameError_ = 0;
    context_.ShowMessage(message);
}

bool CorrectJobSelectModel::Delete(const std::string& label) {
    if (!jobs_.DeleteCorrectJob(label)) return false;
    changed_ = true;
    return true;
}

} // namespace pexora::mainui
