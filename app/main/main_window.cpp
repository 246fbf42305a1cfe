/*
 * Runs the main window: it puts one page on each tab and joins the pages to the scanner, the frame
 * store and the preferences. The constructor calls InitDialog, which builds the controls'
 * behaviour and ends by restoring the stored layout and film. The chosen film lives in
 * formatPosition_, holderIndex_ and filmTypeIndex_; ApplyFilmFormat carries it to the combo boxes,
 * the context, the frame store and the pages. Control states are renewed by a timer through Tick.
 * Closing passes through CanClose, where a page can refuse, and ends in Destroy, which does its
 * work once.
 */
#include "app/main/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QWheelEvent>

#include <algorithm>

#include "app/core/core_context.h"
#include "app/core/correction/correct_job_store.h"
#include "app/core/correction/tone_table.h"
#include "app/core/frames/frame_store.h"
#include "app/core/home/home_folder.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scan/frame_store_frames.h"
#include "app/core/scan/device_progress.h"
#include "app/core/scanner/scanner.h"
#include "app/core/util/documents.h"
#include "app/core/util/version.h"
#include "app/main/models/main_window_layout.h"
#include "app/main/models/main_window_states.h"
#include "app/main/pages/correct_page.h"
#include "app/main/models/wizard_setting.h"
#include "app/main/pages/exposure_page.h"
#include "app/main/pages/gem_page.h"
#include "app/main/pages/index_page.h"
#include "app/main/pages/preview_page.h"
#include "app/qt/controls/help_text_tracker.h"
#include "app/qt/controls/lock_tab_ctrl.h"
#include "app/qt/device_wait.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/display.h"
#include "app/qt/progress_dialog.h"
#include "app/qt/resource_images.h"
#include "app/qt/splash_dialog.h"

