/*
 * Shows a correction mode, three automatic options and a chosen job, and keeps them in step with
 * the page's model. The controls are the place of the user's latest input: readControls copies
 * them into the model, and showModel writes the model back and sets what is enabled. Each handler
 * therefore reads before it changes or shows the model. Leaving the page by Next or Back reads the
 * controls once more and lets the model decide the result.
 */
#include "app/main/wizard/wizard_correct_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/main/correct_job_dialogs.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/resource_images.h"

namespace pexora::app {

namespace {

using namespace mainui;

constexpr int kJobIcon = 4027;

// The radio button of each mode.
constexpr std::pair<int, std::int32_t> kModeRadios[] = {
    {kWizardNoCorrectionRadio, kNoCorrection},
    {kWizardCorrectionJobRadio, kCorrectionJob},
    {kWizardAutomaticRadio, kAutomaticCorrection},
};

// Ties a check box to its model field and to the model function that says whether it can be used,
// so reading and showing both run over one table.
struct CheckValue {
    int control;
    bool WizardCorrectPageModel::*value;
    bool (WizardCorrectPageModel::*enabled)() const;
};
constexpr CheckValue kChecks[] = {
    {kWizardAutoToneCheck, &WizardCorrectPageModel::autoToneCurve, &WizardCorrectPageModel::AutomaticEnabled},
    {kWizardAutoBalanceCheck, &WizardCorrectPageModel::autoColorBalance, &WizardCorrectPageModel::AutomaticEnabled},
    {kWizardAutoHslCheck, &WizardCorrectPageModel::autoHsl, &WizardCorrectPageModel::AutoHslEnabled},
};

} // namespace

// The buttons use clicked, which setChecked does not emit, so showModel can set them without
// calling the handler again. The lambda for the job button holds references to the context and the
// settings, so both must outlive the page.
CWizardCorrectPage::CWizardCorrectPage(core::CoreContext& context, CWizardSetting& setting, QWidget* parent)
    : CWizardPage(kWizardCorrectTemplate, parent), model_(context, setting) {
    for (const auto& [id, mode] : kModeRadios)
        if (auto* radio = qt::Control<QRadioButton>(*this, id))
            connect(radio, &QRadioButton::clicked, this, [this] {
                // Reading comes first: showing the model at once would put the old mode back over
                // the user's click.
                readControls();
                showModel();
            });
    if (auto* button = qt::Control<QPushButton>(*this, kWizardJobButton)) {
        button->setIcon(qt::LoadIcon(kJobIcon));
        connect(button, &QPushButton::clicked, this, [this, &context, &setting] { chooseJob(context, setting); });
    }
}

void CWizardCorrectPage::chooseJob(core::CoreContext& context, const CWizardSetting& setting) {
    // The jobs are shown on the frame's cached preview when the frame store has one.
    const core::CFilmFrame* frame = setting.ChosenFrame();
    if (!frame) return;
    core::CFrameStore& frames = context.frames();
    // Stays null when the store is not initialised, the frame is not found or its image fails to
    // load; the dialog then opens without a preview.
    std::unique_ptr<core::CDibBitmap> preview;
    if (frames.IsInitialised()) {
        const std::int32_t index = frames.FindFrameByNumber(frame->filmFormat, frame->Number());
        if (index >= 0) {
            preview = std::make_unique<core::CDibBitmap>();
            if (!frames.LoadFrameImage(frame->filmFormat, index, *preview)) preview.reset();
        }
    }
    CCorrectJobSelectDialog dialog(context, preview.get(), frame->filmType, this);
    // Cancelling, or accepting without a name, leaves the model and the controls as they were.
    if (dialog.exec() != QDialog::Accepted || dialog.ChosenName().empty()) return;
    // Ticking a box has no handler of its own, so the model may be behind the controls here;
    // without this read, showModel would undo such ticks.
    readControls();
    model_.SetJobName(dialog.ChosenName());
    showModel();
}

// The model is brought up to date first, so the controls show the state it has on entry.
void CWizardCorrectPage::OnSetActive(ui::WizardSheetModel& sheet) {
    model_.OnSetActive(sheet);
    showModel();
}

int CWizardCorrectPage::OnWizardNext(ui::WizardSheetModel& sheet) {
    readControls();
    return model_.OnWizardNext(sheet);
}

int CWizardCorrectPage::OnWizardBack(ui::WizardSheetModel& sheet) {
    readControls();
    return model_.OnWizardBack(sheet);
}

void CWizardCorrectPage::readControls() {
    // The mode is written only for a checked button, so with none checked the model keeps its old
    // one.
    for (const auto& [id, mode] : kModeRadios)
        if (auto* radio = qt::Control<QRadioButton>(*this, id); radio && radio->isChecked()) model_.mode = mode;
    for (const CheckValue& check : kChecks)
        if (auto* box = qt::Control<QCheckBox>(*this, check.control)) model_.*check.value = box->isChecked();
}

void CWizardCorrectPage::showModel() {
    // Qt ignores unchecking the checked button of an exclusive group, so the change happens when
    // the new one is checked. Going from no correction to automatic, the first setChecked(false)
    // does nothing and the last setChecked(true) clears the first button.
    for (const auto& [id, mode] : kModeRadios)
        if (auto* radio = qt::Control<QRadioButton>(*this, id)) radio->setChecked(model_.mode == mode);
    for (const CheckValue& check : kChecks)
        if (auto* box = qt::Control<QCheckBox>(*this, check.control)) {
            box->setChecked(model_.*check.value);
            box->setEnabled((model_.*check.enabled)());
        }
    // The label and the button share one condition, so the job's name is greyed whenever it cannot
    // be changed.
    if (auto* label = qt::Control<QLabel>(*this, kWizardJobLabel)) {
        label->setText(QString::fromStdString(model_.JobLabel()));
        label->setEnabled(model_.JobEnabled());
    }
    if (auto* button = qt::Control<QPushButton>(*this, kWizardJobButton)) button->setEnabled(model_.JobEnabled());
}

} // namespace pexora::app
