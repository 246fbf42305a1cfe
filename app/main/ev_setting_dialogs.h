// The two dialogs of named exposure settings. CEVSaveDialog (template 9237, "設定保存") saves the
// values it was given under a name of at most 27 characters: a name with a character no file name
// may hold is refused with message 9101, an existing one is overwritten only after message 9102,
// and a file that could not be written shows 9096 and keeps the dialog open (the earlier file
// stays as it was). CEVLoadDialog (template 2426, "露光設定読込") lists the saved names; OK or a
// double click reads the chosen one, and a file that is not a setting shows 9095 and keeps the
// dialog open; the Delete key removes the chosen file without asking.
#pragma once

#include <QDialog>

#include <string>

#include "app/core/area/frame_setting.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace pexora::core {
class CoreContext;
}

namespace pexora::app {

inline constexpr int kEVSaveTemplate = 9237;
inline constexpr int kEVLoadTemplate = 2426;
inline constexpr int kEVNameBox = 2599;
inline constexpr int kEVNameList = 2600;

class CEVSaveDialog final : public QDialog {
    Q_OBJECT
public:
    // name: shown first, and the saved name once OK succeeded.
    CEVSaveDialog(core::CoreContext& context, std::string& name, const core::CExposureAdjust& values,
                  QWidget* parent = nullptr);

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    core::CoreContext& context_;
    std::string& name_;
    core::CExposureAdjust values_;
    QLineEdit* box_ = nullptr;
    QPushButton* ok_ = nullptr;
};

class CEVLoadDialog final : public QDialog {
    Q_OBJECT
public:
    explicit CEVLoadDialog(core::CoreContext& context, QWidget* parent = nullptr);

    void accept() override;
    // The values read when the dialog closed with OK.
    const core::CExposureAdjust& Values() const { return values_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refill();
    void DeleteSelected();

    core::CoreContext& context_;
    core::CExposureAdjust values_;
    QListWidget* list_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace pexora::app