namespace pexora::app {
namespace {

using qt::FindControl;

constexpr int kGroupBox = 2024;
constexpr int kHelpFrame = 2142;
constexpr int kSizeGrip = 2134;
constexpr int kWindowIcon = 4014;
constexpr int kPreviewImageView = 2356;          // shows its own text in the help line
constexpr int kWizardNext = 12324;
constexpr int kWizardBack = 12323;
constexpr int kWizardNextHelp = 2540;            // "次の画面に進みます"
constexpr int kWizardBackHelp = 2541;            // "前の画面に戻ります"
constexpr int kHelpFolder = 9162;                // "Help"
constexpr int kHelpPage = 9194;                  // "index.html"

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

// The pages that close, in their order, with their steps' names.
constexpr std::pair<int, std::string_view> kClosingPages[] = {
    {mainui::kIndexTab, "index page closed"},
    {mainui::kPreviewTab, "preview page closed"},
    {mainui::kCorrectionTab, "correction page closed"},
    {mainui::kExposureTab, "exposure page closed"},
};
// The pages that reload with the others and may take the mouse wheel.
constexpr int kReloadedPages[] = {mainui::kIndexTab, mainui::kPreviewTab, mainui::kCorrectionTab,
                                  mainui::kExposureTab};

// Set by the constructor and cleared by the destructor, there only if it still points to the
// window being destroyed. Instance() therefore gives null before the first window and after the
// last.
CPQDlog* g_mainWindow = nullptr;

QString Text(const core::CoreContext& context, int id) { return QString::fromStdString(context.LoadString(id)); }

// For a top-level window pos() is the outer corner, frame included, while size() leaves the frame
// out. The result is thus neither geometry() nor frameGeometry(), and code that applies such a
// rectangle has to use move and resize.
core::Rect PlaceOf(const QWidget& window) { return qt::ToRect(QRect(window.pos(), window.size())); }

// The tab control is ours; every other control is the builder's.
QWidget* MakeTabControl(const resources::ControlTemplate& control, QWidget& parent) {
    return control.id == kTabControl ? new qt::CLockTabCtrl(&parent) : nullptr;
}

} // namespace

// The preview page's calls into the window.
class CPQDlog::PreviewHost final : public PreviewPageHost {
public:
    // The window passes itself in from its own initializer list, when it is not fully built, so
    // only the reference may be stored here.
    explicit PreviewHost(CPQDlog& window) : window_(window) {}
    bool PreviewCurrentFrame(bool selectPreviewTab) override { return window_.PreviewCurrentFrame(selectPreviewTab); }
    bool PreviewFrames(std::int32_t frameIndex, bool afPoint, bool manualFocus, std::int32_t x, std::int32_t y) override {
        return window_.PreviewFrames(frameIndex, afPoint, manualFocus, x, y);
    }
    bool PreviewFrameArea(bool afPoint, bool manualFocus, std::int32_t x, std::int32_t y) override {
        return window_.PreviewFrameArea(afPoint, manualFocus, x, y);
    }
    bool ManualFocus(core::CFrameSetting& setting, std::int32_t x, std::int32_t y) override {
        core::CManualFocusProgress focus(window_.context_, window_.Progress(), window_.scanner_, setting, x, y);
        // The focusing runs as a modal progress; any ending other than kIdOk is reported as false.
        return window_.Progress().RunModal(focus) == core::kIdOk;
    }
    void RebuildFramesForHolder() override { window_.RebuildFramesForHolder(); }
    void SelectIndexFrame(std::int32_t index) override {
        // The cast gives null both for a missing page and for one of another type, and the request
        // is then dropped.
        if (auto* indexPage = dynamic_cast<CPQIndexPage*>(window_.Page(mainui::kIndexTab))) indexPage->SelectFrame(index);
    }

private:
    CPQDlog& window_;
};

CPQDlog::CPQDlog(core::CoreContext& context, core::CScanner& scanner, QWidget* parent)
    : QDialog(parent), context_(context), scanner_(scanner), previewHost_(std::make_unique<PreviewHost>(*this)) {
    const core::ModelConfig& config = context_.modelConfig;
    // These defaults hold only until RestoreLayoutFromPreferences copies the stored words over
    // them.
    holderIndex_.fill(1);   // "without glass"
    for (int position = 0; position < core::kFormatSlots; ++position)
        filmTypeIndex_[static_cast<std::size_t>(position)] = core::GetDefaultFilmTypeIndex(config, position);
    g_mainWindow = this;
    if (const auto* dialogTemplate = resources::FindDialogTemplate(kMainWindowTemplate))
        qt::BuildDialog(*this, *dialogTemplate, MakeTabControl);
    setMinimumSize(mainui::kMinimumClient, mainui::kMinimumClient);
    InitDialog();
}

CPQDlog::~CPQDlog() {
    // Taken off first, so that no key press is filtered through this window while Destroy takes it
    // down.
    qApp->removeEventFilter(this);
    Destroy();
    if (g_mainWindow == this) g_mainWindow = nullptr;
}

CPQDlog* CPQDlog::Instance() { return g_mainWindow; }

void CPQDlog::InitDialog() {
    core::MakePrefsFolder(context_);
    core::BuildContrastTable();
    Frames().Init(scanner_, &commands_);
    core::CCorrectJobStore(context_).CreateCorrectJobFolder();   // the job store made its folders in Init

    // The window menu exists only when the About text could be loaded, which is why
    // contextMenuEvent tests windowMenu_.
    if (const QString about = Text(context_, kAboutItemText); !about.isEmpty()) {
        windowMenu_ = new QMenu(this);
        windowMenu_->addSeparator();
        QAction* item = windowMenu_->addAction(about, this, &CPQDlog::ShowAboutBox);
        item->setData(kAboutItem);
    }
    setWindowIcon(qt::LoadIcon(kWindowIcon));

    // The window's own controls have no menus of their own: a right click or the Menu key on any
    // of them opens the window menu (a combo box would otherwise keep the request to itself).
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) control->installEventFilter(this);
    BuildTabs();
    if (QWidget* service = FindControl(*this, kServiceButton)) service->hide();
    SetButtonIcons();
    SetupHelpTexts();
    if (auto* help = qt::Control<QAbstractButton>(*this, kHelpButton))
        connect(help, &QAbstractButton::clicked, this, &CPQDlog::OpenHelp);
    if (auto* service = qt::Control<QAbstractButton>(*this, kServiceButton))
        connect(service, &QAbstractButton::clicked, this, [this] { scanner_.ServiceCommand(); });
    // Connected only after BuildTabs, because QTabWidget sends currentChanged when its first tab
    // is added. OnTabChanged would otherwise activate a page while the others are still being
    // made.
    if (qt::CLockTabCtrl* tabs = Tabs()) connect(tabs, &QTabWidget::currentChanged, this, &CPQDlog::OnTabChanged);
    accelerators_ = std::make_unique<qt::CAccelHelper>();
    accelerators_->Load(this);
    qApp->installEventFilter(this);

