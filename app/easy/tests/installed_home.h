// What the set-up command installs into a home for the easy program's scans: the purpose jobs
// and the scanner profiles, by the command's own routines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/setup/purpose_jobs.h"
#include "tools/setup/scanner_profiles.h"

namespace pexora::core::easy_testing {

inline void InstallAsSetUpDoes(const std::filesystem::path& home) {
    std::string error;
    ASSERT_TRUE(setup::installPurposeJobs(home, error)) << error;
    ASSERT_TRUE(setup::installScannerProfiles(home, error)) << error;
}

} // namespace pexora::core::easy_testing
