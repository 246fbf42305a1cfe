/*
 * Runs the correction page: it shows a frame's image before and after correction side by side,
 * with a gallery of snapshots and floating palettes that edit the frame's working correction.
 * ShowFrameImage loads the image and SetSourceImage turns it into before_ and after_, which the
 * views and palettes only borrow, so both must let go before the images are freed. Edits set a
 * changed flag in the frame store. RenderIfChanged turns that flag into one worker render at a
 * time, and RenderNow does the same work at once. The timer runs while the page is shown and picks
 * up renders, reloads and button states that had to wait.
 */
#include "app/main/pages/correct_page.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

#include "app/core/core_context.h"
#include "app/core/correction/correct_job_store.h"
#include "app/core/correction/preview_correction.h"
#include "app/core/frames/film_frame.h"
#include "app/core/frames/frame_store.h"
#include "app/core/prefs/preferences.h"
#include "app/main/correct_job_dialogs.h"
#include "app/main/models/exposure_page_model.h"
#include "app/main/models/preview_page_model.h"
#include "app/main/pages/page_views.h"
#include "app/main/palettes/correction_palettes.h"
#include "app/qt/accel_helper.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/device_wait.h"
#include "app/qt/gallery/gallery_ctrl.h"
#include "app/qt/image_view/image_ctrl.h"
#include "app/qt/notifications.h"
#include "app/qt/resource_images.h"
#include "app/qt/worker_call.h"

namespace pexora::app {

using namespace mainui::correct_page;

namespace {

struct ButtonIcon {
    int control;
    int icon;
};
constexpr ButtonIcon kButtonIcons[] = {
    {kToneCurveButton, 4071}, {kBalanceButton, 4009}, {kHslButton, 4024},  {kVariationButton, 4076},
    {kSelectiveButton, 2077}, {kUnsharpButton, 2079}, {kUndo, 4073},       {kRedo, 4044},
    {kReset, 4047},           {kSnapshot, 4067},      {kRegisterJob, 4057}, {kLoadJob, 4027},
    {kShowOriginal, 4065},    {kShowAll, 4064},
};

struct EyedropperCursor {
    int command;
    int cursor;
};
constexpr EyedropperCursor kEyedropperCursors[] = {
    {kBlackPointCommand, 2014}, {kGreyPointCommand, 2131}, {kWhitePointCommand, 2364}};

// The palettes that the navigation lock hides and EnablePalettes switches.
constexpr int kLockedPalettes[] = {kToneCurvePalette, kHslPalette, kBalancePalette, kVariationPalette};

// The corrected copy of the before image, made on the image worker from its own inputs.
std::unique_ptr<core::CDibBitmap> Corrected(const core::CDibBitmap& before, bool colour, int bits, std::int32_t pivot,
                                            const core::CCorrectParam& settings) {
    // The result starts as a full copy, so the correction has a bitmap of the same size to write
    // into while the shared before image is only read.
    auto after = std::make_unique<core::CDibBitmap>(&before);
    core::ApplyCorrectionToDib(colour, bits, &before, after.get(), pivot, settings);
    return after;
}

// The lowest byte becomes the first component: 0x332211 gives 0x11, 0x22, 0x33. The cast to 32
// bits drops whatever the wider return value holds above that.
mainui::ReadoutPixel PixelOf(std::int64_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF),
            static_cast<std::uint8_t>((v >> 16) & 0xFF)};
}

} // namespace

// The order matters: the controls must be built before SetUpControls looks them up, and the
// gallery and views it creates must exist before LayoutViews, which uses the gallery without a
// null check. The timer is only configured here; showEvent starts it.
CPQCorrectPage::CPQCorrectPage(core::CoreContext& context, QWidget* parent, QWidget* paletteParent)
    : MainWindowPage(parent), context_(context), renderer_(qt::PostTo(*this)) {
    if (const auto* dialogTemplate = resources::FindDialogTemplate(kTemplate)) qt::BuildControls(*this, *dialogTemplate);
    SetUpControls();
    palettes_ = std::make_unique<CorrectionPalettes>(context_, *this, paletteParent ? paletteParent : this->window());
    palettes_->SetOnEyedropperMode([this](int command, int requester) { SetEyedropperMode(command, requester); });
    palettes_->AdaptToFilm(ColourFilm());
    timer_.setInterval(kTimerMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &CPQCorrectPage::OnTimer);
    flags_ = mainui::CorrectPageFlags::Load(context_.GetPreferences());
    ShowChecks();
    UpdateStepping();
    LayoutViews();
}

CPQCorrectPage::~CPQCorrectPage() {
    timer_.stop();
    // The render's completion uses this page, so it is cancelled before any member goes. The job
    // itself works on its own copies and a shared image, not on the page.
    renderer_.Cancel();
    // The palettes and the views borrow the images, which go before the views do.
    palettes_.reset();
    beforeView_->Model().SetBorrowedImage(nullptr);
    afterView_->Model().SetBorrowedImage(nullptr);
}

