/*
 * Shows a size model in a panel of template controls and carries the user's input back to it.
 * Typing, list choices, locks and leaving a field each call the model first and then ShowModel,
 * which writes the resulting state into the controls, so the controls hold no state of their own.
 * While ShowModel runs, showing_ keeps the focus changes it causes from counting as the user's. An
 * event filter on the direct children sees keys and focus changes before the controls do. The job
 * buttons run modal dialogs on requests taken from the model and apply the result only when the
 * dialog was accepted.
 */
#include "app/main/size_panel.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/main/scan_job_dialogs.h"
#include "app/qt/control_input.h"
#include "app/qt/controls/number_controls.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/notifications.h"
#include "app/qt/resource_images.h"

namespace pexora::app {

using namespace mainui;

namespace {

constexpr int kResolutionListDelayMs = 10;   // the whole panel again once a list choice has settled

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The number fields: the resolution combos keep only digits, cleaned as the text changes; the
// size and magnification edits take digits and the decimal point and swallow every other
// printable character.
QWidget* makeNumberControl(const resources::ControlTemplate& control, QWidget& parent) {
    const int field = SizeFieldOfControl(control.id);
    if (field == kNoField) return nullptr;
    if (control.kind == resources::ControlKind::ComboBox) {
        auto* combo = new qt::CNumberCombo(&parent);
        combo->SetMode(qt::kNumberDigits);
        // The template's text holds the list entries separated by line feeds, so "300\n600" gives
        // two entries. The length is passed along because the text need not end in a zero.
        if (!control.text.empty()) combo->addItems(QString::fromUtf8(control.text.data(), static_cast<qsizetype>(control.text.size())).split('\n'));
        return combo;
    }
    if (control.kind == resources::ControlKind::Edit) {
        auto* edit = new qt::CNumberEdit(&parent);
        edit->SetMode(qt::kNumberSigned);
        return edit;
    }
    return nullptr;
}

// A text field: Delete there edits the text instead of reaching the main window.
bool isTextField(const QObject* object) {
    if (qobject_cast<const QLineEdit*>(object)) return true;
    const auto* combo = qobject_cast<const QComboBox*>(object);
    // A combo that only offers its list has no text to delete from, so Delete there still goes to
    // the accelerators.
    return combo && combo->isEditable();
}

// Gives the text as the user sees it, typed or chosen, and an empty string for a control that is
// neither an edit nor a combo.
QString controlText(const QWidget& control) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(&control)) return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(&control)) return combo->currentText();
    return {};
}

// Tells ShowModel whether a list needs refilling. The counts are compared first, which keeps the
// index within items in the loop.
template <typename Items>
bool sameItems(const QComboBox& combo, const Items& items) {
    if (combo.count() != static_cast<int>(items.size())) return false;
    for (int i = 0; i < combo.count(); ++i)
        if (combo.itemText(i) != items[static_cast<std::size_t>(i)]) return false;
    return true;
}

} // namespace

CSizePanel::CSizePanel(core::CoreContext& context, QWidget* parent, int id)
    : QWidget(parent), context_(context), model_(context, [this](int code) { qt::NotifyParent(*this, code); }) {
    qt::SetControlId(*this, id);
    if (const auto* dialogTemplate = resources::FindDialogTemplate(kSizePanelTemplate)) {
        qt::BuildControls(*this, *dialogTemplate, makeNumberControl);
        const QSize size = qt::DialogUnitsToPixels({0, 0, dialogTemplate->width, dialogTemplate->height}).size();
        resize(size);
        setMinimumSize(size);
    }
    // Fields count from 1, so fields_ has one slot more than there are fields and slot 0 stays
    // null.
    for (int field = 1; field <= kSizeFieldCount; ++field) ConnectField(field);
    unitList_ = qt::Control<QComboBox>(*this, kSizeUnitList);
    inputLock_ = qt::Control<QPushButton>(*this, kSizeInputLockBox);
    outputLock_ = qt::Control<QPushButton>(*this, kSizeOutputLockBox);
    jobName_ = qt::Control<QLabel>(*this, kSizeJobNameText);
    dataSize_ = qt::Control<QLabel>(*this, kSizeDataSizeText);
    // The name is shortened to one line by ShowModel, and wrapping would break it again at its
    // spaces.
    if (jobName_) jobName_->setWordWrap(false);

    if (unitList_)
        connect(unitList_, &QComboBox::activated, this, [this](int index) {
            model_.UnitChosen(index);
            ShowModel();
        });
    for (QPushButton* lock : {inputLock_, outputLock_}) {
        if (!lock) continue;
        // clicked comes from the user alone; the setChecked in ShowModel emits only toggled, so
        // showing a lock's state never reaches LockClicked.
        connect(lock, &QPushButton::clicked, this, [this, lock](bool checked) {
            model_.LockClicked(qt::ControlId(*lock), checked);
            ShowModel();
        });
    }
    const std::pair<int, int> icons[] = {{kSizeChooseJobButton, kChooseJobIcon}, {kSizeRegisterJobButton, kRegisterJobIcon},
                                         {kSizeResetJobButton, kResetJobIcon}};
    for (const auto& [buttonId, icon] : icons)
        if (auto* button = qt::Control<QPushButton>(*this, buttonId)) button->setIcon(qt::LoadIcon(icon));
    if (auto* button = qt::Control<QPushButton>(*this, kSizeChooseJobButton)) connect(button, &QPushButton::clicked, this, &CSizePanel::ChooseJob);
    if (auto* button = qt::Control<QPushButton>(*this, kSizeRegisterJobButton))
        connect(button, &QPushButton::clicked, this, &CSizePanel::RegisterJob);
    if (auto* button = qt::Control<QPushButton>(*this, kSizeResetJobButton))
        connect(button, &QPushButton::clicked, this, [this] {
            model_.ResetToJob();
            ShowModel();
        });
    // Every control passes its keys and focus changes through the panel first.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (qt::ControlId(*child) != 0) child->installEventFilter(this);
    ShowModel();
}

