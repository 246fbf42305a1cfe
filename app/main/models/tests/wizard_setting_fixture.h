// Wizard settings over frames of a scripted scanner of model 6 (or a model the test chooses)
// whose model folder is a fresh folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "app/core/tests/core_fixtures.h"
#include "app/core/tests/scripted_scanner_fixture.h"
#include "app/main/models/wizard_setting.h"
#include "app/qt/wizard/wizard_sheet_model.h"
#include "tests/support/temp_dir.h"

namespace pexora::mainui::testing {

// A page that only counts how often it was made active.
struct StandInPage final : ui::WizardPage {
    int TemplateId() const override { return 0; }
    void OnSetActive(ui::WizardSheetModel&) override { ++activations; }
    int activations = 0;
};

// The wizard's eight places: the pages given at theirs, stand-ins at the others.
struct EightPageSheet {
    void Build(const std::map<int, ui::WizardPage*>& pages) {
        for (int index = 0; index < 8; ++index) {
            const auto given = pages.find(index);
            sheet.AddPage(given != pages.end() ? *given->second : standIns[static_cast<std::size_t>(index)]);
        }
    }
    std::array<StandInPage, 8> standIns;
    ui::WizardSheetModel sheet;
};

class WizardSettingFixture : public core::fixtures::ScriptedScannerTest {
protected:
    pexora::testing::TempDir dir;
    pexora::testing::ScopedEnv registryEnv{"PEXORA_REGISTRY", (dir.path() / "registry.ini").c_str()};
    std::vector<std::unique_ptr<core::CFilmFrame>> owned;

    void SetUp() override {
        core::fixtures::prepareContext(context, dir.path(), 6);
        ScriptedScannerTest::SetUp();
    }

    void useModel(std::int32_t modelType) { ASSERT_TRUE(core::SetupModelTables(context, modelType)); }

    // One frame per format position of the model (the main window's current frame of each),
    // marked with a brightness of its own.
    std::vector<const core::CFilmFrame*> framesOfModel(int mark, std::int32_t count = -1) {
        std::vector<const core::CFilmFrame*> frames;
        if (count < 0) count = context.modelConfig.formatCount;
        for (std::int32_t position = 0; position < count; ++position) {
            const core::FilmFormatCode format = core::GetFilmFormatCode(context.modelConfig, position);
            owned.push_back(std::make_unique<core::CFilmFrame>(*scanner, position + 1, format,
                                                               core::film::kWithoutGlass, core::film::kColourPositive));
            owned.back()->working.brightness = mark + position;
            frames.push_back(owned.back().get());
        }
        return frames;
    }

    CWizardSetting settingOfModel(int mark) {
        CWizardSetting setting(context);
        const auto frames = framesOfModel(mark);
        const std::int32_t selected[] = {1, 3};
        setting.Init(1, selected, frames);
        return setting;
    }

    static std::vector<std::uint8_t> image(const CWizardSetting& setting) {
        bytes::Writer out;
        EXPECT_TRUE(setting.Write(out));
        return out.take();
    }
};

} // namespace pexora::mainui::testing
