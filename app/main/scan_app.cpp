/*
 * Brings the program up in a fixed order, runs the main window modally on the stack of
 * InitInstance, and takes everything down in ExitInstance. Run calls the two in turn, and the
 * destructor calls the exit step again, which a flag turns into a no-op. The service windows live
 * in one structure that the context, the scanner connection and the batch queue point into, so it
 * has to outlast them. The pointer to the main window is set only around its modal loop, and the
 * callbacks test it.
 */
#include "app/main/scan_app.h"

#include <QApplication>
#include <QTimer>

#include "app/core/batch/batch_queue.h"
#include "app/core/batch/headless_scan.h"
#include "app/core/model/model_tables.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scanner/scanner_connection.h"
#include "app/core/util/registry_reader.h"
#include "app/main/main_window.h"
#include "app/qt/device_wait.h"
#include "app/qt/export_dialogs.h"
#include "app/qt/file_dialog.h"
#include "app/qt/jpeg_out_dialog.h"
#include "app/qt/message_box.h"
#include "app/qt/modifier_keys.h"
#include "app/qt/progress_dialog.h"
#include "app/qt/scanner_select_dialog.h"
#include "app/qt/single_instance.h"
#include "app/qt/splash_dialog.h"
#include "app/qt/worker_call.h"

namespace pexora::app {
namespace {

QString Text(const core::CoreContext& context, int id) { return QString::fromStdString(context.LoadString(id)); }

// The busy cursor of the start-up; it goes before the main window comes, which shows its own
// cursors, and while a question is asked (message_box.h).
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { Restore(); }
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The flag lets
    // the explicit call and the destructor both run, and the destructor covers the early returns.
    void Restore() {
        if (shown_) QApplication::restoreOverrideCursor();
        shown_ = false;
    }

private:
    bool shown_ = true;
};

} // namespace

// The program's own services: the windows that ask, answer and report for the core.
struct CScanApp::Services {
    // Loads the title through the context, so the context must already be constructed; the member
    // order in CScanApp sees to that.
    explicit Services(core::CoreContext& context) : messages(Text(context, core::text::kApplicationTitle)) {}

    qt::QtMessageService messages;
    qt::QtScannerChooser chooser;
    qt::QtFileDialogs fileDialogs;
    qt::QtModifierKeys modifierKeys;
    qt::QtProgressRunner progress;
    qt::QtOutputFileDialog outputDialog;
    // The real clock, whose sleeps on the user-interface thread are waits in an event loop.
    qt::EventLoopClock clock{platform::realClock()};
    // These three stay null until InitInstance has a connected scanner to build them with.
    std::unique_ptr<core::RunnerScanDialog> scanDialog;
    std::unique_ptr<qt::RunnerExportDialog> exportDialog;
    std::unique_ptr<core::FrameStoreBatchFrames> batchFrames;
};

CScanApp::CScanApp(ScanAppSetup setup)
    : setup_(std::move(setup)), services_(std::make_unique<Services>(context_)) {
    // A clock or message service from the setup takes precedence over the program's own. File
    // dialogs and modifier keys have no such override.
    context_.clock.put(setup_.clock ? *setup_.clock : services_->clock);
    context_.setMessageService(setup_.messages ? setup_.messages : &services_->messages);
    context_.setFileDialogs(&services_->fileDialogs);
    context_.setModifierKeys(&services_->modifierKeys);
}

CScanApp::~CScanApp() { ExitInstance(); }

int CScanApp::Run() {
    InitInstance();
    return ExitInstance();
}

void CScanApp::Trace(std::string_view step) const {
    if (setup_.trace) setup_.trace(step);
}

// The result is inverted: holding the lock object means this is the only copy, so false lets the
// start go on.
bool CScanApp::CheckSingleInstance() {
    instance_ = qt::AcquireSingleInstance(setup_.instanceName,
                                          setup_.instanceFolder ? *setup_.instanceFolder : qt::InstanceFolder());
    return !instance_;
}

