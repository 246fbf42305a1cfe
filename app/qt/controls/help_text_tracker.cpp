#include "app/qt/controls/help_text_tracker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>

#include "app/qt/dialog_builder.h"

namespace pexora::qt {
namespace {

// A control's own text: what a label or a button shows, else the text it was given as a window.
QString OwnText(const QWidget& control) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
    return control.windowTitle();
}

} // namespace

CHelpTextTracker::CHelpTextTracker(QLabel& target, QWidget& mainWindow, const core::StringTable& strings)
    : HelpTextTable(strings), target_(&target), mainWindow_(&mainWindow) {}

std::optional<HoveredControl> CHelpTextTracker::ControlAt(const QWidget& mainWindow, const QPoint& global) {
    QWidget* under = QApplication::widgetAt(global);
    if (!under) return std::nullopt;
    // The window's own controls and those of windows opened over it (their parent chain leads to
    // it); a window of its own, a palette without an owner, counts as nothing.
    const QWidget* walk = under;
    while (walk && walk != &mainWindow) walk = walk->parentWidget();
    if (!walk) return std::nullopt;
    // The control is the innermost widget with an id: a combo box's edit field or the tab bar of
    // a tab control stands for the control it is part of. The window's own background has none.
    for (const QWidget* w = under; w && w != &mainWindow; w = w->parentWidget())
        if (HasControlId(*w)) return HoveredControl{ControlId(*w), OwnText(*w).toStdString()};
    return HoveredControl{0, {}};
}

void CHelpTextTracker::Update() {
    if (!target_) return;
    const std::optional<HoveredControl> hovered =
        FixedText().empty() && mainWindow_ ? ControlAt(*mainWindow_, QCursor::pos()) : std::nullopt;
    const QString text = QString::fromStdString(TextFor(hovered));
    if (target_->text() != text) target_->setText(text);
}

} // namespace pexora::qt