    ConnectFilmAndDevices();
    controlTimer_.setInterval(kControlTimerMilliseconds);
    connect(&controlTimer_, &QTimer::timeout, this, &CPQDlog::Tick);
    controlTimer_.start();

    FillFilmFormats();
    // Must come last: it selects in the combo box filled just above and sends notices to the pages
    // that BuildTabs made.
    RestoreLayoutFromPreferences();
}

qt::CLockTabCtrl* CPQDlog::Tabs() const { return qt::Control<qt::CLockTabCtrl>(*this, kTabControl); }

core::CFrameStore& CPQDlog::Frames() const { return context_.frames(); }

void CPQDlog::Trace(std::string_view step) const {
    if (trace_) trace_(step);
}

// ---- tabs and pages ----

MainWindowPage* CPQDlog::MakeIndexPage(QWidget& tabs) {
    auto* page = new CPQIndexPage(context_, &tabs);
    page->runIndexScan = [this] { IndexScan(); };
    page->openPreview = [this] {
        SelectTab(mainui::kPreviewTab);
        // SelectTab shows the page without activating it, so the preview page is told here to load
        // its image again.
        NotifyPages({mainui::kPreviewTab}, PageNotice::ReloadImage);
    };
    // The answer is -1 while no index scan is running.
    page->lastScannedFrame = [this] { return runningIndexScan_ ? runningIndexScan_->GetLastScannedFrame() : -1; };
    page->SetProgressRunner(&Progress());
    return page;
}

MainWindowPage* CPQDlog::MakeExposurePage(QWidget& tabs) {
    auto* page = new CExposurePage(context_, &tabs);
    page->SetPreviewer([this] { PreviewCurrentFrame(false); });
    return page;
}

MainWindowPage* CPQDlog::MakeGemPage(QWidget& tabs) {
    auto* page = new CGemPage(context_, &tabs);
    page->SetPreviewer([this] { PreviewCurrentFrame(false); });
    // Made at the first call and kept by the window, as the callback below hands out *pageFrames_
    // each time the page asks for its services.
    if (!pageFrames_) pageFrames_ = std::make_unique<core::FrameStoreFrames>(context_);
    page->SetScanServices([this] {
        return std::optional<core::ProgressServices>(
            core::ProgressServices{context_, scanner_, Progress(), *pageFrames_, &commands_, nullptr});
    });
    return page;
}

MainWindowPage* CPQDlog::MakeCorrectionPage(QWidget& tabs) {
    auto* page = new CPQCorrectPage(context_, &tabs, this);
    page->previewCurrentFrame = [this] { PreviewCurrentFrame(false); };
    page->rebuildFramesForHolder = [this] { RebuildFramesForHolder(); };
    page->selectIndexFrame = [this](std::int32_t index) {
        if (auto* indexPage = dynamic_cast<CPQIndexPage*>(Page(mainui::kIndexTab))) indexPage->SelectFrame(index);
    };
    page->mainWindowEnabled = [this] { return isEnabled(); };
    return page;
}

