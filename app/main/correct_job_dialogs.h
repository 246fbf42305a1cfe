// The correction-job dialogs: the name (CCorrectJobNameDialog, template 3030, "画像補正ジョブ登録")
// under which the current correction is stored, at most 27 characters; and the selection
// (CCorrectJobSelectDialog, template 3034, "画像補正ジョブ選択"), which shows the caller's frame
// image beside a gallery of every stored job applied to it, renames a job in place by editing its
// label, and deletes the selected job on the Delete key without asking (Cancel then reads "閉じる").
// While a label is being edited, Delete edits the label. Both keep their window's place (slots 9
// and 10). The decisions are CorrectJobNameModel's and CorrectJobSelectModel's.
#pragma once

#include <QDialog>

#include <string>

#include "app/main/models/correct_job_dialog_models.h"

namespace pexora::qt {
class CGalleryCtrl;
class CImageCtrl;
} // namespace pexora::qt

namespace pexora::app {

class CCorrectJobNameDialog final : public QDialog {
    Q_OBJECT
public:
    // On OK the name is the entered name; the caller then writes the job.
    CCorrectJobNameDialog(core::CoreContext& context, std::string& name, QWidget* parent = nullptr);

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    core::CoreContext& context_;
    std::string& name_;
    mainui::CorrectJobNameModel model_;
    bool placed_ = false;
};

class CCorrectJobSelectDialog final : public QDialog {
    Q_OBJECT
public:
    // image: the frame's image (borrowed for the dialog's life) or null; filmType: its film.
    CCorrectJobSelectDialog(core::CoreContext& context, const core::CDibBitmap* image, core::FilmTypeCode filmType,
                            QWidget* parent = nullptr);
    ~CCorrectJobSelectDialog() override;

    // After OK: the chosen job, empty when none was selected.
    const std::string& ChosenName() const { return chosenName_; }
    qt::CGalleryCtrl& Gallery() const { return *gallery_; }
    qt::CImageCtrl& SourceView() const { return *sourceView_; }
    const mainui::CorrectJobSelectModel& Model() const { return model_; }

    void accept() override;
    void reject() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Layout();
    void DeleteSelected();
    void ShowChanged();
    bool HasSelection() const;

    core::CoreContext& context_;
    mainui::CorrectJobSelectModel model_;
    qt::CImageCtrl* sourceView_ = nullptr;
    qt::CGalleryCtrl* gallery_ = nullptr;
    std::string chosenName_;
    bool placed_ = false;
};

} // namespace pexora::app
