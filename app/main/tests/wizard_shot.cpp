// pexora-wizard-shot: the custom wizard's windows as PNGs for people to look at (run under Xvfb by
// the tests; never compared pixel for pixel): the wizard sheet on its first and its last example
// page, on the wizard's first page, its film, preferences and scan pages (model 8, frames chosen), its
// Digital ICE/ROC/GEM page, its exposure page on colour and on monochrome film, its correction page and its last page in both modes,
// and the wizard-settings save dialog with the proposed name.
//   pexora-wizard-shot FOLDER
#include <QApplication>
#include <QFont>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/core/core_context.h"
#include "app/main/tests/scripted_main_window.h"
#include "app/main/wizard/wizard_correct_page.h"
#include "app/main/wizard/wizard_exposure_page.h"
#include "app/main/wizard/wizard_film_page.h"
#include "app/main/wizard/wizard_finish_page.h"
#include "app/main/wizard/wizard_ice_page.h"
#include "app/main/wizard/wizard_pref_page.h"
#include "app/main/wizard/wizard_scan_page.h"
#include "app/main/wizard/wizard_select_page.h"
#include "app/main/wizard/wizard_set_save_dialog.h"
#include "app/qt/tests/harness/screenshot.h"
#include "app/qt/wizard/tests/example_pages.h"
#include "app/qt/wizard/wizard_sheet.h"

using namespace pexora;

