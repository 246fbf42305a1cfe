// The two correction-job dialogs without their windows. The name dialog takes the name under
// which the current correction is stored; the selection shows every stored job as the caller's
// frame image (scaled to the view, or our sample picture without one) with that job applied, and
// lets the user pick one, rename one in place or delete one. Renames and deletions act on the
// files at once. The Qt views forward the controls and the gallery's notices.
#pragma once

#include <string>
#include <vector>

#include "app/core/correction/correct_job_store.h"
#include "app/core/film/film_codes.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/util/geometry.h"

namespace pexora::core {
class CoreContext;
}

namespace pexora::mainui {

enum CorrectJobNameControl : int { kCorrectJobNameEdit = 2103 };
inline constexpr int kCorrectJobNameTemplate = 3030;

enum CorrectJobSelectControl : int {
    kCorrectSourceView = 2071,
    kCorrectJobGallery = 2072,
    kCorrectGalleryPlace = 2168,
    kCorrectSourcePlace = 2221,
};
inline constexpr int kCorrectJobSelectTemplate = 3034;
// The picture the jobs are shown on when the caller has none.
inline constexpr int kCorrectJobSampleBitmap = 1010;

class CorrectJobNameModel {
public:
    CorrectJobNameModel(core::CoreContext& context, std::string name);

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    bool OkEnabled() const { return !name_.empty(); }
    // OK: a name a file cannot carry is refused (9003) and an existing job is overwritten only
    // when the user agrees (9111); false keeps the dialog open.
    bool Ok();

private:
    core::CoreContext& context_;
    core::CCorrectJobStore jobs_;
    std::string name_;
};

// One stored job as the selection shows it.
struct CorrectJobThumbnail {
    std::string name;
    core::CDibBitmap bitmap;
};

class CorrectJobSelectModel {
public:
    // source: the caller's image of the frame, or null; filmType: its film, which decides whether
    // the colour parts of a correction apply.
    CorrectJobSelectModel(core::CoreContext& context, const core::CDibBitmap* source, core::FilmTypeCode filmType);

    // The picture the jobs are shown on: the source fitted into the view's place (only ever made
    // smaller), at the source's depth; the sample picture without a source.
    void MakeScaled(core::BitmapSize place);
    const core::CDibBitmap& Scaled() const { return scaled_; }
    core::CDibBitmap& Scaled() { return scaled_; }   // for a view that shows it
    // Every stored job that reads, in the store's order, applied to the scaled picture.
    std::vector<CorrectJobThumbnail> MakeThumbnails() const;

    // ---- renaming in place ----
    void LabelEditBegun(const std::string& selectedLabel);
    // The new label of the selected item (none: hasSelection false); true when the job file took
    // the name. A refusal keeps the old label and leaves its message for LabelEditEnded.
    bool LabelEdited(bool hasSelection, const std::string& label);
    // The message of a refused rename, shown once the editor is gone.
    void LabelEditEnded();

    // The Delete key on the selected item; true when its file was deleted.
    bool Delete(const std::string& label);

    // Cancel reads "閉じる" once a job was renamed or deleted.
    bool CancelCloses() const { return changed_; }

private:
    core::CoreContext& context_;
    core::CCorrectJobStore jobs_;
    const core::CDibBitmap* source_;
    core::FilmTypeCode filmType_;
    core::CDibBitmap scaled_;
    int renameError_ = 0;   // the message id of a refused rename; 0 for none
    std::string oldName_;
    bool changed_ = false;
};

} // namespace pexora::mainui
