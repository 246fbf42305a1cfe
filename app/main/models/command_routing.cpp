/*
 * Looks a command up in a fixed table and returns the tabs of its row whose pages the caller's
 * predicate reports as shown, keeping the row's order.
 */
#include "app/main/models/command_routing.h"

#include <algorithm>
#include <span>

#include "app/main/models/main_window_states.h"

namespace pexora::mainui {
namespace {

struct Route {
    int command;
    std::span<const int> tabs;
};

// The exposure page comes last: it is offered what the others have not taken.
constexpr int kEditingPages[] = {kIndexTab, kPreviewTab, kCorrectionTab, kGemTab, kExposureTab};
constexpr int kIndexPageOnly[] = {kIndexTab};

constexpr Route kRoutes[] = {
    {command::kRebuildFrames, kIndexPageOnly},
    {command::kDelete, kEditingPages},
    {command::kSelectAll, kEditingPages},
    {command::kSelectAllPreview, kEditingPages},
};

} // namespace

std::vector<int> PagesOfferedCommand(int command, const std::function<bool(int tab)>& shown) {
    std::vector<int> pages;
    const auto* route = std::find_if(std::begin(kRoutes), std::end(kRoutes), [&](const Route& r) { return r.command == command; });
    // A command without a row gives an empty list, the same answer as a routed command none of
    // whose pages is shown.
    if (route == std::end(kRoutes)) return pages;
    for (int tab : route->tabs)
        if (shown(tab)) pages.push_back(tab);
    return pages;
}

} // namespace pexora::mainui