void CPQCorrectPage::SetUpControls() {
    for (const ButtonIcon& icon : kButtonIcons)
        if (auto* button = qt::Control<QAbstractButton>(*this, icon.control)) {
            button->setIcon(qt::LoadIcon(icon.icon));
            // Tab focus only: a click on a button does not take the keyboard focus away from the
            // view or gallery that has it.
            button->setFocusPolicy(Qt::TabFocus);
        }
    // A control that the dialog template lacks is passed over, so its handler is simply not
    // connected.
    const auto onClick = [this](int id, auto handler) {
        if (auto* button = qt::Control<QAbstractButton>(*this, id)) connect(button, &QAbstractButton::clicked, this, handler);
    };
    onClick(kUndo, &CPQCorrectPage::Undo);
    onClick(kRedo, &CPQCorrectPage::Redo);
    onClick(kReset, &CPQCorrectPage::Reset);
    onClick(kSnapshot, &CPQCorrectPage::TakeSnapshot);
    onClick(kRegisterJob, &CPQCorrectPage::RegisterJob);
    onClick(kLoadJob, &CPQCorrectPage::LoadJob);
    onClick(kShowAll, &CPQCorrectPage::ShowAllClicked);
    onClick(kShowOriginal, &CPQCorrectPage::ShowOriginalClicked);
    for (const mainui::PaletteButton& row : mainui::kPaletteButtons)
        onClick(row.button, [this, id = row.button] { PaletteButtonClicked(id); });
    // The arrows get no click connection. eventFilter waits for the mouse release on them and
    // calls StepFrame.
    for (int arrow : {kPreviousFrame, kNextFrame})
        if (QWidget* control = qt::FindControl(*this, arrow)) control->installEventFilter(this);

    QWidget* target = parentWidget() ? parentWidget()->window() : nullptr;
    accelerators_ = std::make_unique<qt::CAccelHelper>();
    accelerators_->Load(target);
    accelerators_->Attach(this);

    beforeView_ = qt::CImageCtrl::CreateControl(false, QRect(0, 0, 10, 10), *this, kBeforeView);
    afterView_ = qt::CImageCtrl::CreateControl(false, QRect(0, 0, 10, 10), *this, kAfterView);
    for (qt::CImageCtrl* view : {beforeView_, afterView_}) {
        SetUpPageView(*view, palette());
        view->Model().SetSelectionEnabled(false);
        // Mouse tracking makes Qt send moves without a pressed button. The filter on the viewport
        // sees each event before the view does, so hoverPoint_ is up to date when the view's own
        // notice arrives.
        view->Model().SetHoverTracking(true);
        view->viewport()->setMouseTracking(true);
        view->viewport()->installEventFilter(this);
        accelerators_->Attach(view);
    }
    gallery_ = new qt::CGalleryCtrl(this, kGallery);
    accelerators_->Attach(gallery_);
    ui::GalleryModel& gallery = gallery_->Model();
    // One selected item at most, because the delete and apply code works on GetFirstSelected
    // alone.
    gallery.SetMultiSelect(false);
    gallery.SetCornerResize(false);
    gallery.SetLabelInside(false);
    gallery.SetLabelPosition(1);
    gallery.EnableLabelEdit(true, kSnapshotNameLimit);
    // Only a starting size: SquareGalleryCells replaces it as soon as the page is laid out.
    gallery.SetCellRect({0, 0, kSnapshotCellSide, kSnapshotCellSide});
    gallery_->show();
}

core::CFrameStore& CPQCorrectPage::Frames() { return context_.frames(); }

bool CPQCorrectPage::ColourFilm() const { return context_.frames().IsColorFilm(context_.GetCurrentFilmType()); }

// Gathers the state that decides which buttons are enabled and which palettes may show.
// UpdateControlStates and ShowCheckedPalettes both start from it, so they judge by the same facts.
mainui::CorrectPageInputs CPQCorrectPage::Inputs() const {
    const core::CFrameStore& frames = context_.frames();
    const core::ModelConfig& model = context_.modelConfig;
    return {navigating_,      before_ && before_->IsValid(), ColourFilm(),
            frames.CanUndo(), frames.CanRedo(),
            model.unsharpMaskInBatch == 1, model.selectiveColourInBatch == 1};
}

// ---- the main window's calls ----

bool CPQCorrectPage::CloseStep() {
    // A hidden page has hidden its palettes: the checks it read on hiding stand.
    if (isVisible()) ReadChecks();
    flags_.Save(context_.GetPreferences());
    // The palettes live until the window is destroyed, after the preferences have been written.
    for (const mainui::PaletteButton& row : mainui::kPaletteButtons)
        if (CPaletteWindow* window = palettes_->Window(row.palette)) window->SavePlace();
    timer_.stop();
    // While this is set, RenderIfChanged and RefreshPalettes do nothing, so a late call cannot
    // start new work. showEvent clears it if the page is shown again.
    stopped_ = true;
    // Nothing here waits for a thread: the render in flight is dropped when it comes back, and
    // every pending palette edit is written now.
    renderer_.Cancel();
    rendering_ = false;
    palettes_->Stop();
    return true;
}

bool CPQCorrectPage::Wheel(QWheelEvent& event) {
    gallery_->Model().ScrollLine(event.angleDelta().y() > 0 ? 1 : -1);
    gallery_->viewport()->update();
    return true;
}

bool CPQCorrectPage::HandleCommand(int command) {
    // The delete command counts as handled even when no snapshot is selected, so the caller does
    // not pass it on.
    if (command == kDeleteCommand) {
        DeleteSelectedSnapshot();
        return true;
    }
    return false;
}

