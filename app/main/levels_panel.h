// The levels panel (CLevelPanel): a child dialog on template 3009, or the taller 3010, that shows
// one channel's levels with a histogram, an input level slider (black, grey, white), the
// channel's gradient bar, an output level slider (black, white) and five edit fields. It edits the
// parent's four LevelsSetting records and tells the parent: 1025 before a channel switch or a
// refresh, 1027 while a handle is dragged, 1026 when a value is set. An edit is confirmed when it
// loses the focus or with Enter, which the panel keeps to itself; so is Escape.
// The decisions are LevelsPanelModel's; this view shows it and forwards what the user does.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>

#include "app/main/models/levels_panel_model.h"

class QLabel;
class QLineEdit;

namespace pexora::core {
class CoreContext;
}

namespace pexora::qt {
class CHistogramCtrl;
class CLevelSlider;
} // namespace pexora::qt

namespace pexora::app {

inline constexpr int kLevelPanelTemplate = 3009;
inline constexpr int kLevelPanelTallTemplate = 3010;

class CLevelPanel final : public QWidget, private ui::ControlNoticeSink {
    Q_OBJECT
public:
    // Built from template 3009 or 3010. The context gives the language code (string 27) and
    // shows the messages of a failed field check.
    CLevelPanel(core::CoreContext& context, int templateId, QWidget* parent = nullptr);
    ~CLevelPanel() override;

    // The parent's four records and the histogram counts, both the parent's.
    void SetData(mainui::LevelsRecords* levels, const mainui::HistogramCounts* bins);
    void SetChannel(int channel);
    void SetHistogramReadout(QLabel* readout);
    void Refresh();
    // The fields as typed are checked; the first that does not read is reported and takes the
    // focus, and false is returned. Nothing is taken over.
    bool CheckFields();
    // Called when the panel is hidden (the page's eyedropper is cleared then).
    void SetOnHidden(std::function<void()> onHidden) { onHidden_ = std::move(onHidden); }

    const mainui::LevelsPanelModel& Model() const { return model_; }
    qt::CHistogramCtrl& Histogram() const { return *histogram_; }
    qt::CLevelSlider& InputSlider() const { return *inputSlider_; }
    qt::CLevelSlider& OutputSlider() const { return *outputSlider_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnControlNotice(const ui::ControlNotice& notice) override;
    void OnSliderNotice(int sliderId, int code, int handle);
    void Confirm(int editId);
    void PushEditTexts();
    void Report(const mainui::FieldError& error);
    void ShowFields();
    void ShowSliders();
    void ShowChannelLook();

    core::CoreContext& context_;
    mainui::LevelsPanelModel model_;
    qt::CHistogramCtrl* histogram_ = nullptr;
    qt::CLevelSlider* inputSlider_ = nullptr;
    qt::CLevelSlider* outputSlider_ = nullptr;
    std::array<QLineEdit*, 5> edits_{};
    QPixmap gradient_;   // the channel's
    QRect gradientPlace_;
    bool confirming_ = false;
    std::function<void()> onHidden_;
};

} // namespace pexora::app
