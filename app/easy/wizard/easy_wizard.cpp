/*
 * Joins the wizard's six pages to their models and carries out the index scan and the final run.
 * Every page works on the same EasyWizardSettings, so a choice made on one page is there for the
 * later ones. When a page becomes active its model is brought up to date first, then the controls
 * are set from it; user input goes back to the model through signals. The sheet owns the dialogs,
 * frame access and batch queue that both kinds of scan use, and receives the commands that lock
 * and unlock its window.
 */
#include "app/easy/wizard/easy_wizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "app/core/batch/batch_queue.h"
#include "app/core/batch/headless_scan.h"
#include "app/core/core_context.h"
#include "app/core/correction/tone_table.h"
#include "app/core/frames/frame_store.h"
#include "app/core/scan/frame_store_frames.h"
#include "app/core/scan/scan_progress.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/export_dialogs.h"
#include "app/qt/gallery/frame_gallery.h"
#include "app/qt/gallery/gallery_ctrl.h"
#include "app/qt/jpeg_out_dialog.h"
#include "app/qt/notifications.h"
#include "app/qt/progress_dialog.h"
#include "app/qt/resource_images.h"
#include "app/qt/window_commands.h"

namespace pexora::easy {

namespace {

constexpr int kGalleryCell = 120;
// The index scan sends this command to page 3, whose event handler answers it by showing the
// thumbnail that has just come in.
constexpr int kIndexScanProgressCommand = 32789;

// An unknown id gives an empty page of 290 by 215 and not a failure. Such a page has no controls,
// which is one reason why the pages test each control for null. The fallback is static because a
// reference to it is returned.
const resources::DialogTemplate& Template(int id) {
    static const resources::DialogTemplate kNone{0, "", 290, 215, {}};
    const resources::DialogTemplate* found = resources::FindEasyDialogTemplate(id);
    return found ? *found : kNone;
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

void Fill(QComboBox& combo, const std::vector<std::string>& entries, int selected) {
    // Clearing and refilling a combo box changes its current index several times. Unblocked, each
    // change would reach the connected handler and overwrite the model's choice with a passing
    // value.
    const QSignalBlocker block(&combo);
    combo.clear();
    for (const std::string& entry : entries) combo.addItem(Text(entry));
    combo.setCurrentIndex(selected);
}

} // namespace

// ---- page 1 ----

CEasySelectFilmPage::CEasySelectFilmPage(core::CoreContext& context, EasyWizardSettings* settings)
    : CWizardPage(Template(kFilmPageTemplate)), model_(context, settings) {
    format_ = qt::Control<QComboBox>(*this, kFormatCombo);
    type_ = qt::Control<QComboBox>(*this, kFilmTypeCombo);
    if (!format_ || !type_) return;
    // The list of film types depends on the format, so a new format has to go through show to
    // refill the second box. Choosing a type changes nothing else on the page, so its handler only
    // tells the model.
    connect(format_, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_.SelectFormat(index);
        show();
    });
    connect(type_, &QComboBox::currentIndexChanged, this, [this](int index) { model_.SelectType(index); });
}

void CEasySelectFilmPage::OnSetActive(ui::WizardSheetModel& sheet) {
    model_.OnSetActive(sheet);
    show();
}

void CEasySelectFilmPage::show() {
    if (!format_ || !type_) return;
    // Without the block, setting the index here could call the format handler, which calls show
    // again. The type box needs no block of its own because Fill brings one.
    const QSignalBlocker block(format_);
    format_->setCurrentIndex(model_.FormatIndex());
    Fill(*type_, model_.TypeEntries(), model_.TypeIndex());
}

// ---- page 2 ----

CEasyChoiceIndexPage::CEasyChoiceIndexPage(EasyWizardSettings* settings)
    : CWizardPage(Template(kIndexPageTemplate)), model_(settings) {
    for (int choice : {0, 1}) {
        if (auto* radio = qt::Control<QRadioButton>(*this, choice == 0 ? kIndexScanRadio : kNoIndexScanRadio))
            connect(radio, &QRadioButton::toggled, this, [this, choice](bool on) {
                // toggled also fires for the button that is being switched off, so only the one
                // going on may set the choice.
                if (on) model_.SetChoice(choice);
            });
    }
}

void CEasyChoiceIndexPage::OnSetActive(ui::WizardSheetModel& sheet) {
    model_.OnSetActive(sheet);
    if (auto* radio = qt::Control<QRadioButton>(*this, model_.Choice() == 0 ? kIndexScanRadio : kNoIndexScanRadio))
        radio->setChecked(true);
}

// ---- page 3 ----

CEasySelectFramePage::CEasySelectFramePage(core::CoreContext& context, EasyWizardSettings* settings,
                                           std::function<bool()> runIndexScan,
                                           std::function<std::int32_t()> lastScannedFrame)
    : CWizardPage(Template(kFramePageTemplate)), context_(context), model_(context, settings),
      lastScannedFrame_(std::move(lastScannedFrame)), commands_(std::make_unique<qt::WindowCommands>(*this)) {
    rotate_ = qt::Control<QCheckBox>(*this, kRotateCheck);
    // Uses clicked, which fires only for the user's own action, so setChecked in show does not
    // write back to the model.
    if (rotate_) connect(rotate_, &QCheckBox::clicked, this, [this](bool on) { model_.SetRotate(on); });

    gallery_ = new qt::CGalleryCtrl(this, kGallery);
    // The template only holds a placeholder for the gallery; the real one is created here and
    // takes over its position and size.
    if (QWidget* place = qt::FindControl(*this, kGalleryPlace)) gallery_->setGeometry(place->geometry());
    gallery_->setAttribute(Qt::WA_NativeWindow, false);
    qt::ShowFrameThumbnails(*gallery_, context_, kGalleryCell);
    gallery_->show();

    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (sheet_) model_.TimerElapsed(*sheet_);
    });
    // The model decides when to wait, scan and redraw but knows nothing of Qt timers or dialogs;
    // it reaches them through these three callbacks, which must be set before the page is first
    // activated.
    model_.startTimer = [this](int milliseconds) { timer_.start(milliseconds); };
    model_.runIndexScan = std::move(runIndexScan);
    model_.refresh = [this] { show(); };
}

