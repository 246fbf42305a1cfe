// The wizard sheet as a window off screen: the frame and pages from their templates, the buttons
// as pages set them, a page's skip through the widgets, and the keyboard: Tab through the page and
// the buttons, Space on a focused button, Enter for Next, Escape for Cancel.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/qt/dialog_builder.h"
#include "app/qt/wizard/tests/example_pages.h"
#include "app/qt/wizard/wizard_sheet.h"

namespace pexora::qt {
namespace {

using testing::kExamplePages;

class ExamplePage final : public CWizardPage {
public:
    explicit ExamplePage(int index) : CWizardPage(kExamplePages[index]), index_(index) {}
    void OnSetActive(ui::WizardSheetModel& sheet) override {
        ++activations;
        if (onSetActive) onSetActive(sheet);
    }
    int OnWizardNext(ui::WizardSheetModel& sheet) override { return onNext ? onNext(sheet) : ui::kWizardStep; }
    int OnWizardBack(ui::WizardSheetModel& sheet) override { return onBack ? onBack(sheet) : ui::kWizardStep; }

    std::function<void(ui::WizardSheetModel&)> onSetActive;
    std::function<int(ui::WizardSheetModel&)> onNext, onBack;
    int activations = 0;

private:
    int index_;
};

// Three example pages as a wizard sets them up: the first hides Back, leaving it shows Back, the
// last captions Next "実行" and puts the old caption back when left backwards.
struct Wizard {
    CWizardSheet sheet;
    std::vector<ExamplePage*> pages;

    Wizard() {
        for (int i = 0; i < 3; ++i) {
            pages.push_back(new ExamplePage(i));
            sheet.AddPage(pages.back());
        }
        pages[0]->onSetActive = [](ui::WizardSheetModel& s) { s.ShowButton(ui::kWizardBackButton, false); };
        pages[0]->onNext = [](ui::WizardSheetModel& s) {
            s.ShowButton(ui::kWizardBackButton, true);
            return ui::kWizardStep;
        };
        pages[2]->onSetActive = [](ui::WizardSheetModel& s) { s.SetButtonCaption(ui::kWizardNextButton, "実行"); };
        pages[2]->onBack = [](ui::WizardSheetModel& s) {
            s.SetButtonCaption(ui::kWizardNextButton, "次へ(&N) >");
            return ui::kWizardStep;
        };
        pages[2]->onNext = [](ui::WizardSheetModel& s) {
            s.EndSheet(ui::kWizardOk);
            return ui::kWizardStay;
        };
    }
    QPushButton& button(int id) { return *sheet.Button(id); }
    int visiblePage() const {
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i]->isVisible()) return static_cast<int>(i);
        return -1;
    }
    void open() {
        sheet.Model().Start(0);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        QApplication::setActiveWindow(&sheet);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    }
};

TEST(WizardSheet, FrameAndPagesComeFromTheirTemplates) {
    Wizard wizard;
    wizard.open();
    EXPECT_EQ(wizard.sheet.size(), DialogUnitsToPixels({0, 0, 304, 254}).size());
    EXPECT_EQ(wizard.sheet.windowTitle(), QString::fromUtf8("カスタムウィザード"));
    EXPECT_EQ(wizard.button(ui::kWizardBackButton).text(), QString::fromUtf8("< 戻る(&B)"));
    EXPECT_EQ(wizard.button(ui::kWizardNextButton).text(), QString::fromUtf8("次へ(&N) >"));
    EXPECT_EQ(wizard.button(ui::kWizardCancelButton).text(), QString::fromUtf8("キャンセル"));
    EXPECT_TRUE(wizard.button(ui::kWizardNextButton).isDefault());
    // Each page fills the page place, and its own default button gives Enter up to Next.
    const QRect place = DialogUnitsToPixels({7, 7, 290, 215});
    EXPECT_EQ(wizard.pages[1]->geometry().size(), place.size());
    EXPECT_EQ(wizard.pages[1]->mapTo(&wizard.sheet, QPoint(0, 0)), place.topLeft());
    EXPECT_FALSE(Control<QPushButton>(*wizard.pages[0], testing::kExampleButton)->isDefault());
    EXPECT_EQ(wizard.visiblePage(), 0);
    EXPECT_FALSE(wizard.button(ui::kWizardBackButton).isVisible());
}