void CPQDlog::BuildTabs() {
    qt::CLockTabCtrl* tabs = Tabs();
    if (!tabs) return;
    // While this is set, RebuildFramesForHolder reloads no page but the index page.
    buildingTabs_ = true;
    tabs->clear();
    for (std::size_t tab = 0; tab < pages_.size(); ++tab) {
        MainWindowPage* page = nullptr;
        switch (tab) {
        case mainui::kIndexTab: page = MakeIndexPage(*tabs); break;
        case mainui::kExposureTab: page = MakeExposurePage(*tabs); break;
        case mainui::kGemTab: page = MakeGemPage(*tabs); break;
        case mainui::kCorrectionTab: page = MakeCorrectionPage(*tabs); break;
        case mainui::kPreviewTab: page = new CPQTrimPage(context_, *previewHost_, tabs); break;
        // A tab without a page class of its own gets a plain MainWindowPage, so every entry of
        // pages_ is filled.
        default: page = new MainWindowPage(tabs); break;
        }
        // The page's own background has no help text, whatever the tab control's is.
        qt::SetControlId(*page, 0);
        page->setContentsMargins(mainui::kMainMargin, mainui::kMainMargin, mainui::kMainMargin, mainui::kMainMargin);
        pages_[tab] = page;
        tabs->addTab(page, Text(context_, kTabLabels[tab]));
    }
    buildingTabs_ = false;
    // Tick leaves the control states alone until this is set. It stays unset when the template has
    // no tab control, because of the early return above.
    controlsReady_ = true;
}

MainWindowPage* CPQDlog::Page(int tab) const {
    // CurrentTab gives -1 without a tab control; that and any other number outside pages_ yields
    // null. Callers can pass a tab number on unchecked and test the pointer.
    return tab >= 0 && static_cast<std::size_t>(tab) < pages_.size() ? pages_[static_cast<std::size_t>(tab)] : nullptr;
}

WizardCorrectionSteps* CPQDlog::WizardCorrection() { return dynamic_cast<CPQCorrectPage*>(Page(mainui::kCorrectionTab)); }

const FrameSelection* CPQDlog::Selection() const { return dynamic_cast<const FrameSelection*>(Page(mainui::kIndexTab)); }

int CPQDlog::CurrentTab() const {
    const qt::CLockTabCtrl* tabs = Tabs();
    return tabs ? tabs->currentIndex() : -1;
}

void CPQDlog::SelectTab(int tab) {
    qt::CLockTabCtrl* tabs = Tabs();
    // Choosing the tab that is already current does nothing at all, so ShowCurrentPage is not run
    // for it either.
    if (!tabs || tab < 0 || tab >= tabs->count() || tab == tabs->currentIndex()) return;
    // Chosen by the program: the page is shown without its activation.
    selectingTab_ = true;
    // setCurrentIndex sends currentChanged before it returns. OnTabChanged then sees selectingTab_
    // and leaves, so the page is not activated and ShowCurrentPage runs once, from here.
    tabs->setCurrentIndex(tab);
    selectingTab_ = false;
    ShowCurrentPage();
}

void CPQDlog::OnTabChanged() {
    if (selectingTab_) return;
    if (MainWindowPage* page = Page(CurrentTab())) page->Activate();
    ShowCurrentPage();
}

// Runs after each real tab change, whether made by the user or by the program. A holder type that
// has changed since is thus noticed when the user moves to another page, and the frames are
// rebuilt before work goes on there.
void CPQDlog::ShowCurrentPage() {
    // The tab control shows the current page and hides the others.
    if (Frames().CheckHolderTypeChanged()) RebuildFramesForHolder();
}

void CPQDlog::ReloadPages() {
    for (int tab : kReloadedPages)
        if (MainWindowPage* page = Page(tab)) page->Reload();
}

