/*
 * Edits the four exposure values as numbers and as box texts side by side, on a copy that reaches
 * the shared setting on Next or Back. Sliders, Reset and loaded values change the numbers, and
 * refresh then rewrites the texts from them. Typed text goes the other way and counts only once
 * BoxLeft has read it, so that call has to come before Next or Back.
 */
#include "app/main/models/wizard_exposure_page_model.h"

#include <charconv>
#include <cmath>

#include "app/core/core_context.h"
#include "app/core/film/film_codes.h"
#include "app/core/util/text_utils.h"
#include "app/main/models/wizard_pages.h"

namespace pexora::mainui {

namespace {

// The number a box's text starts with, as a person types it; 0 when it starts with none. Read
// the same way whatever the locale's decimal mark.
double parseDecimal(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // from_chars accepts a minus sign but no plus, so "+1.5" would otherwise be read as 0.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text after the number is ignored: "1.5 EV" gives 1.5, and "1,5" gives 1.
    return error == std::errc() ? value : 0;
}

} // namespace

WizardExposurePageModel::WizardExposurePageModel(core::CoreContext& context, CWizardSetting& setting)
    : context_(context), setting_(setting) {}

void WizardExposurePageModel::OnSetActive(ui::WizardSheetModel&) {
    colour_ = core::IsColorFilmType(setting_.GetFilmType(), context_.currentScanner);
    const core::CExposureAdjust& exposure = setting_.exposure;
    values_ = {exposure.master, exposure.red, exposure.green, exposure.blue};
    refresh();
}

int WizardExposurePageModel::OnWizardNext(ui::WizardSheetModel&) {
    store();
    return ui::kWizardStep;
}

int WizardExposurePageModel::OnWizardBack(ui::WizardSheetModel& sheet) {
    store();
    // Step back from the Digital ICE/ROC/GEM page when it has nothing to offer.
    if (!IcePageApplies(context_, setting_)) sheet.SetActivePage(kWizardIcePageIndex);
    return ui::kWizardStep;
}

void WizardExposurePageModel::SliderMoved(int channel, std::int32_t position) {
    if (channel < 0 || channel >= kWizardExposureChannels || !ChannelEnabled(channel)) return;
    values_[static_cast<std::size_t>(channel)] = position * 0.1;
    refresh();
}

void WizardExposurePageModel::SetBoxText(int channel, std::string text) {
    if (channel >= 0 && channel < kWizardExposureChannels) texts_[static_cast<std::size_t>(channel)] = std::move(text);
}

void WizardExposurePageModel::BoxLeft() {
    // All boxes are read, so one with no number at its start becomes 0 and its text is rewritten
    // by refresh.
    for (std::size_t i = 0; i < values_.size(); ++i) values_[i] = core::ClampExposureValue(parseDecimal(texts_[i]));
    refresh();
}

void WizardExposurePageModel::Reset() {
    values_.fill(0);
    refresh();
}

void WizardExposurePageModel::Load(const core::CExposureAdjust& loaded) {
    values_ = {loaded.master, loaded.red, loaded.green, loaded.blue};
    refresh();
}

std::int32_t WizardExposurePageModel::SliderPosition(int channel) const {
    // Cuts toward zero: 1.75 puts the slider at 17 and -1.75 at -17, while the value itself keeps
    // its hundredths.
    return static_cast<std::int32_t>(std::trunc(Value(channel) * 10));
}

void WizardExposurePageModel::refresh() {
    // Done before the texts are made, so that boxes, sliders and the stored setting agree on 0
    // when the film has no colour.
    if (!colour_) values_[kExposureRed] = values_[kExposureGreen] = values_[kExposureBlue] = 0;
    for (std::size_t i = 0; i < values_.size(); ++i) texts_[i] = core::FormatDecimal(values_[i]);
}

void WizardExposurePageModel::store() {
    // Written field by field, which leaves the rest of the exposure record as it was.
    core::CExposureAdjust& exposure = setting_.exposure;
    exposure.master = values_[kExposureMaster];
    exposure.red = values_[kExposureRed];
    exposure.green = values_[kExposureGreen];
    exposure.blue = values_[kExposureBlue];
}

} // namespace pexora::mainui