CSizePanel::~CSizePanel() = default;

// Remembers the field's control and wires it by its kind. A control missing from the template
// stays null in fields_; both casts then fail, and ShowModel passes over the field.
void CSizePanel::ConnectField(int field) {
    QWidget* control = qt::FindControl(*this, SizeFieldControl(field));
    fields_[static_cast<std::size_t>(field)] = control;
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // By default Enter would add the typed number to the list, which is meant to hold only the
        // model's resolutions.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);   // the typed text is the number, never a list entry it begins
        combo->setMaxVisibleItems(20);
        QLineEdit* edit = combo->lineEdit();
        if (!edit) return;
        edit->setMaxLength(kResolutionMaxChars);
        // Leaving the field is no choice from the list: the box would report a typed text that
        // matches an entry as chosen when its edit loses the focus.
        QObject::disconnect(edit, &QLineEdit::editingFinished, combo, nullptr);
        // The combo has cut the text down to its digits by now.
        connect(edit, &QLineEdit::textEdited, this, [this, field, edit] {
            // textEdited reports only the user's typing, so the setEditText in ShowModel does not
            // come back here. The text is read from the edit, not taken from the signal, to get it
            // after the cleaning.
            model_.TextEdited(field, edit->text().toStdString());
            ShowModel();
        });
        connect(combo, &QComboBox::activated, this, [this, field, combo](int index) {
            model_.ResolutionChosen(field, combo->itemText(index).toStdString());
            ShowModel();
            // The choice is shown at once, and this second pass runs from the event loop after the
            // combo has finished with its own signal. With the panel as the timer's context, the
            // call is dropped if the panel is destroyed first.
            QTimer::singleShot(kResolutionListDelayMs, this, [this] {
                model_.UpdateFields(kNoField);
                ShowModel();
            });
        });
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (field == kMagnificationField) edit->setMaxLength(kMagnificationMaxChars);
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            model_.TextEdited(field, text.toStdString());
            ShowModel();
        });
    }
}

void CSizePanel::SetFrame(core::CFilmFrame* frame) {
    model_.SetFrame(frame);
    ShowModel();
}

// Only hands the value on; the controls take up any change at the next ShowModel.
void CSizePanel::SetDataSizeBits(std::int32_t bits) { model_.SetDataSizeBits(bits); }

void CSizePanel::RefreshLists() {
    model_.RefreshLists();
    ShowModel();
}

void CSizePanel::SetAcceleratorTarget(QWidget* mainWindow) { accelerators_.Load(mainWindow); }

int CSizePanel::RunModal() {
    // A hidden panel could get no key, and the loop ends by key, so the panel has to be visible
    // before it starts.
    if (!isVisible()) show();
    return qt::RunPrivateModalLoop(*this, loop_, [this](int key) { return loop_.OnKeyDown(key); });
}