void CPQDlog::RebuildFramesForHolder() {
    Frames().RebuildFramesKeepJobs(context_.GetCurrentFilmFormat(), context_.GetCurrentGlass(),
                                   context_.GetCurrentFilmType());
    for (int tab : kReloadedPages) {
        // The remaining pages are left out while BuildTabs is still at work; once it has finished,
        // all of kReloadedPages are reloaded.
        if (tab != mainui::kIndexTab && buildingTabs_) continue;
        if (MainWindowPage* page = Page(tab)) page->Reload();
    }
}

void CPQDlog::SetButtonIcons() {
    for (const ButtonIcon& entry : kButtonIcons)
        if (auto* button = qt::Control<QAbstractButton>(*this, entry.control)) button->setIcon(qt::LoadIcon(entry.icon));
}

// ---- the help line ----

void CPQDlog::SetupHelpTexts() {
    auto* line = qt::Control<QLabel>(*this, kHelpText);
    if (!line) return;
    helpTracker_ = std::make_unique<qt::CHelpTextTracker>(*line, *this, context_.strings());
    // The text is put together once, with the model name and firmware version the scanner gives at
    // this moment.
    helpTracker_->AddText(kHelpText, mainui::VersionHelpText(context_.strings(), scanner_.GetModelName(),
                                                             core::GetProgramVersion(), scanner_.GetFirmwareVersion()));
    helpTracker_->AddWindowTextId(kPreviewImageView);
    helpTracker_->AddText(kWizardNext, context_.LoadString(kWizardNextHelp));
    helpTracker_->AddText(kWizardBack, context_.LoadString(kWizardBackHelp));
}

void CPQDlog::OpenHelp() {
    const auto page = core::GetHomeFolder(context_) / context_.LoadString(kHelpFolder) / context_.LoadString(kHelpPage);
    core::OpenDocument(context_, page, nullptr);
}

// ---- the timer ----

void CPQDlog::Tick() {
    if (qt::DeviceWaitUnderWay()) return;   // the states are read at the next tick
    // A hidden window skips the control states, but the help line below is still served.
    if (controlsReady_ && isVisible()) {
        UpdateControlStates();
        UpdateOptionButtons();
    }
    if (helpTracker_) {
        helpTracker_->SetFixedText({});
        helpTracker_->Update();
    }
}

void CPQDlog::UpdateControlStates() {
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    const FrameSelection* selection = Selection();
    // Without an index page the selection is empty, so the states are computed for zero selected
    // frames.
    const std::vector<std::int32_t> selected = selection ? selection->SelectedFrames() : std::vector<std::int32_t>{};
    const auto checked = [this](int id) {
        const auto* button = qt::Control<QAbstractButton>(*this, id);
        // A button that is missing from the template counts as not checked.
        return button && button->isChecked();
    };
    mainui::ControlStateInputs inputs;
    inputs.holderCarriesSeveralFrames = Frames().IsStripHolder();
    inputs.selectedFrames = static_cast<std::int32_t>(selected.size());
    inputs.customWizard = context_.modelConfig.customWizard == 1;
    inputs.rocOn = checked(kRocButton);
    inputs.gemOn = checked(kGemButton);
    inputs.exposureAdjusted = mainui::AnySelectedFrameExposureAdjusted(Frames(), format, selected);
    inputs.corrected = mainui::AnySelectedFrameCorrected(Frames(), format, selected);
    const mainui::ControlStates states = mainui::ComputeControlStates(inputs);

    // This runs at every tick, so setEnabled is called only where the state differs and a tick
    // without changes leaves these controls alone. Ids that the template lacks are skipped.
    for (const auto& [id, enabled] : states.controls)
        if (QWidget* control = FindControl(*this, id); control && control->isEnabled() != enabled) control->setEnabled(enabled);
    if (qt::CLockTabCtrl* tabs = Tabs()) {
        tabs->SetLocked(states.tabsLocked);
        for (int tab = 0; tab < mainui::kMainTabCount; ++tab)
            tabs->EnableTabWithColour(tab, states.tabs[static_cast<std::size_t>(tab)].enabled,
                                      states.tabs[static_cast<std::size_t>(tab)].colour);
    }
}

// ---- film and layout memory ----