void CPQCorrectPage::Notify(PageNotice notice) {
    switch (notice) {
    case PageNotice::FilmFormatChanged: OnFilmFormatChanged(); break;
    case PageNotice::FilmChanged: OnFilmTypeChanged(); break;
    case PageNotice::FrameChanged: OnFrameChanged(false); break;
    case PageNotice::CheckOut:
        gallery_->Model().ClearSelection();
        gallery_->viewport()->update();
        break;
    case PageNotice::StartNavigation: StartNavigation(); break;
    case PageNotice::EndNavigation: EndNavigation(); break;
    default: break;
    }
}

void CPQCorrectPage::ReloadFrameImage(bool prescanIfMissing) {
    // A changed holder makes the frame list out of date. The main window rebuilds the frames
    // instead, and no image is loaded here for a frame that may no longer exist.
    if (context_.frames().CheckHolderTypeChanged()) {
        if (rebuildFramesForHolder) rebuildFramesForHolder();
        return;
    }
    ShowFrameImage(prescanIfMissing);
}

void CPQCorrectPage::OnFilmFormatChanged() {
    UpdateStepping();
    palettes_->AdaptToFilm(ColourFilm());
    // A hidden page keeps its old image. RenderIfChanged and EnsureFrameImage compare imageFrame_
    // with the store's current frame, so that image is not taken for the new frame's.
    if (isVisible()) ReloadFrameImage(false);
    RefreshPalettes();
    UpdateControlStates();
}

void CPQCorrectPage::OnFilmTypeChanged() {
    palettes_->AdaptToFilm(ColourFilm());
    UpdateControlStates();
    if (isVisible()) ReloadFrameImage(false);
}

// StepFrame passes true, which lets a frame without a stored image be prescanned; the main
// window's notice passes false, so it never starts the scanner this way.
void CPQCorrectPage::OnFrameChanged(bool prescanIfMissing) {
    UpdateStepping();
    if (isVisible()) ShowCheckedPalettes();
    ReloadFrameImage(prescanIfMissing);
}

void CPQCorrectPage::EnablePalettes(bool enable) {
    palettesEnabled_ = enable;
    for (int id : kLockedPalettes)
        if (CPaletteWindow* window = palettes_->Window(id)) window->setEnabled(enable);
}

bool CPQCorrectPage::StartNavigation() {
    // Without an image nothing is locked and the caller gets false; navigating_ then stays as it
    // was.
    if (!after_) return false;
    UpdateStepping();
    navigating_ = true;
    for (int id : kLockedPalettes)
        if (CPaletteWindow* window = palettes_->Window(id)) window->hide();
    UpdateControlStates();
    return true;
}

void CPQCorrectPage::EndNavigation() {
    // The flag goes first because ShowCheckedPalettes reads it through Inputs. The palettes must
    // be shown again before UpdateControlStates, which copies their visibility into the button
    // checks.
    navigating_ = false;
    if (isVisible()) ShowCheckedPalettes();
    UpdateControlStates();
}

void CPQCorrectPage::StepFrame(int direction) {
    core::CFrameStore& frames = context_.frames();
    if (frames.CheckHolderTypeChanged()) {
        if (rebuildFramesForHolder) rebuildFramesForHolder();
        return;
    }
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    const std::optional<std::int32_t> target =
        mainui::StepTarget(frames.GetCurrentFrameIndex(), frames.GetFrameCount(format), direction);
    // No target means there is no frame in that direction, and the current frame stays.
    if (!target) return;
    // The store has to switch before OnFrameChanged, which reads the current frame from it. The
    // index selection follows last, with the same number.
    frames.SetCurrentFrame(format, *target);
    OnFrameChanged(true);
    if (selectIndexFrame) selectIndexFrame(*target);
}

// ---- images and rendering ----

void CPQCorrectPage::ShowFrameImage(bool prescanIfMissing) {
    UpdateStepping();
    core::CFrameStore& frames = context_.frames();
    // A palette's edit in progress belongs to the frame it was made on.
    palettes_->Group().WritePendingEdits();
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    core::CDibBitmap source;
    bool loaded = frames.GetCurrentFrame() && frames.LoadFrameImage(format, frames.GetCurrentFrameIndex(), source);
    // The second attempt comes only after a preview run, and only if the caller allowed one. If it
    // also yields nothing, SetSourceImage gets null and the page is left without an image.
    if (!loaded && prescanIfMissing && previewCurrentFrame) {
        previewCurrentFrame();
        loaded = frames.GetCurrentFrame() && frames.LoadFrameImage(format, frames.GetCurrentFrameIndex(), source);
    }
    SetSourceImage(loaded ? &source : nullptr);
    // The thumbnails are made from before_, so the gallery can only be filled once the new image
    // is in place; without an image it is just emptied.
    FillSnapshotGallery();
    // The palettes that had to wait for an image show now, before their buttons follow them.
    if (isVisible() && !navigating_) ShowCheckedPalettes();
    UpdateControlStates();
    beforeView_->viewport()->update();
    afterView_->viewport()->update();
}

