// A wizard sheet as a window, over ui::WizardSheetModel: the frame of template 61100 with Back
// (12323), Next (12324) and Cancel (2), and the pages, each built from its own dialog template and
// shown one at a time in the frame's page place. The title is the active page's caption. Enter
// takes the step forward (a focused push button takes it for itself) and Escape cancels, unless
// the sheet is told to ignore both.
#pragma once

#include <QDialog>
#include <QString>

#include <vector>

#include "app/qt/wizard/wizard_sheet_model.h"
#include "resources/dialog_templates.h"

class QPushButton;

namespace pexora::qt {

inline constexpr int kWizardSheetTemplate = 61100;
inline constexpr int kWizardPagePlace = 12320;

class CWizardSheet;

// A page: a widget with its template's controls. Pages derive from it and override the hooks of
// ui::WizardPage, reaching the sheet's buttons and steps through the model they are given.
class CWizardPage : public QWidget, public ui::WizardPage {
    Q_OBJECT
public:
    // Built from the resources' template of that id.
    explicit CWizardPage(int templateId, QWidget* parent = nullptr);
    explicit CWizardPage(const resources::DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
    int TemplateId() const override { return templateId_; }
    const QString& Caption() const { return caption_; }

private:
    void build(const resources::DialogTemplate& dialogTemplate);
    int templateId_;
    QString caption_;
};

class CWizardSheet final : public QDialog, private ui::WizardSheetView {
    Q_OBJECT
public:
    explicit CWizardSheet(QWidget* parent = nullptr);

    // The sheet takes the page into its page place and owns it from then on.
    void AddPage(CWizardPage* page);
    ui::WizardSheetModel& Model() { return model_; }
    CWizardPage* Page(int index) const;
    CWizardPage* ActivePage() const { return Page(model_.ActiveIndex()); }
    QPushButton* Button(int id) const;

    // The page the next run opens on.
    void SetStartPage(int index) { startPage_ = index; }
    // Runs the sheet modally from its start page: ui::kWizardOk, or ui::kWizardCancel when it was
    // cancelled or closed.
    int DoModal();

    // Closing the window cancels, as the Cancel button does while it can be pressed.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ActivePageChanged(int index) override;
    void ButtonChanged(int id) override;
    void SheetEnded(int result) override;

    ui::WizardSheetModel model_;
    QWidget* pagePlace_ = nullptr;
    std::vector<CWizardPage*> pages_;
    int startPage_ = 0;
};

} // namespace pexora::qt
