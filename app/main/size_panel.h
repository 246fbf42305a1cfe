// The size and resolution panel (CSizePanel): a child dialog on template 3033 that the index page,
// the preview page and the custom wizard's scan page each embed. It shows and edits the scan size
// of one frame; the decisions are SizePanelModel's, this view forwards typing, leaving a field,
// list choices, locks and buttons, runs the job dialogs, and tells its parent 1026-1029 as
// notifications with the panel as sender. Enter and Escape never reach the window around it;
// while RunModal runs they end its loop. The main window's accelerators work from the panel,
// except Delete in a text field, which deletes a character.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <string>

#include "app/main/models/size_panel_model.h"
#include "app/qt/accel_helper.h"
#include "app/qt/ui_models/control_notice.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace pexora::core {
class CoreContext;
class CFilmFrame;
} // namespace pexora::core

namespace pexora::app {

class CSizePanel final : public QWidget {
    Q_OBJECT
public:
    // Built from template 3033; its control id is `id` (the wizard page embeds it as 3033 too).
    explicit CSizePanel(core::CoreContext& context, QWidget* parent = nullptr, int id = mainui::kSizePanelTemplate);
    ~CSizePanel() override;

    void SetFrame(core::CFilmFrame* frame);
    void SetDataSizeBits(std::int32_t bits);
    void RefreshLists();
    std::string GetJobName() const { return model_.GetJobName(); }
    // A modal loop on the panel (shown first when it is hidden): 1 when Enter ended it, 2 for Escape.
    int RunModal();
    // The window the main program's accelerators (table 5000) go to while the panel has the focus.
    void SetAcceleratorTarget(QWidget* mainWindow);

    const mainui::SizePanelModel& Model() const { return model_; }
    // The job buttons' dialogs, as the buttons run them.
    void ChooseJob();
    void RegisterJob();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ConnectField(int field);
    // Puts the model's state into the controls.
    void ShowModel();
    QWidget* FieldControl(int field) const { return fields_[static_cast<std::size_t>(field)]; }

    core::CoreContext& context_;
    mainui::SizePanelModel model_;
    std::array<QWidget*, mainui::kSizeFieldCount + 1> fields_{};   // a QLineEdit or an editable QComboBox
    QComboBox* unitList_ = nullptr;
    QPushButton* inputLock_ = nullptr;
    QPushButton* outputLock_ = nullptr;
    QLabel* jobName_ = nullptr;
    QLabel* dataSize_ = nullptr;
    qt::CAccelHelper accelerators_;
    ui::PrivateModalLoop loop_;
    bool showing_ = false;   // the controls are being set: their signals and focus changes are ours
};

} // namespace pexora::app
