/*
 * Works out where the main window's parts go and builds the version line for the help area, both
 * from their arguments alone. The layout runs from the outside in: the working area gives the
 * group box its right edge, the group box gives the help frame's, and the frame gives the text's,
 * so the assignments must keep their order.
 */
#include "app/main/models/main_window_layout.h"

#include <cstdio>

#include "app/core/text/string_table.h"

namespace pexora::mainui {

MainWindowLayout LayoutMainWindow(int clientWidth, int clientHeight, const core::Rect& groupBox,
                                  const core::Rect& helpFrame, const core::Rect& grip) {
    MainWindowLayout layout;
    // For an 800 by 600 client and a group box ending at 100 this is 6, 106, 794, 594; the help
    // frame then ends at 788 and its text at 785.
    const core::Rect working{kMainMargin, groupBox.bottom + kMainMargin, clientWidth - kMainMargin,
                             clientHeight - kMainMargin};
    layout.tabControl = working;
    layout.groupBox = {groupBox.left, groupBox.top, working.right, groupBox.bottom};
    layout.helpFrame = {helpFrame.left, helpFrame.top, layout.groupBox.right - kMainMargin, helpFrame.bottom};
    layout.helpText = {layout.helpFrame.left + kHelpTextInset, layout.helpFrame.top + kHelpTextInset,
                       layout.helpFrame.right - kHelpTextInset, layout.helpFrame.bottom - kHelpTextInset};
    layout.sizeGrip = {clientWidth - grip.width(), clientHeight - grip.height(), clientWidth, clientHeight};
    return layout;
}

std::string VersionHelpText(const core::StringTable& strings, std::string_view modelName,
                            const core::ProgramVersion& version, std::string_view firmware) {
    char numbers[64];
    // Three 32-bit numbers of at most 11 characters plus the fixed text need 45 bytes with the
    // terminator, so 64 cannot cut the version short.
    std::snprintf(numbers, sizeof numbers, " Version %d.%d.%d", version.major, version.minor, version.build);
    const std::string program = std::string(modelName) + numbers;
    // The pattern's first %s takes the program line, its second the firmware.
    const std::string pattern = strings.Load(kVersionHelpText);
    std::string text;
    std::string_view rest = pattern;
    // Values go straight into the result and are not searched again, so a "%s" inside the model
    // name stays as it is. With fewer than two markers the loop stops early and the remaining
    // pattern is still appended.
    for (const std::string_view value : {std::string_view(program), firmware}) {
        const std::size_t at = rest.find("%s");
        if (at == std::string_view::npos) break;
        text.append(rest.substr(0, at)).append(value);
        rest.remove_prefix(at + 2);
    }
    return text.append(rest);
}

} // namespace pexora::mainui