std::int32_t CPQDlog::HolderIndex(std::int32_t position) const {
    // A position outside the table gives 0, the first entry, and not the 1 the constructor fills
    // in. Position -1, for example, never reaches the array.
    return position >= 0 && position < core::kFormatSlots ? holderIndex_[static_cast<std::size_t>(position)] : 0;
}

std::int32_t CPQDlog::FilmTypeIndex(std::int32_t position) const {
    return position >= 0 && position < core::kFormatSlots ? filmTypeIndex_[static_cast<std::size_t>(position)] : 0;
}

void CPQDlog::FillFilmFormats() {
    auto* combo = qt::Control<QComboBox>(*this, kFilmFormatCombo);
    if (!combo) return;
    const core::ModelConfig& config = context_.modelConfig;
    combo->clear();
    // The clamp keeps the loop inside the slots: a count of -1 adds nothing, and one above
    // kFormatSlots stops there. Every position gets an item, so the combo box index equals the
    // format position, and SaveLayoutToPreferences relies on that.
    for (std::int32_t position = 0; position < std::clamp(config.formatCount, 0, core::kFormatSlots); ++position)
        combo->addItem(Text(context_, core::FilmFormatNameId(core::GetFilmFormatCode(config, position))));
}

// Makes formatPosition_ the current film together with the holder and film type remembered for
// that position. The combo boxes are set first, then the context and frame store, then the pages;
// the caller only has to set formatPosition_ and the two index arrays beforehand.
void CPQDlog::ApplyFilmFormat() {
    const core::ModelConfig& config = context_.modelConfig;
    const std::int32_t position = formatPosition_;
    const std::int32_t holder = HolderIndex(position);
    const std::int32_t type = FilmTypeIndex(position);
    if (auto* formats = qt::Control<QComboBox>(*this, kFilmFormatCombo)) formats->setCurrentIndex(position);
    if (auto* types = qt::Control<QComboBox>(*this, kFilmTypeCombo)) {
        types->clear();
        // A slot whose id is zero adds no item to the list.
        for (std::int32_t i = 0; i < std::clamp(config.typeCount, 0, core::kTypeSlots); ++i)
            if (const core::FilmTypeId id = core::GetFilmTypeId(config, position, i)) types->addItem(Text(context_, id));
        types->setCurrentIndex(type);
    }
    if (auto* holders = qt::Control<QComboBox>(*this, kHolderCombo)) holders->setCurrentIndex(holder);
    // The context and the frame store take the new film before NotifyPages, so that a page reading
    // either of them on the notice finds the new values.
    context_.SetCurrentFilm(core::GetFilmFormatCode(config, position), core::CFrameStore::GlassFlagFromHolderIndex(holder),
                            core::GetFilmTypeCode(config, position, type));
    Frames().SetFilmForFormat(position, holder, type);
    // Has to be read before UpdateIndexTab, which can change the current tab; afterwards it could
    // no longer be told whether the user had been on the index tab.
    const bool wasOnIndexTab = CurrentTab() == mainui::kIndexTab;
    UpdateIndexTab();
    NotifyPages({mainui::kIndexTab, mainui::kPreviewTab, mainui::kCorrectionTab, mainui::kExposureTab},
                PageNotice::FilmFormatChanged);
    // UpdateIndexTab has moved a one-frame holder off the index tab.
    if (!Frames().IsStripHolder() && wasOnIndexTab) ReloadPage(mainui::kPreviewTab);
    UpdateOptionButtons();
    UpdateHolderCombo();
}

