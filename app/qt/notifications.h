// What the custom controls tell their parent: a notification {the control, its id, a code, an
// int32 value}, sent at once as a NotifyEvent. The value is a number (an index, 0), never an
// address: the selection rectangle of the image view travels as a rectangle of its own, and the
// gallery's accept flag of a label edit as a field the parent may clear.
#pragma once

#include <QEvent>
#include <QWidget>

#include <cstdint>

#include "app/core/util/geometry.h"
#include "app/qt/ui_models/control_notice.h"

namespace pexora::qt {

namespace notify {
// Image view (CImageCtrl).
inline constexpr int kViewButtonDown = 1001;        // before the tool acts
inline constexpr int kViewDoubleClick = 1002;
inline constexpr int kViewScrolledAcross = 1003;
inline constexpr int kViewScrolledDown = 1004;
inline constexpr int kViewPaintBegins = 1005;
inline constexpr int kViewSelectionDragging = 1006; // rect: the selection
inline constexpr int kViewSelectionDragged = 1007;  // rect: the selection
inline constexpr int kViewMouseOver = 1008;
inline constexpr int kViewMouseLeft = 1009;
inline constexpr int kViewMirroredAcross = 1011;
inline constexpr int kViewMirroredDown = 1012;
inline constexpr int kViewMirroredBoth = 1013;
inline constexpr int kViewRotated = 1014;
inline constexpr int kViewArrowCursor = 1015;
inline constexpr int kViewToolCursor = 1016;
inline constexpr int kViewReverseZoomCursor = 1017;
inline constexpr int kViewNoZoomCursor = 1018;
inline constexpr int kViewSelectionStartCursor = 1019;
inline constexpr int kViewHandleCursor = 1020;
inline constexpr int kViewMoveCursor = 1021;
inline constexpr int kViewPanStarted = 1022;
inline constexpr int kViewPanEnded = 1023;
// Thumbnail gallery (CGalleryCtrl).
inline constexpr int kGallerySelectionChanged = 1025;
inline constexpr int kGalleryDoubleClick = 1026;    // value: the item under the mouse, -1 for none
inline constexpr int kGalleryLabelEditBegins = 1027;
inline constexpr int kGalleryLabelEdited = 1028;    // accept: the parent may clear it to keep the old label
inline constexpr int kGalleryLabelEditEnded = 1029; // value: the item
inline constexpr int kGalleryPressReleased = 1030;  // value: the item
// Button that reports press and release (CHoverButton).
inline constexpr int kHoverPressed = 1025;
inline constexpr int kHoverReleased = 1026;
// Tone-curve control.
inline constexpr int kCurveButtonUp = 1025;
inline constexpr int kCurveChanged = 1026;
inline constexpr int kCurveBlackDragged = 1027;
inline constexpr int kCurveBlackReleased = 1028;
inline constexpr int kCurveWhiteDragged = 1029;
inline constexpr int kCurveWhiteReleased = 1030;
// Levels panel.
inline constexpr int kLevelsChannelSwitch = 1025;
inline constexpr int kLevelsValueSet = 1026;
inline constexpr int kLevelsThumbDragged = 1027;
// Size and resolution panel.
inline constexpr int kSizeReset = 1026;
inline constexpr int kSizeLockChanged = 1027;
inline constexpr int kSizeJobChosen = 1028;
inline constexpr int kSizeChanged = 1029;
} // namespace notify

struct Notification {
    int controlId = 0;
    int code = 0;
    std::int32_t value = 0;
    core::Rect rect{};    // the image view's selection (1006, 1007)
    bool accept = true;   // the gallery's label edit (1028)
};

class NotifyEvent : public QEvent {
public:
    NotifyEvent(QWidget& from, const Notification& notification)
        : QEvent(type()), from_(from), notification_(notification) {}
    static QEvent::Type type();
    QWidget& from() const { return from_; }
    Notification& notification() { return notification_; }

private:
    QWidget& from_;
    Notification notification_;
};

// Sends the notification to the control's parent at once and returns it as the parent left it;
// nothing is sent, and the notification comes back unchanged, without a parent.
Notification NotifyParent(QWidget& control, int code, std::int32_t value = 0, const core::Rect& rect = {});
// The small controls' notification of a code and a value, as NotifyParent sends it.
void NotifyParentValue(QWidget& control, int code, std::int32_t value);
// A control model's notice sent on the same way: its rectangle travels as the rectangle, and the
// parent's answer goes back into its accept flag.
void NotifyParent(QWidget& control, const ui::ControlNotice& notice);

} // namespace pexora::qt
