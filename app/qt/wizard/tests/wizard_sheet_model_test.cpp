// The wizard sheet's steps: a page's -1 keeps it, 0 steps on from the page active by then, a
// template id jumps; the buttons' state as pages set it, Enter and Escape, and the end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/qt/wizard/wizard_sheet_model.h"

namespace pexora::ui {
namespace {

using Log = std::vector<std::string>;

// A page that logs its hooks and answers Next and Back as told, after an optional action.
class LoggingPage final : public WizardPage {
public:
    LoggingPage(int index, Log& log) : index_(index), log_(log) {}
    // Page 6 answers to 3006, which lets the jump cases name a page by template id, while 2999
    // belongs to none.
    int TemplateId() const override { return 3000 + index_; }
    void OnSetActive(WizardSheetModel&) override { log_.push_back("set " + std::to_string(index_)); }
    int OnWizardNext(WizardSheetModel& sheet) override { return answer("next", sheet); }
    int OnWizardBack(WizardSheetModel& sheet) override { return answer("back", sheet); }

    // Runs after the press is logged and before the reply is given, so a page it selects is logged
    // after "next" or "back".
    std::function<void(WizardSheetModel&)> before;
    int reply = kWizardStep;

private:
    int answer(const char* what, WizardSheetModel& sheet) {
        log_.push_back(std::string(what) + " " + std::to_string(index_));
        if (before) before(sheet);
        return reply;
    }
    int index_;
    // Shared by the pages of a sheet, so the order of calls across different pages can be
    // compared.
    Log& log_;
};

// Keeps each notification as one line of text, so a test compares the whole sequence and also
// catches a notification too many.
class RecordingView final : public WizardSheetView {
public:
    void ActivePageChanged(int index) override { events.push_back("page " + std::to_string(index)); }
    void ButtonChanged(int id) override { events.push_back("button " + std::to_string(id)); }
    void SheetEnded(int result) override { events.push_back("end " + std::to_string(result)); }
    Log events;
};

struct Sheet {
    Log log;
    // Held by pointer so that a page keeps its address while the vector grows; the model is given
    // references to them.
    std::vector<std::unique_ptr<LoggingPage>> pages;
    WizardSheetModel model;
    RecordingView view;

