// The easy program's purpose scan jobs (resources/jobs/Velto), built into the set-up command.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace pexora::setup {

struct PurposeJobFile {
    std::string_view name;   // the file name, e.g. "640x480.135"
    std::string_view text;
};

std::span<const PurposeJobFile> PurposeJobFiles();

// Writes each job into home/PQ_Kestrel2/Job/Velto when it is missing or differs from ours; false
// with the reason in error when one cannot be written.
bool installPurposeJobs(const std::filesystem::path& home, std::string& error);

} // namespace pexora::setup
