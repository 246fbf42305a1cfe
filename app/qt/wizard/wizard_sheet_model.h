// A wizard sheet without its window: pages in a fixed order, one of them active, and the Back,
// Next and Cancel buttons that the pages may hide, enable and caption. Next and Back ask the
// active page first: -1 keeps it, 0 takes the sheet's own step from whichever page is active by
// then (so a page that made page k active moves on from k), and a page's template id goes to that
// page. A page ends the sheet with a result of its choice; Cancel ends it with kWizardCancel.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pexora::ui {

inline constexpr int kWizardBackButton = 12323;
inline constexpr int kWizardNextButton = 12324;
inline constexpr int kWizardCancelButton = 2;

// A page's answer to Next or Back.
inline constexpr int kWizardStay = -1;
inline constexpr int kWizardStep = 0;

// How a sheet ends.
inline constexpr int kWizardOk = 1;
inline constexpr int kWizardCancel = 2;

class WizardSheetModel;

// What a sheet asks of each page. A page keeps whatever it needs; the sheet only steps.
class WizardPage {
public:
    virtual ~WizardPage() = default;
    // The dialog template the page is built from; a page answer naming it goes to the page.
    virtual int TemplateId() const = 0;
    // The page becomes the active one: load, then show what it holds.
    virtual void OnSetActive(WizardSheetModel&) {}
    // Store, check, perhaps skip: kWizardStay, kWizardStep or a page's template id.
    virtual int OnWizardNext(WizardSheetModel&) { return kWizardStep; }
    virtual int OnWizardBack(WizardSheetModel&) { return kWizardStep; }
};

struct WizardButton {
    bool visible = true;
    bool enabled = true;
    std::string caption;
};

// What the window shows of the sheet.
class WizardSheetView {
public:
    virtual ~WizardSheetView() = default;
    virtual void ActivePageChanged(int index) = 0;
    virtual void ButtonChanged(int id) = 0;
    virtual void SheetEnded(int result) = 0;
};

class WizardSheetModel {
public:
    void SetView(WizardSheetView* view) { view_ = view; }
    // Borrowed; the pages outlive the sheet's use of them.
    void AddPage(WizardPage& page) { pages_.push_back(&page); }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    WizardPage* Page(int index) const;
    int ActiveIndex() const { return active_; }
    // The position of the page built from that template; -1 when none is.
    int IndexOfTemplate(int templateId) const;

    // Opens on that page (the first when it is out of range).
    void Start(int index = 0);
    // Makes the page active and lets it load, unless it is already; false when there is no such page.
    bool SetActivePage(int index);

    // The buttons. Next and Back do nothing unless their button is shown and enabled, nor after
    // the sheet ended; neither steps past the first or the last page.
    void Next();
    void Back();
    void Cancel();
    // Enter takes the sheet's step forward and Escape cancels, as their buttons would; a sheet
    // that must not react to them ignores both.
    void Enter();
    void Escape();
    void SetEnterAndEscapeIgnored(bool ignored) { keysIgnored_ = ignored; }

    void EndSheet(int result);
    bool Ended() const { return ended_; }
    int Result() const { return result_; }

    const WizardButton& Button(int id) const;
    void ShowButton(int id, bool visible);
    void EnableButton(int id, bool enabled);
    void SetButtonCaption(int id, std::string_view caption);

private:
    WizardButton* button(int id);
    bool usable(int id) const;
    void step(int answer, int direction);

    std::vector<WizardPage*> pages_;
    int active_ = -1;
    WizardButton back_, next_, cancel_;
    WizardSheetView* view_ = nullptr;
    bool keysIgnored_ = false;
    bool ended_ = false;
    int result_ = 0;
};

} // namespace pexora::ui
