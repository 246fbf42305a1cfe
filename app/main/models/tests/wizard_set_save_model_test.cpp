// The wizard-settings save dialog's model: 27 characters, names that file names cannot hold
// refused with 9020, and the question before a stored setting is replaced.
#include <gtest/gtest.h>

#include "app/main/models/tests/wizard_folder_fixture.h"
#include "app/main/models/wizard_set_save_model.h"

namespace pexora::mainui {
namespace {

using WizardSetSaveModelTest = testing::WizardFolderTest;

// The model holds the caller's string by reference and writes to it when Ok() succeeds. SetName
// changes the model's own name.
TEST_F(WizardSetSaveModelTest, NameStartsAsTheCallersAndHoldsAtMost27Characters) {
    std::string callerName = "新規";
    WizardSetSaveModel model(context, callerName);
    EXPECT_EQ(model.Name(), "新規");
    EXPECT_TRUE(model.OkEnabled());

    // Two kanji and 25 letters are 27 characters but 31 bytes in UTF-8, so the limit counts
    // characters. The added "b" would be the 28th and is cut off without a message.
    const std::string twentySeven = "設定" + std::string(25, 'a');
    model.SetName(twentySeven + "b");
    EXPECT_EQ(model.Name(), twentySeven);
    model.SetName("");
    EXPECT_FALSE(model.OkEnabled());
    // Ok() refuses an empty name itself and does not rely on the disabled button. It does so
    // silently, as the empty message list at the end shows.
    EXPECT_FALSE(model.Ok());
    EXPECT_EQ(callerName, "新規");

    model.SetName(twentySeven);
    EXPECT_TRUE(model.Ok());
    EXPECT_EQ(callerName, twentySeven);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(WizardSetSaveModelTest, NamesWithCharactersFileNamesCannotHoldAreRefused) {
    for (const char* name : {"a\\b", "a/b", "a:b", "a,b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"}) {
        SCOPED_TRACE(name);
        // A fresh caller name and model for each character, so one refusal cannot affect the next.
        std::string callerName = "新規";
        WizardSetSaveModel model(context, callerName);
        model.SetName(name);
        EXPECT_FALSE(model.Ok());
        EXPECT_EQ(callerName, "新規");
    }
    const auto shown = messages.shown();
    // One message for each of the ten names, gathered over the whole loop.
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown[0].stringId, kWizardNameRefused);
    EXPECT_EQ(shown[0].boxType, core::kBoxOk);
    EXPECT_EQ(shown[0].text, "カスタムウィザード設定名に次の文字は使えません\n\\ /  : , ; * ? \"\"\"\" < > |\n");
}

TEST_F(WizardSetSaveModelTest, AStoredNameIsReplacedOnlyWhenTheQuestionIsAnsweredOk) {
    // The content is no valid setting. That a file of this name exists is enough to bring up the
    // question.
    pexora::testing::writeFile(MakeWizardSettingPath(context, "週末"), "x");
    std::string callerName = "新規";
    WizardSetSaveModel model(context, callerName);
    model.SetName("週末");

    // Queued for the first Ok() alone. Cancel leaves the caller's name as it was but keeps the
    // typed one in the model, so the same dialog can be confirmed again.
    messages.answer(core::kAnswerCancel);
    EXPECT_FALSE(model.Ok());
    EXPECT_EQ(callerName, "新規");
    EXPECT_EQ(model.Name(), "週末");

    EXPECT_TRUE(model.Ok());   // answered OK
    EXPECT_EQ(callerName, "週末");
    const auto shown = messages.shown();
    // The question comes up anew on each Ok(); the earlier Cancel is not remembered.
    ASSERT_EQ(shown.size(), 2u);
    for (const core::Message& message : shown) {
        EXPECT_EQ(message.stringId, kWizardOverwriteQuestion);
        EXPECT_EQ(message.boxType, core::kBoxOkCancel);
        EXPECT_EQ(message.text, "そのカスタムウィザード設定は既に存在します　上書きしてよろしいですか？");
    }
}

} // namespace
} // namespace pexora::mainui
