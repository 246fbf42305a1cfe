// The easy program's wizard as windows: the six pages over their models (easy_wizard_pages.h) on
// the shared wizard sheet, and the sheet object that owns what lives as long as the wizard: the
// batch queue, the frame store's receiver of internal commands and the progress dialogs' runner.
// Enter and Escape close nothing; the batch's 32783 and 32784 disable and enable the sheet.
#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

#include "app/easy/models/easy_wizard_pages.h"
#include "app/easy/models/wizard_scan_run.h"
#include "app/qt/wizard/wizard_sheet.h"

class QCheckBox;
class QComboBox;

namespace pexora::core {
class CBatchQueue;
class CScanner;
class CoreContext;
class OutputFileDialog;
class ProgressRunner;
} // namespace pexora::core

namespace pexora::qt {
class CGalleryCtrl;
class WindowCommands;
} // namespace pexora::qt

namespace pexora::easy {

class CEasySelectFilmPage final : public qt::CWizardPage {
    Q_OBJECT
public:
    CEasySelectFilmPage(core::CoreContext& context, EasyWizardSettings* settings);
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override { return model_.OnWizardNext(sheet); }
    SelectFilmPageModel& Model() { return model_; }

private:
    void show();
    SelectFilmPageModel model_;
    QComboBox *format_ = nullptr, *type_ = nullptr;
};

class CEasyChoiceIndexPage final : public qt::CWizardPage {
    Q_OBJECT
public:
    explicit CEasyChoiceIndexPage(EasyWizardSettings* settings);
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override { return model_.OnWizardNext(sheet); }
    int OnWizardBack(ui::WizardSheetModel& sheet) override { return model_.OnWizardBack(sheet); }

private:
    ChoiceIndexPageModel model_;
};

class CEasySelectFramePage final : public qt::CWizardPage {
    Q_OBJECT
public:
    // runIndexScan: the index scan in its progress dialog; true when it ended with OK.
    CEasySelectFramePage(core::CoreContext& context, EasyWizardSettings* settings, std::function<bool()> runIndexScan,
                         std::function<std::int32_t()> lastScannedFrame);
    ~CEasySelectFramePage() override;
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override { return model_.OnWizardNext(sheet); }
    int OnWizardBack(ui::WizardSheetModel& sheet) override { return model_.OnWizardBack(sheet); }

    SelectFramePageModel& Model() { return model_; }
    qt::CGalleryCtrl* Gallery() const { return gallery_; }
    // The receiver of the index scan's 32789.
    qt::WindowCommands& Commands() { return *commands_; }
    // The positions whose thumbnails were drawn as they arrived, in order.
    const std::vector<std::int32_t>& Arrivals() const { return arrivals_; }

protected:
    bool event(QEvent* event) override;

private:
    void show();
    void thumbnailArrived();

    core::CoreContext& context_;
    SelectFramePageModel model_;
    std::function<std::int32_t()> lastScannedFrame_;
    std::unique_ptr<qt::WindowCommands> commands_;
    qt::CGalleryCtrl* gallery_ = nullptr;
    QCheckBox* rotate_ = nullptr;
    QTimer timer_;
    ui::WizardSheetModel* sheet_ = nullptr;
    bool initialised_ = false;
    std::vector<std::int32_t> arrivals_;
};

class CEasySelectJobPage final : public qt::CWizardPage {
    Q_OBJECT
public:
    CEasySelectJobPage(core::CoreContext& context, EasyWizardSettings* settings);
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override { return model_.OnWizardNext(sheet); }
    int OnWizardBack(ui::WizardSheetModel& sheet) override { return model_.OnWizardBack(sheet); }

private:
    SelectJobPageModel model_;
};

class CEasyICE3Page final : public qt::CWizardPage {
    Q_OBJECT
public:
    explicit CEasyICE3Page(EasyWizardSettings* settings);
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override { return model_.OnWizardNext(sheet); }
    int OnWizardBack(ui::WizardSheetModel& sheet) override { return model_.OnWizardBack(sheet); }

private:
    IcePageModel model_;
};

class CEasyFinalPage final : public qt::CWizardPage {
    Q_OBJECT
public:
    CEasyFinalPage(core::CoreContext& context, EasyWizardSettings* settings, std::function<bool()> run);
    void OnSetActive(ui::WizardSheetModel& sheet) override;
    int OnWizardNext(ui::WizardSheetModel& sheet) override { return model_.OnWizardNext(sheet); }
    int OnWizardBack(ui::WizardSheetModel& sheet) override { return model_.OnWizardBack(sheet); }

private:
    FinalPageModel model_;
};

// What the sheet asks of the program: the save dialog (the program's own when null).
struct EasySheetServices {
    core::OutputFileDialog* outputDialog = nullptr;
};

// The wizard with its six pages. Made before the first page shows: the batch queue, the frame
// store on the scanner with the sheet as its commands' receiver, the contrast table. Destroyed:
// each film format's scan-info cache written, every frame freed, the batch queue gone.
class C7146EasySheet final : public QObject {
    Q_OBJECT
public:
    C7146EasySheet(core::CoreContext& context, core::CScanner& scanner, EasyWizardSettings& settings,
                   EasySheetServices services = {});
    ~C7146EasySheet() override;

    // ui::kWizardOk after a successful run, else ui::kWizardCancel.
    int DoModal();
    qt::CWizardSheet& Window() { return *window_; }
    CEasySelectFramePage& FramePage() { return *framePage_; }
    core::ProgressRunner& Progress();
    core::CBatchQueue& Batch() { return *batch_; }

protected:
    bool event(QEvent* event) override;

private:
    struct Parts;
    bool runIndexScan();
    bool runScan();

    core::CoreContext& context_;
    core::CScanner& scanner_;
    EasyWizardSettings& settings_;
    std::unique_ptr<qt::CWizardSheet> window_;
    std::unique_ptr<Parts> parts_;
    std::unique_ptr<core::CBatchQueue> batch_;
    CEasySelectFramePage* framePage_ = nullptr;
    core::CIndexScanProgress* runningIndexScan_ = nullptr;
};

} // namespace pexora::easy
