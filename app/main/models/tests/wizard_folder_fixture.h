// A core context for a model-6 scanner whose model folder is a fresh folder of the test's own,
// with the wizard-settings folder made and the messages recorded.
#pragma once

#include <gtest/gtest.h>

#include "app/core/core_context.h"
#include "app/core/tests/core_fixtures.h"
#include "app/main/models/wizard_setting.h"
#include "tests/support/temp_dir.h"

namespace pexora::mainui::testing {

class WizardFolderTest : public ::testing::Test {
protected:
    pexora::testing::TempDir dir;
    pexora::testing::ScopedEnv registryEnv{"PEXORA_REGISTRY", (dir.path() / "registry.ini").c_str()};
    core::CoreContext context;
    core::ScriptedMessages messages;

    void SetUp() override {
        core::fixtures::prepareContext(context, dir.path(), 6);
        context.setMessageService(&messages);
        MakeWizardSetFolder(context);
    }
};

} // namespace pexora::mainui::testing
