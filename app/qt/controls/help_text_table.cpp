/*
 * Picks the help line's text from several sources in a fixed order, where the first match ends the
 * search: the fixed text, the control's own text, the registered texts, then the string table.
 */
#include "app/qt/controls/help_text_table.h"

#include <algorithm>

#include "app/core/text/string_table.h"

namespace pexora::qt {
namespace {

// Control ids up to this one (the dialogs' standard buttons among them) have no help string.
constexpr std::int32_t kLastIdWithoutString = 999;

} // namespace

void HelpTextTable::AddText(std::int32_t controlId, std::string text) {
    texts_.insert(texts_.begin(), Entry{controlId, std::move(text)});
}

void HelpTextTable::RemoveText(std::int32_t controlId) {
    // Ids registered to show their own text are kept in a separate list and stay.
    std::erase_if(texts_, [controlId](const Entry& e) { return e.controlId == controlId; });
}

void HelpTextTable::AddWindowTextId(std::int32_t controlId) { ownTextIds_.insert(ownTextIds_.begin(), controlId); }

std::string HelpTextTable::TextFor(const std::optional<HoveredControl>& hovered) const {
    if (!fixed_.empty()) return fixed_;
    if (!hovered) return {};
    const std::int32_t id = hovered->controlId;
    // The control's own text wins over one added with AddText, even when it is empty.
    if (std::find(ownTextIds_.begin(), ownTextIds_.end(), id) != ownTextIds_.end()) return hovered->ownText;
    const auto entry = std::find_if(texts_.begin(), texts_.end(), [id](const Entry& e) { return e.controlId == id; });
    if (entry != texts_.end()) return entry->text;
    // Id 999 gives an empty text, 1000 is looked up.
    return id > kLastIdWithoutString ? strings_.Load(id) : std::string();
}

} // namespace pexora::qt
