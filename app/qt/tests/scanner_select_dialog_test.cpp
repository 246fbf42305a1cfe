// The scanner selection dialog off screen: built from its template, one line per scanner with
// the first selected; OK and a double click choose the selected line; closing cancels.
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/qt/dialog_builder.h"
#include "app/qt/scanner_select_dialog.h"

namespace pexora::qt {
namespace {

using core::ScannerSelectModel;

// Returned by value, so each test and each case starts with its own model and no earlier choice
// carries over.
ScannerSelectModel twoScanners() {
    ScannerSelectModel model;
    model.AddName("Brindle  1.10");
    model.AddName("BrindlePRO  2.00");
    return model;
}

// Both pointers are borrowed from the dialog and must not be used after it is destroyed.
struct Parts {
    QListWidget* list;
    QPushButton* ok;
};

Parts partsOf(const CScannerSelectDialog& dialog) {
    return {Control<QListWidget>(dialog, core::kScannerSelectList), Control<QPushButton>(dialog, core::kScannerSelectOk)};
}

TEST(ScannerSelectDialog, ShowsOneLinePerScannerWithTheFirstSelected) {
    ScannerSelectModel model = twoScanners();
    CScannerSelectDialog dialog(model);
    const Parts parts = partsOf(dialog);
    ASSERT_TRUE(parts.list && parts.ok);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("スキャナ選択"));
    ASSERT_EQ(parts.list->count(), 2);
    EXPECT_EQ(parts.list->item(0)->text(), "Brindle  1.10");
    EXPECT_EQ(parts.list->item(1)->text(), "BrindlePRO  2.00");
    EXPECT_EQ(parts.list->currentRow(), 0);
    EXPECT_EQ(parts.ok->text(), "OK");
    EXPECT_TRUE(parts.ok->isDefault());
    // Geometry comes from the template's dialog units at the fixed scale.
    EXPECT_EQ(parts.list->geometry(), QRect(11, 12, 258, 109));
    // The same rectangle computed from the units ties the pixel figures to the scale: 172 units
    // across give 258 pixels, 1.5 each, so the left edge at 7 gives 10.5, rounded to 11.
    EXPECT_EQ(parts.list->geometry(), DialogUnitsToPixels({7, 7, 172, 62}));
    EXPECT_EQ(dialog.size(), QSize(279, 168));
}

TEST(ScannerSelectDialog, OkAndDoubleClickChooseTheLineAndClosingCancels) {
    enum class Act { Ok, DoubleClick, Close };
    struct Case {
        const char* what;
        Act act;
        int result;
        int chosen;
    };
    const Case cases[] = {
        {"OK", Act::Ok, QDialog::Accepted, 1},
        {"double click", Act::DoubleClick, QDialog::Accepted, 1},
        {"close", Act::Close, QDialog::Rejected, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScannerSelectModel model = twoScanners();
        CScannerSelectDialog dialog(model);
        const Parts parts = partsOf(dialog);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Row 1 differs from the row 0 selected at the start, so an accepted choice of 1 proves
        // that the current line was read.
        parts.list->setCurrentRow(1);
        switch (c.act) {
        case Act::Ok: QTest::mouseClick(parts.ok, Qt::LeftButton); break;
        case Act::DoubleClick: {
            // visualItemRect() answers in viewport coordinates, so the mouse events below go to
            // the viewport and not to the list itself.
            const QPoint at = parts.list->visualItemRect(parts.list->item(1)).center();
            // The double click arrives after the press of its first click.
            QTest::mousePress(parts.list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(parts.list->viewport(), Qt::LeftButton, {}, at);
            break;
        }
        case Act::Close: dialog.close(); break;
        }
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
        // After a close only the rejected result counts; the model's choice is not compared.
        if (c.result == QDialog::Accepted) {
            EXPECT_EQ(model.chosen(), c.chosen);
        }
    }
}

TEST(ScannerSelectDialog, OkWithoutASelectionCancels) {
    ScannerSelectModel model = twoScanners();
    CScannerSelectDialog dialog(model);
    const Parts parts = partsOf(dialog);
    dialog.show();
    // Row -1 leaves the list with no current line. OK then has nothing to choose, and the dialog
    // must end as rejected rather than accept without a scanner.
    parts.list->setCurrentRow(-1);
    QTest::mouseClick(parts.ok, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
} // namespace pexora::qt
