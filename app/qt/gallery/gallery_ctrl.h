// CGalleryCtrl: the thumbnail gallery as a window. A scroll area whose viewport is the client
// area: it paints the cells from the model's plans (the keyboard's item with a focus mark while
// the gallery has the focus), hands mouse, keys, wheel and scroll bar to the model, carries out
// what the model asks (scrolling, repainting, the label editor with id 6000, the scroll bar) and
// sends the model's notices to its parent as notifications 1025-1030. The owner sets the gallery
// up and fills it through Model().
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QLineEdit>

#include <cstdint>

#include "app/qt/control_painting.h"
#include "app/qt/gallery/gallery_model.h"

namespace pexora::qt {

class CGalleryCtrl final : public QAbstractScrollArea, private ui::GalleryViewPort, private ui::ControlNoticeSink {
    Q_OBJECT
public:
    static constexpr int kEditorId = 6000;
    static constexpr int kSelectAllCommand = 57642;

    explicit CGalleryCtrl(QWidget* parent = nullptr, int id = 0);
    ~CGalleryCtrl() override;

    ui::GalleryModel& Model() { return model_; }
    const ui::GalleryModel& Model() const { return model_; }
    QLineEdit& LabelEditor() { return *editor_; }
    const QFont& LabelFont() const { return labelFont_; }

    // The select-all command (57642) and whether it is enabled now.
    void SelectAllCommand();
    bool CanSelectAll() const { return model_.CanSelectAll(); }
    // The gallery's own modal loop: 1 when Enter ended it, 2 for Escape.
    int RunModalLoop();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The model scrolls the content itself.
    void scrollContentsBy(int, int) override {}

private:
    // ---- what the model asks of its window ----
    core::Rect ClientRect() const override;
    void Invalidate() override;
    void InvalidateRect(const core::Rect& rect, bool withImage) override;
    void PaintNow() override;
    void ScrollContent(std::int32_t dy, const core::Rect& area) override;
    void SetScrollBar(std::int32_t limit, std::int32_t position, bool visible) override;
    void SetCapture(bool) override {}   // a pressed button holds the mouse already
    void ShowEditor(const core::Rect& rect, const std::string& text) override;
    void MoveEditor(const core::Rect& rect) override;
    void HideEditor() override;
    std::string EditorText() const override;
    void SetEditorLimit(std::int32_t characters) override;
    core::Rect MeasureLabel(const std::string& text, const core::Rect& area, std::uint32_t format) const override;
    int ScreenDepth() const override;
    // ---- the model's notices go to the parent ----
    void OnControlNotice(const ui::ControlNotice& notice) override;

    void TakeFontAndColours();
    void PaintCell(QPainter& painter, std::int32_t index, const QRegion& region);
    void PaintLabel(QPainter& painter, const ui::LabelLine& line);
    void OnScrollBarAction(int action);
    void RedrawKeyboardItem();

    QFont labelFont_;
    QLineEdit* editor_ = nullptr;   // a child of the viewport
    PendingPaint pending_;
    int wheelRemainder_ = 0;
    ui::GalleryModel model_;
};

} // namespace pexora::qt
