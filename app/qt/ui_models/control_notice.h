// What the toolkit-free control models share: the notices they send to their owner, the key
// codes they react to, the scroll actions of their scroll bars, the cursor shapes they choose and
// the private modal loop that Enter and Escape end. The widgets translate their toolkit's events
// into these and map the notices onto the program's typed notifications.
#pragma once

#include <cstdint>
#include <variant>

#include "app/core/util/geometry.h"

namespace pexora::ui {

// Virtual-key codes of the keys the controls look at.
inline constexpr int kKeyReturn = 13;
inline constexpr int kKeyShift = 16;
inline constexpr int kKeyControl = 17;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeySpace = 32;
inline constexpr int kKeyEnd = 35;
inline constexpr int kKeyHome = 36;
inline constexpr int kKeyLeft = 37;
inline constexpr int kKeyUp = 38;
inline constexpr int kKeyRight = 39;
inline constexpr int kKeyDown = 40;

// Carried by a notice whose receiver may refuse what the control did: set `accepted` to false.
struct AcceptFlag {
    bool accepted = true;
};

// A notice from a control to its owner: the code, an int32 value, and a typed payload where the
// notice carries more (a refusable edit, or the selection rectangle of the image view).
struct ControlNotice {
    std::int32_t code = 0;
    std::int32_t value = 0;
    std::variant<std::monostate, AcceptFlag*, core::Rect> payload;
};

class ControlNoticeSink {
public:
    virtual ~ControlNoticeSink() = default;
    virtual void OnControlNotice(const ControlNotice& notice) = 0;
};

// The requests of a scroll bar.
enum class ScrollAction { LineBack, LineForward, PageBack, PageForward, ThumbPosition, ThumbTrack, Start, End, EndScroll };

// The cursors a control chooses; `Resource` is one of the program's own cursors, named by id.
enum class CursorShape { Default, Arrow, SizeAll, SizeNWSE, SizeNESW, SizeNS, SizeWE, Resource };

struct CursorChoice {
    CursorShape shape = CursorShape::Default;
    std::int32_t resourceId = -1;
    friend bool operator==(const CursorChoice&, const CursorChoice&) = default;
};

// A control's own modal loop: the owner runs an event loop while Continue() holds; Enter ends it
// with result 1 and Escape with result 2.
class PrivateModalLoop {
public:
    void Begin() { running_ = true; result_ = 0; }
    bool Continue() const { return running_; }
    int Result() const { return result_; }
    // True when the key ended the loop (the key is then swallowed).
    bool OnKeyDown(int key) {
        if (!running_ || (key != kKeyReturn && key != kKeyEscape)) return false;
        result_ = key == kKeyReturn ? 1 : 2;
        running_ = false;
        return true;
    }

private:
    bool running_ = false;
    int result_ = 0;
};

} // namespace pexora::ui
