// The histogram control (CHistogramCtrl): 256 counts drawn as bars or as a line inside a black
// frame, and the level under the mouse written into a text window when one is given. The counts
// belong to the owner, who repaints the control when they change. Heights and the read-out are
// HistogramModel's; this view paints them.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/qt/histogram/histogram_model.h"

class QLabel;

namespace pexora::qt {

class CHistogramCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CHistogramCtrl(QWidget* parent = nullptr);

    // A child control at that place with that id.
    void Create(const QRect& rect, QWidget& parent, int id);

    virtual void SetBins(const HistogramBins* bins) { model_.SetBins(bins); }
    // A colour as red | green << 8 | blue << 16.
    virtual void SetColor(std::uint32_t colour) { model_.SetColor(colour); }
    virtual void SetReadout(QLabel* readout);
    virtual void SetFixedScale(int fixed) { model_.SetFixedScale(fixed); }
    virtual void SetScaleDivisor(int divisor) { model_.SetScaleDivisor(divisor); }
    virtual int GetScaleDivisor() const { return model_.GetScaleDivisor(); }
    // Draws the counts inside the frame; the painter is in the control's coordinates.
    virtual void Draw(QPainter& painter, bool bars);

    const HistogramModel& Model() const { return model_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void ShowReadout(const std::string& text);

    HistogramModel model_;
    QPointer<QLabel> readout_;
};

} // namespace pexora::qt
