// The easy program's purpose scan jobs (resources/jobs/Velto), built into the set-up command.
#pragma once

#include <span>
#include <string_view>

namespace pexora::setup {

struct PurposeJobFile {
    std::string_view name;   // the file name, e.g. "640x480.135"
    std::string_view text;
};

std::span<const PurposeJobFile> PurposeJobFiles();

} // namespace pexora::setup
