/*
 * Ties the size panel's texts, locks and unit to the scan area of the current frame. UpdateFields
 * reads the frame into the panel and CommitPanel writes the panel back; an edit commits, has the
 * frame's setting work out its geometry, reads the result back where the user may see it, and
 * sends a notice. texts_ holds what the user sees or types, shown_ what the model last wrote
 * there, and shownSizes_ the unrounded sizes behind it. Comparing the first two tells a typed size
 * from a displayed one.
 */
#include "app/main/models/size_panel_model.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "app/core/area/frame_setting.h"
#include "app/core/area/scan_area.h"
#include "app/core/core_context.h"
#include "app/core/frames/film_frame.h"
#include "app/core/frames/frame_store.h"
#include "app/main/models/job_names.h"

namespace pexora::mainui {

namespace {

constexpr int kUntitledJobString = 9108;   // "名称未設定"

// Indexed by field number; the leading 0 fills the unused place before field 1.
constexpr std::array<int, kSizeFieldCount + 1> kFieldControls{0,
                                                             kSizeInputResCombo,
                                                             kSizeOutputResCombo,
                                                             kSizeInputWidthEdit,
                                                             kSizeInputHeightEdit,
                                                             kSizeMagnificationEdit,
                                                             kSizeOutputWidthEdit,
                                                             kSizeOutputHeightEdit};

// The size fields in the order of SizePanelModel::shownSizes_.
constexpr std::array<int, 4> kSizeFields{kInputWidthField, kInputHeightField, kOutputWidthField, kOutputHeightField};

// -1 marks the fields that are not sizes, the two resolutions and the magnification, which have no
// entry in shownSizes_.
int sizeSlot(int field) {
    const auto* it = std::find(kSizeFields.begin(), kSizeFields.end(), field);
    return it == kSizeFields.end() ? -1 : static_cast<int>(it - kSizeFields.begin());
}

// The input resolutions a model offers: one list for 35 mm, APS and the universal 35 mm holder,
// one for medium format.
struct ResolutionLists {
    std::vector<std::int32_t> scannerTypes;
    std::vector<int> small;
    std::vector<int> medium;
};
const std::vector<ResolutionLists>& resolutionLists() {
    static const std::vector<ResolutionLists> lists{
        {{4, 6, 7, 9}, {2820, 1410, 940, 705, 470, 352, 282}, {2820, 1128, 564, 376, 282, 188, 141, 112}},
        {{8}, {4800, 2400, 1600, 1200, 800, 600, 480}, {4800, 3200, 2400, 1600, 1200, 800, 600, 400, 320}},
    };
    return lists;
}

bool usesMediumList(core::FilmFormatCode format) { return core::IsMediumFormat(format) || format == core::film::kUniB; }

std::string formatFixed(double value, int decimals) {
    std::array<char, 400> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals).ptr;
    return std::string(buffer.data(), end);
}

// A decimal integer as far as the text has one (blanks, a sign, digits); held to the field's range.
std::uint16_t leadingUnsigned16(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    const bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;
    std::int64_t value = 0;
    // Holding the value at every digit keeps a long text from overflowing: "70000" goes 7, 70,
    // 700, 7000 and then 65535.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::numeric_limits<std::uint16_t>::max());
    // A negative number becomes 0 rather than wrapping round to a large unsigned value.
    return negative ? 0 : static_cast<std::uint16_t>(value);
}

// A decimal number as far as the text has one; 0 when it has none. Never depends on the locale.
double leadingDecimal(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    // from_chars accepts a minus but no plus, so the plus is skipped here. "12.5 mm" then gives
    // 12.5, and "1,5" gives 1.
    if (text[i] == '+') ++i;
    double value = 0;
    if (std::from_chars(text.data() + i, text.data() + text.size(), value).ec != std::errc()) return 0;
    return value;
}

} // namespace