TEST(WizardSheet, ButtonsStepThroughThePagesAsThePagesSetThem) {
    Wizard wizard;
    // The first page skips the second: it makes it active and lets the sheet step on from there.
    wizard.pages[0]->onNext = [](ui::WizardSheetModel& s) {
        s.ShowButton(ui::kWizardBackButton, true);
        s.SetActivePage(1);
        return ui::kWizardStep;
    };
    wizard.open();
    QTest::mouseClick(&wizard.button(ui::kWizardNextButton), Qt::LeftButton);
    EXPECT_EQ(wizard.visiblePage(), 2);
    EXPECT_EQ(wizard.pages[1]->activations, 1);
    EXPECT_TRUE(wizard.button(ui::kWizardBackButton).isVisible());
    EXPECT_EQ(wizard.button(ui::kWizardNextButton).text(), QString::fromUtf8("実行"));

    QTest::mouseClick(&wizard.button(ui::kWizardBackButton), Qt::LeftButton);
    EXPECT_EQ(wizard.visiblePage(), 1);
    EXPECT_EQ(wizard.button(ui::kWizardNextButton).text(), QString::fromUtf8("次へ(&N) >"));

    // A disabled Next can be neither clicked nor reached by Enter.
    wizard.sheet.Model().EnableButton(ui::kWizardNextButton, false);
    EXPECT_FALSE(wizard.button(ui::kWizardNextButton).isEnabled());
    QTest::keyClick(Control<QLineEdit>(*wizard.pages[1], testing::kExampleEdit), Qt::Key_Return);
    EXPECT_EQ(wizard.visiblePage(), 1);
    wizard.sheet.Model().EnableButton(ui::kWizardNextButton, true);
    QTest::mouseClick(&wizard.button(ui::kWizardNextButton), Qt::LeftButton);
    QTest::mouseClick(&wizard.button(ui::kWizardNextButton), Qt::LeftButton);   // "実行" ends the sheet
    EXPECT_FALSE(wizard.sheet.isVisible());
    EXPECT_EQ(wizard.sheet.Model().Result(), ui::kWizardOk);
    EXPECT_EQ(wizard.sheet.result(), QDialog::Accepted);
}

TEST(WizardSheet, KeyboardTabSpaceEnterAndEscape) {
    Wizard wizard;
    wizard.open();
    auto* edit = Control<QLineEdit>(*wizard.pages[0], testing::kExampleEdit);
    ASSERT_EQ(QApplication::focusWidget(), edit);   // the first control of the page

    // Tab goes through the page's controls, then the buttons that are shown, and back to the page.
    std::vector<int> order;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(ControlId(*QApplication::focusWidget()));
    }
    EXPECT_EQ(order, (std::vector<int>{testing::kExampleCheck, testing::kExampleInside, testing::kExampleButton,
                                       ui::kWizardNextButton, ui::kWizardCancelButton, testing::kExampleEdit}));

    // Enter in the edit: Next; the focus follows into the new page.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(wizard.visiblePage(), 1);
    EXPECT_EQ(QApplication::focusWidget(), Control<QLineEdit>(*wizard.pages[1], testing::kExampleEdit));

    // Space on a focused Back presses Back; the focus stays on the button.
    wizard.button(ui::kWizardBackButton).setFocus(Qt::TabFocusReason);
    QTest::keyClick(&wizard.button(ui::kWizardBackButton), Qt::Key_Space);
    EXPECT_EQ(wizard.visiblePage(), 0);
    EXPECT_EQ(QApplication::focusWidget(), &wizard.button(ui::kWizardNextButton));   // Back went hidden

    // Enter on a focused push button presses that button, not Next.
    int pressed = 0;
    QPushButton* own = Control<QPushButton>(*wizard.pages[0], testing::kExampleButton);
    QObject::connect(own, &QPushButton::clicked, [&] { ++pressed; });
    own->setFocus(Qt::TabFocusReason);
    QTest::keyClick(own, Qt::Key_Return);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(wizard.visiblePage(), 0);

    // Escape: Cancel.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(wizard.sheet.isVisible());
    EXPECT_EQ(wizard.sheet.Model().Result(), ui::kWizardCancel);
}

TEST(WizardSheet, RunsModallyFromItsStartPage) {
    struct Case {
        const char* what;
        int startPage;
        std::function<void(Wizard&)> act;
        int result;
    };
    const Case cases[] = {
        {"run from the last page", 2,
         [](Wizard& w) { QTest::keyClick(Control<QLineEdit>(*w.pages[2], testing::kExampleEdit), Qt::Key_Return); },
         ui::kWizardOk},
        {"escape", 1, [](Wizard& w) { QTest::keyClick(&w.sheet, Qt::Key_Escape); }, ui::kWizardCancel},
        {"close box", 0, [](Wizard& w) { w.sheet.close(); }, ui::kWizardCancel},
        {"escape and the close box while Cancel cannot be pressed, then Cancel", 0,
         [](Wizard& w) {
             w.sheet.Model().EnableButton(ui::kWizardCancelButton, false);
             QTest::keyClick(&w.sheet, Qt::Key_Escape);
             w.sheet.close();
             EXPECT_TRUE(w.sheet.isVisible());
             w.sheet.Model().EnableButton(ui::kWizardCancelButton, true);
             w.button(ui::kWizardCancelButton).click();
         },
         ui::kWizardCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Wizard wizard;
        wizard.sheet.SetStartPage(c.startPage);
        QTimer::singleShot(0, &wizard.sheet, [&] { c.act(wizard); });
        EXPECT_EQ(wizard.sheet.DoModal(), c.result);
        EXPECT_EQ(wizard.pages[static_cast<std::size_t>(c.startPage)]->activations, 1);
        EXPECT_FALSE(wizard.sheet.isVisible());
    }
}

} // namespace
} // namespace pexora::qt