bool CScanApp::InitInstance() {
    if (CheckSingleInstance()) {
        Trace("another copy runs");
        return false;
    }
    WaitCursor wait;
    identity_ = InitIdentity(context_.strings());
    core::SetRegistryRoot(context_, core::kLocalMachineRoot);
    core::SetRegistryBaseKey(context_, core::text::kRegistryBaseKey);

    qt::CSplashDialog splash(context_.clock.get(), qt::kStartupSplashMilliseconds, Text(context_, qt::kStartupSplashMessage));
    splash.ShowNow([this] { Trace("splash shown"); });

    core::ScannerChooser& chooser = setup_.chooser ? *setup_.chooser : services_->chooser;
    connection_ = setup_.libraryStandIn
                      ? std::make_unique<core::ScannerConnection>(context_, chooser, *setup_.libraryStandIn)
                      : std::make_unique<core::ScannerConnection>(context_, chooser, setup_.libraryModule);
    // The library finds and opens the scanner on a worker, the splash painting meanwhile.
    bool connected = false;
    // The worker writes connected through a reference and it is read on the next line, so this
    // call has to last until the job is done.
    qt::RunOnWorker([&] { connected = connection_->ConnectScanners(); });
    // connection_ stays set on this path, so the exit step still deletes the scanners and unloads
    // the library.
    if (!connected) {
        Trace("not connected");
        splash.Dismiss();
        Trace("splash closed");
        return false;
    }
    Trace("connected");

    core::CScanner& scanner = *connection_->GetCurrentScanner();
    services_->scanDialog = std::make_unique<core::RunnerScanDialog>(context_, scanner, services_->progress);
    services_->exportDialog = std::make_unique<qt::RunnerExportDialog>(context_, services_->progress);
    services_->batchFrames = std::make_unique<core::FrameStoreBatchFrames>(context_, context_.frames());
    // The queue gets plain pointers to objects that services_ or the setup owns, so it must be
    // destroyed before them.
    core::BatchServices batch;
    batch.outputDialog = setup_.outputDialog ? setup_.outputDialog : &services_->outputDialog;
    batch.scan = services_->scanDialog.get();
    batch.exporter = services_->exportDialog.get();
    batch.frames = services_->batchFrames.get();
    batch.notifyMainWindow = [this](int command) {
        // A command sent before the window exists or after its loop has ended is dropped.
        if (mainWindow_) mainWindow_->Commands().Send(command);
    };
    batch_ = std::make_unique<core::CBatchQueue>(context_, scanner, std::move(batch));
    Trace("batch queue");

    splash.Dismiss();
    Trace("splash closed");
    core::LoadPreferences(context_);
    Trace("preferences");
    core::SetupModelTables(context_, context_.currentModelType);
    Trace("model tables");

    wait.Restore();
    CPQDlog window(context_, scanner);
    window.SetTrace([this](std::string_view step) { Trace(step); });
    window.SetBatchQueue(batch_.get());
    mainWindow_ = &window;
    // Installed once mainWindow_ is set, so a call during the loop finds the window to raise.
    instance_->Listen([this] { Raise(); });
    // The zero timer fires inside exec's event loop, after exec has shown the window. A
    // RequestClose made earlier could only set the flag, and it is honoured here. With the window
    // as context object, the timer cannot fire after the window is gone.
    QTimer::singleShot(0, &window, [this, &window] {
        Trace("main window shown");
        if (setup_.mainWindowShown) setup_.mainWindowShown(window);
        if (closeRequested_) window.close();
    });
    window.exec();
    // Cleared while the window still exists, so Raise, RequestClose and the batch queue's notices
    // cannot reach it once it leaves scope.
    mainWindow_ = nullptr;
    Trace("main window closed");
    return false;
}

// Each part is taken down only if start-up got that far: when another copy runs, just the final
// step is traced. The instance lock goes last, so a new copy cannot start while this one still
// holds the scanner library.
int CScanApp::ExitInstance() {
    if (exited_) return 0;
    exited_ = true;
    if (connection_) {
        connection_->DeleteScanners();
        Trace("session deleted");
        connection_->UnloadScannerLibrary();
        Trace("library ended");
    }
    if (batch_) {
        batch_.reset();
        Trace("batch queue destroyed");
    }
    if (instance_) {
        instance_->Release();
        instance_.reset();
        Trace("instance released");
    }
    Trace("exit");
    return 0;
}

void CScanApp::Raise() {
    if (!mainWindow_) return;
    Trace("raised");
    // Raising alone does not bring back a minimised window, so it is restored first.
    if (mainWindow_->isMinimized()) mainWindow_->showNormal();
    mainWindow_->raise();
    mainWindow_->activateWindow();
}

void CScanApp::RequestClose() {
    // The flag is set first, so a request that finds no visible window is kept for the start-up
    // timer, which then closes the window.
    closeRequested_ = true;
    if (mainWindow_ && mainWindow_->isVisible()) mainWindow_->close();
}

} // namespace pexora::app
