#include "app/qt/splash_dialog.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "app/core/util/geometry.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/display.h"
#include "app/qt/resource_images.h"

namespace pexora::qt {

CSplashDialog::CSplashDialog(platform::Clock& clock, std::uint32_t minimumMilliseconds, QString message, QWidget* parent)
    : QDialog(parent), clock_(clock), timing_(minimumMilliseconds), message_(std::move(message)) {
    if (const auto* dialogTemplate = resources::FindDialogTemplate(kSplashTemplate)) BuildDialog(*this, *dialogTemplate);
    if (auto* label = Control<QLabel>(*this, kSplashMessage); label && !message_.isEmpty()) label->setText(message_);
    if (timing_.Minimum() > 0)
        if (QWidget* ok = FindControl(*this, kSplashOk)) ok->hide();
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::ButtonText, Qt::white);
    setPalette(colours);

    // The window is the picture's size, in the middle of the desktop, made smaller (keeping its
    // shape) only when the desktop is smaller.
    const QWidget* picture = FindControl(*this, kSplashPicture);
    const QSize size = picture ? picture->size() : this->size();
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const core::Rect desktop = screen ? ToRect(screen->geometry()) : core::Rect{0, 0, size.width(), size.height()};
    const core::Rect placed = core::FitRectKeepAspect(desktop, {0, 0, size.width(), size.height()});
    setFixedSize(placed.width(), placed.height());
    move(placed.left, placed.top);

    endTimer_.setSingleShot(true);
    endTimer_.setTimerType(Qt::PreciseTimer);
    connect(&endTimer_, &QTimer::timeout, this, [this] { QDialog::done(pendingResult_); });
}

CSplashDialog::~CSplashDialog() = default;

void CSplashDialog::ShowNow(const std::function<void()>& shown) {
    show();
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The minimum counts from here, when the picture is on the screen, not from the request to
    // show it; whoever reports the showing does so first, so the report never postdates the count.
    if (shown) shown();
    timing_.Shown(clock_.tickCount());
}

void CSplashDialog::Dismiss() {
    if (const std::uint32_t remaining = Remaining(); remaining > 0) {
        QEventLoop loop;
        waiting_ = &loop;
        // A precise timer: a coarse one may end the wait early.
        QTimer::singleShot(static_cast<int>(remaining), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        waiting_ = nullptr;
    }
    hide();
}

void CSplashDialog::done(int result) {
    const std::uint32_t remaining = Remaining();
    if (remaining == 0) {
        endTimer_.stop();
        QDialog::done(result);
        return;
    }
    pendingResult_ = result;
    if (!endTimer_.isActive()) endTimer_.start(static_cast<int>(remaining));
}

void CSplashDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) timing_.Shown(clock_.tickCount());
}

void CSplashDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (picture_.isNull()) picture_ = LoadBitmap(kSplashBitmap);
    painter.drawPixmap(0, 0, picture_);
    const QWidget* messageRect = FindControl(*this, kSplashMessage);
    if (message_.isEmpty() || !messageRect) return;
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(messageRect->geometry(), Qt::AlignRight | Qt::AlignVCenter, message_);
}

void CSplashDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    timing_.Clicked();
    if (waiting_) waiting_->quit();
    done(QDialog::Accepted);
}

void CSplashDialog::keyPressEvent(QKeyEvent* event) {
    // Enter ends the box as its OK button would, hidden as that button is.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return done(QDialog::Accepted);
    QDialog::keyPressEvent(event);
}

} // namespace pexora::qt
