// What every correction palette shares, without its window: edit fields beside sliders that
// edit a group of fields of the current frame's working correction through the frame store's
// history. A slider being dragged marks the palette changed; a release, a keyboard or page step,
// a confirmed edit, Enter or a reset also asks for the change to close one history step. The
// 100 ms poll of the window writes a pending change into the working correction on the
// user-interface thread; so does WritePending, which the frame store calls before another frame
// becomes current or the history steps, so an edit always lands on the frame it was made on.
// The Qt view forwards slider moves, edit texts and confirmations and shows what the model holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/core/correction/correct_param.h"
#include "app/main/models/palettes/palette_fields.h"

namespace pexora::core {
class CDibBitmap;
class CFilmFrame;
class CFrameStore;
} // namespace pexora::core

namespace pexora::mainui {

// The correction page as the palettes see it.
class PaletteOwner {
public:
    virtual ~PaletteOwner() = default;
    // The frames, whose current frame's correction the palettes edit.
    virtual core::CFrameStore& Frames() = 0;
    // A palette has written the working correction (changer: its dialog id); the after view is
    // to be drawn again.
    virtual void CorrectionEdited(int changer) = 0;
};

// The page's pictures, borrowed until the next SetImages: the before image, the after image and
// the mean luminance of the frame's preview that the correction calls take.
struct PaletteImages {
    const core::CDibBitmap* before = nullptr;
    const core::CDibBitmap* after = nullptr;
    std::int32_t pivot = 0;
};

// What Enter and Escape do.
enum class PaletteKeys {
    ApplyOnEnter,       // Enter confirms the fields, Escape does nothing; the palette stays
    ApplyOnEnterSlidersOnEscape,  // as ApplyOnEnter, but Escape moves the sliders to the fields
    CloseOnEnterEscape, // Enter confirms the fields and closes the palette, Escape closes it
    IgnoreEnterEscape,  // both keys are taken and do nothing
};

inline constexpr int kPalettePollMilliseconds = 100;
inline constexpr int kPaletteResetButton = 2263;

class PaletteModel {
public:
    PaletteModel(int dialogId, std::span<const SliderField> fields, PaletteOwner& owner);
    virtual ~PaletteModel() = default;
    PaletteModel(const PaletteModel&) = delete;
    PaletteModel& operator=(const PaletteModel&) = delete;

    int DialogId() const { return dialogId_; }
    std::span<const SliderField> Fields() const { return fields_; }
    const SliderField* FieldOfEdit(int editId) const;
    const SliderField* FieldOfSlider(int sliderId) const;
    virtual PaletteKeys Keys() const { return PaletteKeys::ApplyOnEnter; }
    // Whether the page's refresh after a render reaches the palette when the palette made the
    // change itself, and while it is hidden.
    virtual bool RefreshedAfterOwnChange() const { return false; }
    virtual bool RefreshedWhileHidden() const { return false; }

    // ---- what the controls show ----
    const std::string& EditText(int editId) const;
    std::int32_t SliderPosition(int sliderId) const;
    // The field's value: the last text that read, or what the slider or the record gave.
    double Value(int editId) const;
    // Called whenever the model changed what its controls show (a typed text does not count).
    void SetOnShow(std::function<void()> onShow) { onShow_ = std::move(onShow); }

    void SetImages(const PaletteImages& images);
    const PaletteImages& Images() const { return images_; }
    void SetVisible(bool visible) { visible_ = visible; }
    bool Visible() const { return visible_; }

    // ---- the user's edits ----
    void SetEditText(int editId, std::string text);
    // The thumb dragged, or moved while a key or the mouse is held on the slider.
    void SliderDragged(int sliderId, std::int32_t position);
    // The key or the mouse let go: the step is finished.
    void SliderFinished(int sliderId);
    // A move that is finished at once (the wheel).
    void SliderStepped(int sliderId, std::int32_t position);
    // An edit left, Enter, or the window's close: every field is read; the first that does not
    // read is reported and nothing changes; otherwise the sliders follow the fields.
    std::optional<FieldProblem> ConfirmEdits();
    // Escape where it moves the sliders: every field is read as for ConfirmEdits and the sliders
    // follow the fields, but nothing is marked changed and no preview follows.
    std::optional<FieldProblem> FieldsToSliders();
    // The reset button.
    virtual void Reset() = 0;

    // ---- the page and the timer ----
    // The timer's poll: a pending change is written when the palette has its images.
    void Poll();
    // A pending change written now (images or not).
    void WritePending();
    // Refresh (1025) and reload (1026): a pending change is written first, then the values come
    // from the working correction.
    void Reload();
    // The page closes: a pending change is written, and polls do nothing from then on.
    void Stop();
    bool Stopped() const { return stopped_; }
    bool Changed() const { return changed_; }
    bool CommitPending() const { return commit_; }

protected:
    virtual bool HasImages() const { return images_.before != nullptr; }
    // The palette's values into the working correction, and back.
    virtual void Store(core::CCorrectParam& working) const = 0;
    virtual void Load(const core::CCorrectParam& working) = 0;
    // After the values changed (a preview follows them).
    virtual void ValuesChanged() {}
    // After new images were attached, before the view shows the model.
    virtual void ImagesChanged() {}

    std::size_t FieldCount() const { return fields_.size(); }
    double ValueOf(std::size_t field) const { return values_[field]; }
    std::int32_t PositionOf(std::size_t field) const { return positions_[field]; }
    // A value into the field, its edit and its slider.
    void ShowValue(std::size_t field, double value);
    // The user is in the middle of an edit (commit false) or finished one (commit true).
    void MarkEdited(bool commit);
    // A finished edit that closes a history step even when it changes no value.
    void MarkEditedStepAlways();
    // Whether edits wait for the poll; a palette that writes at once keeps its fields to itself.
    virtual bool WritesOnPoll() const { return true; }
    // ValuesChanged, then the view shows the model.
    void Shown();
    PaletteOwner& Owner() { return owner_; }
    core::CFrameStore& Frames() { return owner_.Frames(); }
    // The current frame's working correction; null without a frame.
    const core::CCorrectParam* Working();

private:
    std::size_t IndexOfEdit(int editId) const;
    std::size_t IndexOfSlider(int sliderId) const;
    // Every field read; when all read, the values and slider positions follow them.
    std::optional<FieldProblem> ReadFields();
    void Write();

    int dialogId_;
    std::span<const SliderField> fields_;
    PaletteOwner& owner_;
    std::vector<double> values_;
    std::vector<std::int32_t> positions_;
    std::vector<std::string> texts_;
    PaletteImages images_;
    bool visible_ = false;
    bool stopped_ = false;
    bool changed_ = false;
    bool commit_ = false;
    bool stepAlways_ = false;
    // The frame that was current when the pending change began.
    const core::CFilmFrame* editFrame_ = nullptr;
    std::function<void()> onShow_;
};

} // namespace pexora::mainui
