#include "app/main/pages/exposure_page.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/main/ev_setting_dialogs.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/resource_images.h"

namespace pexora::app {

using namespace mainui;

namespace {

using Channel = ExposurePageModel::Channel;

constexpr std::array<int, 4> kSliderIds{kExposureMasterSlider, kExposureRedSlider, kExposureGreenSlider,
                                        kExposureBlueSlider};
constexpr std::array<int, 4> kBoxIds{kExposureMasterBox, kExposureRedBox, kExposureGreenBox, kExposureBlueBox};
constexpr int kColourControls[] = {kExposureRedSlider,  kExposureRedBox,   kExposureRedLabel,
                                   kExposureGreenSlider, kExposureGreenBox, kExposureGreenLabel,
                                   kExposureBlueSlider, kExposureBlueBox,  kExposureBlueLabel};
constexpr int kTimerMilliseconds = 150;

// The buttons and the pictures they show beside their texts.
constexpr std::pair<int, int> kButtonIcons[] = {{kExposureSimulate, 2429}, {kExposureLoad, 4062}, {kExposureSave, 4055},
                                                {kExposureReset, 4048},    {kExposureApplyAll, 2428},
                                                {kExposureShowAll, 4064}};

} // namespace

CExposurePage::CExposurePage(core::CoreContext& context, QWidget* parent) : MainWindowPage(parent), context_(context) {
    if (const auto* dialogTemplate = resources::FindDialogTemplate(kExposureTemplate)) qt::BuildControls(*this, *dialogTemplate);
    for (std::size_t c = 0; c < kSliderIds.size(); ++c) {
        sliders_[c] = qt::Control<QSlider>(*this, kSliderIds[c]);
        boxes_[c] = qt::Control<QLineEdit>(*this, kBoxIds[c]);
        if (QSlider* slider = sliders_[c]) {
            slider->setRange(kExposureSliderMinimum, kExposureSliderMaximum);
            slider->setTickInterval(kExposureSliderTick);
            slider->setTickPosition(QSlider::TicksBelow);
            slider->setValue(0);
            const int id = kSliderIds[c];
            // Every move counts, the keyboard's and page steps' too; only the release adds nothing.
            connect(slider, &QSlider::valueChanged, this, [this, id](int position) {
                if (showing_) return;
                if (model_.SliderMoved(id, position, false)) ApplyToFrame(false);
                ShowValues();
            });
        }
        if (boxes_[c]) boxes_[c]->installEventFilter(this);
    }
    for (const auto& [id, icon] : kButtonIcons)
        if (auto* button = qt::Control<QAbstractButton>(*this, id)) button->setIcon(qt::LoadIcon(icon));
    const auto onClick = [this](int id, auto slot) {
        if (auto* button = qt::Control<QAbstractButton>(*this, id)) connect(button, &QAbstractButton::clicked, this, slot);
    };
    onClick(kExposureReset, [this] {
        model_.Reset();
        ApplyToFrame(false);
        ShowValues();
    });
    onClick(kExposureApplyAll, [this] {
        ApplyToAllFrames();
        Simulate();
    });
    onClick(kExposureSimulate, [this] { Simulate(); });
    onClick(kExposureSave, [this] { SaveSetting(); });
    onClick(kExposureLoad, [this] { LoadSetting(); });
    timer_.setInterval(kTimerMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (!reloadPending_) return;
        reloadPending_ = false;
        LoadFromFrame();
    });
    ShowValues();
}

void CExposurePage::Activate() { reloadPending_ = true; }

void CExposurePage::Reload() { LoadFromFrame(); }

bool CExposurePage::CloseStep() {
    timer_.stop();
    return true;
}

void CExposurePage::showEvent(QShowEvent* event) {
    MainWindowPage::showEvent(event);
    timer_.start();
    SetFilmOfContext();
    ShowValues();
}

void CExposurePage::hideEvent(QHideEvent* event) {
    timer_.stop();
    MainWindowPage::hideEvent(event);
}

void CExposurePage::SetFilmOfContext() {
    model_.SetFilm(context_.frames().IsColorFilm(context_.GetCurrentFilmType()), context_.GetCurrentFilmFormat());
}

