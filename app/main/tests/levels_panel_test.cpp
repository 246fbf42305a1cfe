// The levels panel as a widget off screen, inside a dialog with a default button: edits confirmed
// with Enter or by leaving them, Escape kept from the dialog, a failed check, the sliders dragged
// with the mouse, the channel's label, colour and gradient, and hiding.
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/core/core_context.h"
#include "app/core/correction/tone_table.h"
#include "app/main/levels_panel.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/drawing.h"
#include "app/qt/histogram/histogram_ctrl.h"
#include "app/qt/level_slider/level_slider.h"
#include "app/qt/notifications.h"

namespace pexora::app {
namespace {

using namespace mainui;

// Puts a CLevelPanel inside a host dialog, drives it with synthetic keys and mouse events, and
// checks that the different views of one setting agree: the records in the fixture, the edits'
// text, the sliders' handles and the notification codes the host collects. The panel gets pointers
// to the fixture's records and bins, so a confirmed edit can be read back through master() without
// asking the panel. SetUp must give the panel its control id and wait for an active window before
// a test types, and it empties the collected codes last, so a test sees just those of its own
// actions.
constexpr int kPanelId = 9235;

// A palette stand-in: keeps the panel's notifications and has a default button that Enter would
// press.
class Host : public QDialog {
public:
    // In order of arrival, so tests can compare the whole sequence and not just its length.
    std::vector<int> codes;
    int defaultPressed = 0;
    QPushButton* button = new QPushButton("OK", this);

    Host() {
        button->setDefault(true);
        button->setGeometry(250, 240, 60, 24);
        connect(button, &QPushButton::clicked, this, [this] { ++defaultPressed; });
        resize(320, 270);
    }

protected:
    // Comparing the type first is what makes the cast valid. A notification from another control
    // id is consumed too, but not recorded.
    bool event(QEvent* e) override {
        if (e->type() != qt::NotifyEvent::type()) return QDialog::event(e);
        const qt::Notification& n = static_cast<qt::NotifyEvent*>(e)->notification();
        if (n.controlId == kPanelId) codes.push_back(n.code);
        return true;
    }
};

// host is declared after context, so it is destroyed first and takes the panel, its child, with it
// while the context the panel was built on still exists.
class LevelsPanelView : public ::testing::Test {
protected:
    core::ScriptedMessages messages;
    core::CoreContext context;
    Host host;
    CLevelPanel* panel = nullptr;
    LevelsRecords levels{};
    HistogramCounts bins{};

