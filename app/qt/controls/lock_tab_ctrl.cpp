/*
 * Puts a model's rules in front of Qt's tab widget, so that left presses and keys on the tab row
 * switch pages only where the model allows it. The widget owns the model and shares it with its
 * tab bar; changes to the lock, the enabling or an added tab go to the model first, and then its
 * colours are copied to the labels.
 */
#include "app/qt/controls/lock_tab_ctrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace pexora::qt {
namespace {

TabKey KeyOf(int key) {
    switch (key) {
    case Qt::Key_Home: return TabKey::Home;
    case Qt::Key_End: return TabKey::End;
    case Qt::Key_Left: return TabKey::Left;
    case Qt::Key_Right: return TabKey::Right;
    default: return TabKey::Other;
    }
}

} // namespace

void CLockTabBar::mousePressEvent(QMouseEvent* event) {
    // A refused press must not reach QTabBar, which would switch the page. Beside the tabs tabAt
    // gives -1, and the model judges that too.
    if (event->button() == Qt::LeftButton && !model_.AcceptsPress(tabAt(event->position().toPoint()))) {
        event->accept();
        return;
    }
    QTabBar::mousePressEvent(event);
}

void CLockTabBar::keyPressEvent(QKeyEvent* event) {
    // Accepted even when there is no target, and never passed to QTabBar, whose own arrow-key
    // handling would bypass the model.
    event->accept();
    if (const auto target = model_.KeyTarget(KeyOf(event->key()), currentIndex())) setCurrentIndex(*target);
}

// QTabBar would change the tab on a wheel turn; ignored, the event goes on to the parent.
void CLockTabBar::wheelEvent(QWheelEvent* event) { event->ignore(); }

CLockTabCtrl::CLockTabCtrl(QWidget* parent) : QTabWidget(parent) { setTabBar(new CLockTabBar(model_, this)); }

void CLockTabCtrl::SetLocked(bool locked) {
    model_.SetLocked(locked);
    ShowColours();
}

void CLockTabCtrl::EnableTab(int index, bool enable) {
    model_.EnableTab(index, enable);
    ShowColours();
}

void CLockTabCtrl::EnableTabWithColour(int index, bool enable, qt::TabColour colour) {
    model_.EnableTabWithColour(index, enable, colour);
    ShowColours();
}

// fromRgb disregards alpha bits, so the label colour is opaque.
QColor CLockTabCtrl::LabelColour(int index) const { return QColor::fromRgb(model_.Colour(index)); }

void CLockTabCtrl::tabInserted(int index) {
    QTabWidget::tabInserted(index);
    // The model needs the new count before ShowColours asks it for the colour of each index.
    model_.SetTabCount(count());
    ShowColours();
}

void CLockTabCtrl::tabRemoved(int index) {
    QTabWidget::tabRemoved(index);
    model_.SetTabCount(count());
}

void CLockTabCtrl::changeEvent(QEvent* event) {
    QTabWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // The event also comes when a parent is enabled or disabled, so the model gets the
        // effective state.
        model_.OnEnable(isEnabled());
        ShowColours();
    }
}

void CLockTabCtrl::keyPressEvent(QKeyEvent* event) {
    // The tab widget's own page keys (Ctrl+Tab, Ctrl+Page Up and Down) would go round the rules
    // of the tab row.
    const bool pageKey = event->modifiers() & Qt::ControlModifier &&
                         (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab ||
                          event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown);
    if (pageKey) return event->accept();
    QTabWidget::keyPressEvent(event);
}

void CLockTabCtrl::ShowColours() {
    // Only labels whose colour differs are set, which spares the tab bar needless updates.
    for (int i = 0; i < count(); ++i)
        if (tabBar()->tabTextColor(i) != LabelColour(i)) tabBar()->setTabTextColor(i, LabelColour(i));
}

} // namespace pexora::qt
