/*
 * Lets the user choose film format, holder, film type and single frames, and keeps the choice in
 * the shared setting. Entering the page or selecting a format loads that format's frame from the
 * setting and rebuilds the list of film types. Choosing a holder or a type stores at once, while
 * frame switches wait for the next store, at the latest on Next or Back. Film types have two
 * numberings, the entry in the visible list and the index in the model's table, and typeIndexes_
 * translates between them.
 */
#include "app/main/models/wizard_film_page_model.h"

#include <algorithm>

#include "app/core/core_context.h"
#include "app/core/model/model_tables.h"
#include "app/core/scanner/scanner.h"

namespace pexora::mainui {

namespace film = core::film;

namespace {

// The names of the formats the wizard offers; any other format has an empty name.
struct FormatName {
    core::FilmFormatCode format;
    int stringId;
};
constexpr FormatName kFormatNames[] = {
    {film::k35mm, 208}, {film::kAps, 216},  {film::kB645, 209}, {film::kB660, 210},
    {film::kB670, 211}, {film::kB680, 212}, {film::kB690, 213}, {film::kNone, 217},
    {film::kSlideFeeder, 224}, {film::kUniA, 214}, {film::kUniB, 215},
};

constexpr core::FilmFormatCode kMediumFormats[] = {film::kB645, film::kB660, film::kB670, film::kB680, film::kB690};

// 35 mm strips in the wizard hold six frames.
constexpr std::int32_t k35mmFrames = 6;

} // namespace

WizardFilmPageModel::WizardFilmPageModel(core::CoreContext& context, core::CScanner& scanner, CWizardSetting& setting)
    : context_(context), scanner_(scanner), setting_(setting) {}

void WizardFilmPageModel::OnSetActive(ui::WizardSheetModel&) {
    // Cleared first because only the model's own switches are copied; the places beyond them stay
    // off.
    checked_.fill(false);
    for (std::int32_t i = 0; i < setting_.FrameSwitchCount(); ++i)
        checked_[static_cast<std::size_t>(i)] = setting_.frameChecked[static_cast<std::size_t>(i)] != 0;
    selectedOnly_ = setting_.selectedFramesOnly != 0;
    loadFrameOf(setting_.formatIndex);
}

int WizardFilmPageModel::OnWizardNext(ui::WizardSheetModel&) {
    // Everything is stored before the frames are checked, so a Next refused for lack of a frame
    // still keeps the choices.
    if (!store()) return ui::kWizardStay;
    if (!selectedOnly_) return ui::kWizardStep;
    const std::int32_t frames = setting_.FrameSwitchCount();
    // Only the model's switches count; one set beyond them does not let the page pass.
    const bool any = std::any_of(checked_.begin(), checked_.begin() + frames, [](bool c) { return c; });
    if (!scanner_.IsStripFormat(formatCode()) || !any) {
        context_.ShowMessage(kWizardNoFrameChosen);
        return ui::kWizardStay;
    }
    return ui::kWizardStep;
}

int WizardFilmPageModel::OnWizardBack(ui::WizardSheetModel&) { return store() ? ui::kWizardStep : ui::kWizardStay; }

std::vector<std::string> WizardFilmPageModel::FormatNames() const {
    std::vector<std::string> names;
    for (std::int32_t position = 0; position < context_.modelConfig.formatCount; ++position) {
        const core::FilmFormatCode format = core::GetFilmFormatCode(context_.modelConfig, position);
        const auto* entry = std::find_if(std::begin(kFormatNames), std::end(kFormatNames),
                                         [format](const FormatName& n) { return n.format == format; });
        // A format without a name still gets its empty entry, so that an entry's place in the list
        // equals the format position SelectFormat expects.
        names.push_back(entry != std::end(kFormatNames) ? context_.LoadString(entry->stringId) : std::string());
    }
    return names;
}

// Holder and type shown for the previous format are replaced by those of the new format's own
// frame. No format is refused here; that happens in store.
void WizardFilmPageModel::SelectFormat(std::int32_t position) {
    setting_.formatIndex = position;
    loadFrameOf(position);
}

void WizardFilmPageModel::SelectHolder(std::int32_t index) {
    holder_ = index;
    store();
}

void WizardFilmPageModel::SelectFilmType(std::int32_t entry) {
    // With table indexes 0 and 2 on offer, entry 1 means index 2. An entry outside the list leaves
    // the type as it was.
    if (entry >= 0 && static_cast<std::size_t>(entry) < typeIndexes_.size())
        typeIndex_ = typeIndexes_[static_cast<std::size_t>(entry)];
    store();
}

void WizardFilmPageModel::SetSelectedFramesOnly(bool selected) { selectedOnly_ = selected; }

void WizardFilmPageModel::SetFrameChecked(std::int32_t number, bool checked) {
    // Frames are numbered from 1 on the page and from 0 in the array: frame 1 is switch 0.
    if (number >= 1 && number <= kWizardFrameSwitches) checked_[static_cast<std::size_t>(number - 1)] = checked;
}

std::int32_t WizardFilmPageModel::FilmTypeEntry() const {
    const auto found = std::find(typeIndexes_.begin(), typeIndexes_.end(), typeIndex_);
    // -1 means that the current type is not offered for this format.
    return found == typeIndexes_.end() ? -1 : static_cast<std::int32_t>(found - typeIndexes_.begin());
}

bool WizardFilmPageModel::FrameChecked(std::int32_t number) const {
    return number >= 1 && number <= kWizardFrameSwitches && checked_[static_cast<std::size_t>(number - 1)];
}

bool WizardFilmPageModel::HolderEnabled() const {
    return context_.modelConfig.ScannerType == 8 &&
           std::find(std::begin(kMediumFormats), std::end(kMediumFormats), formatCode()) != std::end(kMediumFormats);
}

bool WizardFilmPageModel::FrameEnabled(std::int32_t number) const {
    const core::FilmFormatCode format = formatCode();
    if (!selectedOnly_ || !scanner_.IsStripFormat(format)) return false;
    // The limit for 35 mm holds even where the model has 40 switches.
    const std::int32_t last = format == film::k35mm ? k35mmFrames : setting_.FrameSwitchCount();
    return number >= 1 && number <= last;
}

core::FilmFormatCode WizardFilmPageModel::formatCode() const {
    return core::GetFilmFormatCode(context_.modelConfig, format_);
}

void WizardFilmPageModel::loadFrameOf(std::int32_t position) {
    // Has to come first, since refresh lists the types of format_.
    format_ = position;
    const core::CFilmFrame* frame = setting_.Frame(position);
    holder_ = frame && frame->glass != 0 ? 1 : 0;
    refresh();
    typeIndex_ = frame ? core::FindFilmTypeIndex(context_.modelConfig, position, frame->filmType) : 0;
}

void WizardFilmPageModel::refresh() {
    typeIndexes_.clear();
    typeNames_.clear();
    for (std::int32_t index = 0; index < context_.modelConfig.typeCount; ++index) {
        const core::FilmTypeId id = core::GetFilmTypeId(context_.modelConfig, format_, index);
        // An id of 0 marks a type the format does not offer. Skipping it is what makes list
        // entries and table indexes differ.
        if (id == 0) continue;
        typeIndexes_.push_back(index);
        typeNames_.push_back(context_.LoadString(id));
    }
}

bool WizardFilmPageModel::store() {
    // Set before either refusal below, so the setting keeps the chosen format even when false is
    // returned.
    setting_.formatIndex = format_;
    const core::FilmFormatCode format = formatCode();
    if (format == film::kSlideFeeder) {
        context_.ShowMessage(kWizardSlideFeederRefused);
        return false;
    }
    core::CFilmFrame* frame = setting_.Frame(format_);
    // Without a frame there is nowhere to put the film; the page stays, and no message is shown.
    if (!frame) return false;
    frame->SetFilm(format, holder_ != 0 ? 1 : 0, core::GetFilmTypeCode(context_.modelConfig, format_, typeIndex_));
    // Switches beyond the model's count keep whatever the setting held.
    for (std::int32_t i = 0; i < setting_.FrameSwitchCount(); ++i)
        setting_.frameChecked[static_cast<std::size_t>(i)] = checked_[static_cast<std::size_t>(i)] ? 1 : 0;
    setting_.selectedFramesOnly = selectedOnly_ ? 1 : 0;
    return true;
}

} // namespace pexora::mainui
