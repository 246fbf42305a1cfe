// The six pages of the easy program's wizard without their windows. Each page reads and writes
// the one settings record it is given (a null record: the page only moves between pages) and
// answers the sheet's Next and Back; the windows show what the models hold and pass the user's
// clicks in. Page 3 asks its window for the 300 ms timer and for the index scan through the
// calls it is given.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/easy/models/easy_wizard_settings.h"
#include "app/qt/wizard/wizard_sheet_model.h"

namespace pexora::core {
class CoreContext;
}

namespace pexora::easy {

// Templates of the pages, in the order of the sheet.
inline constexpr int kFilmPageTemplate = 3053;
inline constexpr int kIndexPageTemplate = 3054;
inline constexpr int kFramePageTemplate = 3050;
inline constexpr int kPurposePageTemplate = 3052;
inline constexpr int kIcePageTemplate = 3051;
inline constexpr int kFinalPageTemplate = 2066;

// Controls.
inline constexpr int kFormatCombo = 2114;
inline constexpr int kFilmTypeCombo = 2113;
inline constexpr int kIndexScanRadio = 2425;
inline constexpr int kNoIndexScanRadio = 2427;
inline constexpr int kRotateCheck = 2039;
inline constexpr int kGalleryPlace = 2428;
inline constexpr int kGallery = 2160;
inline constexpr std::array<int, kPurposeCount> kPurposeRadios{2429, 2430, 2432, 2434, 2436, 2438, 2440, 2442, 2444};
inline constexpr int kIceCheck = 2093;
inline constexpr int kRocCheck = 2271;
inline constexpr int kGemCheck = 2123;
inline constexpr std::array<int, 7> kSummaryTexts{2431, 2433, 2435, 2437, 2439, 2441, 2443};

inline constexpr int kRunCaption = 9216;   // "実行"
inline constexpr int kIndexTimerMilliseconds = 300;

// Page 1: film format and film type; each format remembers the type last chosen for it.
class SelectFilmPageModel final : public ui::WizardPage {
public:
    SelectFilmPageModel(core::CoreContext& context, EasyWizardSettings* settings);
    int TemplateId() const override { return kFilmPageTemplate; }
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override;

    static std::vector<std::string> FormatEntries();
    // The film types of the chosen format, as the combo lists them.
    std::vector<std::string> TypeEntries() const;
    void SelectFormat(int index);
    void SelectType(int index);
    int FormatIndex() const { return format_; }
    int TypeIndex() const { return type_; }

private:
    core::CoreContext& context_;
    EasyWizardSettings* settings_;
    int format_ = 0;
    int type_ = 0;
    std::array<int, 2> remembered_{};
};

// Page 2: an index scan or none.
class ChoiceIndexPageModel final : public ui::WizardPage {
public:
    explicit ChoiceIndexPageModel(EasyWizardSettings* settings) : settings_(settings) {}
    int TemplateId() const override { return kIndexPageTemplate; }
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override;
    int OnWizardBack(ui::WizardSheetModel& sheet) override;

    // 0: run an index scan; 1: none.
    int Choice() const { return choice_; }
    void SetChoice(int choice) { choice_ = choice; }

private:
    void store();
    EasyWizardSettings* settings_;
    int choice_ = 0;
};

// Page 3: the frames of the current film with their thumbnails, the 180° box and the index scan.
class SelectFramePageModel final : public ui::WizardPage {
public:
    SelectFramePageModel(core::CoreContext& context, EasyWizardSettings* settings);
    int TemplateId() const override { return kFramePageTemplate; }
    // The page's window exists: the frame list of the current film is built afresh.
    void OnInitDialog();
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override;
    int OnWizardBack(ui::WizardSheetModel& sheet) override;

    // The one-shot timer started on entry has run out.
    void TimerElapsed(ui::WizardSheetModel& sheet);
    // The user ticks or clears the 180° box.
    void SetRotate(bool on);
    // The gallery's selection changed (positions in list order).
    void SelectionChanged(std::vector<std::int32_t> positions);

    bool Rotate() const { return rotate_; }
    // One label per frame of the current format, and the positions selected.
    std::vector<std::string> Labels() const;
    const std::vector<std::int32_t>& Selection() const { return selection_; }
    bool TimerRunning() const { return timerRunning_; }

    // What the window does for the page: start the one-shot timer, run the index scan (true when
    // it ended with OK), and show the frames, the selection and the box again.
    std::function<void(int milliseconds)> startTimer;
    std::function<bool()> runIndexScan;
    std::function<void()> refresh;

private:
    void rebuild();
    void applyTurn();
    void fill(std::vector<std::int32_t> selection);
    void store();
    std::int32_t frameCount() const;

    core::CoreContext& context_;
    EasyWizardSettings* settings_;
    bool rotate_ = false;
    bool timerRunning_ = false;
    std::vector<std::int32_t> selection_;
};

// Page 4: the purpose of the images.
class SelectJobPageModel final : public ui::WizardPage {
public:
    SelectJobPageModel(core::CoreContext& context, EasyWizardSettings* settings) : context_(context), settings_(settings) {}
    int TemplateId() const override { return kPurposePageTemplate; }
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    // Monochrome film passes over the ICE/ROC/GEM page, which then has nothing to offer.
    int OnWizardNext(ui::WizardSheetModel& sheet) override;
    int OnWizardBack(ui::WizardSheetModel& sheet) override;

    int Purpose() const { return purpose_; }
    void SetPurpose(int purpose) { purpose_ = purpose; }

private:
    void store();
    core::CoreContext& context_;
    EasyWizardSettings* settings_;
    int purpose_ = 0;
};

// Page 5: Digital ICE, ROC and GEM.
class IcePageModel final : public ui::WizardPage {
public:
    explicit IcePageModel(EasyWizardSettings* settings) : settings_(settings) {}
    int TemplateId() const override { return kIcePageTemplate; }
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override;
    int OnWizardBack(ui::WizardSheetModel& sheet) override;

    std::array<bool, 3> checks{};   // ICE, ROC, GEM

private:
    void store();
    EasyWizardSettings* settings_;
};

// Page 6: the summary; Next becomes "実行" and starts the run, which ends the wizard when it
// succeeds.
class FinalPageModel final : public ui::WizardPage {
public:
    FinalPageModel(core::CoreContext& context, EasyWizardSettings* settings) : context_(context), settings_(settings) {}
    int TemplateId() const override { return kFinalPageTemplate; }
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override;
    int OnWizardBack(ui::WizardSheetModel& sheet) override;

    // The seven texts in the order of kSummaryTexts.
    const std::array<std::string, 7>& Texts() const { return texts_; }
    // The run; true when it succeeded.
    std::function<bool()> run;

private:
    core::CoreContext& context_;
    EasyWizardSettings* settings_;
    std::array<std::string, 7> texts_;
    std::optional<std::string> savedNext_;
};

} // namespace pexora::easy
