/*
 * Cuts a filter string into pairs of description and patterns, stepping from bar to bar.
 */
#include "app/core/util/file_dialogs.h"

#include "app/core/util/text_utils.h"

namespace pexora::core {

std::vector<FileType> ParseFileFilter(std::string_view filter) {
    std::vector<FileType> types;
    std::size_t at = 0;
    while (at < filter.size()) {
        const std::size_t bar1 = filter.find('|', at);
        // An empty name ends the list: in "All (*.*)|*.*||" the second round starts at 14 and
        // finds its bar there.
        if (bar1 == std::string_view::npos || bar1 == at) break;
        const std::size_t bar2 = filter.find('|', bar1 + 1);
        const std::string_view patterns = filter.substr(bar1 + 1, bar2 == std::string_view::npos ? std::string_view::npos : bar2 - bar1 - 1);
        if (!patterns.empty()) types.push_back({std::string(filter.substr(at, bar1 - at)), SplitString(patterns, ';')});
        // A last pair without a closing bar is still kept.
        if (bar2 == std::string_view::npos) break;
        at = bar2 + 1;
    }
    return types;
}

} // namespace pexora::core
