// The open and save dialogs of the windows: the toolkit's own dialog (as the batch's save dialog
// in jpeg_out_dialog.h, which stays the batch's), showing a filter's types. Extensions match
// ignoring case, and "*.*" lists every file, also one without a dot in its name.
#pragma once

#include <QFileDialog>
#include <QStringList>

#include "app/core/util/file_dialogs.h"

namespace pexora::qt {

// A type of a filter as the toolkit's dialog takes it: "Index (*.IDX)", "All (*)" for "*.*".
QString NameFilter(const core::FileType& type);
QStringList NameFilters(const std::vector<core::FileType>& types);

// Sets a dialog up from a request: mode, title, types, default extension, folder and first name.
void SetUpFileDialog(QFileDialog& dialog, const core::FileDialogRequest& request);

class QtFileDialogs final : public core::FileDialogs {
public:
    explicit QtFileDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    int Run(const core::FileDialogRequest& request, std::string& chosenPath) override;

private:
    QWidget* parent_;
};

} // namespace pexora::qt
