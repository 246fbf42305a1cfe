/*
 * Keeps a gallery of thumbnails, a size panel and a toolbar in step with the frame store for the
 * current film format. Gallery item k stands for frame k, so selected indexes serve directly as
 * frame indexes and both sides must keep the same order. After a selection change FollowSelection
 * makes the first selected frame current and shows it in the panel, then UpdateButtons sets the
 * toolbar's state. Rotation, flips and panel notices work through the selected frames and then
 * redraw the gallery. Notices from the gallery and the panel arrive through event().
 */
#include "app/main/pages/index_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/core/core_context.h"
#include "app/core/correction/correct_job_store.h"
#include "app/core/export/export_progress.h"
#include "app/core/frames/frame_store.h"
#include "app/core/frames/index_image_file.h"
#include "app/core/prefs/preferences.h"
#include "app/core/util/file_dialogs.h"
#include "app/main/correct_job_dialogs.h"
#include "app/main/models/command_routing.h"
#include "app/main/pages/page_views.h"
#include "app/main/size_panel.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/gallery/frame_gallery.h"
#include "app/qt/gallery/gallery_ctrl.h"
#include "app/qt/notifications.h"
#include "app/qt/progress_dialog.h"
#include "app/qt/resource_images.h"

namespace pexora::app {

using namespace index_page;
namespace fs = std::filesystem;

namespace {

// The toolbar's buttons and their pictures.
struct ToolButton {
    int id;
    int icon;
};
constexpr ToolButton kToolButtons[] = {
    {kFlipH, 4031},        {kFlipV, 4032},      {kRotateLeft, 4051},    {kRotateRight, 4052}, {kShowAll, 4064},
    {kSaveIndexFile, 4053}, {kReverse, 4049},   {kCorrectionJob, 4027}, {kLoadIndexFile, 4026}, {kSaveIndexSheet, 4054},
};

// The buttons enabled with a selection, and those enabled while the gallery has items.
constexpr int kSelectionButtons[] = {kFlipH, kFlipV, kRotateLeft, kRotateRight, kCorrectionJob};
// Show-all, load and save-sheet are in neither list, so UpdateButtons leaves their enabled state
// alone.
constexpr int kItemButtons[] = {kSaveIndexFile, kReverse};

// The right and bottom edges of a core rectangle are exclusive: {10, 20, 110, 70} becomes 100 by
// 50 at (10, 20).
QRect toQRect(const core::Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Whether a new file can be made in the folder: one is made there and removed again. The chosen
// file itself is left alone; the save writes it through a temporary file of its own.
bool FolderWritable(const fs::path& folder) {
    // The error_code overloads report failures without throwing, so an unreachable folder simply
    // counts as not writable.
    std::error_code error;
    if (!fs::is_directory(folder, error)) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path probe = folder / (".pexora-write-check-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
        // O_EXCL makes the call fail if the name exists, so the file removed below is one created
        // here and not somebody else's.
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            fs::remove(probe, error);
            return true;
        }
        // Only a name already taken is worth another attempt with the next number. Any other
        // error, such as missing permission, would come back each time.
        if (errno != EEXIST) return false;
    }
    return false;
}

// The dot is dropped and the case kept: "sheet.tif" gives "tif", and a name without an extension
// gives an empty string.
std::string extensionOf(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension.empty() ? std::string() : extension.substr(1);
}

} // namespace

// The order matters. The panel and the gallery must exist before Reload, which fills the gallery
// and, through SelectFrame, shows a frame in the panel.
CPQIndexPage::CPQIndexPage(core::CoreContext& context, QWidget* parent) : MainWindowPage(parent), context_(context) {
    qt::SetControlId(*this, kTemplate);
    if (const auto* dialogTemplate = resources::FindDialogTemplate(kTemplate)) qt::BuildControls(*this, *dialogTemplate);
    for (const ToolButton& button : kToolButtons)
        if (auto* control = qt::Control<QAbstractButton>(*this, button.id)) {
            control->setIcon(qt::LoadIcon(button.icon));
            // The buttons take focus by Tab but not by a mouse click, so clicking one leaves the
            // keyboard focus where it was, for instance in a size field.
            control->setFocusPolicy(Qt::TabFocus);
        }
    // The main window's accelerators (table 5000) come first, from every control of the page.
    QWidget* target = parent ? parent->window() : nullptr;
    accelerators_.Load(target);
    accelerators_.Attach(this);
    panel_ = new CSizePanel(context_, this);
    panel_->SetAcceleratorTarget(target);
    panel_->show();
    if (auto* show = qt::Control<QAbstractButton>(*this, kShowAll))
        show->setChecked(context_.GetPreferences().Word(core::pref::kIndexShowAll) != 0);
    SetUpGallery();
    ConnectButtons();
    Layout();
    Reload();
    UpdateButtons();
    // Setting the button's check mark above did not emit clicked, so the cell size that goes with
    // it is applied here.
    SetShowAll(ShowAll());
}

CPQIndexPage::~CPQIndexPage() = default;

core::CFrameStore& CPQIndexPage::Frames() const { return context_.frames(); }

void CPQIndexPage::SetUpGallery() {
    gallery_ = new qt::CGalleryCtrl(this, kGallery);
    accelerators_.Attach(gallery_);
    qt::ShowFrameThumbnails(*gallery_, context_, kCellSize);
    gallery_->show();
}

void CPQIndexPage::ConnectButtons() {
    // A button missing from the template is skipped. clicked passes the check state, which only
    // the show-all handler takes. It is not emitted by setChecked, so updating a button from code
    // does not run its handler.
    const auto onClick = [this](int id, auto handler) {
        if (auto* button = qt::Control<QAbstractButton>(*this, id)) connect(button, &QAbstractButton::clicked, this, handler);
    };
    // A left turn is passed as 270 degrees, so that RotateSelected needs only one direction of
    // rotation.
    onClick(kRotateLeft, [this] { RotateSelected(270); });
    onClick(kRotateRight, [this] { RotateSelected(90); });
    onClick(kFlipH, [this] { FlipSelected(true, false); });
    onClick(kFlipV, [this] { FlipSelected(false, true); });
    onClick(kShowAll, [this](bool checked) { SetShowAll(checked); });
    onClick(kReverse, [this] { ReverseOrder(); });
    onClick(kSaveIndexFile, [this] { SaveIndexImage(kSaveIndexFile); });
    onClick(kSaveIndexSheet, [this] { SaveIndexImage(kSaveIndexSheet); });
    onClick(kLoadIndexFile, [this] { LoadIndexImage(); });
    onClick(kCorrectionJob, [this] { ApplyCorrectionJob(); });
}

// ---- layout and painting ----

void CPQIndexPage::Layout() {
    const QWidget* toolbar = qt::FindControl(*this, kToolbarFrame);
    QWidget* frame = qt::FindControl(*this, kGalleryFrame);
    if (!toolbar || !panel_) return;
    // QRect::bottom() is the last row inside the rectangle, hence the 1: a toolbar at y 0 with
    // height 40 has bottom 39, and the panel starts at 40 plus the gap.
    const int top = toolbar->geometry().bottom() + 1 + kPanelGap;
    // The panel keeps its width and takes the height that is left. The limit of 0 covers a page
    // shorter than its toolbar.
    panel_->setGeometry(0, top, panel_->width(), std::max(0, height() - top));
    const QRect galleryFrame(panel_->width() + kPanelGap, top, std::max(0, width() - panel_->width() - kPanelGap),
                             std::max(0, height() - top));
    if (frame) frame->setGeometry(galleryFrame);
    // One pixel is left free on each side so that the gallery does not cover the border of its
    // frame.
    if (gallery_) gallery_->setGeometry(galleryFrame.adjusted(1, 1, -1, -1));
}

void CPQIndexPage::resizeEvent(QResizeEvent* event) {
    MainWindowPage::resizeEvent(event);
    Layout();
}

void CPQIndexPage::paintEvent(QPaintEvent* event) {
    MainWindowPage::paintEvent(event);
    // A 3-D frame around the toolbar: black above and left, white below and right.
    if (const QWidget* toolbar = qt::FindControl(*this, kToolbarFrame)) PaintViewFrame(*this, *toolbar);
}

// For changes that can affect the items or their cells. A mere selection change needs no new
// layout and only updates the viewport.
void CPQIndexPage::RedrawGallery() {
    gallery_->Model().RecalcLayout(true);
    gallery_->viewport()->update();
}

// ---- page steps ----

void CPQIndexPage::showEvent(QShowEvent* event) {
    MainWindowPage::showEvent(event);
    // A changed holder is the main window's to notice as it shows the page (ShowCurrentPage).
    Layout();
    // Frames may have changed while the page was hidden, so the layout, the thumbnails and the
    // panel are all brought up to date.
    RedrawGallery();
    ShowCurrentFrame();
}

void CPQIndexPage::hideEvent(QHideEvent* event) {
    MainWindowPage::hideEvent(event);
    // Makes the first selected frame current as the page goes, so whatever is shown next starts
    // from it.
    FollowSelection();
}

void CPQIndexPage::Reload() {
    ui::GalleryModel& model = gallery_->Model();
    model.DeleteAllItems();
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    const std::int32_t count = Frames().GetFrameCount(format);
    for (std::int32_t i = 0; i < count; ++i) {
        const core::CFilmFrame* frame = Frames().GetFrame(format, i);
        // A missing frame still gets an item, with empty text. Skipping it would shift the later
        // items against their frame indexes.
        model.AddItem(frame ? frame->GetNumberText() : std::string(), false);
    }
    RedrawGallery();
    // The old selection went with the items, so each reload also makes the first frame current.
    SelectFrame(0);
}

bool CPQIndexPage::CloseStep() {
    context_.GetPreferences().Word(core::pref::kIndexShowAll) = ShowAll() ? 1 : 0;
    return true;
}

bool CPQIndexPage::Wheel(QWheelEvent& event) {
    // The sign gives the direction; one notch of an ordinary mouse wheel is 120.
    gallery_->Model().ScrollLine(event.angleDelta().y());
    return true;
}

// ---- selection ----

std::vector<std::int32_t> CPQIndexPage::SelectedFrames() const {
    // Collected in ascending order, so front() is the first selected frame. ApplyCorrectionJob and
    // Notify rely on that.
    std::vector<std::int32_t> selected;
    const ui::GalleryModel& model = gallery_->Model();
    for (std::int32_t i = 0; i < model.GetCount(); ++i)
        if (model.IsSelected(i)) selected.push_back(i);
    return selected;
}

void CPQIndexPage::SelectFrame(std::int32_t k) {
    ui::GalleryModel& model = gallery_->Model();
    model.ClearSelection();
    // An index outside the gallery falls back to the first item: with 36 items, both -1 and 36
    // select item 0.
    if (k < 0 || k >= model.GetCount()) k = 0;
    model.SetSelected(k, true);
    gallery_->viewport()->update();
    FollowSelection();
    UpdateButtons();
}

// Takes several indexes at once. An empty list clears the selection, which empties the panel but
// leaves the store's current frame as it was.
void CPQIndexPage::SelectFrames(const std::vector<std::int32_t>& frames) {
    ui::GalleryModel& model = gallery_->Model();
    model.ClearSelection();
    for (std::int32_t k : frames) model.SetSelected(k, true);
    gallery_->viewport()->update();
    FollowSelection();
    UpdateButtons();
}

void CPQIndexPage::SelectAll() {
    gallery_->Model().SelectAll(true);
    gallery_->viewport()->update();
    FollowSelection();
    UpdateButtons();
}

void CPQIndexPage::FollowSelection() {
    const std::int32_t first = gallery_->Model().GetFirstSelected();
    // With nothing selected the store keeps its current frame; only the panel is emptied.
    if (first >= 0) Frames().SetCurrentFrame(context_.GetCurrentFilmFormat(), first);
    ShowCurrentFrame();
}

// Goes by the first selected item, not by the store's current frame, so the panel is given no
// frame when the selection is empty.
void CPQIndexPage::ShowCurrentFrame() {
    const std::int32_t first = gallery_->Model().GetFirstSelected();
    panel_->SetFrame(first >= 0 ? Frames().GetFrame(context_.GetCurrentFilmFormat(), first) : nullptr);
}

void CPQIndexPage::UpdateButtons() {
    const ui::GalleryModel& model = gallery_->Model();
    const bool selection = model.GetSelectedCount() > 0;
    const bool items = model.GetCount() > 0;
    for (int id : kSelectionButtons)
        if (QWidget* button = qt::FindControl(*this, id)) button->setEnabled(selection);
    for (int id : kItemButtons)
        if (QWidget* button = qt::FindControl(*this, id)) button->setEnabled(items);
    // The check mark is read from the store, since the order belongs to the film format and can
    // differ after a format change.
    if (auto* reverse = qt::Control<QAbstractButton>(*this, kReverse))
        reverse->setChecked(Frames().IsFrameOrderReversed(context_.GetCurrentFilmFormat()));
}

// ---- the toolbar ----

void CPQIndexPage::RotateSelected(std::int32_t degrees) {
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    // The indexes are collected before any frame is turned, and an index without a frame is passed
    // over.
    for (std::int32_t i : SelectedFrames())
        if (core::CFilmFrame* frame = Frames().GetFrame(format, i)) frame->Rotate(degrees);
    ShowCurrentFrame();
    RedrawGallery();
}

void CPQIndexPage::FlipSelected(bool horizontal, bool vertical) {
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    for (std::int32_t i : SelectedFrames())
        if (core::CFilmFrame* frame = Frames().GetFrame(format, i)) frame->Flip(horizontal, vertical);
    ShowCurrentFrame();
    RedrawGallery();
}

void CPQIndexPage::ReverseOrder() {
    // The store and the gallery are reversed together, otherwise item k would no longer stand for
    // frame k.
    Frames().ReverseFrameOrder(context_.GetCurrentFilmFormat());
    gallery_->Model().ReverseOrder();
    // After the reversal the first selected index may differ or name another frame, so the current
    // frame and the panel are set again.
    FollowSelection();
    UpdateButtons();
    RedrawGallery();
}

void CPQIndexPage::RestoreNaturalOrder() {
    // Reversing a second time brings back the natural order, so nothing is done unless the order
    // is reversed now.
    if (Frames().IsFrameOrderReversed(context_.GetCurrentFilmFormat())) ReverseOrder();
}

bool CPQIndexPage::ShowAll() const {
    const auto* show = qt::Control<QAbstractButton>(*this, kShowAll);
    return show && show->isChecked();
}

void CPQIndexPage::SetShowAll(bool on) {
    // Needed for calls from code; after a click the button already has this state.
    if (auto* show = qt::Control<QAbstractButton>(*this, kShowAll)) show->setChecked(on);
    ui::GalleryModel& model = gallery_->Model();
    // On, the gallery sizes its cells itself; off, each cell is a fixed square of kCellSize.
    if (on) model.SetAutoFit();
    else model.SetCellRect({0, 0, kCellSize, kCellSize});
    RedrawGallery();
}

// ---- index files and sheets ----

bool CPQIndexPage::IndexCachesComplete(std::int32_t count) {
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    for (std::int32_t i = 0; i < count; ++i)
        if (!Frames().HasIndexCache(format, i)) return false;
    return true;
}

void CPQIndexPage::SaveIndexImage(int button) {
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    // This count serves both the completeness check and the snapshot, so the frames saved are
    // exactly those checked.
    const std::int32_t count = Frames().DefaultFrameCount(format);
    if (!IndexCachesComplete(count)) {
        // The scan is offered once and the caches are then checked again, because it may have been
        // stopped early or not be set at all. If they are still incomplete, the save ends before a
        // file name is asked for.
        if (runIndexScan) runIndexScan();
        if (!IndexCachesComplete(count)) return;
    }
    core::FileDialogRequest request;
    request.save = true;
    request.filter = context_.LoadString(button == kSaveIndexSheet ? kIndexSheetFilter : kIndexFileFilter);
    // Both buttons start from this extension. The one in the chosen path is what reaches the save,
    // through extensionOf.
    request.defaultExtension = "IDX";
    request.initialName = "Index";
    request.overwritePrompt = true;
    std::string chosen;
    if (context_.fileDialogs().Run(request, chosen) != core::kFileDialogOk) return;
    // Paints at once, where update() would only queue it, so the area the dialog covered is
    // redrawn before the save begins.
    repaint();
    // A bare name such as "Index.IDX" has no parent path; the current folder is then the one
    // tested.
    const fs::path path(chosen);
    // The chosen file is neither opened nor emptied here: the save writes a temporary file and
    // renames it over the target only once it is whole, so a failure keeps the earlier file.
    if (!FolderWritable(path.has_parent_path() ? path.parent_path() : fs::current_path())) {
        context_.ShowMessage(kWriteFailed);
        return;
    }
    // Declared before the save object that is handed it, and so destroyed after it.
    core::FrameStoreIndexCaches caches(Frames());
    core::IndexSnapshot snapshot =
        core::TakeIndexSnapshot(Frames(), caches, format, context_.GetCurrentFilmType(), count);
    // A runner already set is used as it is. Otherwise one is made at the first save and kept for
    // later ones.
    if (!runner_) {
        ownRunner_ = std::make_unique<qt::QtProgressRunner>(window());
        runner_ = ownRunner_.get();
    }
    // The snapshot is moved in and must not be used afterwards.
    core::CIndexSaveProgress save(context_, *runner_, std::move(snapshot), caches, path, extensionOf(path));
    runner_->RunModal(save);
}

void CPQIndexPage::LoadIndexImage() {
    core::FileDialogRequest request;
    request.filter = context_.LoadString(kIndexOpenFilter);
    request.defaultExtension = "IDX";
    std::string chosen;
    if (context_.fileDialogs().Run(request, chosen) != core::kFileDialogOk) return;
    bool loaded = false;
    {
        // Override cursors form a stack, so this needs its matching restore, which comes before
        // any message so that the message box has the normal cursor.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        core::FrameStoreIndexCaches caches(Frames());
        loaded = core::LoadIndexFile(Frames(), caches, context_.GetCurrentFilmFormat(), fs::path(chosen));
        QGuiApplication::restoreOverrideCursor();
    }
    if (!loaded) {
        context_.ShowMessage(kReadFailed);
        return;
    }
    // Only a successful load rebuilds the gallery, which also puts the selection back on the first
    // frame.
    Reload();
}

// ---- correction jobs ----

void CPQIndexPage::ApplyCorrectionJob() {
    const std::vector<std::int32_t> selected = SelectedFrames();
    if (selected.empty()) return;
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    const std::int32_t first = selected.front();
    core::CDibBitmap thumbnail;
    bool haveImage = false;
    // The preview is used only when there is no index thumbnail and a preview exists. In the
    // remaining cases the thumbnail is tried, and if that fails the dialog gets no picture.
    if (!Frames().HasIndexCache(format, first) && Frames().HasPreviewCache(format, first))
        haveImage = Frames().LoadFrameImage(format, first, thumbnail);
    else
        haveImage = Frames().LoadIndexThumbnail(format, first, thumbnail);
    std::string name;
    {
        // The dialog has its own scope and is gone before any frame is changed; it points to the
        // thumbnail, which outlives it.
        CCorrectJobSelectDialog dialog(context_, haveImage ? &thumbnail : nullptr, context_.GetCurrentFilmType(), this);
        if (dialog.exec() != QDialog::Accepted) return;
        name = dialog.ChosenName();
    }
    if (name.empty()) return;
    core::CCorrectParam job(context_);
    // Read once before the loop, so a job that cannot be read changes no frame at all.
    if (!core::CCorrectJobStore(context_).ReadCorrectJob(name, job)) return;
    for (std::int32_t i : selected) {
        // The correction calls below take no frame index and work on the current frame, so each
        // selected frame is made current in turn.
        Frames().SetCurrentFrame(format, i);
        if (core::CCorrectParam* working = Frames().CheckOutCorrection()) *working = job;
        // The store takes ownership of a snapshot, so each frame gets its own copy of the job.
        Frames().AddSnapshot(std::make_unique<core::CCorrectParam>(job), name);
        Frames().MarkCorrectionChanged(kTemplate, false);
    }
    // The loop ended on the last selected frame; this returns to the first, as FollowSelection
    // would have it.
    Frames().SetCurrentFrame(format, first);
}

// ---- the size panel's notices ----

void CPQIndexPage::OnPanelNotice(int code) {
    // The current frame is the source of the new values, and the other selected frames are brought
    // into line with it.
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    const core::CFilmFrame* source = Frames().GetCurrentFrame();
    if (!source) return;
    for (std::int32_t i : SelectedFrames()) {
        core::CFilmFrame* frame = Frames().GetFrame(format, i);
        if (!frame || frame == source) continue;
        core::CFrameSetting& setting = frame->GetScanSetting();
        switch (code) {
        case qt::notify::kSizeReset:
            // A reset copies nothing from the source: each frame clears its orientation, applies
            // its own job and then resets its geometry.
            frame->SetOrientation(0, 0, 0);
            frame->ApplyJob(Frames().GetJobStore());
            frame->ResetGeometry();
            break;
        case qt::notify::kSizeChanged: {
            // The sizes only: the frame keeps its format, its own image size and its exposure area.
            const core::CScanArea own = setting.area;
            // The whole area is copied and the frame's own fields are then put back. If the source
            // has guiWidth 3000 and this frame 2800, it ends with 2800 but with the source's
            // chosen sizes.
            setting.area = source->GetScanSetting().area;
            setting.area.filmFormatBit = own.filmFormatBit;
            setting.area.guiWidth = own.guiWidth;
            setting.area.guiHeight = own.guiHeight;
            setting.area.guiResolution = own.guiResolution;
            setting.area.SetAeRect(own.GetAeRect());
            // Comes last, so the position is worked out from the finished mix of copied and kept
            // values.
            setting.RecalcPosition();
            break;
        }
        case qt::notify::kSizeJobChosen:
            frame->SetOrientation(0, 0, 0);
            // Here the area is taken whole, format and image size included, unlike a change of
            // sizes. The job's category comes from the source frame and its name from the panel.
            setting.area = source->GetScanSetting().area;
            setting.RecalcPosition();
            frame->SetJob(source->jobCategory, panel_->GetJobName());
            break;
        // An unknown code leaves before anything is changed, so the gallery is not redrawn either.
        default: return;
        }
    }
    RedrawGallery();
}

// ---- commands ----

void CPQIndexPage::IndexScanProgress(std::int32_t k) {
    ui::GalleryModel& model = gallery_->Model();
    if (k < 0 || k >= model.GetCount()) return;
    // Scrolling comes first, because it can move the cell whose rectangle is asked for next. Only
    // that cell is repainted, not the whole gallery.
    model.EnsureVisible(k);
    gallery_->viewport()->update(toQRect(model.CellRect(k)));
}

bool CPQIndexPage::DeleteKey() {
    QWidget* focus = QApplication::focusWidget();
    // Focus outside the page, or in a control that is not a text field, gives false, so the caller
    // knows the command was not used.
    if (!focus || !isAncestorOf(focus)) return false;
    const auto* combo = qobject_cast<QComboBox*>(focus);
    if (!qobject_cast<QLineEdit*>(focus) && !(combo && combo->isEditable())) return false;
    // An editable combo box holds the focus for its inner line edit, so the key has to be sent to
    // that line edit.
    QWidget* receiver = combo ? static_cast<QWidget*>(combo->lineEdit()) : focus;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so an event on the stack will do.
    QApplication::sendEvent(receiver, &press);
    return true;
}

bool CPQIndexPage::HandleCommand(int command) {
    switch (command) {
    case mainui::command::kSelectAll: SelectAll(); return true;
    case mainui::command::kDelete: return DeleteKey();
    case mainui::command::kIndexScanProgress:
        // A negative number means there is no scanned frame to show. The command counts as handled
        // even then.
        if (lastScannedFrame && lastScannedFrame() >= 0) IndexScanProgress(lastScannedFrame());
        return true;
    default: return false;
    }
}

void CPQIndexPage::Notify(PageNotice notice) {
    switch (notice) {
    case PageNotice::FilmFormatChanged:
    case PageNotice::SelectFirstFrame:
    case PageNotice::ReloadGallery: Reload(); break;
    case PageNotice::FrameChanged: {
        // Only a frame made current elsewhere: the page's own selection already leads with it.
        const std::int32_t current = Frames().GetCurrentFrameIndex();
        const std::vector<std::int32_t> selected = SelectedFrames();
        // Leaves a multiple selection alone while its first frame is current: with 2, 3 and 5
        // selected, a current frame of 2 changes nothing, but 3 reduces the selection to frame 3.
        if (current >= 0 && (selected.empty() || selected.front() != current)) SelectFrame(current);
        break;
    }
    // The panel's units and sizes follow the preferences.
    case PageNotice::PreferencesChanged: ShowCurrentFrame(); break;
    default: break;
    }
}

bool CPQIndexPage::event(QEvent* event) {
    if (event->type() == qt::NotifyEvent::type()) {
        auto* notice = static_cast<qt::NotifyEvent*>(event);
        const qt::Notification& n = notice->notification();
        if (n.controlId == kGallery) {
            if (n.code == qt::notify::kGallerySelectionChanged) {
                // The current frame and the panel follow the new selection first, then the
                // buttons.
                FollowSelection();
                UpdateButtons();
            } else if (n.code == qt::notify::kGalleryDoubleClick && n.value >= 0 && openPreview) {
                openPreview();
            }
            return true;
        }
        // The panel is recognised by the sending object rather than by a control id.
        if (&notice->from() == panel_) {
            OnPanelNotice(n.code);
            return true;
        }
    }
    return MainWindowPage::event(event);
}

} // namespace pexora::app