    void SetUp() override {
        context.setMessageService(&messages);
        core::SetDefaultLevels4(levels.data());
        panel = new CLevelPanel(context, kLevelPanelTallTemplate, &host);
        // Host::event() compares this id; without it the panel's notifications would be dropped
        // and codes would stay empty.
        qt::SetControlId(*panel, kPanelId);
        panel->SetData(&levels, &bins);
        host.show();
        host.activateWindow();
        // Keyboard focus takes effect in an active window, and the tests rely on focus moving
        // between edits.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        host.codes.clear();
    }
    QLineEdit* edit(int id) const { return qt::Control<QLineEdit>(*panel, id); }
    // Clicks into the edit and types over its text.
    void type(int id, const char* text) {
        QLineEdit* e = edit(id);
        e->setFocus();
        // With the whole text selected the first key replaces it; otherwise the keys would be
        // inserted into the old value.
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    const core::LevelsSetting& master() const { return levels[core::kMaster]; }
};

TEST_F(LevelsPanelView, EnterConfirmsTheGammaRoundedThroughTheGreyHandleAndStaysInThePanel) {
    type(kLevelsGammaEdit, "2.00");
    EXPECT_TRUE(host.codes.empty());   // nothing is set while typing
    QTest::keyClick(edit(kLevelsGammaEdit), Qt::Key_Return);
    EXPECT_EQ(panel->InputSlider().Values().Middle(), 74);
    // Gamma is held in hundredths. The handle stands on whole levels, so 2.00 goes to level 74,
    // and level 74 read back gives 201, shown as 2.01.
    EXPECT_EQ(master().gamma, 201);
    EXPECT_EQ(edit(kLevelsGammaEdit)->text(), "2.01");
    EXPECT_EQ(host.codes, std::vector<int>{kLevelsValueSet});
    // A QDialog clicks its default button on an Enter that reaches it, so zero presses show that
    // the panel kept the key.
    EXPECT_EQ(host.defaultPressed, 0);
    EXPECT_TRUE(edit(kLevelsGammaEdit)->hasFocus());
}

TEST_F(LevelsPanelView, EscapeNeitherReachesThePanelNorClosesTheWindow) {
    type(kLevelsInBlackEdit, "77");
    QTest::keyClick(edit(kLevelsInBlackEdit), Qt::Key_Escape);
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_TRUE(host.isVisible());
    EXPECT_EQ(host.result(), 0);
    // Escape neither confirms the typed 77 nor puts the old text back: the edit keeps it while the
    // record stays at 0.
    EXPECT_EQ(edit(kLevelsInBlackEdit)->text(), "77");
    EXPECT_EQ(master().inputBlack, 0);
    EXPECT_TRUE(host.codes.empty());
}

TEST_F(LevelsPanelView, LeavingAnEditConfirmsItWithTheSlidersGap) {
    type(kLevelsInBlackEdit, "100");
    QTest::keyClick(edit(kLevelsInBlackEdit), Qt::Key_Tab);   // on to the gamma
    EXPECT_EQ(master().inputBlack, 100);
    EXPECT_TRUE(edit(kLevelsGammaEdit)->hasFocus());

    // A white below black + 2 is corrected by the input slider's gap, and shown so. (Leaving
    // the gamma for it confirms the gamma too.)
    type(kLevelsInWhiteEdit, "50");
    QTest::keyClick(edit(kLevelsInWhiteEdit), Qt::Key_Tab);
    EXPECT_EQ(master().inputWhite, 102);
    EXPECT_EQ(edit(kLevelsInWhiteEdit)->text(), "102");
    EXPECT_EQ(panel->InputSlider().Values().High(), 102);
    // One code for each edit left: the black, the gamma when type() takes the focus from it, and
    // the white.
    EXPECT_EQ(host.codes, (std::vector<int>{kLevelsValueSet, kLevelsValueSet, kLevelsValueSet}));
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(LevelsPanelView, AFieldThatDoesNotReadShowsTheMessageAndTakesTheFocusBack) {
    type(kLevelsOutWhiteEdit, "300");
    QTest::keyClick(edit(kLevelsOutWhiteEdit), Qt::Key_Tab);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "1 から 255 までの整数を入力してください。");
    EXPECT_TRUE(edit(kLevelsOutWhiteEdit)->hasFocus());
    // An unreadable 300 is refused, not clamped to 255: the record keeps its old value and no code
    // is sent.
    EXPECT_EQ(master().outputWhite, 255);
    EXPECT_TRUE(host.codes.empty());

    // The bad field keeps the focus until it reads.
    edit(kLevelsInBlackEdit)->setFocus();
    // Moving the focus away checks the field again, so the same bad text brings a second message.
    EXPECT_EQ(messages.shown().size(), 2u);
    EXPECT_TRUE(edit(kLevelsOutWhiteEdit)->hasFocus());
    type(kLevelsOutWhiteEdit, "250");
    QTest::keyClick(edit(kLevelsOutWhiteEdit), Qt::Key_Return);
    EXPECT_EQ(master().outputWhite, 250);

    type(kLevelsInBlackEdit, "abc");
    QTest::keyClick(edit(kLevelsInBlackEdit), Qt::Key_Return);
    ASSERT_EQ(messages.shown().size(), 3u);
    // Text that is no number gets a different message from a number out of range.
    EXPECT_EQ(messages.shown()[2].text, "整数を入力してください。");
    EXPECT_EQ(master().inputBlack, 0);
}

TEST_F(LevelsPanelView, DraggingTheGreyHandleSendsDraggingNoticesThenOneValueSet) {
    qt::CLevelSlider& slider = panel->InputSlider();
    const QPoint grey(slider.Model().XOf(slider.Values().Middle()), 3);
    QTest::mousePress(&slider, Qt::LeftButton, {}, grey);
    QTest::mouseMove(&slider, grey - QPoint(20, 0));
    QTest::mouseMove(&slider, grey - QPoint(30, 0));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, grey - QPoint(30, 0));
    // The press lands on the handle's own position and changes nothing, so it sends no code. Each
    // of the two moves sends one, and the release sends the final one.
    EXPECT_EQ(host.codes, (std::vector<int>{kLevelsDragging, kLevelsDragging, kLevelsValueSet}));
    // Moving the grey handle left of its neutral place brightens the middle tones, so gamma rises
    // above 100, which is 1.00.
    EXPECT_GT(master().gamma, 100);
    EXPECT_EQ(edit(kLevelsGammaEdit)->text().toStdString(), FormatGamma(master().gamma));

