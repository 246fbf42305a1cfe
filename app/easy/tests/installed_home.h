// The easy model-9 session in a home laid out as the set-up command lays it out for scans: the
// purpose jobs and the scanner profiles installed by the command's own routines, an output folder
// and a save dialog answered with out/scan.tif.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/easy/tests/easy_model9_session.h"
#include "tools/setup/purpose_jobs.h"
#include "tools/setup/scanner_profiles.h"

namespace pexora::core::easy_testing {

class EasyInstalledSession : public EasyModel9Session {
protected:
    SaveAs save;
    fs::path out = root / "out";

    void SetUp() override {
        EasyModel9Session::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(setup::installPurposeJobs(home, error)) << error;
        ASSERT_TRUE(setup::installScannerProfiles(home, error)) << error;
        fs::create_directories(out);
        save.path = (out / "scan.tif").string();
    }
};

} // namespace pexora::core::easy_testing