void CPQCorrectPage::SetSourceImage(const core::CDibBitmap* source) {
    // The render in flight belongs to the old images: its result is dropped.
    renderer_.Cancel();
    rendering_ = false;
    // Palettes and views hold plain pointers to the two bitmaps. They are cleared here, ahead of
    // the resets below, so that none of them is left pointing at freed pixels.
    palettes_->SetImages({});
    beforeView_->Model().SetBorrowedImage(nullptr);
    afterView_->Model().SetBorrowedImage(nullptr);
    before_.reset();
    after_.reset();
    core::CFrameStore& frames = context_.frames();
    imageFrame_ = frames.GetCurrentFrame();
    // In the state without an image, before_, after_ and imageFrame_ are all null. The other
    // methods test these pointers before they touch pixels.
    if (!source || !source->IsValid() || !imageFrame_) {
        imageFrame_ = nullptr;
        return;
    }
    const core::Rect trim = imageFrame_->GetTrimRectInView();
    auto before = std::make_shared<core::CDibBitmap>();
    // An empty trim rectangle means the whole image, and a crop that fails falls back to the whole
    // image too, so a valid source always leaves something to show.
    if (trim.isEmpty())
        *before = core::CDibBitmap(source);
    else if (!before->CreateFromRect(*source, trim, trim, source->GetBitsPerPixel()))
        *before = core::CDibBitmap(source);
    core::CDibBitmap preview;
    // The pivot is the mean luminance of the frame's preview bitmap, not of the trimmed image.
    // Renders and thumbnails take the same value, so a snapshot's thumbnail matches the large
    // view.
    if (frames.LoadPreviewBitmap(context_.GetCurrentFilmFormat(), frames.GetCurrentFrameIndex(), preview))
        pivot_ = core::MeanLuminance(&preview);
    before_ = before;
    frames.ClearCorrectionChanged();
    // The corrected image is rendered on the worker like every later one; until it comes the after
    // view shows the image as scanned.
    after_ = std::make_unique<core::CDibBitmap>(before_.get());
    // Asks for a render although no edit was made. If RenderIfChanged cannot start yet, for
    // instance because the page is hidden, the flag stays set and a later timer tick does the
    // work.
    afterStale_ = true;
    beforeView_->Model().SetBorrowedImage(const_cast<core::CDibBitmap*>(before_.get()));
    afterView_->Model().SetBorrowedImage(after_.get());
    palettes_->SetImages({before_.get(), after_.get(), pivot_});
    RenderIfChanged();
}

void CPQCorrectPage::CorrectionEdited(int /*changer*/) { RenderIfChanged(); }

void CPQCorrectPage::RenderIfChanged() {
    core::CFrameStore& frames = context_.frames();
    // One render at a time: the one that comes back starts the next when more changed meanwhile.
    if (stopped_ || rendering_ || !isVisible() || !before_ || !after_) return;
    // While the store's current frame is not the one the images were made from, nothing is
    // rendered and the flags stay as they are.
    if (!(frames.IsCorrectionChanged() || afterStale_) || frames.GetCurrentFrame() != imageFrame_) return;
    // The flag is cleared before the job is sent, not when it returns. An edit made during the
    // render sets it again, and the RenderIfChanged call in the completion then starts another
    // round with the newer settings.
    frames.ClearCorrectionChanged();
    afterStale_ = false;
    rendering_ = true;
    // The job receives copies of everything it needs, with the before image held by a shared
    // pointer. The page may swap its image or the user may move a slider meanwhile without
    // changing what the worker reads. The second function, which touches the page, is the
    // completion.
    renderer_.Submit(
        [before = before_, colour = ColourFilm(), bits = frames.GetOutputBitDepth(), pivot = pivot_,
         settings = imageFrame_->working] { return Corrected(*before, colour, bits, pivot, settings); },
        [this](std::unique_ptr<core::CDibBitmap>& rendered) {
            rendering_ = false;
            // The new pixels move into the existing bitmap object. Replacing after_ itself would
            // leave the view and the palettes with a pointer to the old one. A failed render keeps
            // the last picture.
            if (after_ && rendered && rendered->IsValid()) {
                *after_ = std::move(*rendered);
                afterView_->ImageChanged();
                ++rendersShown_;
            }
            RefreshPalettes();
            RenderIfChanged();
        });
}

// Renders in the calling thread and returns with the after view up to date, also on a hidden page.
// The render in flight is cancelled first, since its older settings would otherwise overwrite this
// result.
void CPQCorrectPage::RenderNow() {
    core::CFrameStore& frames = context_.frames();
    renderer_.Cancel();
    rendering_ = false;
    frames.ClearCorrectionChanged();
    if (before_ && after_ && imageFrame_ == frames.GetCurrentFrame()) {
        *after_ = *Corrected(*before_, ColourFilm(), frames.GetOutputBitDepth(), pivot_, imageFrame_->working);
        afterStale_ = false;
        afterView_->ImageChanged();
        ++rendersShown_;
    }
    RefreshPalettes();
}

void CPQCorrectPage::RefreshPalettes() {
    if (stopped_) return;
    // The group returns the ids of the palettes it refreshed, and each gets its own count.
    // RefreshCount answers 0 for an id that has none yet.
    for (int palette : palettes_->Group().RefreshPalettes()) ++refreshCounts_[palette];
}

int CPQCorrectPage::RefreshCount(int palette) const {
    const auto found = refreshCounts_.find(palette);
    return found == refreshCounts_.end() ? 0 : found->second;
}

// Brings the page to the current frame before a command works on it. Nothing is reloaded when the
// image already belongs to that frame, and passing false means that no prescan is started.
void CPQCorrectPage::EnsureFrameImage() {
    if (!before_ || imageFrame_ != context_.frames().GetCurrentFrame()) ShowFrameImage(false);
}

