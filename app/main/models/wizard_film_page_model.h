// The custom wizard's film page without its window: the film format of the model's table, the
// holder (with or without glass, on a type-8 scanner's medium formats only), the film type the
// format offers, and either every frame or the frames checked, 1..maxFrameCount (1-6 for 35 mm),
// which only strip formats can choose. The slide feeder cannot be used by the wizard.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/film/film_codes.h"
#include "app/main/models/wizard_setting.h"
#include "app/qt/wizard/wizard_sheet_model.h"

namespace pexora::core {
class CoreContext;
class CScanner;
}

namespace pexora::mainui {

inline constexpr int kWizardFilmTemplate = 3049;
inline constexpr int kWizardFormatCombo = 2114;
inline constexpr int kWizardHolderCombo = 2145;
inline constexpr int kWizardFilmTypeCombo = 2113;
inline constexpr int kWizardAllFramesRadio = 2544;
inline constexpr int kWizardSelectedFramesRadio = 2545;
inline constexpr int kWizardFirstFrameCheck = 2500;   // frame 1; frame n is 2499 + n
inline constexpr int kWizardSlideFeederRefused = 9232;
inline constexpr int kWizardNoFrameChosen = 9213;

class WizardFilmPageModel : public ui::WizardPage {
public:
    WizardFilmPageModel(core::CoreContext& context, core::CScanner& scanner, CWizardSetting& setting);

    int TemplateId() const override { return kWizardFilmTemplate; }
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override;
    int OnWizardBack(ui::WizardSheetModel& sheet) override;

    // The names of the model's formats, in the table's order.
    std::vector<std::string> FormatNames() const;
    // The names of the film types the chosen format offers.
    const std::vector<std::string>& FilmTypeNames() const { return typeNames_; }

    // A format chosen: the holder and the film type of that format's own frame.
    void SelectFormat(std::int32_t position);
    // The holder or the film type chosen: stored at once (a refusal is reported).
    void SelectHolder(std::int32_t index);
    void SelectFilmType(std::int32_t entry);
    void SetSelectedFramesOnly(bool selected);
    // Frame number 1-40.
    void SetFrameChecked(std::int32_t number, bool checked);

    std::int32_t FormatPosition() const { return format_; }
    std::int32_t HolderIndex() const { return holder_; }
    // The film type's entry in FilmTypeNames; -1 for none.
    std::int32_t FilmTypeEntry() const;
    bool SelectedFramesOnly() const { return selectedOnly_; }
    bool FrameChecked(std::int32_t number) const;
    bool HolderEnabled() const;
    bool FrameEnabled(std::int32_t number) const;

private:
    core::FilmFormatCode formatCode() const;
    void loadFrameOf(std::int32_t position);
    void refresh();
    bool store();

    core::CoreContext& context_;
    core::CScanner& scanner_;
    CWizardSetting& setting_;
    std::int32_t format_ = 0;
    std::int32_t holder_ = 0;
    std::int32_t typeIndex_ = 0;
    bool selectedOnly_ = false;
    std::array<bool, kWizardFrameSwitches> checked_{};
    // The type index of each entry of the film-type list.
    std::vector<std::int32_t> typeIndexes_;
    std::vector<std::string> typeNames_;
};

} // namespace pexora::mainui