    explicit Sheet(int count = 8) {
        for (int i = 0; i < count; ++i) {
            pages.push_back(std::make_unique<LoggingPage>(i, log));
            model.AddPage(*pages.back());
        }
        model.SetView(&view);
    }
    // Clears what starting itself recorded, so that a test sees only the effects of its own
    // presses.
    void startOn(int index) {
        model.Start(index);
        log.clear();
        view.events.clear();
    }
};

TEST(WizardSheetModel, PagesAnswerNextAndBack) {
    enum class Press { Next, Back };
    struct Case {
        const char* what;
        int from;
        Press press;
        int selectFirst;   // -1: none
        int reply;
        // The page active after the press, which need not be the neighbour of from: page 3 selects
        // 4, answers kWizardStep, and the step is taken from 4 to 5.
        int landsOn;
        Log log;
    };
    // Where no page is set active in the log, the sheet did not move: the page refused, the
    // template is unknown, or there is no page beyond the first or last. The page's hook is called
    // even then.
    const Case cases[] = {
        {"next steps on", 2, Press::Next, -1, kWizardStep, 3, {"next 2", "set 3"}},
        {"next refused", 2, Press::Next, -1, kWizardStay, 2, {"next 2"}},
        {"next after selecting 4", 3, Press::Next, 4, kWizardStep, 5, {"next 3", "set 4", "set 5"}},
        {"next after selecting 5", 4, Press::Next, 5, kWizardStep, 6, {"next 4", "set 5", "set 6"}},
        {"back after selecting 4", 5, Press::Back, 4, kWizardStep, 3, {"back 5", "set 4", "set 3"}},
        {"back after selecting 5", 6, Press::Back, 5, kWizardStep, 4, {"back 6", "set 5", "set 4"}},
        {"selecting and staying", 3, Press::Next, 4, kWizardStay, 4, {"next 3", "set 4"}},
        {"jump to a template", 3, Press::Next, -1, 3006, 6, {"next 3", "set 6"}},
        {"jump back to a template", 6, Press::Back, -1, 3004, 4, {"back 6", "set 4"}},
        {"unknown template", 3, Press::Next, -1, 2999, 3, {"next 3"}},
        {"next on the last page", 7, Press::Next, -1, kWizardStep, 7, {"next 7"}},
        {"back on the first page", 0, Press::Back, -1, kWizardStep, 0, {"back 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sheet sheet;
        sheet.startOn(c.from);
        // Only the page that is pressed gets the reply and the action; the others keep kWizardStep
        // and would show up in the log if they were asked too.
        LoggingPage& page = *sheet.pages[static_cast<std::size_t>(c.from)];
        page.reply = c.reply;
        if (c.selectFirst >= 0) page.before = [k = c.selectFirst](WizardSheetModel& s) { EXPECT_TRUE(s.SetActivePage(k)); };
        c.press == Press::Next ? sheet.model.Next() : sheet.model.Back();
        EXPECT_EQ(sheet.model.ActiveIndex(), c.landsOn);
        EXPECT_EQ(sheet.log, c.log);
        // Stepping past the last page does not end the sheet by itself; a page has to call
        // EndSheet.
        EXPECT_FALSE(sheet.model.Ended());
    }
}

// A start out of range falls back to page 0, while SetActivePage refuses one: with eight pages, 8
// is the first index past the end.
TEST(WizardSheetModel, StartsOnAChosenPageAndAPageCanEndIt) {
    Sheet sheet;
    sheet.model.Start(7);
    EXPECT_EQ(sheet.log, (Log{"set 7"}));
    EXPECT_EQ(sheet.view.events, (Log{"page 7"}));
    sheet.model.Start(12);   // no such page: the first
    EXPECT_EQ(sheet.model.ActiveIndex(), 0);
    EXPECT_FALSE(sheet.model.SetActivePage(8));

    sheet.startOn(7);
    // The page still answers kWizardStep after ending the sheet, and the view must hear of the end
    // alone, with no page change.
    sheet.pages[7]->before = [](WizardSheetModel& s) { s.EndSheet(kWizardOk); };
    sheet.model.Next();
    EXPECT_TRUE(sheet.model.Ended());
    EXPECT_EQ(sheet.model.Result(), kWizardOk);
    EXPECT_EQ(sheet.view.events, (Log{"end 1"}));
    // The first result stands: Cancel does not replace kWizardOk, and the log checked below shows
    // that the page was not asked a second time.
    sheet.model.Next();   // nothing after the end
    sheet.model.Cancel();
    EXPECT_EQ(sheet.model.Result(), kWizardOk);
    EXPECT_EQ(sheet.log, (Log{"next 7"}));
}

TEST(WizardSheetModel, HiddenOrDisabledButtonsAndTheKeys) {
    Sheet sheet;
    sheet.startOn(2);
    sheet.model.ShowButton(kWizardBackButton, false);
    sheet.model.EnableButton(kWizardNextButton, false);
    sheet.model.SetButtonCaption(kWizardNextButton, "実行");
    sheet.model.SetButtonCaption(kWizardNextButton, "実行");   // unchanged: no news
    // Next, 12324, is reported twice, once for being disabled and once for its caption; the
    // repeated caption adds nothing.
    EXPECT_EQ(sheet.view.events, (Log{"button 12323", "button 12324", "button 12324"}));
    EXPECT_FALSE(sheet.model.Button(kWizardBackButton).visible);
    EXPECT_FALSE(sheet.model.Button(kWizardNextButton).enabled);
    EXPECT_EQ(sheet.model.Button(kWizardNextButton).caption, "実行");

    // Back is hidden and Next disabled, so neither call may reach page 2, and Enter must follow
    // the state of Next. The empty log proves that no hook ran.
    sheet.model.Back();
    sheet.model.Next();
    sheet.model.Enter();
    EXPECT_TRUE(sheet.log.empty());

    sheet.model.EnableButton(kWizardNextButton, true);
    sheet.model.Enter();
    EXPECT_EQ(sheet.model.ActiveIndex(), 3);

    // Escape cancels only while Cancel can be pressed; a sheet told to ignore the keys does nothing.
    sheet.model.EnableButton(kWizardCancelButton, false);
    sheet.model.Escape();
    EXPECT_FALSE(sheet.model.Ended());
    sheet.model.EnableButton(kWizardCancelButton, true);
    sheet.model.SetEnterAndEscapeIgnored(true);
    // Next and Cancel are both enabled here, so only the ignore setting can hold the keys back.
    sheet.model.Enter();
    sheet.model.Escape();
    EXPECT_EQ(sheet.model.ActiveIndex(), 3);
    EXPECT_FALSE(sheet.model.Ended());
    sheet.model.SetEnterAndEscapeIgnored(false);
    sheet.model.Escape();
    EXPECT_TRUE(sheet.model.Ended());
    EXPECT_EQ(sheet.model.Result(), kWizardCancel);
}

} // namespace
} // namespace pexora::ui
