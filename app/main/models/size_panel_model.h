// The size and resolution panel without its window: the scan size of one frame as the user edits
// it (input and output resolution, input and output size, magnification, unit, the two locks),
// its job name and data size. Every edit is committed into the frame and the geometry calculator
// recomputes the rest; the panel then shows the frame again, leaving alone the field being typed
// in while the calculator only raised a value to its minimum, so that "1" on the way to "150"
// stays. Sizes are shown in the frame's displayed orientation: on a frame turned by 90 or 270
// degrees the panel's width is the area's height. The Qt view forwards typing, leaving a field,
// list choices, locks and buttons, runs the job dialogs, and shows what the model holds; the
// model tells the panel's parent what changed (1026-1029).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/film/film_codes.h"

namespace pexora::core {
class CoreContext;
class CFilmFrame;
class CScanArea;
} // namespace pexora::core

namespace pexora::mainui {

enum SizePanelControl : int {
    kSizeInputResCombo = 2096,
    kSizeOutputResCombo = 2098,
    kSizeDataSizeText = 2151,
    kSizeMagnificationEdit = 2153,
    kSizeInputWidthEdit = 2157,
    kSizeInputLockBox = 2158,
    kSizeInputHeightEdit = 2159,
    kSizeJobNameText = 2169,
    kSizeOutputWidthEdit = 2224,
    kSizeOutputLockBox = 2225,
    kSizeOutputHeightEdit = 2226,
    kSizeResetJobButton = 2261,
    kSizeRegisterJobButton = 2277,
    kSizeUnitList = 2281,
    kSizeChooseJobButton = 2298,
};

inline constexpr int kSizePanelTemplate = 3033;
inline constexpr int kLockedIcon = 4028, kUnlockedIcon = 4074;
inline constexpr int kChooseJobIcon = 4062, kRegisterJobIcon = 4055, kResetJobIcon = 4048;
inline constexpr int kResolutionMaxChars = 4, kMagnificationMaxChars = 5;

// What the panel tells its parent.
enum SizePanelNotice : int { kSizeResetNotice = 1026, kSizeLockNotice = 1027, kSizeJobChosenNotice = 1028, kSizeChangedNotice = 1029 };

// The number fields, numbered as the edits they make (the calculator's edit kinds); 0 is none.
enum SizeField : int {
    kNoField = 0,
    kInputResField = 1,
    kOutputResField = 2,
    kInputWidthField = 3,
    kInputHeightField = 4,
    kMagnificationField = 5,
    kOutputWidthField = 6,
    kOutputHeightField = 7,
};
inline constexpr int kSizeFieldCount = 7;
// Edit kind of a change of unit: everything is computed again in the new unit.
inline constexpr int kUnitChangeKind = 11;

// The control of a field, and the field of a control (kNoField for other controls).
int SizeFieldControl(int field);
int SizeFieldOfControl(int controlId);

// The unit names in unit order, 1 pixel … 6 point.
inline constexpr std::array<const char*, 6> kUnitNames{"pixel", "mm", "cm", "inch", "pica", "point"};

class SizePanelModel {
public:
    using NoticeSink = std::function<void(int code)>;

    // The scanner object, the job store and the data size come from the context's frame store.
    explicit SizePanelModel(core::CoreContext& context, NoticeSink notify = {});

    // ---- what the pages call ----
    // The frame to edit (null: none); its values are shown.
    void SetFrame(core::CFilmFrame* frame);
    core::CFilmFrame* Frame() const { return frame_; }
    // Bits per sample of the data size; 0 asks the scanner object for its output bit depth.
    void SetDataSizeBits(std::int32_t bits);
    // The input-resolution list of the model and the frame's film format, and the values again.
    void RefreshLists();
    const std::string& GetJobName() const { return jobName_; }

    // Shows the frame's values in every field but `editing` (the one being typed in).
    void UpdateFields(int editing);

    // ---- what the user does ----
    // The text of a field as typed; the edit is committed while typing (not final).
    void TextEdited(int field, std::string text);
    // The field lost the focus with that text: a changed text is committed for good, an unchanged
    // one just shows every field again.
    void FieldLeft(int field, std::string text);
    // An entry chosen from a resolution list: its text is committed for good.
    void ResolutionChosen(int field, std::string text);
    // An entry of the unit list, counted in the list as it is offered.
    void UnitChosen(int listIndex);
    // A lock box clicked to that state.
    void LockClicked(int controlId, bool locked);
    // The reset button: the frame turned back upright and given its job's settings again.
    void ResetToJob();

    // The choose-job button: what the job selection opens with.
    struct JobChoice {
        core::FilmFormatCode format{};
        std::int32_t glass = 0;
        core::FilmTypeCode type{};
        std::int32_t category = 0;
        std::string name;
        std::int32_t bits = 8;
    };
    JobChoice ChoiceRequest() const;
    // The chosen job's size settings on the frame, which is turned back upright.
    void ApplyChosenJob(std::int32_t category, const std::string& name, const core::CScanArea& job);

    // The register button: what the job registration opens with (the frame's category as shown,
    // its job name).
    struct JobRegistration {
        std::string categoryName;
        core::FilmFormatCode format{};
        std::string name;
    };
    JobRegistration RegistrationRequest() const;
    // Writes the frame's settings as the job. A job that cannot be written is reported (9096) and
    // the frame keeps its job; false then.
    bool RegisterJob(std::int32_t category, const std::string& categoryFolder, const std::string& name);

    // ---- what the view shows ----
    const std::string& Text(int field) const { return texts_[static_cast<std::size_t>(field)]; }
    const std::string& DataSizeText() const { return dataSize_; }
    int EditingField() const { return editingField_; }
    bool InputLocked() const { return inputLock_; }
    bool OutputLocked() const { return outputLock_; }
    // 0 pixel … 5 point; -1 without a frame.
    int UnitIndex() const { return unitIndex_; }
    // The unit list as offered: "pixel" only in the pixel unit or while neither size is locked.
    std::vector<std::string> UnitList() const;
    // The selected entry of UnitList(); -1 for none.
    int UnitSelection() const;
    const std::vector<int>& InputResolutions() const { return inputResolutions_; }
    static const std::vector<int>& OutputResolutions();
    // Whether a control is enabled; labels (and any control without a rule) follow the frame.
    bool IsEnabled(int controlId) const;

private:
    void FillInputResolutionsFor(core::FilmFormatCode format);
    bool pixelOffered() const;
    bool rotated() const;
    std::int32_t outputBits() const;
    void ApplyEdit(int kind, bool final);
    void CommitPanel();
    void Send(int code) const {
        if (notify_) notify_(code);
    }

    core::CoreContext& context_;
    NoticeSink notify_;
    core::CFilmFrame* frame_ = nullptr;
    std::int32_t jobCategory_ = 0;
    std::string jobName_;
    std::string dataSize_;
    // Per field (index = field): the text in the control, the text last shown.
    std::array<std::string, kSizeFieldCount + 1> texts_;
    std::array<std::string, kSizeFieldCount + 1> shown_;
    // The sizes last shown, in the panel's orientation: input W, H, output W, H.
    std::array<double, 4> shownSizes_{};
    bool inputLock_ = false;
    bool outputLock_ = false;
    int unitIndex_ = -1;
    int editingField_ = kNoField;
    std::int32_t dataSizeBits_ = 0;
    std::vector<int> inputResolutions_;
};

} // namespace pexora::mainui
