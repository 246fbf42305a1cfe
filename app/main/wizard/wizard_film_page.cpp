/*
 * Passes each choice of format, holder, film type and frames to the model, then redraws the page
 * from it, so that a choice which affects the others shows at once. OnSetActive fills the format
 * list before showModel selects a position in it, while the film type list is rebuilt on every
 * redraw. The handlers listen to activated and clicked, which setCurrentIndex and setChecked do
 * not emit, so a redraw does not feed back into the model.
 */
#include "app/main/wizard/wizard_film_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalBlocker>

#include "app/qt/dialog_builder.h"

namespace pexora::app {

CWizardFilmPage::CWizardFilmPage(core::CoreContext& context, core::CScanner& scanner, mainui::CWizardSetting& setting,
                                 QWidget* parent)
    : CWizardPage(mainui::kWizardFilmTemplate, parent), model_(context, scanner, setting) {
    format_ = qt::Control<QComboBox>(*this, mainui::kWizardFormatCombo);
    holder_ = qt::Control<QComboBox>(*this, mainui::kWizardHolderCombo);
    type_ = qt::Control<QComboBox>(*this, mainui::kWizardFilmTypeCombo);
    selected_ = qt::Control<QRadioButton>(*this, mainui::kWizardSelectedFramesRadio);
    auto* all = qt::Control<QRadioButton>(*this, mainui::kWizardAllFramesRadio);
    for (int i = 0; i < mainui::kWizardFrameSwitches; ++i)
        frames_[static_cast<std::size_t>(i)] = qt::Control<QCheckBox>(*this, mainui::kWizardFirstFrameCheck + i);
    // If one of these controls is missing, no handler is connected at all. A missing frame box is
    // merely skipped, here and in showModel.
    if (!format_ || !holder_ || !type_ || !selected_ || !all) return;

    connect(format_, &QComboBox::activated, this, [this](int index) {
        model_.SelectFormat(index);
        showModel();
    });
    connect(holder_, &QComboBox::activated, this, [this](int index) {
        model_.SelectHolder(index);
        showModel();
    });
    connect(type_, &QComboBox::activated, this, [this](int index) {
        model_.SelectFilmType(index);
        showModel();
    });
    for (QRadioButton* radio : {all, selected_})
        connect(radio, &QRadioButton::clicked, this, [this] {
            // Both radio buttons share this handler. Qt has settled the pair before it emits
            // clicked, so the state of selected_ alone tells which one was chosen.
            model_.SetSelectedFramesOnly(selected_->isChecked());
            showModel();
        });
    for (int i = 0; i < mainui::kWizardFrameSwitches; ++i) {
        QCheckBox* box = frames_[static_cast<std::size_t>(i)];
        if (!box) continue;
        connect(box, &QCheckBox::clicked, this, [this, i](bool checked) {
            // The model counts frames from 1 and the array from 0: index 0 is frame 1, and index
            // 39 is frame 40.
            model_.SetFrameChecked(i + 1, checked);
            showModel();
        });
    }
}

void CWizardFilmPage::OnSetActive(ui::WizardSheetModel& sheet) {
    model_.OnSetActive(sheet);
    if (format_) {
        const QSignalBlocker block(format_);
        format_->clear();
        for (const std::string& name : model_.FormatNames()) format_->addItem(QString::fromStdString(name));
    }
    showModel();
}

void CWizardFilmPage::showModel() {
    if (!format_ || !holder_ || !type_ || !selected_) return;
    const QSignalBlocker blockFormat(format_), blockHolder(holder_), blockType(type_);
    format_->setCurrentIndex(model_.FormatPosition());
    holder_->setCurrentIndex(model_.HolderIndex());
    holder_->setEnabled(model_.HolderEnabled());
    // Clearing the list drops its current entry, so FilmTypeEntry can be selected only after the
    // names are back in.
    type_->clear();
    for (const std::string& name : model_.FilmTypeNames()) type_->addItem(QString::fromStdString(name));
    type_->setCurrentIndex(model_.FilmTypeEntry());
    // Qt does not let the checked button of an exclusive pair be unchecked directly. The button
    // that applies is checked instead, which clears the other.
    if (model_.SelectedFramesOnly()) selected_->setChecked(true);
    else if (auto* all = qt::Control<QRadioButton>(*this, mainui::kWizardAllFramesRadio)) all->setChecked(true);
    for (int i = 0; i < mainui::kWizardFrameSwitches; ++i) {
        QCheckBox* box = frames_[static_cast<std::size_t>(i)];
        if (!box) continue;
        box->setChecked(model_.FrameChecked(i + 1));
        box->setEnabled(model_.FrameEnabled(i + 1));
    }
}

} // namespace pexora::app