// Each block builds its own context, settings and sheet, saves its pictures and tears everything
// down before the next, so scenes in different blocks cannot affect each other. Returns 0 when
// every picture was saved, 1 when at least one failed and 2 for a wrong argument count.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pexora-wizard-shot FOLDER\n");
        return 2;
    }
    QApplication application(argc, argv);
    // Windows come and go between the scenes; without this, the closing of the last visible one
    // would ask the application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    // A fixed style and font keep the pictures from following the desktop's own theme.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setFont(QFont("Noto Sans CJK JP", 9));
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Gathered with &=, which does not short-circuit: after a failed picture the remaining ones
    // are still made.
    bool saved = true;

    {
        qt::CWizardSheet sheet;
        for (const resources::DialogTemplate& page : qt::testing::kExamplePages) sheet.AddPage(new qt::CWizardPage(page));
        ui::WizardSheetModel& model = sheet.Model();
        model.Start(0);
        // Set by hand, since plain example pages do not arrange the buttons; Back is shown again
        // below before the last page is taken.
        model.ShowButton(ui::kWizardBackButton, false);
        saved &= qt::harness::SaveScene(sheet, folder, "wizard-sheet-first");
        model.ShowButton(ui::kWizardBackButton, true);
        // Pages count from 0, so this is the third one, given the captions of a final step.
        model.SetActivePage(2);
        model.SetButtonCaption(ui::kWizardNextButton, "実行");
        model.SetButtonCaption(ui::kWizardCancelButton, "終了");
        saved &= qt::harness::SaveScene(sheet, folder, "wizard-sheet-last");
    }
    {
        // Declared in the order context, setting, sheet, so that the sheet and its pages are
        // destroyed first and never outlive what they refer to.
        core::CoreContext context;
        mainui::CWizardSetting setting(context);
        qt::CWizardSheet sheet;
        sheet.AddPage(new app::CWizardSelectPage(context, setting));
        sheet.Model().Start(0);
        saved &= qt::harness::SaveScene(sheet, folder, "wizard-select");
    }
    {
        // Declared before the setup that works in it, so the folder is removed only after the
        // setup is gone.
        QTemporaryDir home;
        app::testing::ScriptedMainWindowSetup setup(home.path().toStdString());
        // The first vector owns the frames and the second lends them to the settings; holding them
        // by pointer keeps their addresses valid while the vector grows.
        std::vector<std::unique_ptr<core::CFilmFrame>> frames;
        std::vector<const core::CFilmFrame*> framePointers;
        // One frame for each film format of the model, in format order, so a position in the list
        // is also the format's position.
        for (std::int32_t position = 0; position < setup.context.modelConfig.formatCount; ++position) {
            frames.push_back(std::make_unique<core::CFilmFrame>(
                *setup.scanner, 1, core::GetFilmFormatCode(setup.context.modelConfig, position), 0,
                core::film::kColourNegative));
            framePointers.push_back(frames.back().get());
        }
        mainui::CWizardSetting setting(setup.context);
        const std::int32_t chosen[] = {1, 2, 4};
        // The settings made here serve all the scenes of this block, so each change below also
        // reaches the scenes after it.
        setting.Init(0, chosen, framePointers);
        setting.selectedFramesOnly = 1;
        qt::CWizardSheet sheet;
        sheet.AddPage(new app::CWizardFilmPage(setup.context, *setup.scanner, setting));
        sheet.Model().Start(0);
        saved &= qt::harness::SaveScene(sheet, folder, "wizard-film");
        qt::CWizardSheet prefSheet;
        prefSheet.AddPage(new app::CWizardPrefPage(setup.context, *setup.scanner, setting));
        prefSheet.Model().Start(0);
        saved &= qt::harness::SaveScene(prefSheet, folder, "wizard-pref");
        // Set only now, after the film and preferences pictures: with trimming on, the scan page
        // enables its two side buttons, and side 1 selects the outer one.
        setting.autoTrim = 1;
        setting.trimSide = 1;
        qt::CWizardSheet scanSheet;
        scanSheet.AddPage(new app::CWizardScanPage(setup.context, setting));
        scanSheet.Model().Start(0);
        saved &= qt::harness::SaveScene(scanSheet, folder, "wizard-scan");
        setting.exposure = {0.5, -1.0, 1.2, 0.3, 0, 0};
        for (const auto& [type, scene] : {std::pair{core::film::kColourNegative, "wizard-exposure"},
                                          std::pair{core::film::kMonoNegative, "wizard-exposure-mono"}}) {
            // The type is changed before the page is built, so the two pictures differ only by
            // film. The frame keeps the monochrome type after the loop, and the correction page
            // below is drawn with it.
            setting.ChosenFrame()->filmType = type;
            qt::CWizardSheet exposureSheet;
            exposureSheet.AddPage(new app::CWizardExposurePage(setup.context, setting));
            exposureSheet.Model().Start(0);
            saved &= qt::harness::SaveScene(exposureSheet, folder, scene);
        }
        setting.correctionMode = mainui::kAutomaticCorrection;
        qt::CWizardSheet correctSheet;
        correctSheet.AddPage(new app::CWizardCorrectPage(setup.context, setting));
        correctSheet.Model().Start(0);
        saved &= qt::harness::SaveScene(correctSheet, folder, "wizard-correct");
    }
    {
        core::CoreContext context;
        mainui::CWizardSetting setting(context);
        // GEM is switched on with a level of 50 before the page is built, so the picture shows the
        // level in use.
        setting.preferences.Word(core::pref::kGemOn) = 1;
        setting.preferences.Word(core::pref::kGemLevel) = 50;
        qt::CWizardSheet sheet;
        sheet.AddPage(new app::CWizardIcePage(context, setting));
        sheet.Model().Start(0);
        saved &= qt::harness::SaveScene(sheet, folder, "wizard-ice");
    }
    {
        core::CoreContext context;
        mainui::CWizardSetting setting(context);
        qt::CWizardSheet sheet;
        // A page in front of the finish page gives Back somewhere to go in the second picture.
        sheet.AddPage(new qt::CWizardPage(qt::testing::kExamplePages[0]));
        auto* finish = new app::CWizardFinishPage(context, setting, nullptr);
        sheet.AddPage(finish);
        // Set before the sheet starts on index 1, so the page is first shown in its done mode. The
        // sheet has the page by now; the pointer is only borrowed.
        finish->Model().SetDone(true);
        sheet.Model().Start(1);
        saved &= qt::harness::SaveScene(sheet, folder, "wizard-finish-done");
        // Going back and forward again activates the finish page anew, which gives its other mode
        // for the second picture.
        sheet.Model().Back();
        sheet.Model().Next();
        saved &= qt::harness::SaveScene(sheet, folder, "wizard-finish");
    }
    {
        core::CoreContext context;
        // The dialog refers to this string, so it is declared first and outlives it.
        std::string name = "新規";
        app::CWizardSetSaveDialog dialog(context, name);
        saved &= qt::harness::SaveScene(dialog, folder, "wizard-save");
    }
    return saved ? 0 : 1;
}