int SizeFieldControl(int field) {
    return field > kNoField && field <= kSizeFieldCount ? kFieldControls[static_cast<std::size_t>(field)] : 0;
}

int SizeFieldOfControl(int controlId) {
    // Starts at 1 so that a control id of 0 yields kNoField and does not match the filler entry.
    for (int field = 1; field <= kSizeFieldCount; ++field)
        if (kFieldControls[static_cast<std::size_t>(field)] == controlId) return field;
    return kNoField;
}

SizePanelModel::SizePanelModel(core::CoreContext& context, NoticeSink notify) : context_(context), notify_(std::move(notify)) {
    // What the panel shows before it is given a frame.
    const bool type8 = context_.modelConfig.ScannerType == 8;
    texts_ = {"", type8 ? "1200" : "705", "300", "1008", "672", "235", "1008", "672"};
    // Both start equal, so none of these values counts as typed by the user.
    shown_ = texts_;
    shownSizes_ = {1008, 672, 1008, 672};
    dataSize_ = "1.9MB";
    jobName_ = context_.LoadString(kUntitledJobString);
    FillInputResolutionsFor(context_.GetCurrentFilmFormat());
}

void SizePanelModel::FillInputResolutionsFor(core::FilmFormatCode format) {
    const std::int32_t type = context_.modelConfig.ScannerType;
    // A scanner type in neither list leaves inputResolutions_ unchanged. Type 7 with a medium
    // format gets the list from 2820 down to 112.
    for (const ResolutionLists& lists : resolutionLists())
        if (std::find(lists.scannerTypes.begin(), lists.scannerTypes.end(), type) != lists.scannerTypes.end())
            inputResolutions_ = usesMediumList(format) ? lists.medium : lists.small;
}

const std::vector<int>& SizePanelModel::OutputResolutions() {
    static const std::vector<int> list{2400, 1440, 1200, 800, 720, 600, 400, 360, 350, 300, 240, 200, 180, 150, 96, 72, 36};
    return list;
}

// Null is allowed and empties the panel. The pointer is kept, so the frame must stay alive until
// another one or null is set. The input resolutions are not refilled here; RefreshLists does that.
void SizePanelModel::SetFrame(core::CFilmFrame* frame) {
    frame_ = frame;
    UpdateFields(kNoField);
}

// 0 means the scanner's own output depth, or 8 without a scanner. The data size text follows only
// at the next UpdateFields.
void SizePanelModel::SetDataSizeBits(std::int32_t bits) { dataSizeBits_ = bits; }

void SizePanelModel::RefreshLists() {
    FillInputResolutionsFor(frame_ ? frame_->GetScanSetting().area.GetFilmFormat() : context_.GetCurrentFilmFormat());
    UpdateFields(kNoField);
}

// True at 90 and 270 degrees, where width and height trade places, and false at 0 and 180.
bool SizePanelModel::rotated() const { return frame_ && frame_->rotation % 180 != 0; }

std::int32_t SizePanelModel::outputBits() const {
    if (dataSizeBits_ != 0) return dataSizeBits_;
    core::CScanner* scanner = context_.frames().GetScanner();
    return scanner ? scanner->GetOutputBitDepth() : 8;
}

