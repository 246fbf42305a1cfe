// The scan-job dialogs of the size panel: the registration (CJobRegisterDialog, template 3032,
// "ジョブ登録") takes a category and a name of at most 27 characters for the frame's settings;
// the selection (CJobSelectDialog, template 3037, "ジョブ選択") lists the jobs of a category with
// the selected job's values and deletes the selected job on the Delete key without asking,
// after which Cancel reads "閉じる". Both keep their window's place (slots 8 and 11). The
// decisions are JobRegisterModel's and JobSelectModel's.
#pragma once

#include <QDialog>

#include <string>

#include "app/main/models/scan_job_dialog_models.h"

class QListWidget;

namespace pexora::app {

class CJobRegisterDialog final : public QDialog {
    Q_OBJECT
public:
    // On OK the category text becomes the chosen category's folder and the name the entered name.
    CJobRegisterDialog(core::CoreContext& context, core::CJobStore& jobs, std::string& categoryText,
                       core::FilmFormatCode format, std::string& name, QWidget* parent = nullptr);

    int CategoryIndex() const { return model_.CategoryIndex(); }
    const mainui::JobRegisterModel& Model() const { return model_; }

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    core::CoreContext& context_;
    std::string& categoryText_;
    std::string& name_;
    mainui::JobRegisterModel model_;
    bool placed_ = false;
};

class CJobSelectDialog final : public QDialog {
    Q_OBJECT
public:
    // The frame's film, its job category and name, and the bits per sample of the data size.
    CJobSelectDialog(core::CoreContext& context, core::CJobStore& jobs, core::FilmFormatCode format, std::int32_t glass,
                     core::FilmTypeCode type, int category, const std::string& jobName, std::int32_t bits,
                     QWidget* parent = nullptr);

    // After OK: the chosen job's category, name and settings.
    const mainui::JobSelectModel& Model() const { return model_; }

    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool DeleteKey();
    void ShowModel();

    core::CoreContext& context_;
    mainui::JobSelectModel model_;
    QListWidget* list_ = nullptr;
    bool placed_ = false;
    bool showing_ = false;
};

} // namespace pexora::app