    // The output slider has no grey handle: a press in its middle moves the nearer white one.
    host.codes.clear();
    qt::CLevelSlider& output = panel->OutputSlider();
    // Level 128 is 128 away from black at 0 but 127 from white at 255, so white is the nearer
    // handle by one level.
    const QPoint middle(output.Model().XOf(128), 3);
    QTest::mouseClick(&output, Qt::LeftButton, {}, middle);
    EXPECT_EQ(master().outputWhite, output.Values().High());
    EXPECT_LT(master().outputWhite, 255);
    EXPECT_EQ(edit(kLevelsOutWhiteEdit)->text().toInt(), master().outputWhite);
    // Unlike the press on the grey handle, this press moves a handle at once, so it sends a
    // dragging code by itself.
    EXPECT_EQ(host.codes, (std::vector<int>{kLevelsDragging, kLevelsValueSet}));
}

TEST_F(LevelsPanelView, TheChannelNamesColoursAndPaintsItsGradient) {
    const struct {
        int channel;
        const char* label;
        QColor colour;
        QColor gradientEnd;   // the gradient runs from black to this
    } channels[] = {{core::kRed, "R", {192, 0, 0}, {255, 0, 0}},
                    {core::kGreen, "G", {0, 192, 0}, {0, 255, 0}},
                    {core::kBlue, "B", {0, 0, 192}, {0, 0, 255}},
                    {core::kMaster, "RGB", {0, 0, 0}, {255, 255, 255}}};
    auto* group = qt::Control<QGroupBox>(*panel, kLevelsChannelGroup);
    ASSERT_NE(group, nullptr);
    const QRect bar = qt::FindControl(*panel, kLevelsGradientPlace)->geometry();
    for (const auto& c : channels) {
        SCOPED_TRACE(c.label);
        host.codes.clear();
        panel->SetChannel(c.channel);
        // Switching the channel changes which record is shown, not its values, so no value-set
        // code may follow.
        EXPECT_EQ(host.codes, std::vector<int>{kLevelsBeforeChange});
        EXPECT_EQ(group->title(), c.label);
        EXPECT_EQ(group->palette().color(QPalette::WindowText), c.colour);
        EXPECT_EQ(qt::ToQColor(panel->Histogram().Model().Color()), c.colour);
        const QImage image = panel->grab().toImage();
        // grab() paints the panel itself, so the placeholder's geometry, which is relative to the
        // panel, can be used directly as pixel positions.
        const QColor left = image.pixelColor(bar.left(), bar.center().y());
        const QColor right = image.pixelColor(bar.right(), bar.center().y());
        EXPECT_LT(left.red() + left.green() + left.blue(), 10);
        EXPECT_NEAR(right.red(), c.gradientEnd.red(), 6);
        EXPECT_NEAR(right.green(), c.gradientEnd.green(), 6);
        EXPECT_NEAR(right.blue(), c.gradientEnd.blue(), 6);
    }

    // The green channel is "V" under the French language code.
    core::StringTable french = core::MainProgramStrings();
    // The language code is changed in a copy of the strings, so the fixture's own context keeps
    // its label.
    french.set(core::text::kLanguageCode, "FR");
    core::CoreContext frenchContext(core::MainProgramProfile(), french);
    CLevelPanel frenchPanel(frenchContext, kLevelPanelTemplate);
    frenchPanel.SetChannel(core::kGreen);
    EXPECT_EQ(qt::Control<QGroupBox>(frenchPanel, kLevelsChannelGroup)->title(), "V");
}

TEST_F(LevelsPanelView, HidingThePanelClearsTheEyedropper) {
    int cleared = 0;
    panel->SetOnHidden([&] { ++cleared; });
    panel->hide();
    // Exactly one call: hiding must run the callback, and must not run it twice.
    EXPECT_EQ(cleared, 1);
}

} // namespace
} // namespace pexora::app
