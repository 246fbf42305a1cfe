/*
 * Ties a slider and a text box for each exposure channel to one model, so that both show the same
 * value. A change by the user goes from the control into the model, and showModel then redraws all
 * channels from it; the page itself keeps no values. The reset and load buttons take the same
 * path, and so does OnSetActive when the sheet brings the page up.
 */
#include "app/main/wizard/wizard_exposure_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "app/main/ev_setting_dialogs.h"
#include "app/qt/dialog_builder.h"

namespace pexora::app {

using mainui::kWizardExposureControls;

CWizardExposurePage::CWizardExposurePage(core::CoreContext& context, mainui::CWizardSetting& setting, QWidget* parent)
    : CWizardPage(mainui::kWizardExposureTemplate, parent), model_(context, setting) {
    for (int channel = 0; channel < mainui::kWizardExposureChannels; ++channel) {
        const mainui::WizardExposureControls& ids = kWizardExposureControls[channel];
        if (auto* slider = qt::Control<QSlider>(*this, ids.slider)) {
            // The range is set before valueChanged is connected, so a position it clamps is not
            // reported to the model as a move.
            slider->setRange(-mainui::kWizardExposureSteps, mainui::kWizardExposureSteps);
            slider->setTickInterval(5);
            slider->setTickPosition(QSlider::TicksBelow);
            connect(slider, &QSlider::valueChanged, this, [this, channel](int position) {
                model_.SliderMoved(channel, position);
                showModel();
            });
        }
        if (auto* box = qt::Control<QLineEdit>(*this, ids.box)) {
            // Typing updates the model alone. A redraw here would replace the text under the
            // cursor, so showModel waits for editingFinished, after BoxLeft has run.
            connect(box, &QLineEdit::textEdited, this,
                    [this, channel](const QString& text) { model_.SetBoxText(channel, text.toStdString()); });
            connect(box, &QLineEdit::editingFinished, this, [this] {
                model_.BoxLeft();
                showModel();
            });
        }
    }
    if (auto* reset = qt::Control<QPushButton>(*this, mainui::kWizardExposureResetButton))
        connect(reset, &QPushButton::clicked, this, [this] {
            model_.Reset();
            showModel();
        });
    if (auto* load = qt::Control<QPushButton>(*this, mainui::kWizardExposureLoadButton))
        connect(load, &QPushButton::clicked, this, [this, &context] {
            // The handler holds context by reference, so context must outlive the page. A
            // cancelled dialog returns before Load and leaves the model as it was.
            CEVLoadDialog dialog(context, this);
            if (dialog.exec() != QDialog::Accepted) return;
            model_.Load(dialog.Values());
            showModel();
        });
}

void CWizardExposurePage::OnSetActive(ui::WizardSheetModel& sheet) {
    model_.OnSetActive(sheet);
    showModel();
}

void CWizardExposurePage::showModel() {
    for (int channel = 0; channel < mainui::kWizardExposureChannels; ++channel) {
        const mainui::WizardExposureControls& ids = kWizardExposureControls[channel];
        const bool enabled = model_.ChannelEnabled(channel);
        if (auto* slider = qt::Control<QSlider>(*this, ids.slider)) {
            // setValue emits valueChanged, which would call SliderMoved and start showModel again
            // inside this loop. The box needs no blocker because setText does not emit textEdited.
            const QSignalBlocker block(slider);
            slider->setValue(model_.SliderPosition(channel));
            slider->setEnabled(enabled);
        }
        if (auto* box = qt::Control<QLineEdit>(*this, ids.box)) {
            box->setText(QString::fromStdString(model_.BoxText(channel)));
            box->setEnabled(enabled);
        }
        // A label id of 0 marks a channel that has no label to enable.
        if (ids.label != 0)
            if (QWidget* label = qt::FindControl(*this, ids.label)) label->setEnabled(enabled);
    }
}

} // namespace pexora::app