void CPQDlog::RestoreLayoutFromPreferences() {
    core::CPreferences& prefs = context_.GetPreferences();
    if (!qt::RestoreWindowRect(*this, prefs, core::pref::kSlotMainWindow)) resize(kDefaultWidth, kDefaultHeight);
    // Taken before the window is maximised, so that a later save from the maximised state still
    // has the normal rectangle.
    normalPlace_ = PlaceOf(*this);
    if (prefs.Word(core::pref::kMainMaximised) == 1) setWindowState(windowState() | Qt::WindowMaximized);

    // Held at 0 while the stored film is applied and set to 1 below, before ReloadPages.
    scanner_.refreshViaHook = 0;
    // The words have passed the model's tables (CPreferences::ApplyModelTables), so they address
    // formats and film types that exist.
    formatPosition_ = prefs.Word(core::pref::kSelectedFormat);
    for (int i = 0; i < core::pref::kFormatWordSlots; ++i) {
        filmTypeIndex_[static_cast<std::size_t>(i)] = prefs.Word(core::pref::kFilmTypeIndex + i);
        holderIndex_[static_cast<std::size_t>(i)] = prefs.Word(core::pref::kHolderIndex + i);
    }
    // Takes both index arrays, so it must follow the loop that fills them.
    Frames().LoadAllScanInfo(holderIndex_, filmTypeIndex_);

    const std::pair<int, core::PrefKey> options[] = {
        {kRocButton, core::pref::kRocOn}, {kGemButton, core::pref::kGemOn}, {kIceButton, core::pref::kIceOn}};
    // Only a word of exactly 1 checks the button; 0 or any other value leaves it unchecked.
    for (const auto& [control, word] : options)
        if (auto* button = qt::Control<QAbstractButton>(*this, control)) button->setChecked(prefs.Word(word) == 1);

    ApplyFilmFormat();
    scanner_.refreshViaHook = 1;
    ReloadPages();
}

void CPQDlog::SaveLayoutToPreferences() {
    core::CPreferences& prefs = context_.GetPreferences();
    // A combo box with nothing chosen has index -1; formatPosition_ then keeps its former value
    // instead of storing -1.
    if (const auto* formats = qt::Control<QComboBox>(*this, kFilmFormatCombo); formats && formats->currentIndex() >= 0)
        formatPosition_ = formats->currentIndex();
    const bool maximised = isMaximized();
    // A maximised or minimised window saves the last normal rectangle instead of its present one.
    // A window that stood at 100, 80 with 900 by 700 and was then maximised stores those four
    // numbers, and the next word records the maximising.
    prefs.SetWindowRect(core::pref::kSlotMainWindow, maximised || isMinimized() ? normalPlace_ : PlaceOf(*this));
    prefs.Word(core::pref::kMainMaximised) = maximised ? 1 : 0;
    prefs.Word(core::pref::kSelectedFormat) = formatPosition_;
    for (int i = 0; i < core::pref::kFormatWordSlots; ++i) {
        prefs.Word(core::pref::kFilmTypeIndex + i) = filmTypeIndex_[static_cast<std::size_t>(i)];
        prefs.Word(core::pref::kHolderIndex + i) = holderIndex_[static_cast<std::size_t>(i)];
    }
}

void CPQDlog::RememberNormalPlace() {
    // Maximising, minimising and full screen also cause move and resize events. Without this test
    // they would overwrite the normal place that SaveLayoutToPreferences needs.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        normalPlace_ = PlaceOf(*this);
}

// ---- closing ----

bool CPQDlog::CanClose() {
    // Saved before the pages are asked, so the preferences object holds the present layout even
    // when a page then refuses to close.
    SaveLayoutToPreferences();
    Trace("layout saved");
    for (const auto& [tab, step] : kClosingPages) {
        MainWindowPage* page = Page(tab);
        // The first page that refuses ends the closing. The pages before it have already done
        // their step and are asked again at the next attempt, so a CloseStep must bear being
        // repeated.
        if (page && !page->CloseStep()) return false;
        Trace(step);
    }
    return true;
}

void CPQDlog::closeEvent(QCloseEvent* event) {
    if (!CanClose()) return event->ignore();
    // QDialog answers the close of a visible window with reject, which by default calls done, and
    // done runs Destroy.
    QDialog::closeEvent(event);
}

void CPQDlog::done(int result) {
    QDialog::done(result);
    Destroy();
}