CEasySelectFramePage::~CEasySelectFramePage() = default;

void CEasySelectFramePage::OnSetActive(ui::WizardSheetModel& sheet) {
    // The timer fires later without any argument, so the sheet is remembered here for
    // TimerElapsed.
    sheet_ = &sheet;
    // The page's window is made when it is first shown, with the film chosen by then.
    if (!initialised_) {
        initialised_ = true;
        model_.OnInitDialog();
    }
    model_.OnSetActive(sheet);
    if (gallery_) gallery_->repaint();
}

// Rebuilds the gallery from the model. Items must exist and be laid out before frames are selected
// and the first selected one is scrolled into view; an empty selection leaves the scroll position
// to the gallery.
void CEasySelectFramePage::show() {
    if (rotate_) rotate_->setChecked(model_.Rotate());
    if (!gallery_) return;
    ui::GalleryModel& gallery = gallery_->Model();
    gallery.DeleteAllItems();
    for (const std::string& label : model_.Labels()) gallery.AddItem(label, false);
    gallery.RecalcLayout(false);
    gallery.ClearSelection();
    for (std::int32_t k : model_.Selection()) gallery.SetSelected(k, true);
    if (!model_.Selection().empty()) gallery.EnsureVisible(model_.Selection().front());
    gallery_->viewport()->update();
}

// Shows the frame the running index scan has just delivered. The frame number is -1 when no scan
// is running, and that or a number past the last label is dropped. Accepted frames are noted in
// arrivals_ in order of arrival.
void CEasySelectFramePage::thumbnailArrived() {
    if (!gallery_ || !lastScannedFrame_) return;
    const std::int32_t k = lastScannedFrame_();
    ui::GalleryModel& gallery = gallery_->Model();
    if (k < 0 || k >= gallery.GetCount()) return;
    arrivals_.push_back(k);
    gallery.EnsureVisible(k);
    // The cell is read after EnsureVisible, since scrolling may move it, and only that cell is
    // repainted.
    const core::Rect cell = gallery.CellRect(k);
    gallery_->viewport()->update(QRect(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top));
}

// Commands and notifications arrive as custom events, and the casts are valid only after the type
// test. Both kinds count as handled even when the page has no use for them.
bool CEasySelectFramePage::event(QEvent* event) {
    if (event->type() == qt::CommandEvent::type()) {
        if (static_cast<qt::CommandEvent*>(event)->command() == kIndexScanProgressCommand) thumbnailArrived();
        return true;
    }
    if (event->type() == qt::NotifyEvent::type()) {
        const qt::Notification& n = static_cast<qt::NotifyEvent*>(event)->notification();
        if (n.controlId == kGallery && n.code == qt::notify::kGallerySelectionChanged && gallery_) {
            std::vector<std::int32_t> selected;
            const ui::GalleryModel& gallery = gallery_->Model();
            // The notification is used only as a sign that something changed, so the whole
            // selection is read again. It comes out in ascending order whatever the order of
            // clicks: frame 4 and then frame 2 give {1, 3}.
            for (std::int32_t k = 0; k < gallery.GetCount(); ++k)
                if (gallery.IsSelected(k)) selected.push_back(k);
            model_.SelectionChanged(std::move(selected));
        }
        return true;
    }
    return CWizardPage::event(event);
}