// Reads the frame into the panel. The field named by editing keeps its text; kNoField rewrites
// them all. Without a frame, texts_ and shown_ are emptied together so that nothing looks typed.
void SizePanelModel::UpdateFields(int editing) {
    editingField_ = editing;
    if (!frame_) {
        for (std::size_t f = 1; f < texts_.size(); ++f) texts_[f] = shown_[f] = "";
        shownSizes_ = {};
        jobName_.clear();
        dataSize_.clear();
        inputLock_ = outputLock_ = false;
        unitIndex_ = -1;
        return;
    }
    jobName_ = frame_->GetJobName();
    jobCategory_ = frame_->jobCategory;
    const core::CScanArea& area = frame_->GetScanSetting().area;
    inputLock_ = area.inputLock != 0;
    outputLock_ = area.outputLock != 0;
    unitIndex_ = area.unit - 1;

    std::array<double, 4> sizes{area.inputSizeW, area.inputSizeH, area.outputSizeW, area.outputSizeH};
    // The area keeps its sizes unturned: 1008 by 672 on a frame turned by 90 degrees is shown as
    // 672 by 1008. CommitPanel swaps them back.
    if (rotated()) {
        std::swap(sizes[0], sizes[1]);
        std::swap(sizes[2], sizes[3]);
    }
    const int decimals = area.unit == core::unit::kPixel ? 0 : 2;
    std::array<std::string, kSizeFieldCount + 1> fresh;
    fresh[kInputResField] = std::to_string(area.inputRes);
    fresh[kOutputResField] = std::to_string(area.outputRes);
    fresh[kMagnificationField] = std::to_string(area.times);
    for (std::size_t i = 0; i < kSizeFields.size(); ++i)
        fresh[static_cast<std::size_t>(kSizeFields[i])] = formatFixed(sizes[i], decimals);
    dataSize_ = area.GetDataSizeText(outputBits(), context_.frames().GetScanner());

    // The field being typed in keeps what the user typed.
    for (int field = 1; field <= kSizeFieldCount; ++field) {
        // shown_ keeps its old text too, so the field still counts as typed: later commits parse
        // its text, and FieldLeft applies it as a final edit.
        if (field == editing) continue;
        const auto f = static_cast<std::size_t>(field);
        texts_[f] = shown_[f] = fresh[f];
        if (const int slot = sizeSlot(field); slot >= 0) shownSizes_[static_cast<std::size_t>(slot)] = sizes[static_cast<std::size_t>(slot)];
    }
}

// Needs a frame; the callers check for one. It makes no geometry request itself, so ApplyEdit and
// UnitChosen make theirs right after it.
void SizePanelModel::CommitPanel() {
    // The frame's own setting carries its position, trimming, preview geometry, data size and
    // exposure; the panel's values go over it.
    core::CFrameSetting setting = frame_->GetScanSetting();
    core::CScanArea& area = setting.area;
    const bool turned = rotated();
    area.swapAxes = turned ? 1 : 0;
    area.request = 0;
    area.inputLock = inputLock_ ? 1 : 0;
    area.outputLock = outputLock_ ? 1 : 0;
    area.unit = static_cast<std::int16_t>(unitIndex_ + 1);
    area.inputRes = leadingUnsigned16(texts_[kInputResField]);
    area.outputRes = leadingUnsigned16(texts_[kOutputResField]);
    area.times = leadingUnsigned16(texts_[kMagnificationField]);
    // A size is read from its text only when the user changed it; otherwise the value shown
    // stands, with all its digits.
    std::array<double, 4> sizes{};
    for (std::size_t i = 0; i < kSizeFields.size(); ++i) {
        const auto f = static_cast<std::size_t>(kSizeFields[i]);
        // A size of 33.8667 shown as "33.87" goes back as 33.8667 while its text is untouched, so
        // repeated commits do not pile up rounding.
        sizes[i] = texts_[f] != shown_[f] ? leadingDecimal(texts_[f]) : shownSizes_[i];
    }
    if (turned) {
        std::swap(sizes[0], sizes[1]);
        std::swap(sizes[2], sizes[3]);
    }
    area.inputSizeW = sizes[0];
    area.inputSizeH = sizes[1];
    area.outputSizeW = sizes[2];
    area.outputSizeH = sizes[3];
    // These two follow the frame's trimming, not the panel's fields.
    area.areaWidthMm = area.trimmingSizeW;
    area.areaHeightMm = area.trimmingSizeH;
    frame_->SetJobSettings(setting);
}

