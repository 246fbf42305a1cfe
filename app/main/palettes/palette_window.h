// The window every correction palette shares: a tool window over the main window built from
// its template, whose sliders and edits forward to the palette's model and show what it holds.
// A timer on the user-interface thread polls the model every 100 ms, so the model writes its
// pending change into the frame store on the same thread as every other edit. A slider dragged
// with the mouse, or moved while a key is held, is an edit in progress; letting go, a wheel step
// and every confirmed edit finish one. An edit is read when it loses the focus and reported
// with the range message then; typing is never blocked. The window's place is kept in its
// preference slot. Closing it reads the fields first and is refused while one does not read.
#pragma once

#include <QDialog>
#include <QTimer>

#include <optional>

#include "app/main/models/palettes/palette_model.h"

class QPainter;
class QSlider;

namespace pexora::core {
class CDibBitmap;
class CoreContext;
} // namespace pexora::core

namespace pexora::app {

// The rectangle of a control of the window (a place held for something drawn), empty without it.
QRect PalettePlace(const QWidget& window, int id);
// A picture inside a black frame on the place's edge.
void DrawFramedPalettePicture(QPainter& painter, const QRect& place, const core::CDibBitmap& picture);

class CPaletteWindow : public QDialog {
    Q_OBJECT
public:
    CPaletteWindow(core::CoreContext& context, mainui::PaletteModel& model, int templateId, int windowSlot,
                   QWidget* owner);
    ~CPaletteWindow() override;

    // Its place into the preferences, as when it is destroyed.
    void SavePlace();

    mainui::PaletteModel& Model() { return model_; }
    // The controls take the model's texts and positions.
    void ShowModel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // For palettes that show more than their fields.
    virtual void ShowMore() {}
    // The fields read into the model; false (after the message) when one does not read.
    bool ConfirmEdits();
    // Shows the message of a field that did not read and gives that field the focus.
    void Report(const mainui::FieldProblem& problem);
    core::CoreContext& Context() { return context_; }

private:
    void SetUpSliders();
    void PushEditTexts();
    void OnSliderAction(QSlider& slider);
    // The edits' texts into the model, read there by `read`; a field that does not read is reported.
    bool ReadEdits(std::optional<mainui::FieldProblem> (mainui::PaletteModel::*read)());
    void OnEnter();
    void OnEscape();
    void HideWithoutReading();

    core::CoreContext& context_;
    mainui::PaletteModel& model_;
    int windowSlot_;
    QTimer pollTimer_;
    bool confirming_ = false;  // a message box or a focus handed back takes the focus from an edit
    bool hiding_ = false;
};

} // namespace pexora::app
