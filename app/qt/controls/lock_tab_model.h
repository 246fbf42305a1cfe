// The tab control whose tabs can be disabled one by one and which can be locked as a whole:
// each tab's label colour, the enable bits, and what a click or a key may do. A disabled tab keeps
// its label colour apart from its bit, so that a caller may paint it in a colour of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace pexora::qt {

// A label colour as 0xRRGGBB.
using TabColour = std::uint32_t;
inline constexpr TabColour kTabBlack = 0x000000;
inline constexpr TabColour kTabGrey = 0x808080;

// The keys the tab control looks at; every other key is swallowed.
enum class TabKey { Home, End, Left, Right, Other };

class LockTabModel {
public:
    // The tabs are numbered 0 to count - 1; new tabs are black and enabled.
    void SetTabCount(int count);
    int TabCount() const { return static_cast<int>(colours_.size()); }

    // Changes only when the flag differs: every tab grey when locked, black when unlocked (the
    // disabled tabs too; clicks on them stay without effect).
    void SetLocked(bool locked);
    bool Locked() const { return locked_; }

    // The tab's bit; black when the control is enabled and the flag set, else grey.
    void EnableTab(int index, bool enable);
    // The tab's bit and the colour given.
    void EnableTabWithColour(int index, bool enable, TabColour colour);
    bool IsTabEnabled(int index) const;
    // The control itself was enabled or disabled: every tab black when it is enabled and its bit
    // set, else grey.
    void OnEnable(bool controlEnabled);

    TabColour Colour(int index) const;

    // While locked no change of the selected tab is allowed.
    bool AllowsSelectionChange() const { return !locked_; }
    // A button press on the tab (-1: outside every tab) goes on only on an enabled tab of an
    // unlocked control.
    bool AcceptsPress(int tab) const;
    // The tab a key selects, when it may go on; none when the key is swallowed (locked, a target
    // that does not exist or is disabled, Up, Down and every other key).
    std::optional<int> KeyTarget(TabKey key, int selected) const;

private:
    void setColour(int index, TabColour colour);
    bool validIndex(int index) const { return index >= 0 && index < TabCount(); }

    bool locked_ = false;
    bool controlEnabled_ = true;
    std::uint32_t enableBits_ = 0xFFFFFFFFu;
    std::vector<TabColour> colours_;
};

} // namespace pexora::qt
