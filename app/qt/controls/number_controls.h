// The number fields: a combo box whose edited text is cut down to the characters of its mode as
// the user types, keeping the cursor where it was, and an edit that takes only the typed
// characters of its mode. Keys that type nothing (arrows, Delete) always work.
#pragma once

#include <QComboBox>
#include <QLineEdit>

#include <cstdint>

#include "app/qt/controls/number_filter.h"

namespace pexora::qt {

class CNumberCombo final : public QComboBox {
    Q_OBJECT
public:
    // Editable: the edited text is what the mode filters.
    explicit CNumberCombo(QWidget* parent = nullptr);
    void SetMode(std::int32_t mode) { mode_ = mode; }
    std::int32_t Mode() const { return mode_; }

private:
    void OnTextEdited(const QString& text);
    std::int32_t mode_ = kNumberAny;
};

class CNumberEdit final : public QLineEdit {
    Q_OBJECT
public:
    explicit CNumberEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
    void SetMode(std::int32_t mode) { mode_ = mode; }
    std::int32_t Mode() const { return mode_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    bool Takes(const QString& typed) const;
    std::int32_t mode_ = kNumberAny;
};

} // namespace pexora::qt