// ---- page 4 ----

CEasySelectJobPage::CEasySelectJobPage(core::CoreContext& context, EasyWizardSettings* settings)
    : CWizardPage(Template(kPurposePageTemplate)), model_(context, settings) {
    for (int purpose = 0; purpose < kPurposeCount; ++purpose) {
        // A radio button's position in kPurposeRadios is the purpose it stands for, here and in
        // OnSetActive, so reordering that table would change what a button means.
        if (auto* radio = qt::Control<QRadioButton>(*this, kPurposeRadios[static_cast<std::size_t>(purpose)]))
            connect(radio, &QRadioButton::toggled, this, [this, purpose](bool on) {
                if (on) model_.SetPurpose(purpose);
            });
    }
}

void CEasySelectJobPage::OnSetActive(ui::WizardSheetModel& sheet) {
    model_.OnSetActive(sheet);
    const int purpose = model_.Purpose();
    // A purpose outside the table leaves the radio buttons as they are and does not index past its
    // end.
    if (purpose >= 0 && purpose < kPurposeCount)
        if (auto* radio = qt::Control<QRadioButton>(*this, kPurposeRadios[static_cast<std::size_t>(purpose)]))
            radio->setChecked(true);
}

// ---- page 5 ----

CEasyICE3Page::CEasyICE3Page(EasyWizardSettings* settings) : CWizardPage(Template(kIcePageTemplate)), model_(settings) {
    // Each pair is a check button's control id and its icon's resource number. The position in the
    // list is also the index into model_.checks.
    const std::pair<int, int> icons[] = {{kIceCheck, 4012}, {kRocCheck, 4050}, {kGemCheck, 4017}};
    for (std::size_t i = 0; i < std::size(icons); ++i) {
        auto* button = qt::Control<QAbstractButton>(*this, icons[i].first);
        if (!button) continue;
        button->setIcon(qt::LoadIcon(icons[i].second));
        button->setIconSize(QSize(32, 32));
        connect(button, &QAbstractButton::toggled, this, [this, i](bool on) { model_.checks[i] = on; });
    }
}

void CEasyICE3Page::OnSetActive(ui::WizardSheetModel& sheet) {
    model_.OnSetActive(sheet);
    // Must keep the same order as the list in the constructor, or a button would show one check
    // and change another.
    const int ids[] = {kIceCheck, kRocCheck, kGemCheck};
    for (std::size_t i = 0; i < std::size(ids); ++i)
        if (auto* button = qt::Control<QAbstractButton>(*this, ids[i])) button->setChecked(model_.checks[i]);
}

// ---- page 6 ----

CEasyFinalPage::CEasyFinalPage(core::CoreContext& context, EasyWizardSettings* settings, std::function<bool()> run)
    : CWizardPage(Template(kFinalPageTemplate)), model_(context, settings) {
    // The model calls this when Next is pressed on the last page.
    model_.run = std::move(run);
}

void CEasyFinalPage::OnSetActive(ui::WizardSheetModel& sheet) {
    model_.OnSetActive(sheet);
    // Label i takes text i, so the order of kSummaryTexts must match the order in which the model
    // builds its texts. They are read after the model's own OnSetActive so that they reflect the
    // latest settings.
    for (std::size_t i = 0; i < kSummaryTexts.size(); ++i)
        if (auto* label = qt::Control<QLabel>(*this, kSummaryTexts[i])) label->setText(Text(model_.Texts()[i]));
}

// ---- the sheet ----

// What lives as long as the sheet, for its progress dialogs and its batch.
struct C7146EasySheet::Parts {
    Parts(core::CoreContext& context, core::CScanner& scanner, QWidget& window, QObject& receiver)
        : progress(&window), outputDialog(&window), commands(receiver), frames(context),
          scanDialog(context, scanner, progress), exportDialog(context, progress), batchFrames(context, context.frames()) {}

    // Members are built in the order declared here. The progress runner must stay ahead of the
    // scan and export dialogs, which are handed it in their constructors.
    qt::QtProgressRunner progress;
    qt::QtOutputFileDialog outputDialog;
    qt::WindowCommands commands;
    core::FrameStoreFrames frames;
    core::RunnerScanDialog scanDialog;
    qt::RunnerExportDialog exportDialog;
    core::FrameStoreBatchFrames batchFrames;
};

namespace {

// Enter and Escape close nothing in the wizard, whichever of its controls has the focus.
class SwallowEnterAndEscape final : public QObject {
public:
    // As a child of the window, the filter is deleted along with it, and Qt then drops it from the
    // application.
    explicit SwallowEnterAndEscape(QWidget& window) : QObject(&window), window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sits on the application and sees the events of every window. Progress
        // dialogs, file dialogs and a combo box's open list are windows of their own and keep
        // their keys.
        if (!widget || widget->window() != &window_) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) return false;
        // A combo box's open list keeps its own keys.
        return event->type() == QEvent::KeyPress;
    }

