// The tab control whose tabs can be disabled one by one, each with a label colour of its own,
// and which can be locked as a whole (LockTabModel). A disabled tab still shows and keeps its
// colour but takes no click; while locked neither clicks nor keys change the tab. Home, End, Left
// and Right go to the first, last, previous and next tab when that one is enabled; every other
// key on the tab row does nothing, and so does the wheel over it.
#pragma once

#include <QColor>
#include <QTabBar>
#include <QTabWidget>

#include "app/qt/controls/lock_tab_model.h"

namespace pexora::qt {

class CLockTabCtrl;

class CLockTabBar final : public QTabBar {
    Q_OBJECT
public:
    CLockTabBar(LockTabModel& model, QWidget* parent) : QTabBar(parent), model_(model) {}

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    LockTabModel& model_;
};

class CLockTabCtrl final : public QTabWidget {
    Q_OBJECT
public:
    explicit CLockTabCtrl(QWidget* parent = nullptr);

    void SetLocked(bool locked);
    bool Locked() const { return model_.Locked(); }
    void EnableTab(int index, bool enable);
    void EnableTabWithColour(int index, bool enable, qt::TabColour colour);
    bool IsTabEnabled(int index) const { return model_.IsTabEnabled(index); }
    // The label colour the tab is drawn with.
    QColor LabelColour(int index) const;

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowColours();

    LockTabModel model_;
};

} // namespace pexora::qt
