/*
 * Puts two modal dialogs between the user and the job store, each a thin view over a model that
 * makes the decisions. The constructors build the controls from a template and fill them from the
 * model; accept closes only when the model agrees. The registration returns its results through
 * references to the caller's strings, while the selection leaves them in its model to be read
 * after exec. In the selection, user actions go to the model and then through ShowModel, which
 * rewrites the controls with showing_ set so that the signals it causes are ignored.
 */
#include "app/main/scan_job_dialogs.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "app/core/core_context.h"
#include "app/main/job_dialog_parts.h"
#include "app/main/models/job_names.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/display.h"

namespace pexora::app {

using namespace mainui;

namespace {

QStringList toQStrings(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& text : texts) list << QString::fromStdString(text);
    return list;
}

} // namespace

// ---- registration -----------------------------------------------------------------------------

CJobRegisterDialog::CJobRegisterDialog(core::CoreContext& context, core::CJobStore& jobs, std::string& categoryText,
                                       core::FilmFormatCode format, std::string& name, QWidget* parent)
    : QDialog(parent), context_(context), categoryText_(categoryText), name_(name),
      model_(context, jobs, format, categoryText, name) {
    BuildJobDialog(*this, kJobRegisterTemplate);
    if (auto* combo = qt::Control<QComboBox>(*this, kRegisterCategoryCombo)) {
        combo->addItems(toQStrings(model_.Categories()));
        combo->setCurrentIndex(model_.CategoryIndex());
    }
    ConnectNameEdit(*this, kRegisterNameEdit, model_);
}

void CJobRegisterDialog::showEvent(QShowEvent* event) {
    // Only the first show restores the place, so a later show event leaves the window where the
    // user has moved it.
    if (!placed_) {
        placed_ = true;
        qt::RestoreWindowRect(*this, context_.GetPreferences(), core::pref::kSlotJobRegister);
        FocusNameEdit(*this, kRegisterNameEdit);
    }
    QDialog::showEvent(event);
}

void CJobRegisterDialog::accept() {
    // The constructor connects no signal of the combo, so its index reaches the model here, before
    // OkEnabled and Ok judge the entries.
    if (auto* combo = qt::Control<QComboBox>(*this, kRegisterCategoryCombo)) model_.SetCategoryIndex(combo->currentIndex());
    if (auto* edit = qt::Control<QLineEdit>(*this, kRegisterNameEdit)) model_.SetName(edit->text().toStdString());
    if (!model_.OkEnabled()) return;
    qt::SaveWindowRect(*this, context_.GetPreferences(), core::pref::kSlotJobRegister);
    // Ok can still refuse after OkEnabled has agreed; the dialog then stays open and the caller's
    // strings keep their old values.
    if (!model_.Ok()) return;
    // These are references, so the caller's strings must outlive the dialog. A cancel never gets
    // here and leaves them as they were.
    categoryText_ = model_.CategoryFolder();
    name_ = model_.Name();
    QDialog::accept();
}

void CJobRegisterDialog::reject() {
    qt::SaveWindowRect(*this, context_.GetPreferences(), core::pref::kSlotJobRegister);
    QDialog::reject();
}

// ---- selection --------------------------------------------------------------------------------

CJobSelectDialog::CJobSelectDialog(core::CoreContext& context, core::CJobStore& jobs, core::FilmFormatCode format,
                                   std::int32_t glass, core::FilmTypeCode type, int category, const std::string& jobName,
                                   std::int32_t bits, QWidget* parent)
    : QDialog(parent), context_(context), model_(context, jobs, format, glass, type, category, jobName, bits) {
    BuildJobDialog(*this, kJobSelectTemplate);
    list_ = qt::Control<QListWidget>(*this, kSelectJobList);
    model_.Open();
    if (auto* combo = qt::Control<QComboBox>(*this, kSelectCategoryCombo)) {
        combo->addItems(toQStrings(model_.Categories()));
        combo->setCurrentIndex(model_.CategoryIndex());
        // activated comes only from the user's choice, so the setCurrentIndex above cannot set off
        // a category change.
        connect(combo, &QComboBox::activated, this, [this](int index) {
            model_.ChangeCategory(index);
            ShowModel();
        });
    }
    const std::pair<int, int> radios[] = {{kSelectByNameRadio, 0}, {kSelectByDateRadio, 1}};
    for (const auto& [id, order] : radios) {
        auto* radio = qt::Control<QRadioButton>(*this, id);
        if (!radio) continue;
        radio->setChecked(model_.Order() == order);
        connect(radio, &QRadioButton::toggled, this, [this, order = order](bool checked) {
            // Switching from one radio to the other toggles both; dropping the one that went off
            // leaves a single Resort for each switch.
            if (!checked || showing_) return;
            model_.Resort(order);
            ShowModel();
        });
    }
    if (list_) {
        connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
            // Refilling the list moves its current row. Without this test those moves would
            // overwrite the model's selection and call ShowModel again from inside itself.
            if (showing_) return;
            model_.Select(row);
            ShowModel();
        });
        connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    }
    // The Delete key is the dialog's wherever the focus is.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    ShowModel();
}

void CJobSelectDialog::ShowModel() {
    showing_ = true;
    if (list_) {
        const QStringList entries = toQStrings(model_.Entries());
        QStringList shown;
        for (int i = 0; i < list_->count(); ++i) shown << list_->item(i)->text();
        // ShowModel also runs from the list's own row signal, so the items are replaced only when
        // the texts differ, as when a deletion leaves two entries where three are shown.
        if (shown != entries) {
            list_->clear();
            list_->addItems(entries);
        }
        list_->setCurrentRow(model_.Selection());
        if (model_.Selection() < 0) list_->clearSelection();
    }
    for (int id : JobSelectModel::DetailControls())
        if (auto* text = qt::Control<QLabel>(*this, id)) text->setText(QString::fromStdString(model_.DetailText(id)));
    EnableOk(*this, model_.OkEnabled());
    if (model_.CancelCloses()) CaptionCancelClose(*this, context_);
    showing_ = false;
}

void CJobSelectDialog::showEvent(QShowEvent* event) {
    if (!placed_) {
        placed_ = true;
        qt::RestoreWindowRect(*this, context_.GetPreferences(), core::pref::kSlotJobSelect);
        if (list_) list_->setFocus();
    }
    QDialog::showEvent(event);
}

// Reports the key as handled even when nothing was deleted, so eventFilter swallows it and the
// focused child never sees it.
bool CJobSelectDialog::DeleteKey() {
    if (model_.DeleteSelected()) ShowModel();
    return true;
}

bool CJobSelectDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) return DeleteKey();
    return QDialog::eventFilter(watched, event);
}

// The filter sits on the children only, so this catches Delete when the key arrives at the dialog
// itself.
void CJobSelectDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        DeleteKey();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CJobSelectDialog::accept() {
    if (!model_.OkEnabled()) return;
    qt::SaveWindowRect(*this, context_.GetPreferences(), core::pref::kSlotJobSelect);
    QDialog::accept();
}

void CJobSelectDialog::reject() {
    qt::SaveWindowRect(*this, context_.GetPreferences(), core::pref::kSlotJobSelect);
    QDialog::reject();
}

} // namespace pexora::app
