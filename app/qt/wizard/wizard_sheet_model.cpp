/*
 * Holds the active page, the three buttons and the result, and decides which steps are allowed.
 * Next and Back ask the active page, and step() turns its answer into a page change; the page may
 * call back into the model while it is being asked. Each change is stored before the view is told,
 * so the view can read the new state. Button states carry over from one Start to the next.
 */
#include "app/qt/wizard/wizard_sheet_model.h"

#include <stdexcept>

namespace pexora::ui {

WizardPage* WizardSheetModel::Page(int index) const {
    return index >= 0 && index < PageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

int WizardSheetModel::IndexOfTemplate(int templateId) const {
    for (int i = 0; i < PageCount(); ++i)
        if (pages_[static_cast<std::size_t>(i)]->TemplateId() == templateId) return i;
    return -1;
}

void WizardSheetModel::Start(int index) {
    ended_ = false;
    result_ = 0;
    // With no page active, SetActivePage cannot return early, so a second run on the same page
    // loads it again.
    active_ = -1;
    if (!SetActivePage(index)) SetActivePage(0);
}

bool WizardSheetModel::SetActivePage(int index) {
    WizardPage* page = Page(index);
    if (!page) return false;
    if (index == active_) return true;
    active_ = index;
    // The view switches first, so the page is already the visible one when OnSetActive loads it
    // and adjusts the buttons.
    if (view_) view_->ActivePageChanged(index);
    page->OnSetActive(*this);
    return true;
}

void WizardSheetModel::Next() {
    if (ended_ || !usable(kWizardNextButton) || !Page(active_)) return;
    step(Page(active_)->OnWizardNext(*this), +1);
}

void WizardSheetModel::Back() {
    if (ended_ || !usable(kWizardBackButton) || !Page(active_)) return;
    step(Page(active_)->OnWizardBack(*this), -1);
}

void WizardSheetModel::step(int answer, int direction) {
    // The page may have ended the sheet or made another page active; the step starts from there.
    if (ended_ || answer == kWizardStay) return;
    if (answer == kWizardStep) {
        // active_ is read after the page has answered: if page 0 made page 1 active, Next goes to
        // 1 + 1 = 2. Past either end there is no such page and the active one stays.
        SetActivePage(active_ + direction);
        return;
    }
    // An unknown template id gives -1, which SetActivePage refuses, so the sheet stays where it
    // is.
    SetActivePage(IndexOfTemplate(answer));
}

void WizardSheetModel::Cancel() {
    // A result already set is kept. The button's state is not checked here; Escape() checks it
    // before calling.
    if (!ended_) EndSheet(kWizardCancel);
}

void WizardSheetModel::Enter() {
    if (!keysIgnored_) Next();
}

void WizardSheetModel::Escape() {
    if (!keysIgnored_ && usable(kWizardCancelButton)) Cancel();
}

void WizardSheetModel::EndSheet(int result) {
    ended_ = true;
    result_ = result;
    if (view_) view_->SheetEnded(result);
}

WizardButton* WizardSheetModel::button(int id) {
    switch (id) {
    case kWizardBackButton: return &back_;
    case kWizardNextButton: return &next_;
    case kWizardCancelButton: return &cancel_;
    default: return nullptr;
    }
}

const WizardButton& WizardSheetModel::Button(int id) const {
    const WizardButton* b = const_cast<WizardSheetModel*>(this)->button(id);
    // Reading an unknown id throws, while the setters below ignore it.
    if (!b) throw std::out_of_range("no wizard button " + std::to_string(id));
    return *b;
}

bool WizardSheetModel::usable(int id) const {
    const WizardButton& b = Button(id);
    return b.visible && b.enabled;
}

void WizardSheetModel::ShowButton(int id, bool visible) {
    // An unchanged value is not reported, which spares the view needless updates.
    if (WizardButton* b = button(id); b && b->visible != visible) {
        b->visible = visible;
        if (view_) view_->ButtonChanged(id);
    }
}

void WizardSheetModel::EnableButton(int id, bool enabled) {
    if (WizardButton* b = button(id); b && b->enabled != enabled) {
        b->enabled = enabled;
        if (view_) view_->ButtonChanged(id);
    }
}

void WizardSheetModel::SetButtonCaption(int id, std::string_view caption) {
    if (WizardButton* b = button(id); b && b->caption != caption) {
        b->caption = caption;
        if (view_) view_->ButtonChanged(id);
    }
}

} // namespace pexora::ui
