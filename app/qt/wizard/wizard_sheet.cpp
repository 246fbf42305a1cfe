/*
 * Puts the sheet model on screen. Clicks, keys and window closing go into model_, which decides
 * whether anything happens and answers through the view calls that show a page, refresh a button
 * or close the dialog. Pages are added before the sheet starts, because starting looks up the page
 * to open.
 */
#include "app/qt/wizard/wizard_sheet.h"

#include <QKeyEvent>
#include <QPushButton>

#include "app/qt/dialog_builder.h"

namespace pexora::qt {

namespace {

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Whether the widget lies inside the page (or is the page).
bool inside(const QWidget* widget, const QWidget& page) {
    for (; widget; widget = widget->parentWidget())
        if (widget == &page) return true;
    return false;
}

} // namespace

CWizardPage::CWizardPage(int templateId, QWidget* parent) : QWidget(parent), templateId_(templateId) {
    // An unknown id leaves an empty page without a fixed size; it still answers to that id in
    // TemplateId().
    if (const resources::DialogTemplate* dialogTemplate = resources::FindDialogTemplate(templateId)) build(*dialogTemplate);
}

CWizardPage::CWizardPage(const resources::DialogTemplate& dialogTemplate, QWidget* parent)
    : QWidget(parent), templateId_(dialogTemplate.id) {
    build(dialogTemplate);
}

void CWizardPage::build(const resources::DialogTemplate& dialogTemplate) {
    caption_ = fromUtf8(dialogTemplate.caption);
    setFixedSize(DialogUnitsToPixels({0, 0, dialogTemplate.width, dialogTemplate.height}).size());
    BuildControls(*this, dialogTemplate);
    // Enter belongs to the sheet's Next, unless a button of the page has the focus.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setDefault(false);
        // An auto-default button takes Enter while it has the focus. Checkable buttons are left
        // out, so Enter on one of them travels up to the sheet and means Next.
        button->setAutoDefault(!button->isCheckable());
    }
}

CWizardSheet::CWizardSheet(QWidget* parent) : QDialog(parent) {
    if (const resources::DialogTemplate* frame = resources::FindDialogTemplate(kWizardSheetTemplate))
        BuildDialog(*this, *frame);
    pagePlace_ = FindControl(*this, kWizardPagePlace);
    for (int id : {ui::kWizardBackButton, ui::kWizardNextButton, ui::kWizardCancelButton}) {
        QPushButton* button = Button(id);
        if (!button) continue;
        // A focused button takes Enter for itself.
        button->setAutoDefault(true);
        // The model starts from the template's captions, so a page that later sets the same text
        // causes no change.
        model_.SetButtonCaption(id, button->text().toStdString());
        connect(button, &QPushButton::clicked, this, [this, id] {
            switch (id) {
            case ui::kWizardBackButton: model_.Back(); break;
            case ui::kWizardNextButton: model_.Next(); break;
            default: model_.Cancel(); break;
            }
        });
    }
    // Attached last, because the captions stored above are already on the buttons and need no
    // report back.
    model_.SetView(this);
}

void CWizardSheet::AddPage(CWizardPage* page) {
    if (!page) return;
    page->setParent(pagePlace_ ? pagePlace_ : this);
    page->move(0, 0);
    // An explicitly hidden page stays hidden when the frame is shown, until ActivePageChanged
    // makes it visible.
    page->hide();
    // Both lists are filled in the same order, so an index from the model names the same page
    // here.
    pages_.push_back(page);
    model_.AddPage(*page);
}

CWizardPage* CWizardSheet::Page(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < pages_.size() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

QPushButton* CWizardSheet::Button(int id) const { return Control<QPushButton>(*this, id); }

int CWizardSheet::DoModal() {
    model_.Start(startPage_);
    // A page may end the sheet from its OnSetActive during Start; opening the dialog after that
    // would wait for an end that has already been reported.
    if (!model_.Ended()) exec();
    return model_.Ended() ? model_.Result() : ui::kWizardCancel;
}

// QDialog also sends the close box here. The base reject() is not called: the window closes only
// through Cancel, EndSheet and SheetEnded, so it stays open while Cancel is hidden or disabled.
void CWizardSheet::reject() {
    const ui::WizardButton& cancel = model_.Button(ui::kWizardCancelButton);
    if (cancel.visible && cancel.enabled) model_.Cancel();
}

// Enter and Escape are kept from QDialog, which would press the default button or call reject()
// and so bypass the model's switch for ignoring both keys.
void CWizardSheet::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        model_.Enter();
        event->accept();
        return;
    case Qt::Key_Escape:
        model_.Escape();
        event->accept();
        return;
    default: QDialog::keyPressEvent(event);
    }
}

void CWizardSheet::ActivePageChanged(int index) {
    CWizardPage* active = Page(index);
    // Focus in a page that goes away moves to the first control of the new one; focus on a button
    // of the sheet stays there.
    const QWidget* focus = focusWidget();
    // Worked out before the pages are switched, since hiding the page that holds the focus makes
    // Qt move it elsewhere.
    const bool focusLost = !focus || (pagePlace_ && inside(focus, *pagePlace_) && !inside(focus, *active));
    for (CWizardPage* page : pages_) page->setVisible(page == active);
    setWindowTitle(active->Caption());
    if (!focusLost) return;
    for (QWidget* control : active->findChildren<QWidget*>()) {
        // isVisibleTo rather than isVisible: DoModal starts the model before the window is shown,
        // when no control is really visible yet.
        if ((control->focusPolicy() & Qt::TabFocus) && control->isEnabled() && control->isVisibleTo(active)) {
            control->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    if (QPushButton* next = Button(ui::kWizardNextButton)) next->setFocus(Qt::TabFocusReason);
}

// The model reports only the button's id, so caption, enabling and visibility are all copied
// again.
void CWizardSheet::ButtonChanged(int id) {
    QPushButton* button = Button(id);
    if (!button) return;
    const ui::WizardButton& state = model_.Button(id);
    button->setText(QString::fromStdString(state.caption));
    button->setEnabled(state.enabled);
    button->setVisible(state.visible);
}

// done() hides the dialog and ends exec(). A page's own result, say 5, counts as Rejected for Qt,
// while DoModal still returns 5 from the model.
void CWizardSheet::SheetEnded(int result) { QDialog::done(result == ui::kWizardOk ? QDialog::Accepted : QDialog::Rejected); }

} // namespace pexora::qt
