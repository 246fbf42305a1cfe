/*
 * Filters what the user enters in two different ways. The combo box lets an edit happen and then
 * repairs the text, while the edit stops refused characters before its base class sees them.
 */
#include "app/qt/controls/number_controls.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>

namespace pexora::qt {

CNumberCombo::CNumberCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // textEdited comes only from the user's edits, not from setText, so the setText in
    // OnTextEdited does not call it again.
    connect(lineEdit(), &QLineEdit::textEdited, this, &CNumberCombo::OnTextEdited);
}

void CNumberCombo::OnTextEdited(const QString& text) {
    if (mode_ == kNumberAny) return;
    const QString kept = QString::fromStdString(FilterNumberText(mode_, text.toStdString()));
    if (kept == text) return;
    QLineEdit& edit = *lineEdit();
    const bool selected = edit.hasSelectedText();
    // Read before setText, which drops the selection and moves the cursor to the end.
    const int start = selected ? edit.selectionStart() : edit.cursorPosition();
    const int length = selected ? edit.selectionLength() : 0;
    edit.setText(kept);
    // The selection as it was, cut to the shorter text.
    const int from = std::min(start, static_cast<int>(kept.size()));
    if (length > 0) edit.setSelection(from, std::min(length, static_cast<int>(kept.size()) - from));
    else edit.setCursorPosition(from);
}

bool CNumberEdit::Takes(const QString& typed) const {
    for (char32_t c : typed.toUcs4())
        if (!NumberEditAccepts(mode_, c)) return false;
    return true;
}

void CNumberEdit::keyPressEvent(QKeyEvent* event) {
    // A key that types no character (the arrows, Delete, whose text is DEL) is not filtered.
    const QString typed = event->text();
    // Backspace does carry a text, the control character 8, and so has to pass the mode's filter.
    if (typed.isEmpty() || typed == QChar(0x7F) || Takes(typed)) return QLineEdit::keyPressEvent(event);
    event->accept();
}

void CNumberEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (event->commitString().isEmpty() || Takes(event->commitString())) return QLineEdit::inputMethodEvent(event);
    // Only the committed text is dropped; the composition still reaches the base class, so its
    // display stays up to date.
    QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&withoutCommit);
}

} // namespace pexora::qt
