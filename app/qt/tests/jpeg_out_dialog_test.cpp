// The batch's save dialog off screen: the plug-ins' types as name filters, the quality row of
// template 3014 enabled only while a JPEG type is selected, the clicked quality kept.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/qt/dialog_builder.h"
#include "app/qt/jpeg_out_dialog.h"

namespace pexora::qt {
namespace {

using namespace core::jpegout;

// Pairs of a label and its patterns, divided by bars and closed by two; the dialog must turn the
// semicolons between patterns into the spaces Qt expects.
constexpr const char* kFilter = "BMP (*.BMP)|*.BMP|JPEG (*.JPG;*.JPE;*.JPEG)|*.JPG;*.JPE;*.JPEG|TIFF (*.TIF;*.TIFF)|*.TIF;*.TIFF||";

bool RowEnabled(const CJpegOutDialog& dialog) {
    bool all = true, any = false;
    for (int id : {kCompressionLabel, kHighQuality, kStandard, kHighCompression}) {
        QWidget* control = FindControl(*dialog.QualityRow(), id);
        EXPECT_NE(control, nullptr) << id;
        // A missing control has already failed the test above; this only avoids using the null
        // pointer.
        if (!control) return false;
        all = all && control->isEnabled();
        any = any || control->isEnabled();
    }
    // The row switches as a whole: one control out of step makes these two differ.
    EXPECT_EQ(all, any);
    return all;
}

TEST(JpegOutDialog, QualityRowFollowsTheSelectedTypeAndKeepsTheClickedQuality) {
    std::int32_t quality = 0;
    core::CJpegOutDialogModel model(&quality, "bmp", "Image", kFilter);
    CJpegOutDialog dialog(model);
    // Setting up the model and dialog replaces the 0 with 92, which goes with the standard button
    // checked below.
    EXPECT_EQ(quality, 92);
    EXPECT_EQ(dialog.nameFilters(), (QStringList{"BMP (*.BMP)", "JPEG (*.JPG *.JPE *.JPEG)", "TIFF (*.TIF *.TIFF)"}));
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    auto* standard = Control<QAbstractButton>(*dialog.QualityRow(), kStandard);
    ASSERT_TRUE(standard);
    EXPECT_TRUE(standard->isChecked());
    EXPECT_EQ(standard->text(), QString::fromUtf8("標準"));
    EXPECT_FALSE(RowEnabled(dialog));

    // The object name of the type list in Qt's own file dialog, which is why the native one must
    // be off.
    auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
    ASSERT_TRUE(types);
    types->setCurrentIndex(1);
    EXPECT_TRUE(RowEnabled(dialog));
    auto* best = Control<QAbstractButton>(*dialog.QualityRow(), kHighQuality);
    ASSERT_TRUE(best);
    best->click();
    EXPECT_EQ(quality, 98);
    EXPECT_FALSE(standard->isChecked());
    types->setCurrentIndex(2);
    EXPECT_FALSE(RowEnabled(dialog));
    // Leaving the JPEG type disables the row but keeps the clicked 98.
    EXPECT_EQ(quality, 98);
    // The model counts filters from 1, the combo box from 0, so index 2 is 3 here.
    EXPECT_EQ(model.FilterIndex(), 3);
}

} // namespace
} // namespace pexora::qt
