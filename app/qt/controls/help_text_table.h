// The help line's texts: what to show for the control under the mouse. Registered texts win
// over the string table (the latest registration of an id first), some controls show their own
// text, and a fixed text, while set, is shown whatever lies under the mouse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pexora::core {
class StringTable;
}

namespace pexora::qt {

// The control under the mouse as the help line sees it.
struct HoveredControl {
    std::int32_t controlId = 0;
    std::string ownText;   // the control's own text, shown for the ids registered for it
};

class HelpTextTable {
public:
    // Strings are looked up by control id for ids above 999.
    explicit HelpTextTable(const core::StringTable& strings) : strings_(strings) {}

    // A text for a control id; it is looked up before every earlier one of the same id.
    void AddText(std::int32_t controlId, std::string text);
    // Forgets every text registered for the id.
    void RemoveText(std::int32_t controlId);
    // The control shows its own text.
    void AddWindowTextId(std::int32_t controlId);

    void SetFixedText(std::string text) { fixed_ = std::move(text); }
    const std::string& FixedText() const { return fixed_; }

    // The text for the control under the mouse; none when the mouse is over no control of the
    // main window (elsewhere on the screen, or over another top-level window).
    std::string TextFor(const std::optional<HoveredControl>& hovered) const;

private:
    struct Entry {
        std::int32_t controlId;
        std::string text;
    };
    const core::StringTable& strings_;
    std::vector<Entry> texts_;                   // newest first
    std::vector<std::int32_t> ownTextIds_;       // newest first
    std::string fixed_;
};

} // namespace pexora::qt