void SizePanelModel::ApplyEdit(int kind, bool final) {
    if (!frame_) return;
    // Taken before the commit, because the code below needs the old position and size to find the
    // centre to keep.
    const core::Rect before = frame_->GetTrimRect();
    CommitPanel();
    const std::int32_t status = frame_->GetScanSetting().SetGeometryRequest(kind, rotated());
    // Held to a maximum: the user sees the held value at once. Raised to a minimum while typing:
    // nothing changes on the screen, so "1" on the way to "150" stays.
    if (final || status == 1) UpdateFields(kNoField);
    else if (status == 0) UpdateFields(kind);

    // A trimming that changed size keeps its centre and stays on the preview.
    const core::Rect after = frame_->GetTrimRect();
    if (after != before) {
        const core::CScanArea& area = frame_->GetScanSetting().area;
        const auto place = [](std::int32_t start, std::int32_t oldLength, std::int32_t length, std::int32_t limit) {
            // Start 300, old length 100, new length 200 and limit 400 centre at 250, which would
            // end at 450, so the start is held to 200. A length beyond the limit starts at 0.
            const std::int32_t centred = start + (oldLength - length) / 2;
            return std::max(0, std::min(centred, limit - length));
        };
        const std::int32_t left = place(before.left, before.width(), after.width(), area.guiWidth);
        const std::int32_t top = place(before.top, before.height(), after.height(), area.guiHeight);
        frame_->SetTrimRect({left, top, left + after.width(), top + after.height()});
    }
    Send(kSizeChangedNotice);
}

void SizePanelModel::TextEdited(int field, std::string text) {
    if (field <= kNoField || field > kSizeFieldCount) return;
    texts_[static_cast<std::size_t>(field)] = std::move(text);
    ApplyEdit(field, false);
}

void SizePanelModel::FieldLeft(int field, std::string text) {
    if (field <= kNoField || field > kSizeFieldCount) return;
    const auto f = static_cast<std::size_t>(field);
    texts_[f] = std::move(text);
    // If "1" was typed over "150" and the frame raised it to a minimum, shown_ is still "150"; the
    // texts differ, and the final edit now shows the raised value. An unchanged text only
    // refreshes the fields.
    if (texts_[f] != shown_[f]) ApplyEdit(field, true);
    else UpdateFields(kNoField);
}

void SizePanelModel::ResolutionChosen(int field, std::string text) {
    if (field != kInputResField && field != kOutputResField) return;
    texts_[static_cast<std::size_t>(field)] = std::move(text);
    // A pick from a list is complete, unlike a text being typed, so it is final and the fields are
    // rewritten at once.
    ApplyEdit(field, true);
}

// Index 0 is the pixel unit. A size lock takes it out of the list, except while it is the current
// unit, which would otherwise have no row to select.
bool SizePanelModel::pixelOffered() const { return unitIndex_ == 0 || (!inputLock_ && !outputLock_); }

std::vector<std::string> SizePanelModel::UnitList() const {
    return {kUnitNames.begin() + (pixelOffered() ? 0 : 1), kUnitNames.end()};
}

int SizePanelModel::UnitSelection() const {
    // With the pixel unit left out, unit index 2 is row 1. Without a frame unitIndex_ is -1, which
    // gives no selection.
    const int selection = pixelOffered() ? unitIndex_ : unitIndex_ - 1;
    return selection >= 0 && selection < static_cast<int>(UnitList().size()) ? selection : -1;
}

void SizePanelModel::UnitChosen(int listIndex) {
    if (!frame_ || listIndex < 0) return;
    // The row belongs to the list as it was when the user picked, so pixelOffered() must be asked
    // before unitIndex_ changes. Row 0 of a list without pixels is unit index 1.
    unitIndex_ = pixelOffered() ? listIndex : listIndex + 1;
    CommitPanel();
    // The commit has put the new unit beside the sizes shown for the old one, so this request must
    // come before the fields are read back.
    frame_->GetScanSetting().SetGeometryRequest(kUnitChangeKind, rotated());
    UpdateFields(kNoField);
    Send(kSizeChangedNotice);
}