private:
    QWidget& window_;
};

} // namespace

C7146EasySheet::C7146EasySheet(core::CoreContext& context, core::CScanner& scanner, EasyWizardSettings& settings,
                               EasySheetServices services)
    : context_(context), scanner_(scanner), settings_(settings), window_(std::make_unique<qt::CWizardSheet>()) {
    window_->setWindowTitle(Text(context_.LoadString(57344)));
    // The parts come before the batch queue and the frame store's Init, because both are given
    // pointers into them.
    parts_ = std::make_unique<Parts>(context_, scanner_, *window_, *this);
    core::BatchServices batch;
    // A dialog passed in by the caller replaces the sheet's own. It is not owned here and has to
    // outlive the sheet.
    batch.outputDialog = services.outputDialog ? services.outputDialog : &parts_->outputDialog;
    batch.scan = &parts_->scanDialog;
    batch.exporter = &parts_->exportDialog;
    batch.frames = &parts_->batchFrames;
    // The receiver of these commands is the sheet itself, so what the batch sends ends up in
    // C7146EasySheet::event, which locks or unlocks the window.
    batch.notifyMainWindow = [this](int command) { parts_->commands.Send(command); };
    batch_ = std::make_unique<core::CBatchQueue>(context_, scanner_, std::move(batch));
    context_.frames().Init(scanner_, &parts_->commands);
    core::BuildContrastTable();

    window_->Model().SetEnterAndEscapeIgnored(true);
    // The filter catches the keys at whichever control has the focus, in addition to the setting
    // in the sheet's model.
    qApp->installEventFilter(new SwallowEnterAndEscape(*window_));

    core::OutputFileDialog& output = services.outputDialog ? *services.outputDialog : parts_->outputDialog;
    auto* framePage = new CEasySelectFramePage(
        context_, &settings_, [this] { return runIndexScan(); },
        [this] { return runningIndexScan_ ? runningIndexScan_->GetLastScannedFrame() : -1; });
    framePage_ = framePage;
    // The order of these calls fixes the page indexes, from 0 for the film to 5 for the summary.
    window_->AddPage(new CEasySelectFilmPage(context_, &settings_));
    window_->AddPage(new CEasyChoiceIndexPage(&settings_));
    window_->AddPage(framePage);
    window_->AddPage(new CEasySelectJobPage(context_, &settings_));
    window_->AddPage(new CEasyICE3Page(&settings_));
    // Capturing output by reference is valid after the constructor ends, because it names the
    // dialog object itself, either the caller's or the one in parts_. The run is built anew at
    // each press and reads the settings as they are then.
    window_->AddPage(new CEasyFinalPage(context_, &settings_, [this, &output] {
        WizardScanRun run({{context_, scanner_, parts_->progress, parts_->frames, &parts_->commands,
                            &framePage_->Commands()},
                           output,
                           *batch_});
        return run.RunWizardScan(settings_);
    }));
}

C7146EasySheet::~C7146EasySheet() {
    // The scan information is saved before Free gives up the frames. Free and the batch's reset
    // both happen here, while parts_ still exists, because the frame store and the batch hold
    // pointers into it.
    context_.frames().SaveAllScanInfo();
    context_.frames().Free();
    batch_.reset();
}

core::ProgressRunner& C7146EasySheet::Progress() { return parts_->progress; }

int C7146EasySheet::DoModal() { return window_->DoModal(); }

// Blocks until the progress dialog closes and returns true only for its OK result, so a cancelled
// scan gives false. The pointer to the local scan object lets page 3 ask for the latest frame
// meanwhile, and it must be cleared before that object goes out of scope.
bool C7146EasySheet::runIndexScan() {
    core::CIndexScanProgress scan(
        {context_, scanner_, parts_->progress, parts_->frames, &parts_->commands, &framePage_->Commands()});
    runningIndexScan_ = &scan;
    const bool ok = parts_->progress.RunModal(scan) == core::kIdOk;
    runningIndexScan_ = nullptr;
    return ok;
}

// While a frame is being worked on the batch has the window disabled, so the user cannot turn
// pages or start a second run. Other commands are accepted and ignored.
bool C7146EasySheet::event(QEvent* event) {
    if (event->type() != qt::CommandEvent::type()) return QObject::event(event);
    switch (static_cast<qt::CommandEvent*>(event)->command()) {
    case core::kCommandUiDisable: window_->setEnabled(false); break;
    case core::kCommandUiEnable: window_->setEnabled(true); break;
    default: break;
    }
    return true;
}

} // namespace pexora::easy
