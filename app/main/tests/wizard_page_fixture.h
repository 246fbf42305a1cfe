// A wizard page on a sheet of its own off screen, over wizard settings of a scripted scanner:
// the page first and an example page after it, the sheet shown and active.
#pragma once

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/main/models/tests/wizard_setting_fixture.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/wizard/tests/example_pages.h"
#include "app/qt/wizard/wizard_sheet.h"

namespace pexora::app::testing {

class WizardPageOnSheet : public mainui::testing::WizardSettingFixture {
protected:
    // The sheet takes the page, which edits `setting`.
    void showOnSheet(qt::CWizardPage* page) {
        page_ = page;
        sheet.AddPage(page);
        sheet.AddPage(new qt::CWizardPage(qt::testing::kExamplePages[0]));
        sheet.Model().Start(0);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        QApplication::setActiveWindow(&sheet);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    }
    template <typename Widget>
    Widget& control(int id) { return *qt::Control<Widget>(*page_, id); }

    std::unique_ptr<mainui::CWizardSetting> setting;   // outlives the sheet's pages
    qt::CWizardSheet sheet;

private:
    qt::CWizardPage* page_ = nullptr;
};

} // namespace pexora::app::testing
