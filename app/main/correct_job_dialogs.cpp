/*
 * Runs the two correction-job windows by passing what the user does to a model and acting on its
 * answer. The name dialog hands its text to the model and writes the caller's string only once the
 * model has agreed. The selection dialog makes the scaled image and the thumbnails in its
 * constructor, then reacts to gallery notifications in event() and to Delete and the wheel in
 * eventFilter(). Renames and deletions go to the model first, and the gallery follows its answer.
 * Both dialogs save their window place on OK and on Cancel alike.
 */
#include "app/main/correct_job_dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>

#include "app/core/core_context.h"
#include "app/main/job_dialog_parts.h"
#include "app/main/models/job_names.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/display.h"
#include "app/qt/gallery/gallery_ctrl.h"
#include "app/qt/image_view/image_ctrl.h"
#include "app/qt/notifications.h"

namespace pexora::app {

using namespace mainui;

namespace {

constexpr int kCancelButton = 2;

// A control missing from the template gives an empty rectangle, so whatever is put there has no
// size.
QRect placeOf(const QDialog& dialog, int id) {
    const QWidget* place = qt::FindControl(dialog, id);
    return place ? place->geometry() : QRect();
}

// The wait cursor while the thumbnails are made.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
    // does it on every way out, and copying is barred because a copy would restore twice.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

// ---- name -------------------------------------------------------------------------------------

CCorrectJobNameDialog::CCorrectJobNameDialog(core::CoreContext& context, std::string& name, QWidget* parent)
    : QDialog(parent), context_(context), name_(name), model_(context, name) {
    BuildJobDialog(*this, kCorrectJobNameTemplate);
    ConnectNameEdit(*this, kCorrectJobNameEdit, model_);
}

void CCorrectJobNameDialog::showEvent(QShowEvent* event) {
    // A dialog can be shown more than once; only the first show restores the saved place, so a
    // later one leaves the window where the user moved it.
    if (!placed_) {
        placed_ = true;
        qt::RestoreWindowRect(*this, context_.GetPreferences(), core::pref::kSlotCorrectionJobName);
        FocusNameEdit(*this, kCorrectJobNameEdit);
    }
    QDialog::showEvent(event);
}

void CCorrectJobNameDialog::accept() {
    if (auto* edit = qt::Control<QLineEdit>(*this, kCorrectJobNameEdit)) model_.SetName(edit->text().toStdString());
    // Ok() is not called while OkEnabled() is false. When either says no, the dialog stays open
    // and the caller's name is untouched.
    if (!model_.OkEnabled() || !model_.Ok()) return;
    name_ = model_.Name();
    qt::SaveWindowRect(*this, context_.GetPreferences(), core::pref::kSlotCorrectionJobName);
    QDialog::accept();
}

void CCorrectJobNameDialog::reject() {
    qt::SaveWindowRect(*this, context_.GetPreferences(), core::pref::kSlotCorrectionJobName);
    QDialog::reject();
}

// ---- selection --------------------------------------------------------------------------------

CCorrectJobSelectDialog::CCorrectJobSelectDialog(core::CoreContext& context, const core::CDibBitmap* image,
                                                 core::FilmTypeCode filmType, QWidget* parent)
    : QDialog(parent), context_(context), model_(context, image, filmType) {
    // Lives to the end of the constructor, so it spans both MakeScaled and MakeThumbnails.
    const WaitCursor waiting;
    BuildJobDialog(*this, kCorrectJobSelectTemplate);

    // The template holds placeholder controls; the real view and gallery are laid over their
    // rectangles.
    const QRect sourcePlace = placeOf(*this, kCorrectSourcePlace);
    sourceView_ = qt::CImageCtrl::CreateControl(true, sourcePlace, *this, kCorrectSourceView);
    model_.MakeScaled({sourcePlace.width(), sourcePlace.height()});
    // The view borrows the bitmap that model_ owns, so the scaling has to come first.
    sourceView_->Model().SetBorrowedImage(&model_.Scaled());

    gallery_ = new qt::CGalleryCtrl(this, kCorrectJobGallery);
    gallery_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    gallery_->setGeometry(placeOf(*this, kCorrectGalleryPlace));
    gallery_->show();
    ui::GalleryModel& items = gallery_->Model();
    // Delete, rename and OK look at the first selected item alone, so more than one selection must
    // not be possible.
    items.SetMultiSelect(false);
    items.SetCornerResize(false);
    items.EnableLabelEdit(true, kJobNameMaxChars);
    for (const CorrectJobThumbnail& thumbnail : model_.MakeThumbnails()) items.AddBitmapItem(thumbnail.bitmap, thumbnail.name, false);

    Layout();
    // With at least one job the first is selected and OK can be used at once; with none,
    // HasSelection() is false and OK starts disabled.
    if (items.GetCount() > 0) items.SetSelected(0, true);
    EnableOk(*this, HasSelection());
    // The Delete key and the wheel are the dialog's wherever the focus and the mouse are.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

CCorrectJobSelectDialog::~CCorrectJobSelectDialog() = default;

bool CCorrectJobSelectDialog::HasSelection() const { return gallery_->Model().GetSelectedCount() > 0; }

void CCorrectJobSelectDialog::Layout() {
    // Each thumbnail's cell is a square as wide as the gallery.
    gallery_->setUpdatesEnabled(false);
    const int width = gallery_->viewport()->width();
    gallery_->Model().SetCellRect({0, 0, width, width});
    gallery_->setUpdatesEnabled(true);
    gallery_->viewport()->update();
}

void CCorrectJobSelectDialog::showEvent(QShowEvent* event) {
    // The constructor laid the cells out before the window was shown, so the viewport's width is
    // taken again here on each show.
    Layout();
    if (!placed_) {
        placed_ = true;
        qt::RestoreWindowRect(*this, context_.GetPreferences(), core::pref::kSlotCorrectionJobSelect);
        gallery_->setFocus();
    }
    QDialog::showEvent(event);
}

// Called after each rename attempt and each deletion. Once the model says Cancel merely closes,
// the caption changes, and nothing here turns it back.
void CCorrectJobSelectDialog::ShowChanged() {
    if (model_.CancelCloses()) CaptionCancelClose(*this, context_);
}

bool CCorrectJobSelectDialog::event(QEvent* event) {
    // The cast below is valid only after this type check; other events go to QDialog.
    if (event->type() != qt::NotifyEvent::type()) return QDialog::event(event);
    auto& notify = *static_cast<qt::NotifyEvent*>(event);
    // Held by reference, so the answer written to n.accept reaches the notification inside the
    // event and not a copy.
    qt::Notification& n = notify.notification();
    if (n.controlId != kCorrectJobGallery) return QDialog::event(event);
    ui::GalleryModel& items = gallery_->Model();
    switch (n.code) {
    case qt::notify::kGallerySelectionChanged: EnableOk(*this, HasSelection()); break;
    case qt::notify::kGalleryDoubleClick:
        if (HasSelection()) accept();
        break;
    // The old name must be noted now, because the label already reads as the new one when
    // kGalleryLabelEdited arrives.
    case qt::notify::kGalleryLabelEditBegins: model_.LabelEditBegun(items.GetItemLabel(items.GetFirstSelected())); break;
    case qt::notify::kGalleryLabelEdited:
        // The gallery shows the new label already; it takes the old one back when refused.
        n.accept = model_.LabelEdited(HasSelection(), items.GetItemLabel(n.value));
        ShowChanged();
        break;
    case qt::notify::kGalleryLabelEditEnded: model_.LabelEditEnded(); break;
    default: break;
    }
    return true;
}

void CCorrectJobSelectDialog::DeleteSelected() {
    ui::GalleryModel& items = gallery_->Model();
    const std::int32_t selected = items.GetFirstSelected();
    // A negative index means nothing is selected. The item leaves the gallery only after the model
    // has deleted the job, so a failed deletion keeps it in view.
    if (selected < 0 || !model_.Delete(items.GetItemLabel(selected))) return;
    items.RemoveItem(selected);
    Layout();
    ShowChanged();
    EnableOk(*this, HasSelection());
    // Cancel has the event filter too, so Delete pressed again from there still reaches
    // DeleteSelected().
    if (QWidget* cancel = qt::FindControl(*this, kCancelButton)) cancel->setFocus();
}

bool CCorrectJobSelectDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // In the label editor Delete edits the new name; it never deletes the job being renamed.
        if (watched == &gallery_->LabelEditor()) return false;
        DeleteSelected();
        return true;
    }
    if (event->type() == QEvent::Wheel) {
        // One line per wheel event, whatever its size: a delta of 120 passes 1, a delta of -240
        // passes -1.
        gallery_->Model().ScrollLine(static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 ? 1 : -1);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CCorrectJobSelectDialog::accept() {
    const ui::GalleryModel& items = gallery_->Model();
    // A double click also ends here, and copying the label lets ChosenName() answer without the
    // gallery.
    chosenName_ = HasSelection() ? items.GetItemLabel(items.GetFirstSelected()) : std::string();
    qt::SaveWindowRect(*this, context_.GetPreferences(), core::pref::kSlotCorrectionJobSelect);
    QDialog::accept();
}

// Qt sends Escape and the window's close button here as well, so the place is kept for those too.
void CCorrectJobSelectDialog::reject() {
    qt::SaveWindowRect(*this, context_.GetPreferences(), core::pref::kSlotCorrectionJobSelect);
    QDialog::reject();
}

} // namespace pexora::app