// ---- snapshots ----

void CPQCorrectPage::FillSnapshotGallery() {
    ui::GalleryModel& gallery = gallery_->Model();
    gallery.Clear();
    if (before_) {
        core::CFrameStore& frames = context_.frames();
        // Items are added in the store's order, because an item's position in the gallery is later
        // used as the snapshot's index for applying, renaming and deleting.
        for (std::int32_t i = 0; i < frames.GetSnapshotCount(); ++i) {
            std::string name;
            if (const core::CCorrectParam* snapshot = frames.GetSnapshot(i, &name)) AddThumbnail(*snapshot, name);
        }
    }
    SquareGalleryCells();
}

void CPQCorrectPage::AddThumbnail(const core::CCorrectParam& correction, const std::string& name) {
    if (!before_) return;
    const core::BitmapSize size = before_->GetSize();
    const core::BitmapSize cell = mainui::SnapshotThumbnailSize(size);
    core::CDibBitmap thumbnail;
    // The image is shrunk first and corrected afterwards, so only the few pixels of the cell go
    // through the correction. If the reduced copy cannot be made, no item is added.
    if (!thumbnail.CreateFromRect(*before_, {0, 0, cell.cx, cell.cy}, {0, 0, size.cx, size.cy}, 24)) return;
    core::CDibBitmap corrected(&thumbnail);
    core::ApplyCorrectionToDib(ColourFilm(), context_.frames().GetOutputBitDepth(), &thumbnail, &corrected, pivot_,
                               correction);
    gallery_->Model().AddBitmapItem(corrected, name, true);
    SquareGalleryCells();
}

void CPQCorrectPage::SquareGalleryCells() {
    // Cells are as high as the gallery is wide: a viewport 90 pixels wide gives cells of 90 by 90.
    // The lower limit of 1 keeps the cell from being empty before the gallery has a width.
    const std::int32_t side = std::max(1, gallery_->viewport()->width());
    gallery_->Model().SetCellRect({0, 0, side, side});
    gallery_->viewport()->update();
}

void CPQCorrectPage::TakeSnapshot() {
    const std::string name = mainui::TakeSnapshot(context_.frames());
    const core::CFrameStore& frames = context_.frames();
    // The new snapshot is the last in the store, so with 3 snapshots its index is 2. Only its
    // thumbnail is added; the existing items stay as they are.
    if (const core::CCorrectParam* snapshot = frames.GetSnapshot(frames.GetSnapshotCount() - 1, nullptr))
        AddThumbnail(*snapshot, name);
}

void CPQCorrectPage::DeleteSelectedSnapshot() {
    ui::GalleryModel& gallery = gallery_->Model();
    const std::int32_t selected = gallery.GetFirstSelected();
    if (selected < 0) return;
    // The index was read before the removal and serves both lists, which keeps the items and the
    // stored snapshots in step.
    gallery.RemoveItem(selected);
    context_.frames().DeleteSnapshot(selected);
    SquareGalleryCells();
}

void CPQCorrectPage::OnGalleryNotice(int code, std::int32_t item) {
    ui::GalleryModel& gallery = gallery_->Model();
    // The end of a label edit is handled before the selection is looked at, so renaming a snapshot
    // does not apply it. The range check guards against an item number that is not in the gallery.
    if (code == ui::gallery_notice::kLabelEditEnded) {
        if (item >= 0 && item < gallery.GetCount()) context_.frames().RenameSnapshot(item, gallery.GetItemLabel(item));
        return;
    }
    const std::int32_t selected = gallery.GetFirstSelected();
    if (selected < 0) return;
    // A double click applies the snapshot as well, so one that is already selected can be applied
    // again after further edits.
    if (code != ui::gallery_notice::kSelectionChanged && code != ui::gallery_notice::kDoubleClick) return;
    if (!mainui::ApplySnapshot(context_.frames(), selected)) return;
    // The check-out above cleared the gallery's selection; the applied snapshot stays marked.
    gallery.SetSelected(selected, true);
    gallery_->viewport()->update();
    RefreshPalettes();
    RenderIfChanged();
}

// ---- commands ----

void CPQCorrectPage::Undo() {
    // The render is asked for only when a step was really undone. The button states are refreshed
    // either way, since they depend on what the store can still undo or redo.
    if (mainui::UndoCorrection(context_.frames())) RenderIfChanged();
    UpdateControlStates();
}

void CPQCorrectPage::Redo() {
    if (mainui::RedoCorrection(context_.frames())) RenderIfChanged();
    UpdateControlStates();
}

void CPQCorrectPage::Reset() {
    mainui::ResetCorrection(context_.frames(), context_.modelConfig.usmThresholdDefault);
    // A reset is rendered at once instead of through the worker, so the after view already shows
    // it when this returns.
    RenderNow();
    UpdateControlStates();
}

void CPQCorrectPage::ResetCorrection() {
    EnsureFrameImage();
    Reset();
}

