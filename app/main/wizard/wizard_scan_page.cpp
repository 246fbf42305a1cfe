/*
 * Offers automatic trimming with an inside or outside choice, and places a separate size panel on
 * the page. The trimming controls go through the model with readControls and showModel, while the
 * panel is given the model's frame on activation and is not read back here. Next and Back collect
 * the trimming choice before the model decides.
 */
#include "app/main/wizard/wizard_scan_page.h"

#include <QCheckBox>
#include <QRadioButton>

#include "app/main/size_panel.h"
#include "app/qt/dialog_builder.h"

namespace pexora::app {

CWizardScanPage::CWizardScanPage(core::CoreContext& context, mainui::CWizardSetting& setting, QWidget* parent)
    : CWizardPage(mainui::kWizardScanTemplate, parent), model_(context, setting) {
    autoTrim_ = qt::Control<QCheckBox>(*this, mainui::kWizardAutoTrimCheck);
    inside_ = qt::Control<QRadioButton>(*this, mainui::kWizardTrimInsideRadio);
    outside_ = qt::Control<QRadioButton>(*this, mainui::kWizardTrimOutsideRadio);
    // The page is the panel's Qt parent and deletes it, so panel_ is a plain pointer. It is
    // created whether or not the placeholder exists, which is why SizePanel can return a
    // reference.
    panel_ = new CSizePanel(context, this, mainui::kSizePanelTemplate);
    if (QWidget* place = qt::FindControl(*this, mainui::kWizardSizePanelPlace)) {
        panel_->move(place->pos());
        // The panel comes after the trimming controls when the keyboard walks the page.
        if (outside_) QWidget::setTabOrder(outside_, panel_);
    }
    panel_->show();
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(autoTrim_), static_cast<QAbstractButton*>(inside_),
                                    static_cast<QAbstractButton*>(outside_)})
        if (button)
            connect(button, &QAbstractButton::clicked, this, [this] {
                readControls();
                showModel();
            });
}

void CWizardScanPage::OnSetActive(ui::WizardSheetModel& sheet) {
    model_.OnSetActive(sheet);
    // The model has handled the activation by now, so the panel gets the bit depth and frame that
    // belong to this visit before its lists are refreshed.
    panel_->SetDataSizeBits(model_.DataSizeBits());
    panel_->SetFrame(model_.Frame());
    panel_->RefreshLists();
    showModel();
}

int CWizardScanPage::OnWizardNext(ui::WizardSheetModel& sheet) {
    readControls();
    return model_.OnWizardNext(sheet);
}

int CWizardScanPage::OnWizardBack(ui::WizardSheetModel& sheet) {
    readControls();
    return model_.OnWizardBack(sheet);
}

void CWizardScanPage::readControls() {
    if (autoTrim_) model_.autoTrim = autoTrim_->isChecked();
    // 0 stands for inside and 1 for outside. With neither button checked, trimSide keeps its
    // former value.
    if (outside_ && outside_->isChecked()) model_.trimSide = 1;
    else if (inside_ && inside_->isChecked()) model_.trimSide = 0;
}

void CWizardScanPage::showModel() {
    if (autoTrim_) autoTrim_->setChecked(model_.autoTrim);
    if (inside_) {
        // When trimSide turns from 0 to 1, Qt ignores this request to uncheck the active button of
        // the pair; checking outside_ below then clears it.
        inside_->setChecked(model_.trimSide == 0);
        inside_->setEnabled(model_.TrimSideEnabled());
    }
    if (outside_) {
        outside_->setChecked(model_.trimSide == 1);
        outside_->setEnabled(model_.TrimSideEnabled());
    }
}

} // namespace pexora::app
