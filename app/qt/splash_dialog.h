// The splash and the about box: one frameless dialog on template 3000 showing our picture
// (bitmap 1000) and, for the splash, a message painted white and right-aligned in the rectangle
// of control 2543. Both keep a minimum display time, waited out with the event loop running, so
// the program keeps painting and answering meanwhile: the modeless splash waits when it is
// dismissed; the modal about box, closed by Enter, Escape or its close command before its time,
// stays until the time has passed. A click closes either at once.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QTimer>

#include <functional>

#include "app/qt/splash_timing.h"
#include "platform/clock.h"

class QEventLoop;

namespace pexora::qt {

inline constexpr int kSplashTemplate = 3000;
inline constexpr int kSplashOk = 1;
inline constexpr int kSplashMessage = 2543;
inline constexpr int kSplashPicture = 2000;
inline constexpr int kSplashBitmap = 1000;

inline constexpr std::uint32_t kStartupSplashMilliseconds = 2500;
inline constexpr std::uint32_t kAboutBoxMilliseconds = 25000;
inline constexpr int kStartupSplashMessage = 9086;   // "セットアップ中です"

class CSplashDialog final : public QDialog {
    Q_OBJECT
public:
    // Modeless without a parent (the splash), modal with one (the about box, run with exec()).
    CSplashDialog(platform::Clock& clock, std::uint32_t minimumMilliseconds, QString message, QWidget* parent = nullptr);
    ~CSplashDialog() override;

    // The modeless splash: shows itself and paints at once; its minimum display time counts from
    // the end of the painting. shown (may be empty) is called at that moment, just before the count
    // starts.
    void ShowNow(const std::function<void()>& shown = {});
    // The modeless splash goes: it stays until its minimum has passed (a click ends the wait
    // early), the event loop running meanwhile, then hides.
    void Dismiss();

    // What is left of the minimum display time now.
    std::uint32_t Remaining() const { return timing_.Remaining(clock_.tickCount()); }
    const SplashTiming& Timing() const { return timing_; }
    const QString& Message() const { return message_; }

    // Ends the modal box; before its minimum (without a click) it ends once the minimum is reached.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    platform::Clock& clock_;
    SplashTiming timing_;
    QString message_;
    QPixmap picture_;
    QEventLoop* waiting_ = nullptr;   // while Dismiss waits
    QTimer endTimer_;                 // a modal end put off until the minimum has passed
    int pendingResult_ = QDialog::Rejected;
};

} // namespace pexora::qt