void CPQCorrectPage::RegisterJob() {
    std::string name = context_.LoadString(kNewJobName);
    CCorrectJobNameDialog dialog(context_, name, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The working correction is fetched after the dialog has closed. The dialog runs its own event
    // loop, in which the page's timer still ticks, so a pointer taken earlier might not hold.
    if (const core::CCorrectParam* working = context_.frames().GetWorkingCorrection(context_.GetCurrentFilmFormat(), -1))
        core::CCorrectJobStore(context_).WriteCorrectJob(name, *working);
}

void CPQCorrectPage::LoadJob() {
    std::string name;
    {
        // The dialog borrows the before image. Its own block destroys it before
        // ApplyCorrectionJob, which may load another frame's image and free this one.
        CCorrectJobSelectDialog dialog(context_, before_.get(), context_.GetCurrentFilmType(), this);
        if (dialog.exec() != QDialog::Accepted) return;
        name = dialog.ChosenName();
    }
    ApplyCorrectionJob(name, false);
}

void CPQCorrectPage::ApplyCorrectionJob(const std::string& name, bool quiet) {
    if (name.empty()) return;
    core::CCorrectParam job(context_);
    // The job is read before anything on the page is touched, so a job that cannot be read leaves
    // the image, the correction and the snapshots alone.
    if (!core::CCorrectJobStore(context_).ReadCorrectJob(name, job)) return;
    EnsureFrameImage();
    const std::int32_t snapshots = context_.frames().GetSnapshotCount();
    mainui::ApplyCorrectionJob(context_.frames(), job, name, quiet, ColourFilm());
    // Applying may add a snapshot. The count from before is then the index of the new one: with 2
    // before and 3 after, it is index 2.
    if (context_.frames().GetSnapshotCount() > snapshots)
        if (const core::CCorrectParam* added = context_.frames().GetSnapshot(snapshots, nullptr)) AddThumbnail(*added, name);
    RenderNow();
    // This has to follow RenderNow, which clears the changed flag; a mark set earlier would be
    // lost.
    context_.frames().MarkCorrectionChanged(core::changer::kCorrectionPage, false);
    UpdateControlStates();
}

// The automatic functions work on the images that SetSourceImage handed to the palettes, so the
// current frame's image must be in place first. AutoToneCurve and AutoHsl follow the same order.
void CPQCorrectPage::AutoColorBalance() {
    EnsureFrameImage();
    palettes_->AutoColorBalance();
}

void CPQCorrectPage::AutoToneCurve() {
    EnsureFrameImage();
    palettes_->AutoToneCurve();
}

void CPQCorrectPage::AutoHsl() {
    EnsureFrameImage();
    palettes_->Hsl().Model().AutoSetup();
}

// Keeps the command and the palette that asked for it until the next call; a click in either view
// then hands both to ApplyEyedropper. A command without a row in the cursor table gets the default
// cursor, and kNoEyedropper ends the mode.
void CPQCorrectPage::SetEyedropperMode(int command, int requester) {
    eyedropperCommand_ = command;
    eyedropperRequester_ = requester;
    QCursor cursor;
    for (const EyedropperCursor& row : kEyedropperCursors)
        if (row.command == command) cursor = qt::LoadCursor(row.cursor);
    for (qt::CImageCtrl* view : {beforeView_, afterView_}) {
        if (command == kNoEyedropper)
            view->viewport()->unsetCursor();
        else
            view->viewport()->setCursor(cursor);
    }
}

// ---- the views and the read-out ----

void CPQCorrectPage::UpdatePixelReadout(const qt::CImageCtrl* view) {
    auto* readout = qt::Control<QLabel>(*this, kReadout);
    if (!readout) return;
    core::Point pixel;
    // The after image starts as a copy of the before image, so one pixel position serves both.
    // ClientToPixel fills in the position and fails outside the image, in which case the empty
    // text is shown and the marker is switched off.
    const bool onImage = view && hoverPoint_ && before_ && after_ &&
                         view->Model().ClientToPixel({hoverPoint_->x(), hoverPoint_->y()}, pixel);
    std::string text;
    if (onImage) {
        const mainui::ReadoutPixel b = PixelOf(before_->GetPixel(pixel.x, pixel.y));
        const mainui::ReadoutPixel a = PixelOf(after_->GetPixel(pixel.x, pixel.y));
        text = mainui::ExposureReadout(context_.strings(), b, a, context_.modifierKeys().ShiftDown());
    } else {
        text = mainui::EmptyExposureReadout(context_.strings());
    }
    // The tone curve marks the level of the corrected pixel under the mouse.
    palettes_->Tone().Model().ShowMarker(onImage ? static_cast<qt::Rgb>(after_->GetPixel(pixel.x, pixel.y)) : 0, onImage);
    readout->setText(QString::fromStdString(text));
}

void CPQCorrectPage::OnTimer() {
    if (qt::DeviceWaitUnderWay()) return;   // a reload would reach the scanner inside the wait
    if (reloadPending_) {
        // Cleared before the reload, which may run a prescan, so that a tick arriving meanwhile
        // does not start a second one.
        reloadPending_ = false;
        ReloadFrameImage(true);
    }
    UpdateControlStates();
    RenderIfChanged();
    // Without a callback the main window counts as enabled. The rule below lets the read-out
    // follow the Shift key while the mouse rests on a view.
    const bool enabled = mainWindowEnabled ? mainWindowEnabled() : true;
    if (shiftRule_.Tick(enabled, context_.modifierKeys().ShiftDown()) && hoverView_) UpdatePixelReadout(hoverView_);
}

bool CPQCorrectPage::event(QEvent* event) {
    if (event->type() == qt::NotifyEvent::type()) {
        const qt::Notification& n = static_cast<qt::NotifyEvent*>(event)->notification();
        if (n.controlId == kGallery) {
            OnGalleryNotice(n.code, n.value);
            return true;
        }
        if (n.controlId == kBeforeView || n.controlId == kAfterView) {
            qt::CImageCtrl* view = n.controlId == kBeforeView ? beforeView_ : afterView_;
            qt::CImageCtrl* other = view == beforeView_ ? afterView_ : beforeView_;
            switch (n.code) {
            case qt::notify::kViewMouseOver:
                hoverView_ = view;
                UpdatePixelReadout(view);
                break;
            case qt::notify::kViewMouseLeft:
                // hoverPoint_ keeps its last value, so it is the null view that empties the
                // read-out and stops the timer from refreshing it.
                hoverView_ = nullptr;
                UpdatePixelReadout(nullptr);
                break;
            case qt::notify::kViewScrolledAcross:
            case qt::notify::kViewScrolledDown: {
                const bool across = n.code == qt::notify::kViewScrolledAcross;
                const core::Point at = view->Model().ScrollPosition();
                // Only the axis that moved is passed to the other view, so the before and after
                // images keep showing the same part.
                other->Model().OnScroll(across ? ui::ScrollAxis::Horizontal : ui::ScrollAxis::Vertical,
                                        ui::ScrollAction::ThumbPosition, across ? at.x : at.y);
                other->viewport()->update();
                break;
            }
            case qt::notify::kViewButtonDown: {
                core::Point pixel;
                if (eyedropperCommand_ != kNoEyedropper && before_ && hoverPoint_ &&
                    view->Model().ClientToPixel({hoverPoint_->x(), hoverPoint_->y()}, pixel)) {
                    // The colour is taken from the before image even when the click was in the
                    // after view, so the sample does not depend on the correction already applied.
                    const auto colour = static_cast<std::uint32_t>(before_->GetPixel(pixel.x, pixel.y));
                    palettes_->ApplyEyedropper(eyedropperRequester_, eyedropperCommand_, colour);
                    UpdatePixelReadout(view);
                }
                break;
            }
            default: break;
            }
            return true;
        }
    }
    return MainWindowPage::event(event);
}

bool CPQCorrectPage::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::MouseButtonRelease) {
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            const int id = qt::ControlId(*widget);
            // The release on an arrow is consumed here. A disabled arrow falls through to the
            // normal handling and does not step.
            if ((id == kPreviousFrame || id == kNextFrame) && widget->isEnabled()) {
                StepFrame(id == kNextFrame ? 1 : -1);
                return true;
            }
        }
    }
    if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress) {
        for (qt::CImageCtrl* view : {beforeView_, afterView_})
            if (watched == view->viewport()) {
                hoverView_ = view;
                // A press is recorded as well as a move, so an eyedropper click has a position
                // even if no move came before it. The event is not consumed, and the view still
                // handles it.
                hoverPoint_ = static_cast<QMouseEvent*>(event)->position().toPoint();
                if (type == QEvent::MouseMove) UpdatePixelReadout(view);
            }
    }
    return MainWindowPage::eventFilter(watched, event);
}

