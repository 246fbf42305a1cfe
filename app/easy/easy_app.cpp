/*
 * Runs the easy program from the check for another copy to the release of its lock, all inside
 * InitInstance. The context is filled first, then the scanner connection, then the wizard, which
 * works on both by reference; they are taken down in the reverse order. RequestClose and Raise can
 * arrive at various moments, so they go by sheet_, which is set only while the wizard exists.
 */
#include "app/easy/easy_app.h"

#include <QApplication>
#include <QTimer>

#include "app/core/frames/frame_store.h"
#include "app/core/model/model_tables.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scanner/scanner_connection.h"
#include "app/core/util/registry_reader.h"
#include "app/easy/easy_library_scanner.h"
#include "app/easy/wizard/easy_wizard.h"
#include "app/qt/file_dialog.h"
#include "app/qt/message_box.h"
#include "app/qt/modifier_keys.h"
#include "app/qt/scanner_select_dialog.h"
#include "app/qt/single_instance.h"
#include "app/qt/splash_dialog.h"
#include "app/qt/worker_call.h"

namespace pexora::easy {

namespace {

constexpr int kApplicationTitle = 57344;

QString Text(const core::CoreContext& context, int id) { return QString::fromStdString(context.LoadString(id)); }

// No scanner is ever chosen in this program: every model-9 scanner gets its session.
class NoChoice final : public core::ScannerChooser {
public:
    int DoModal(core::ScannerSelectModel&) override { return core::kIdCancel; }
};

} // namespace

struct CEasyApp::Services {
    explicit Services(core::CoreContext& context) : messages(Text(context, kApplicationTitle)) {}
    qt::QtMessageService messages;
    qt::QtFileDialogs fileDialogs;
    qt::QtModifierKeys modifierKeys;
    NoChoice chooser;
};

// Services loads its title from context_, so the context has to be declared before services_ in
// the class. Entries left out of the setup keep the defaults.
CEasyApp::CEasyApp(EasyAppSetup setup)
    : setup_(std::move(setup)), context_(core::EasyProgramProfile()), services_(std::make_unique<Services>(context_)) {
    if (setup_.clock) context_.clock.put(*setup_.clock);
    if (setup_.programFolder) context_.programFolder = *setup_.programFolder;
    context_.setMessageService(setup_.messages ? setup_.messages : &services_->messages);
    context_.setFileDialogs(&services_->fileDialogs);
    context_.setModifierKeys(&services_->modifierKeys);
}

CEasyApp::~CEasyApp() = default;

int CEasyApp::Run() {
    InitInstance();
    return 0;
}

void CEasyApp::Trace(std::string_view step) const {
    if (setup_.trace) setup_.trace(step);
}

bool CEasyApp::CheckSingleInstance() {
    // A null result means that another copy holds the lock. Otherwise instance_ keeps the lock
    // until ShutDown.
    instance_ = qt::AcquireSingleInstance(setup_.instanceName,
                                          setup_.instanceFolder ? *setup_.instanceFolder : qt::InstanceFolder());
    return !instance_;
}

bool CEasyApp::InitInstance() {
    if (CheckSingleInstance()) {
        Trace("another copy runs");
        return false;
    }
    // Root and base key come before the folder and preference steps, so that registry reads made
    // from there on find them in the context.
    core::SetRegistryRoot(context_, core::kLocalMachineRoot);
    core::SetRegistryBaseKey(context_, core::text::kRegistryBaseKey);
    // With a HomePath the whole chain to Prefs/Velto is made, model folder included, so the
    // settings never land in the program's own folder merely because that folder was missing.
    core::MakePrefsFolder(context_);
    core::LoadPreferences(context_);
    Trace("preferences loaded");

    qt::CSplashDialog splash(context_.clock.get(), qt::kStartupSplashMilliseconds, Text(context_, qt::kStartupSplashMessage));
    splash.ShowNow([this] { Trace("splash shown"); });

    connection_ = setup_.libraryStandIn
                      ? std::make_unique<core::ScannerConnection>(context_, services_->chooser, *setup_.libraryStandIn)
                      : std::make_unique<core::ScannerConnection>(context_, services_->chooser, setup_.libraryModule);
    const auto makeScanner = [](core::CoreContext& context, const core::ScannerLibraryApi& library, std::int16_t index,
                                const ScannerInfo& info, const HostCallbacks& host) -> std::unique_ptr<core::CScanner> {
        return std::make_unique<core::CEasyLibraryScanner>(context, library, index, info, host);
    };
    // The library finds and opens the scanners on a worker, the splash painting meanwhile.
    bool connected = false;
    // The worker writes connected through a reference and the next line reads it, so this relies
    // on RunOnWorker returning only once the work is done.
    qt::RunOnWorker([&] { connected = connection_->ConnectScannersOfModel(kEasyModelType, makeScanner); });
    Trace(connected ? "connected " + std::to_string(connection_->ScannerCount()) : std::string("not connected"));
    splash.Dismiss();
    Trace("splash closed");
    if (!connected) {
        // The connection object exists even when no scanner was found, so the full shutdown is
        // needed here too, for the library as well as for the lock.
        ShutDown();
        return false;
    }
    core::SetupModelTables(context_, kEasyModelType);
    context_.frames().GetJobStore().CreateFolders();

    EasyWizardSettings settings;
    SettingsFromPreferences(context_.GetPreferences(), settings);
    {
        // The sheet holds a reference to the current scanner. The enclosing block destroys it
        // before ShutDown deletes the sessions.
        C7146EasySheet sheet(context_, *connection_->GetCurrentScanner(), settings, {setup_.outputDialog});
        sheet_ = &sheet;
        // Listening starts only after sheet_ is set, because Raise does nothing without a sheet.
        instance_->Listen([this] { Raise(); });
        // A zero timer is merely queued here and fires once an event loop runs, which is the modal
        // one inside DoModal. Tied to the window, it is dropped if the window goes first.
        QTimer::singleShot(0, &sheet.Window(), [this, &sheet] {
            Trace("wizard shown");
            if (setup_.wizardShown) setup_.wizardShown(sheet);
            // A close request that came before the window was visible has only left its flag, so
            // it is carried out here.
            if (closeRequested_) sheet.Window().reject();
        });
        const int result = sheet.DoModal();
        Trace(result == ui::kWizardOk ? "wizard done" : "wizard cancelled");
        SettingsToPreferences(settings, context_.GetPreferences());
        core::SavePreferences(context_);
        Trace("preferences saved");
        // Cleared while the sheet still exists, so that Raise and RequestClose cannot reach a
        // window being destroyed.
        sheet_ = nullptr;
    }
    Trace("frames released");
    ShutDown();
    return false;
}

// Serves both the failed start and the normal end. The scanners were built on the library's
// interface, so they go before the library is unloaded. The lock is given up after both, which
// keeps a second copy from starting while the library is still in use.
void CEasyApp::ShutDown() {
    if (connection_) {
        connection_->DeleteScanners();
        Trace("sessions deleted");
        connection_->UnloadScannerLibrary();
        Trace("library ended");
        connection_.reset();
    }
    if (instance_) {
        instance_->Release();
        instance_.reset();
    }
    Trace("exit");
}

void CEasyApp::Raise() {
    if (!sheet_) return;
    Trace("raised");
    QWidget& window = sheet_->Window();
    // showNormal is kept for a minimised window, since it would also undo a maximised one.
    if (window.isMinimized()) window.showNormal();
    window.raise();
    window.activateWindow();
}

void CEasyApp::RequestClose() {
    // The flag is set in either case; InitInstance looks at it as soon as the wizard's loop runs,
    // which covers a request made during start-up.
    closeRequested_ = true;
    if (sheet_ && sheet_->Window().isVisible()) sheet_->Window().reject();
}

} // namespace pexora::easy
