/*
 * Builds a save dialog from a model and keeps the two in step. The constructor copies types and
 * default name from the model, adds the quality row and connects the signals; a change of type
 * then goes through FollowFilter to the model, whose answer ShowEnabling applies to the row.
 * QtOutputFileDialog runs the dialog and turns its outcome into a result code and a path.
 */
#include "app/qt/jpeg_out_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>

#include "app/core/scanner/scanner_select.h"
#include "app/core/util/text_utils.h"
#include "app/qt/dialog_builder.h"
#include "app/qt/file_dialog.h"

namespace pexora::qt {
namespace {

constexpr int kQualityControls[] = {core::jpegout::kCompressionLabel, core::jpegout::kHighQuality,
                                    core::jpegout::kStandard, core::jpegout::kHighCompression};

QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

CJpegOutDialog::CJpegOutDialog(core::CJpegOutDialogModel& model, QWidget* parent)
    : QFileDialog(parent), model_(model) {
    // Set first, since the look-ups of the grid layout and the type list below find something only
    // in the toolkit's own widget dialog.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setDefaultSuffix(Utf8(model.DefaultExtension()));
    for (const auto& [description, pattern] : model.Filters())
        nameFilters_ << NameFilter({description, core::SplitString(pattern, ';')});
    setNameFilters(nameFilters_);
    selectFile(Utf8(model.DefaultName()));

    qualityRow_ = new QWidget(this);
    qualityRow_->setObjectName("qualityRow");
    // If the template is not found, the row stays empty; the look-ups of its controls are
    // therefore checked for null.
    const resources::DialogTemplate* row = resources::FindDialogTemplate(core::jpegout::kTemplate);
    if (row) {
        BuildControls(*qualityRow_, *row);
        qualityRow_->setFixedSize(DialogUnitsToPixels({0, 0, row->width, row->height}).size());
    }
    // rowCount is the index of the first free row, and a column span of -1 reaches to the right
    // edge.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(qualityRow_, grid->rowCount(), 0, 1, -1);
    for (int id : {core::jpegout::kHighQuality, core::jpegout::kStandard, core::jpegout::kHighCompression}) {
        if (auto* button = Control<QAbstractButton>(*qualityRow_, id))
            connect(button, &QAbstractButton::clicked, this, [this, id] { model_.ClickQuality(id); });
    }
    // The type list of the toolkit's dialog reports every change of its selection, also one made
    // from the keyboard; the dialog's own signal covers a selection made by the program.
    connect(this, &QFileDialog::filterSelected, this, &CJpegOutDialog::FollowFilter);
    // One choice can arrive through both connections, so FollowFilter has to bear being called
    // twice with the same text.
    if (auto* types = findChild<QComboBox*>("fileTypeCombo"))
        connect(types, &QComboBox::currentTextChanged, this, &CJpegOutDialog::FollowFilter);
    if (!nameFilters_.isEmpty()) selectNameFilter(nameFilters_.front());
    // Selecting a filter that is already current need not send a signal, so the model is told
    // explicitly.
    model_.SelectFilter(1);
    ShowEnabling();
}

// The model counts types from 1: the second filter has index 1 and is passed as 2. A text not in
// the list gives -1 + 1 = 0.
void CJpegOutDialog::FollowFilter(const QString& nameFilter) {
    model_.SelectFilter(static_cast<std::int32_t>(nameFilters_.indexOf(nameFilter)) + 1);
    ShowEnabling();
}

void CJpegOutDialog::ShowEnabling() {
    for (int id : kQualityControls)
        if (QWidget* control = FindControl(*qualityRow_, id)) control->setEnabled(model_.QualityEnabled());
}

// An accepted dialog without a file counts as cancelled, and chosenPath is written only when the
// result is kIdOk.
int QtOutputFileDialog::DoModal(core::CJpegOutDialogModel& model, std::string& chosenPath) {
    CJpegOutDialog dialog(model, parent_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return core::kIdCancel;
    chosenPath = dialog.selectedFiles().front().toStdString();
    return core::kIdOk;
}

} // namespace pexora::qt
