/*
 * Holds the tabs' colours and enable bits and answers from the bits and the lock what a press or a
 * key may do. The colours take no part in that answer, so a disabled tab painted black still
 * accepts nothing. Locking repaints the labels but leaves the bits alone, so unlocking needs no
 * saved state.
 */
#include "app/qt/controls/lock_tab_model.h"

namespace pexora::qt {
namespace {

// One bit a tab, as many tabs as the bits hold.
constexpr int kBitTabs = 32;

// Outside 0 to 31 the mask is 0, so such a tab cannot be set or cleared and reads as disabled;
// shifting by 32 or more would be undefined.
std::uint32_t Bit(int index) { return index >= 0 && index < kBitTabs ? 1u << index : 0u; }

} // namespace

void LockTabModel::SetTabCount(int count) { colours_.resize(static_cast<std::size_t>(count < 0 ? 0 : count), kTabBlack); }

void LockTabModel::SetLocked(bool locked) {
    if (locked == locked_) return;
    locked_ = locked;
    for (int i = 0; i < TabCount(); ++i) setColour(i, locked ? kTabGrey : kTabBlack);
}

void LockTabModel::EnableTab(int index, bool enable) {
    EnableTabWithColour(index, enable, controlEnabled_ && enable ? kTabBlack : kTabGrey);
}

void LockTabModel::EnableTabWithColour(int index, bool enable, TabColour colour) {
    if (enable) enableBits_ |= Bit(index);
    else enableBits_ &= ~Bit(index);
    setColour(index, colour);
}

bool LockTabModel::IsTabEnabled(int index) const { return (enableBits_ & Bit(index)) != 0; }

void LockTabModel::OnEnable(bool controlEnabled) {
    controlEnabled_ = controlEnabled;
    for (int i = 0; i < TabCount(); ++i) setColour(i, controlEnabled && IsTabEnabled(i) ? kTabBlack : kTabGrey);
}

TabColour LockTabModel::Colour(int index) const {
    return validIndex(index) ? colours_[static_cast<std::size_t>(index)] : kTabBlack;
}

bool LockTabModel::AcceptsPress(int tab) const { return !locked_ && validIndex(tab) && IsTabEnabled(tab); }

std::optional<int> LockTabModel::KeyTarget(TabKey key, int selected) const {
    if (locked_) return std::nullopt;
    int target = -1;
    switch (key) {
    case TabKey::Home: target = 0; break;
    case TabKey::End: target = TabCount() - 1; break;
    case TabKey::Left: target = selected - 1; break;
    case TabKey::Right: target = selected + 1; break;
    case TabKey::Other: return std::nullopt;
    }
    // Left from tab 0 gives -1 and Right from the last tab gives the count; both are refused here,
    // so keys neither wrap round nor skip a disabled neighbour.
    if (!validIndex(target) || !IsTabEnabled(target)) return std::nullopt;
    return target;
}

void LockTabModel::setColour(int index, TabColour colour) {
    if (validIndex(index)) colours_[static_cast<std::size_t>(index)] = colour;
}

} // namespace pexora::qt
