// The tone-curve control (CCurveCtrl): a square window that shows the four tone curves of a
// correction with their levels and edits them with the mouse, smooth (points of a spline) or
// freehand. Every decision is CurveModel's; this view paints its scene through an off-screen
// surface, forwards the mouse, writes the read-outs and sends the model's notices to the parent
// (1025 button released, 1026 curve changed, 1027/1028 black end dragged/released, 1029/1030
// white end dragged/released).
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/qt/curve/curve_model.h"

class QLabel;

namespace pexora::qt {

class CCurveCtrl final : public QWidget, private ui::ControlNoticeSink {
    Q_OBJECT
public:
    explicit CCurveCtrl(QWidget* parent = nullptr);
    // A view of a model its owner keeps (and whose notices go to the model's own sink); the
    // owner repaints the control when it changes the model.
    explicit CCurveCtrl(CurveModel& model, QWidget* parent = nullptr);

    // A child control with that id at the rectangle's top-left corner, square: 8 x (w / 8) + 2 on
    // a side for a rectangle w wide. Any other size given to the control later is made square on
    // its smaller side.
    void Create(const QRect& rect, QWidget& parent, int id);

    // The editing interface; each one repaints.
    bool SetMode(int mode);
    void SetChannel(int channel);
    void SetLevels(const std::array<core::LevelsSetting, 4>& levels);
    void SetInputTable(const core::ToneTable& table);
    void Load(const core::CCorrectParam& record);
    void Store(core::CCorrectParam& record) const { model_.Store(record); }
    void ResetAll();
    bool ResetIfNotIdentity();
    bool IsIdentity() const { return model_.IsIdentity(); }
    void SetShown(int channel, bool shown);
    void SetStrongColor(int channel, Rgb colour);
    void SetOverlay(bool overlay);
    void SetComposeForDisplay(bool compose);
    void SetMarker(Rgb pixel, bool show);
    // Texts for the input and output value under the mouse; null for none.
    void SetReadouts(QLabel* input, QLabel* output);

    const CurveModel& Model() const { return model_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void OnControlNotice(const ui::ControlNotice& notice) override;
    void ShowReadouts();
    void UpdateCursor();

    CurveModel ownModel_{this};
    CurveModel& model_;
    QPointer<QLabel> inReadout_, outReadout_;
};

} // namespace pexora::qt