void CPQCorrectPage::LayoutViews() {
    const mainui::CorrectPageLayout layout = mainui::LayoutCorrectPage(width(), height(), flags_.original);
    const auto place = [this](QWidget* widget, const core::Rect& rect) {
        if (!widget) return;
        // Negative sizes, which a very small window could produce, are raised to 0. An empty
        // rectangle hides its widget, while the two boxes receive a geometry but are never made
        // visible.
        widget->setGeometry(rect.left, rect.top, std::max(0, rect.width()), std::max(0, rect.height()));
        widget->setVisible(!rect.isEmpty() && widget != qt::FindControl(*this, kBeforeBox) &&
                           widget != qt::FindControl(*this, kAfterBox));
    };
    place(gallery_, layout.gallery);
    place(qt::FindControl(*this, kBeforeBox), layout.beforeBox);
    place(qt::FindControl(*this, kAfterBox), layout.afterBox);
    place(beforeView_, layout.beforeView);
    place(afterView_, layout.afterView);
    SquareGalleryCells();
    update();
}

void CPQCorrectPage::resizeEvent(QResizeEvent* event) {
    MainWindowPage::resizeEvent(event);
    LayoutViews();
}

void CPQCorrectPage::paintEvent(QPaintEvent* event) {
    MainWindowPage::paintEvent(event);
    PaintViewFrame(*this, *afterView_);
    // The frame around the before view is drawn only while the original is shown.
    if (flags_.original) PaintViewFrame(*this, *beforeView_);
}

void CPQCorrectPage::showEvent(QShowEvent* event) {
    MainWindowPage::showEvent(event);
    stopped_ = false;
    flags_ = mainui::CorrectPageFlags::Load(context_.GetPreferences());
    ShowChecks();
    // Setting a check from code does not emit clicked, so the handler is called directly to give
    // the views the stored zoom mode.
    ShowAllClicked();
    LayoutViews();
    UpdateControlStates();
    ShowCheckedPalettes();
    UpdateStepping();
    timer_.start();
}

