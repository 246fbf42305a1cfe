#include "app/main/main_window.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTabWidget>

#include "app/core/core_context.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/resource_images.h"
#include "app/qt/splash_dialog.h"

namespace pexora::app {
namespace {

using qt::FindControl;

constexpr int kGroupBox = 2024;
constexpr int kHelpText = 2141;
constexpr int kHelpFrame = 2142;
constexpr int kSizeGrip = 2134;
constexpr int kServiceButton = 2295;
constexpr int kWindowIcon = 4014;
constexpr int kMargin = 6;          // pixels between the window's edge and its controls
constexpr int kMinimumClient = 200; // the smallest client area across and down

struct ButtonIcon {
    int control;
    int icon;
};
constexpr ButtonIcon kButtonIcons[] = {
    {2295, 4061}, {2165, 4025}, {2249, 4042}, {2282, 4058}, {2209, 4034}, {2245, 4041},
    {2138, 4022}, {2111, 4015}, {2123, 4017}, {2271, 4050}, {2093, 4012},
};

// The pages in tab order with the string ids of their labels: index, preview, exposure,
// correction, Digital GEM.
constexpr int kTabLabels[] = {9106, 9123, 9195, 9015, 9098};

QString Text(const core::CoreContext& context, int id) { return QString::fromStdString(context.LoadString(id)); }

} // namespace

CPQDlog::CPQDlog(core::CoreContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    if (const auto* dialogTemplate = resources::FindDialogTemplate(kMainWindowTemplate))
        qt::BuildDialog(*this, *dialogTemplate);
    setMinimumSize(kMinimumClient, kMinimumClient);
    setWindowIcon(qt::LoadIcon(kWindowIcon));

    if (const QString about = Text(context_, kAboutItemText); !about.isEmpty()) {
        windowMenu_ = new QMenu(this);
        windowMenu_->addSeparator();
        QAction* item = windowMenu_->addAction(about, this, &CPQDlog::ShowAboutBox);
        item->setData(kAboutItem);
    }
    BuildTabs();
    if (QWidget* service = FindControl(*this, kServiceButton)) service->hide();
    SetButtonIcons();
}

CPQDlog::~CPQDlog() = default;

QTabWidget* CPQDlog::Tabs() const { return qt::Control<QTabWidget>(*this, kTabControl); }

void CPQDlog::BuildTabs() {
    QTabWidget* tabs = Tabs();
    if (!tabs) return;
    tabs->clear();
    for (int label : kTabLabels) {
        auto* page = new QWidget(tabs);
        page->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
        tabs->addTab(page, Text(context_, label));
    }
}

void CPQDlog::SetButtonIcons() {
    for (const ButtonIcon& entry : kButtonIcons)
        if (auto* button = qt::Control<QAbstractButton>(*this, entry.control)) button->setIcon(qt::LoadIcon(entry.icon));
}

void CPQDlog::LayoutControls() {
    QWidget* group = FindControl(*this, kGroupBox);
    QWidget* tabs = FindControl(*this, kTabControl);
    if (!group || !tabs) return;
    QRect working = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    working.setTop(group->geometry().bottom() + 1 + kMargin);
    tabs->setGeometry(working);
    QRect box = group->geometry();
    box.setRight(working.right());
    group->setGeometry(box);
    if (QWidget* frame = FindControl(*this, kHelpFrame)) {
        QRect helpFrame = frame->geometry();
        helpFrame.setRight(box.right() - kMargin);
        frame->setGeometry(helpFrame);
        if (QWidget* help = FindControl(*this, kHelpText)) help->setGeometry(helpFrame.adjusted(3, 3, -3, -3));
    }
    if (QWidget* grip = FindControl(*this, kSizeGrip))
        grip->move(width() - grip->width(), height() - grip->height());
}

void CPQDlog::ShowAboutBox() {
    qt::CSplashDialog about(context_.clock.get(), qt::kAboutBoxMilliseconds, QString(), this);
    about.exec();
}

bool CPQDlog::event(QEvent* event) {
    if (event->type() == qt::CommandEvent::type()) {
        const int command = static_cast<qt::CommandEvent*>(event)->command();
        if (const auto handler = commandHandlers_.find(command); handler != commandHandlers_.end()) handler->second();
        return true;
    }
    return QDialog::event(event);
}

void CPQDlog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: event->accept(); return;   // the window never closes from the keyboard
    default: QDialog::keyPressEvent(event);
    }
}

void CPQDlog::contextMenuEvent(QContextMenuEvent* event) {
    if (windowMenu_) windowMenu_->popup(event->globalPos());
}

void CPQDlog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutControls();
}

void CPQDlog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    LayoutControls();
}

} // namespace pexora::app
