// The custom wizard's film page (template 3049) over mainui::WizardFilmPageModel: format, holder
// and film type as combo boxes, every frame or the checked ones, and the 40 frame boxes.
#pragma once

#include <array>

#include "app/main/models/wizard_film_page_model.h"
#include "app/qt/wizard/wizard_sheet.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace pexora::app {

class CWizardFilmPage final : public qt::CWizardPage {
    Q_OBJECT
public:
    CWizardFilmPage(core::CoreContext& context, core::CScanner& scanner, mainui::CWizardSetting& setting,
                    QWidget* parent = nullptr);

    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override { return model_.OnWizardNext(sheet); }
    int OnWizardBack(ui::WizardSheetModel& sheet) override { return model_.OnWizardBack(sheet); }

    const mainui::WizardFilmPageModel& Model() const { return model_; }

private:
    void showModel();

    mainui::WizardFilmPageModel model_;
    QComboBox *format_ = nullptr, *holder_ = nullptr, *type_ = nullptr;
    QRadioButton* selected_ = nullptr;
    std::array<QCheckBox*, mainui::kWizardFrameSwitches> frames_{};
};

} // namespace pexora::app