void CPQCorrectPage::hideEvent(QHideEvent* event) {
    // The checks are taken from the visible palettes, so they must be read and saved before
    // HidePalettes; afterwards each palette would count as closed.
    ReadChecks();
    flags_.Save(context_.GetPreferences());
    HidePalettes();
    timer_.stop();
    MainWindowPage::hideEvent(event);
}

// ---- control states ----

void CPQCorrectPage::ReadChecks() {
    for (const mainui::PaletteButton& row : mainui::kPaletteButtons)
        if (CPaletteWindow* window = palettes_->Window(row.palette)) *flags_.OfButton(row.button) = window->isVisible();
    // OfButton gives a pointer to the flag behind a button, so the same lookup serves for reading
    // here and for writing in ShowChecks.
    for (int id : {kShowAll, kShowOriginal})
        if (auto* button = qt::Control<QAbstractButton>(*this, id)) *flags_.OfButton(id) = button->isChecked();
}

void CPQCorrectPage::ShowChecks() {
    for (int id : {kShowAll, kShowOriginal, kToneCurveButton, kBalanceButton, kHslButton, kVariationButton,
                   kSelectiveButton, kUnsharpButton})
        if (auto* button = qt::Control<QAbstractButton>(*this, id)) button->setChecked(*flags_.OfButton(id));
}

void CPQCorrectPage::UpdateControlStates() {
    const mainui::CorrectPageInputs inputs = Inputs();
    for (const mainui::ButtonEnabling& state : mainui::CorrectPageEnabling(inputs))
        if (QWidget* control = qt::FindControl(*this, state.id)) control->setEnabled(state.enabled);
    // During navigation the locked palettes are hidden although their buttons are checked. Going
    // on would copy that into the checks, and EndNavigation would not know which palettes to bring
    // back.
    if (navigating_) return;
    for (const mainui::PaletteButton& row : mainui::kPaletteButtons) {
        CPaletteWindow* window = palettes_->Window(row.palette);
        if (!window) continue;
        if (!mainui::PaletteMayShow(row.palette, inputs)) {
            // Hidden for want of an image or for the film: the button keeps its check for later.
            window->hide();
            continue;
        }
        // The button follows its palette, which the user may close on its own.
        if (isVisible())
            if (auto* button = qt::Control<QAbstractButton>(*this, row.button)) {
                button->setChecked(window->isVisible());
                *flags_.OfButton(row.button) = window->isVisible();
            }
    }
}

void CPQCorrectPage::ShowCheckedPalettes() {
    const mainui::CorrectPageInputs inputs = Inputs();
    for (const mainui::PaletteButton& row : mainui::kPaletteButtons) {
        auto* button = qt::Control<QAbstractButton>(*this, row.button);
        CPaletteWindow* window = palettes_->Window(row.palette);
        if (!button || !window) continue;
        *flags_.OfButton(row.button) = button->isChecked();
        // The button holds the user's wish and the window what is possible now. A checked palette
        // that may not show is hidden while its flag stays set, so a later call can show it.
        if (button->isChecked() && mainui::PaletteMayShow(row.palette, inputs)) {
            window->show();   // the window reloads its values as it is shown
        } else {
            window->hide();
        }
    }
}

void CPQCorrectPage::HidePalettes() {
    for (const mainui::PaletteButton& row : mainui::kPaletteButtons)
        if (CPaletteWindow* window = palettes_->Window(row.palette)) window->hide();
}

void CPQCorrectPage::PaletteButtonClicked(int button) {
    // The click has already toggled the button, so its new state is stored and then applied
    // together with the rest.
    if (auto* control = qt::Control<QAbstractButton>(*this, button)) *flags_.OfButton(button) = control->isChecked();
    ShowCheckedPalettes();
}

void CPQCorrectPage::ShowAllClicked() {
    if (auto* button = qt::Control<QAbstractButton>(*this, kShowAll)) flags_.showAll = button->isChecked();
    for (qt::CImageCtrl* view : {beforeView_, afterView_})
        view->Model().SetZoomMode(flags_.showAll ? ui::ZoomMode::Fitted : ui::ZoomMode::Zoomed, true);
}

void CPQCorrectPage::ShowOriginalClicked() {
    if (auto* button = qt::Control<QAbstractButton>(*this, kShowOriginal)) flags_.original = button->isChecked();
    LayoutViews();
}

void CPQCorrectPage::UpdateStepping() {
    core::CFrameStore& frames = context_.frames();
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    const std::int32_t count = frames.GetFrameCount(format);
    const std::int32_t index = frames.GetCurrentFrameIndex();
    const bool strip = frames.IsStripHolder();
    const mainui::StepArrows arrows = mainui::CorrectPageArrows(index, count, strip);
    if (QWidget* previous = qt::FindControl(*this, kPreviousFrame)) previous->setVisible(arrows.previous);
    if (QWidget* next = qt::FindControl(*this, kNextFrame)) next->setVisible(arrows.next);
    for (int id : {kCounterBackground, kFrameCounter})
        if (QWidget* counter = qt::FindControl(*this, id)) counter->setVisible(strip);
    // With no frames the counter text is left alone, because there is no index to show. The text
    // also takes into account whether the frame order is reversed for this format.
    if (auto* counter = qt::Control<QLabel>(*this, kFrameCounter); counter && count > 0)
        counter->setText(QString::fromStdString(mainui::FrameCounterText(index, count, frames.IsFrameOrderReversed(format))));
}

} // namespace pexora::app