void CPQDlog::Destroy() {
    // Both done and the destructor come here. The flag lets the first call do the work, so the
    // frames are not freed twice and the preferences are not saved twice.
    if (destroyed_) return;
    destroyed_ = true;
    // Tick reads the frame store through UpdateControlStates, so the timer has to stop before
    // Frames().Free().
    controlTimer_.stop();
    helpTracker_.reset();
    Frames().Free();
    Trace("scan info written");
    // SaveLayoutToPreferences has only filled the preferences object; handing it on for saving is
    // left to this call, after the frame store has finished.
    core::SavePreferences(context_);
    Trace("preferences saved");
}

// ---- the window ----

void CPQDlog::LayoutControls() {
    QWidget* group = FindControl(*this, kGroupBox);
    QWidget* tabs = FindControl(*this, kTabControl);
    QWidget* frame = FindControl(*this, kHelpFrame);
    QWidget* grip = FindControl(*this, kSizeGrip);
    // These four controls are placed together or not at all, since the layout is computed from
    // three of them. The help text is optional and tested on its own below.
    if (!group || !tabs || !frame || !grip) return;
    const mainui::MainWindowLayout layout =
        mainui::LayoutMainWindow(width(), height(), qt::ToRect(group->geometry()), qt::ToRect(frame->geometry()),
                                 qt::ToRect(grip->geometry()));
    tabs->setGeometry(qt::ToQRect(layout.tabControl));
    group->setGeometry(qt::ToQRect(layout.groupBox));
    frame->setGeometry(qt::ToQRect(layout.helpFrame));
    if (QWidget* help = FindControl(*this, kHelpText)) help->setGeometry(qt::ToQRect(layout.helpText));
    grip->setGeometry(qt::ToQRect(layout.sizeGrip));
}

void CPQDlog::ShowAboutBox() {
    qt::CSplashDialog about(context_.clock.get(), qt::kAboutBoxMilliseconds, QString(), this);
    about.exec();
}

bool CPQDlog::event(QEvent* event) {
    if (event->type() == qt::CommandEvent::type()) {
        OnCommand(static_cast<qt::CommandEvent*>(event)->command());
        return true;
    }
    const bool handled = QDialog::event(event);
    // Runs after the base class has handled the event. Command events have returned above and do
    // not reach it.
    CheckQuit();
    return handled;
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

bool CPQDlog::eventFilter(QObject* watched, QEvent* event) {
    // The application's key presses for this window and its pages, before the focused control.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* receiver = static_cast<QWidget*>(watched);
        // The filter sits on the application and sees the keys of every window. The window() test
        // limits it to this window and its pages, so a dialog opened above it keeps its own keys.
        // When FilterKey returns true, the focused control never gets the key.
        if (receiver->window() == this && FilterKey(*receiver, *static_cast<QKeyEvent*>(event))) return true;
        return QDialog::eventFilter(watched, event);
    }
    // Only direct children of the window are meant. Controls on the pages have another parent, and
    // the tab control is left out by name, so their requests take the normal way.
    if (event->type() == QEvent::ContextMenu && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->parentWidget() == this && watched != Tabs()) {
        contextMenuEvent(static_cast<QContextMenuEvent*>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CPQDlog::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    RememberNormalPlace();
}

void CPQDlog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    RememberNormalPlace();
    // The layout is computed from width() and height(), so it follows every resize; showEvent
    // repeats it when the window appears.
    LayoutControls();
}

void CPQDlog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    LayoutControls();
}

void CPQDlog::wheelEvent(QWheelEvent* event) {
    const int tab = CurrentTab();
    // The Digital GEM tab is not in the list, so its wheel events go to the base class, as do
    // those a page declines by returning false from Wheel.
    if (std::find(std::begin(kReloadedPages), std::end(kReloadedPages), tab) != std::end(kReloadedPages))
        if (MainWindowPage* page = Page(tab); page && page->Wheel(*event)) return event->accept();
    QDialog::wheelEvent(event);
}

} // namespace pexora::app