// Writes the whole state each time instead of tracking what changed, since one edit can alter
// other fields, the data size and which controls are enabled.
void CSizePanel::ShowModel() {
    showing_ = true;
    for (int field = 1; field <= kSizeFieldCount; ++field) {
        QWidget* control = FieldControl(field);
        const QString text = fromUtf8(model_.Text(field));
        // An equal text is left alone because setting it would move the cursor to the end. When
        // the user types a digit in the middle of a number and the model agrees with the text, the
        // cursor stays where it was.
        if (!control || controlText(*control) == text) continue;
        if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(text);
        else if (auto* combo = qobject_cast<QComboBox*>(control)) combo->setEditText(text);
    }
    if (jobName_) {
        // A long name is cut with an ellipsis to the narrow panel (the job dialogs show it whole).
        const QString name = fromUtf8(model_.GetJobName());
        jobName_->setText(jobName_->fontMetrics().elidedText(name, Qt::ElideRight, jobName_->width()));
    }
    if (dataSize_) dataSize_->setText(fromUtf8(model_.DataSizeText()));
    for (QPushButton* lock : {inputLock_, outputLock_}) {
        if (!lock) continue;
        const bool locked = lock == inputLock_ ? model_.InputLocked() : model_.OutputLocked();
        lock->setChecked(locked);
        lock->setIcon(qt::LoadIcon(locked ? kLockedIcon : kUnlockedIcon));
    }
    if (unitList_) {
        QStringList units;
        for (const std::string& unit : model_.UnitList()) units << fromUtf8(unit);
        // Refilling would drop the current entry and close over a list in use, so it happens only
        // when the units really differ. The selection below is set in either case.
        if (!sameItems(*unitList_, units)) {
            unitList_->clear();
            unitList_->addItems(units);
        }
        unitList_->setCurrentIndex(model_.UnitSelection());
    }
    if (auto* combo = qobject_cast<QComboBox*>(FieldControl(kInputResField))) {
        QStringList resolutions;
        for (int dpi : model_.InputResolutions()) resolutions << QString::number(dpi);
        if (!sameItems(*combo, resolutions)) {
            // Clearing an editable combo empties its edit, and adding entries makes the first one
            // current. The text is kept and put back so that new list entries do not replace the
            // resolution being shown.
            const QString text = combo->currentText();
            combo->clear();
            combo->addItems(resolutions);
            combo->setEditText(text);
        }
    }
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (const int id = qt::ControlId(*child); id != 0) child->setEnabled(model_.IsEnabled(id));
    // Cleared only after the controls are enabled and disabled: disabling the one with the focus
    // sends it a FocusOut, which eventFilter would otherwise report to the model as the user
    // leaving the field.
    showing_ = false;
}

void CSizePanel::ChooseJob() {
    if (!model_.Frame()) return;
    const SizePanelModel::JobChoice request = model_.ChoiceRequest();
    // The dialog starts from the frame's current job and is given the panel as parent. It lives
    // until the end of this method, so its model can still be read after exec returns.
    CJobSelectDialog dialog(context_, context_.frames().GetJobStore(), request.format, request.glass, request.type,
                            request.category, request.name, request.bits, this);
    if (dialog.exec() != QDialog::Accepted) return;
    model_.ApplyChosenJob(dialog.Model().JobCategory(), dialog.Model().JobName(), dialog.Model().Area());
    ShowModel();
}

void CSizePanel::RegisterJob() {
    if (!model_.Frame()) return;
    const SizePanelModel::JobRegistration request = model_.RegistrationRequest();
    // These copies go in as the proposed entries and come back as the accepted ones, because the
    // dialog holds references to them. A cancel just drops them.
    std::string category = request.categoryName, name = request.name;
    CJobRegisterDialog dialog(context_, context_.frames().GetJobStore(), category, request.format, name, this);
    if (dialog.exec() != QDialog::Accepted) return;
    model_.RegisterJob(dialog.CategoryIndex(), category, name);
    ShowModel();
}

bool CSizePanel::eventFilter(QObject* watched, QEvent* event) {
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusOut) {
        // A list popping up is no leaving; neither is a focus change the panel makes itself.
        const int field = SizeFieldOfControl(qt::ControlId(*control));
        if (field != kNoField && !showing_ && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            // The text is passed as it stands at the moment of leaving, and the event still goes
            // on to the control below, which needs it to end its own editing state.
            model_.FieldLeft(field, controlText(*control).toStdString());
            ShowModel();
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // Enter and Escape stay in the panel (and end its own modal loop, which sees them first).
        if (isEnter(key.key()) || key.key() == Qt::Key_Escape) return true;
        // Only a plain Delete counts as editing. With Shift or Ctrl held it is offered to the
        // accelerators like any other key.
        const bool editsText = key.key() == Qt::Key_Delete && key.modifiers() == Qt::NoModifier && isTextField(control);
        if (!editsText && accelerators_.Translate(key)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Handles keys that no child took, or that came to the panel itself. Accepting Enter and Escape
// stops Qt from passing them up to the parent, where a dialog would close on them.
void CSizePanel::keyPressEvent(QKeyEvent* event) {
    if (isEnter(event->key()) || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    if (accelerators_.Translate(*event)) return;
    QWidget::keyPressEvent(event);
}

} // namespace pexora::app
