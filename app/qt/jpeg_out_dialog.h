// The save dialog of a batch: a file dialog (the toolkit's own, not the desktop's, so that the
// quality row can sit inside it) listing the plug-ins' types, with the JPEG quality row of
// template 3014 below. The rules live in core::CJpegOutDialogModel.
#pragma once

#include <QFileDialog>

#include "app/core/export/output_choice.h"

namespace pexora::qt {

class CJpegOutDialog : public QFileDialog {
    Q_OBJECT
public:
    CJpegOutDialog(core::CJpegOutDialogModel& model, QWidget* parent = nullptr);

    QWidget* QualityRow() const { return qualityRow_; }

private:
    void FollowFilter(const QString& nameFilter);
    void ShowEnabling();

    core::CJpegOutDialogModel& model_;
    QStringList nameFilters_;
    QWidget* qualityRow_ = nullptr;
};

// The save dialog shown modally for the batch.
class QtOutputFileDialog final : public core::OutputFileDialog {
public:
    explicit QtOutputFileDialog(QWidget* parent = nullptr) : parent_(parent) {}
    int DoModal(core::CJpegOutDialogModel& model, std::string& chosenPath) override;

private:
    QWidget* parent_;
};

} // namespace pexora::qt