// Any other control id returns before something is written. A lock changes no size, so there is
// neither a geometry request nor a rewrite of the fields; the second notice tells a lock click
// from a plain size change.
void SizePanelModel::LockClicked(int controlId, bool locked) {
    if (!frame_) return;
    if (controlId == kSizeInputLockBox) inputLock_ = locked;
    else if (controlId == kSizeOutputLockBox) outputLock_ = locked;
    else return;
    CommitPanel();
    Send(kSizeChangedNotice);
    Send(kSizeLockNotice);
}

void SizePanelModel::ResetToJob() {
    if (!frame_) return;
    // The orientation is set before the job is applied and the fields are read last, because
    // UpdateFields goes by the frame's rotation when it decides whether to swap width and height.
    frame_->SetOrientation(0, 0, 0);
    frame_->ApplyJob(context_.frames().GetJobStore());
    UpdateFields(kNoField);
    Send(kSizeResetNotice);
}

SizePanelModel::JobChoice SizePanelModel::ChoiceRequest() const {
    if (!frame_) return {};
    return {frame_->filmFormat, frame_->glass, frame_->filmType, jobCategory_, jobName_, outputBits()};
}

void SizePanelModel::ApplyChosenJob(std::int32_t category, const std::string& name, const core::CScanArea& job) {
    if (!frame_) return;
    frame_->SetOrientation(0, 0, 0);
    frame_->GetScanSetting().area.ApplyJobSettings(job);
    // Comes after the job's settings are in the area, so that it works from the new values and not
    // the old ones.
    frame_->GetScanSetting().RecalcPosition();
    // The panel's own jobName_ and jobCategory_ are not set here; UpdateFields fetches them from
    // the frame, so it has to come after this.
    frame_->SetJob(category, name);
    UpdateFields(kNoField);
    Send(kSizeJobChosenNotice);
}

SizePanelModel::JobRegistration SizePanelModel::RegistrationRequest() const {
    if (!frame_) return {};
    return {context_.frames().GetJobStore().GetCategoryName(jobCategory_), frame_->filmFormat, jobName_};
}

bool SizePanelModel::RegisterJob(std::int32_t category, const std::string& categoryFolder, const std::string& name) {
    if (!frame_) return false;
    // Committing first gives the job file what the panel holds, typed text included. If the write
    // fails, the commit stays in the frame, but its job name and category do not change.
    CommitPanel();
    const core::CJobStore& jobs = context_.frames().GetJobStore();
    if (!jobs.WriteJob(frame_->filmFormat, categoryFolder, name, frame_->GetScanSetting().area, rotated())) {
        context_.ShowMessage(kWriteFailedMessage);
        return false;
    }
    frame_->SetJob(category, name);
    UpdateFields(kNoField);
    Send(kSizeChangedNotice);
    return true;
}

// In pixels the input sizes, the magnification, the output resolution and the input lock are
// disabled whatever the locks say, and an output lock then closes the unit list as well.
bool SizePanelModel::IsEnabled(int controlId) const {
    if (!frame_) return false;
    const bool pixel = unitIndex_ == 0;
    switch (controlId) {
    case kSizeUnitList: return !(pixel && outputLock_);
    case kSizeOutputResCombo:
    case kSizeInputLockBox: return !pixel;
    case kSizeInputWidthEdit:
    case kSizeInputHeightEdit: return !pixel && !inputLock_;
    // With one side locked the other can still follow the magnification; with both locked it would
    // have nothing to change.
    case kSizeMagnificationEdit: return !pixel && !(inputLock_ && outputLock_);
    case kSizeOutputWidthEdit:
    case kSizeOutputHeightEdit: return !outputLock_;
    default: return true;   // the texts, the input resolution, the buttons and the output lock
    }
}

} // namespace pexora::mainui
