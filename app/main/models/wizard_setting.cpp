/*
 * Holds one wizard setting, with its own copies of the frames and preferences, and stores it as a
 * binary file of fixed layout. Init or the constructor gives the starting values, Assign makes
 * deep copies, and PrepareForRun removes what the chosen film cannot use. Write and Read must go
 * through the items in the same order, and FileSize must match their sum. The free functions turn
 * a name into a path in the model's folder and list, load, save or delete there.
 */
#include "app/main/models/wizard_setting.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "app/core/core_context.h"
#include "app/core/film/film_codes.h"
#include "app/core/home/home_folder.h"
#include "app/core/util/text_utils.h"
#include "platform/file_mapping.h"

namespace pexora::mainui {

namespace fs = std::filesystem;
using core::CFilmFrame;
namespace pref = core::pref;

namespace {

constexpr std::int32_t kFormatVersion = 1;
constexpr std::size_t kHeadBytes = 8;      // version and format index
// Eight 32-bit values take 32 of these bytes; the remaining 308 are the job name field and the
// exposure image. An item added to Write needs this total raised, or Read refuses the file by its
// length.
constexpr std::size_t kTailBytes = 340;    // from auto trim to the exposure

bool isSet(std::int32_t value) { return value != 0; }

} // namespace

CWizardSetting::CWizardSetting(core::CoreContext& context) : context_(&context) { Reset(); }

// The copy gets frames of its own through Assign, but not the name, which Assign leaves out.
CWizardSetting::CWizardSetting(const CWizardSetting& other) : context_(other.context_) { Assign(other); }

// Indexes count from 0, and those outside the model's switches are ignored: with 6 switches, 5 is
// taken and 6 is not. A null frame keeps its place as a null entry, because an entry's position in
// frames_ is the format position.
void CWizardSetting::Init(std::int32_t formatPosition, std::span<const std::int32_t> selectedIndexes,
                          std::span<const CFilmFrame* const> frames) {
    frameChecked.fill(0);
    const std::int32_t switches = FrameSwitchCount();
    for (std::int32_t index : selectedIndexes)
        if (index >= 0 && index < switches) frameChecked[static_cast<std::size_t>(index)] = 1;
    frames_.clear();
    for (const CFilmFrame* frame : frames) frames_.push_back(frame ? std::make_unique<CFilmFrame>(*frame) : nullptr);
    formatIndex = formatPosition;
    Reset();
}

// Takes the preferences from the context as they are now. The format, the frame checks, the
// frames, and the job and output names are left alone, so Init can call this after filling in its
// own part.
void CWizardSetting::Reset() {
    preferences = context_->GetPreferences();
    selectedFramesOnly = 0;
    autoTrim = 0;
    trimSide = 0;
    correctionMode = kNoCorrection;
    autoToneCurve = 1;
    autoColorBalance = 1;
    autoHsl = 1;
    autoReserved = 0;
    jpegQuality = 100;
    exposure = {};
}

// Replaces the frames with new copies, so a pointer got earlier from Frame or ChosenFrame is
// invalid afterwards. The name and the context are not copied.
void CWizardSetting::Assign(const CWizardSetting& other) {
    if (&other == this) return;
    formatIndex = other.formatIndex;
    selectedFramesOnly = other.selectedFramesOnly;
    frameChecked = other.frameChecked;
    std::vector<std::unique_ptr<CFilmFrame>> frames;
    for (const auto& frame : other.frames_) frames.push_back(frame ? std::make_unique<CFilmFrame>(*frame) : nullptr);
    frames_ = std::move(frames);
    preferences = other.preferences;
    autoTrim = other.autoTrim;
    trimSide = other.trimSide;
    correctionMode = other.correctionMode;
    correctionJobName = other.correctionJobName;
    autoToneCurve = other.autoToneCurve;
    autoColorBalance = other.autoColorBalance;
    autoHsl = other.autoHsl;
    autoReserved = other.autoReserved;
    outputBaseName = other.outputBaseName;
    outputExtension = other.outputExtension;
    jpegQuality = other.jpegQuality;
    exposure = other.exposure;
}

// The pages keep values whose controls are disabled; here they are cleared for the run. The change
// is made in this setting's own preferences, so a later save writes the cleared values.
void CWizardSetting::PrepareForRun() {
    const core::FilmTypeCode type = GetFilmType();
    if (type != core::film::kColourPositive) preferences.Word(pref::kAutoExposurePositive) = 0;
    if (!core::IsColorFilmType(type, context_->currentScanner)) {
        preferences.Word(pref::kColorMatching) = 0;
        preferences.Word(pref::kUseMonitorProfile) = 0;
        preferences.Word(pref::kRocOn) = 0;
        preferences.Word(pref::kIceOn) = 0;
        preferences.Word(pref::kGemOn) = 0;
    }
    // Colour restoration cannot work on linear data.
    if (preferences.Word(pref::kCaptureMode) == 2) preferences.Word(pref::kRocOn) = 0;
}

// The limit keeps loops over the switches inside frameChecked. The count also enters the file
// length, so a change of it makes stored files unreadable.
std::int32_t CWizardSetting::FrameSwitchCount() const {
    return std::clamp(context_->modelConfig.maxFrameCount, 0, kWizardFrameSwitches);
}

// With 6 switches, for example, the head and the switches take 8 + 24 bytes, and the frame record
// begins at offset 32.
std::size_t CWizardSetting::FileSize(std::int32_t frameSwitches) {
    return kHeadBytes + 4 * static_cast<std::size_t>(frameSwitches) + CFilmFrame::kRecordSize + pref::kFileSize +
           kTailBytes;
}

// Only the chosen frame is written, not those of the other formats. Without one, nothing is
// written at all.
bool CWizardSetting::Write(bytes::Writer& out) const {
    const CFilmFrame* frame = ChosenFrame();
    if (!frame) return false;
    out.i32(kFormatVersion);
    out.i32(formatIndex);
    for (std::int32_t i = 0; i < FrameSwitchCount(); ++i) out.i32(isSet(frameChecked[static_cast<std::size_t>(i)]) ? 1 : 0);
    frame->Write(out);
    out.raw(preferences.Write());
    out.i32(autoTrim);
    out.i32(correctionMode);
    // Always terminated inside the field.
    out.fixedString(correctionJobName, kWizardJobNameBytes - 1);
    // This zero completes the field to kWizardJobNameBytes, the length Read takes in one piece.
    out.u8(0);
    out.i32(autoToneCurve);
    out.i32(autoColorBalance);
    out.i32(autoHsl);
    out.i32(autoReserved);
    out.i32(selectedFramesOnly);
    out.i32(trimSide);
    out.raw(exposure.Write());
    return true;
}

// True only when the whole file was accepted; on any failure this setting is unchanged. What the
// file does not hold, such as the JPEG quality, the output names and the other formats' frames,
// keeps its present value.
bool CWizardSetting::Read(std::span<const std::uint8_t> file) {
    const std::int32_t switches = FrameSwitchCount();
    // A file of another model or a damaged one would put its later items into the wrong fields.
    if (file.size() != FileSize(switches)) return false;
    bytes::Reader in(file);
    in.i32();   // the format version says nothing
    const std::int32_t position = in.i32();
    // The format must exist on this model and have a frame here, since the record is read into
    // that frame's copy.
    if (position < 0 || position >= context_->modelConfig.formatCount || !Frame(position)) return false;

    // Everything goes into a copy that replaces this setting only when the whole file was read.
    CWizardSetting read(*this);
    read.formatIndex = position;
    for (std::int32_t i = 0; i < switches; ++i) read.frameChecked[static_cast<std::size_t>(i)] = isSet(in.i32()) ? 1 : 0;
    if (!read.ChosenFrame()->Read(in)) return false;
    if (!read.preferences.Read(in.raw(pref::kFileSize))) return false;
    read.autoTrim = in.i32();
    read.correctionMode = in.i32();
    const std::vector<std::uint8_t> jobName = in.raw(kWizardJobNameBytes);
    const auto end = std::find(jobName.begin(), jobName.end(), 0);
    // A name without a terminator inside its field means a damaged file.
    if (end == jobName.end()) return false;
    // Text in memory is UTF-8, whatever wrote the file.
    read.correctionJobName = core::ValidUtf8(std::string(jobName.begin(), end));
    read.autoToneCurve = in.i32();
    read.autoColorBalance = in.i32();
    read.autoHsl = in.i32();
    read.autoReserved = in.i32();
    read.selectedFramesOnly = in.i32();
    read.trimSide = in.i32();
    // The integer reads above are not checked one by one; the reader's failure state is asked
    // once, before anything is taken over.
    if (!read.exposure.Read(in.raw(core::CExposureAdjust::kImageSize)) || in.failed()) return false;
    Assign(read);
    return true;
}

// The setting keeps ownership. The result is null for a position out of range and for a format
// without a frame.
CFilmFrame* CWizardSetting::Frame(std::int32_t position) {
    if (position < 0 || static_cast<std::size_t>(position) >= frames_.size()) return nullptr;
    return frames_[static_cast<std::size_t>(position)].get();
}

CFilmFrame* CWizardSetting::ChosenFrame() { return Frame(formatIndex); }

// The cast only lets the const version share the lookup; Frame changes nothing.
const CFilmFrame* CWizardSetting::ChosenFrame() const { return const_cast<CWizardSetting*>(this)->Frame(formatIndex); }

core::FilmFormatCode CWizardSetting::GetFilmFormat() const {
    const CFilmFrame* frame = ChosenFrame();
    return frame ? frame->filmFormat : core::film::kNone;
}

std::int32_t CWizardSetting::GetGlassFlag() const {
    const CFilmFrame* frame = ChosenFrame();
    return frame ? frame->glass : core::film::kWithoutGlass;
}

core::FilmTypeCode CWizardSetting::GetFilmType() const {
    const CFilmFrame* frame = ChosenFrame();
    return frame ? frame->filmType : core::film::kAuto;
}

// ---- the files ----

fs::path GetWizardSetFolder(const core::CoreContext& context) {
    return core::ModelSubfolder(context, context.LoadString(kWizardSetFolderString));
}

void MakeWizardSetFolder(const core::CoreContext& context) {
    std::error_code error;
    const fs::path folder = GetWizardSetFolder(context);
    // The link itself is examined, not its target, so a link that leads nowhere counts as present
    // and no folder is created over it.
    if (fs::exists(fs::symlink_status(folder, error))) return;
    // create_directory makes only the last level, so the folder above has to come first.
    core::MakePrefsFolder(context);
    fs::create_directory(folder, error);
}

// A name that is not a single file name gives an empty path, which the functions below treat as
// failure or as not existing.
fs::path MakeWizardSettingPath(const core::CoreContext& context, std::string_view name) {
    if (!core::IsSingleFileName(name)) return {};
    return GetWizardSetFolder(context) / (std::string(name) + "." + std::string(kWizardSettingExtension));
}

std::vector<std::string> ListWizardSettings(const core::CoreContext& context) {
    return core::ListFilesWithExtension(GetWizardSetFolder(context), kWizardSettingExtension, false);
}

bool WizardSettingExists(const core::CoreContext& context, std::string_view name) {
    const fs::path file = MakeWizardSettingPath(context, name);
    std::error_code error;
    return !file.empty() && fs::exists(fs::symlink_status(file, error));
}

bool LoadWizardSetting(const core::CoreContext& context, std::string_view name, CWizardSetting& setting) {
    const fs::path file = MakeWizardSettingPath(context, name);
    if (file.empty()) return false;
    // Only a file of the right length is worth reading; a huge one is never read whole.
    const std::size_t expected = CWizardSetting::FileSize(setting.FrameSwitchCount());
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    // The one extra byte exposes a longer file. If 1000 bytes are expected, a file of 5000 yields
    // 1001, and Read refuses it for its length.
    std::vector<std::uint8_t> data(expected + 1);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Reaching the end of the file is the normal case, so the count of bytes read decides, not the
    // stream's state.
    data.resize(static_cast<std::size_t>(in.gcount()));
    return setting.Read(data);
}

bool SaveWizardSetting(const core::CoreContext& context, std::string_view name, const CWizardSetting& setting) {
    const fs::path file = MakeWizardSettingPath(context, name);
    if (file.empty()) return false;
    bytes::Writer out;
    // The whole image is built in memory first, so a setting without a chosen frame fails before
    // the file is touched.
    if (!setting.Write(out)) return false;
    return platform::writeFileAtomically(file, out.data());
}

bool SaveWizardSettingReported(core::CoreContext& context, std::string_view name, const CWizardSetting& setting) {
    if (SaveWizardSetting(context, name, setting)) return true;
    context.ShowMessage(kWizardSettingWriteFailed);
    return false;
}

bool DeleteWizardSetting(const core::CoreContext& context, std::string_view name) {
    const fs::path file = MakeWizardSettingPath(context, name);
    if (file.empty()) return false;
    std::error_code removeError, statusError;
    fs::remove(file, removeError);
    // Success means that the file is gone, whatever remove reported: one that was already missing
    // counts as deleted, while one whose status cannot be found out does not.
    return fs::symlink_status(file, statusError).type() == fs::file_type::not_found;
}

} // namespace pexora::mainui