void CExposurePage::LoadFromFrame() {
    const core::CFilmFrame* frame = context_.frames().GetCurrentFrame();
    model_.Load(frame ? frame->GetExposure() : core::CExposureAdjust{},
                context_.frames().IsColorFilm(context_.GetCurrentFilmType()), context_.GetCurrentFilmFormat());
    ShowValues();
}

void CExposurePage::ApplyToFrame(bool keepCache) {
    if (core::CFilmFrame* frame = context_.frames().GetCurrentFrame()) frame->SetExposure(model_.Exposure(keepCache));
}

void CExposurePage::TakeBoxes() {
    for (std::size_t c = 0; c < kBoxIds.size(); ++c)
        if (boxes_[c]) model_.SetBoxText(kBoxIds[c], boxes_[c]->text().toStdString());
    model_.TakeBoxes();
    ApplyToFrame(false);
    ShowValues();
}

void CExposurePage::ApplyToAllFrames() {
    core::CFrameStore& frames = context_.frames();
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    const core::CFilmFrame* current = frames.GetCurrentFrame();
    if (!current) return;
    const core::CExposureAdjust exposure = current->GetExposure();
    // Every preview of the format was made with other values.
    frames.DeletePreviewCache(format, -1);
    frames.DeleteCroppedPreviewCache(format, -1);
    if (core::FrameList* list = frames.GetFrameList(format))
        for (const auto& frame : *list) frame->SetExposure(exposure);
}

void CExposurePage::SetPreviewer(Previewer previewer) {
    previewer_ = std::move(previewer);
    ShowValues();
}

void CExposurePage::Simulate() {
    if (!previewer_) return;
    core::CFrameStore& frames = context_.frames();
    const core::FilmFormatCode format = context_.GetCurrentFilmFormat();
    const std::int32_t index = frames.GetCurrentFrameIndex();
    frames.DeletePreviewCache(format, index);
    frames.DeleteCroppedPreviewCache(format, index);
    ApplyToFrame(true);
    previewer_();
    ApplyToFrame(false);
    LoadFromFrame();
}

void CExposurePage::SaveSetting() {
    std::string name = context_.LoadString(kNewExposureName);
    const core::CFilmFrame* frame = context_.frames().GetCurrentFrame();
    CEVSaveDialog dialog(context_, name, frame ? frame->GetExposure() : model_.Exposure(false), this);
    dialog.exec();
}

void CExposurePage::LoadSetting() {
    CEVLoadDialog dialog(context_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    core::CExposureAdjust loaded = dialog.Values();
    loaded.flag1 = loaded.flag2 = 0;
    model_.Load(loaded, context_.frames().IsColorFilm(context_.GetCurrentFilmType()), context_.GetCurrentFilmFormat());
    ApplyToFrame(false);
    LoadFromFrame();
}

void CExposurePage::ShowValues() {
    showing_ = true;
    for (std::size_t c = 0; c < kSliderIds.size(); ++c) {
        if (sliders_[c]) sliders_[c]->setValue(model_.SliderPosition(kSliderIds[c]));
        if (boxes_[c]) {
            const QString text = QString::fromStdString(model_.BoxText(kBoxIds[c]));
            if (boxes_[c]->text() != text) boxes_[c]->setText(text);
        }
    }
    for (int id : kColourControls)
        if (QWidget* control = qt::FindControl(*this, id)) control->setEnabled(model_.ControlEnabled(id));
    if (QWidget* simulate = qt::FindControl(*this, kExposureSimulate))
        simulate->setEnabled(previewer_ && model_.ControlEnabled(kExposureSimulate));
    showing_ = false;
}

bool CExposurePage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
        qobject_cast<QLineEdit*>(watched))
        TakeBoxes();
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            TakeBoxes();
            return true;
        }
    }
    return MainWindowPage::eventFilter(watched, event);
}

void CExposurePage::keyPressEvent(QKeyEvent* event) {
    // Enter anywhere in the page takes the boxes and goes no further.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        TakeBoxes();
        return event->accept();
    }
    MainWindowPage::keyPressEvent(event);
}

} // namespace pexora::app
