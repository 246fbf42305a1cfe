// CImageCtrl: the image view as a window. A scroll area whose viewport is the client area: it
// draws the core's bitmap where the model's paint plan puts it, the selection outline from the
// model's state, runs the outline (300 ms) and modifier (150 ms) timers, shows the tools' cursors
// (ours by id), hands mouse, wheel, keys and scroll bars to the model and sends the model's
// notices to its parent as notifications 1001-1023. The owner drives it through Model().
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/core/util/modifier_keys.h"
#include "app/qt/control_painting.h"
#include "app/qt/image_view/image_view_model.h"

namespace pexora::qt {

class CImageCtrl final : public QAbstractScrollArea, private ui::ImageViewPort, private ui::ControlNoticeSink {
    Q_OBJECT
public:
    // border: a sunken client edge around the view. keys: where the timer reads the modifier
    // key (the keyboard when null).
    CImageCtrl(QWidget* parent = nullptr, int id = 0, bool border = false, const core::ModifierKeys* keys = nullptr);
    ~CImageCtrl() override;
    // Created as a child of the parent at rect, visible.
    static CImageCtrl* CreateControl(bool border, const QRect& rect, QWidget& parent, int id);

    ui::ImageViewModel& Model() { return model_; }
    const ui::ImageViewModel& Model() const { return model_; }

    // The picture changed in place (drawn into through its bits): paint it again.
    void ImageChanged();
    // The view's own modal loop: 1 when Enter ended it, 2 for Escape.
    int RunModalLoop();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // The model scrolls the content itself.
    void scrollContentsBy(int, int) override {}

private:
    // ---- what the model asks of its window ----
    core::Rect ClientRect() const override;
    void ShowScrollBar(ui::ScrollAxis axis, bool show) override;
    void SetScrollBar(ui::ScrollAxis axis, std::int32_t maximum, std::int32_t page, std::int32_t position) override;
    void ScrollContent(std::int32_t dx, std::int32_t dy) override;
    void Invalidate() override;
    void InvalidateRect(const core::Rect& rect) override;
    void PaintNow() override;
    void SetCapture(bool) override {}   // a pressed button holds the mouse already
    void SetCursor(const ui::CursorChoice& cursor) override;
    void StartTimer(int id, int milliseconds) override;
    void StopTimer(int id) override;
    bool IsKeyDown(int key) const override;
    std::optional<core::Point> CursorInClient() const override;
    // ---- the model's notices go to the parent ----
    void OnControlNotice(const ui::ControlNotice& notice) override;

    QTimer& Timer(int id);
    void OnScrollBarAction(ui::ScrollAxis axis, int action);
    // The part of the picture that the plan draws, stretched to its place; null when it cannot
    // be drawn. Kept while only the outline is repainted over an unchanged picture.
    const QImage* Picture(const ui::ImageViewPaint& plan, bool outlineOnly);
    // Runs a model call with the modifiers of the event that caused it.
    template <typename Call>
    void WithModifiers(Qt::KeyboardModifiers modifiers, Call call);

    std::unique_ptr<core::ModifierKeys> ownKeys_;
    const core::ModifierKeys& keys_;
    std::optional<Qt::KeyboardModifiers> eventModifiers_;
    QTimer outlineTimer_;
    QTimer modifierTimer_;
    PendingPaint pending_;
    QRegion outlineOnly_;       // waiting repaints that only the outline asked for
    bool barsChanging_ = false;
    bool mouseInside_ = false;
    core::Point lastMouse_;
    int wheelRemainder_ = 0;

    struct PictureKey {
        const core::CDibBitmap* image = nullptr;
        std::uint64_t generation = 0;
        core::Rect source;
        core::Rect placed;   // the destination relative to the display rectangle
        friend bool operator==(const PictureKey&, const PictureKey&) = default;
    };
    std::optional<PictureKey> pictureKey_;
    QImage picture_;

    ui::ImageViewModel model_;
};

} // namespace pexora::qt
