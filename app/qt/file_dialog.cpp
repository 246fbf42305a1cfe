/*
 * Turns a core file request into a configured Qt dialog, runs it and hands back the chosen path.
 */
#include "app/qt/file_dialog.h"

namespace pexora::qt {
namespace {

QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

QString NameFilter(const core::FileType& type) {
    // The description keeps what it says before its own pattern list; the toolkit reads the
    // patterns from the parentheses, so they are written there as it matches them.
    QString name = Utf8(type.description);
    // Only the last bracketed part is cut, so "Scans (old) (*.IDX)" keeps "Scans (old)" and gets
    // its patterns written anew below. A description without such an ending stays whole.
    if (const qsizetype open = name.lastIndexOf(" ("); open >= 0 && name.endsWith(')')) name.truncate(open);
    QStringList patterns;
    for (const std::string& pattern : type.patterns) patterns << (pattern == "*.*" ? QStringLiteral("*") : Utf8(pattern));
    return name + " (" + patterns.join(' ') + ")";
}

QStringList NameFilters(const std::vector<core::FileType>& types) {
    QStringList filters;
    for (const core::FileType& type : types) filters << NameFilter(type);
    return filters;
}

void SetUpFileDialog(QFileDialog& dialog, const core::FileDialogRequest& request) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    if (!request.title.empty()) dialog.setWindowTitle(Utf8(request.title));
    // A request whose filter yields no types leaves the dialog's own filter in place.
    const QStringList filters = NameFilters(core::ParseFileFilter(request.filter));
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(Utf8(request.defaultExtension));
    // The folder is set before the first name, so that the name is looked for there.
    if (!request.folder.empty()) dialog.setDirectory(QString::fromStdString(request.folder.string()));
    if (!request.initialName.empty()) dialog.selectFile(Utf8(request.initialName));
}

int QtFileDialogs::Run(const core::FileDialogRequest& request, std::string& chosenPath) {
    QFileDialog dialog(parent_);
    SetUpFileDialog(dialog, request);
    // On cancel chosenPath keeps what it held; after an accepted dialog only the first selected
    // file is used.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return core::kFileDialogCancel;
    chosenPath = dialog.selectedFiles().front().toStdString();
    return core::kFileDialogOk;
}

} // namespace pexora::qt
