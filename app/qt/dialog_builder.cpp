#include "app/qt/dialog_builder.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QPushButton>
#include <QScrollBar>
#include <QVariant>
#include <cmath>

namespace pexora::qt {

namespace {

constexpr const char* kControlIdProperty = "controlId";

QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QWidget* makeControl(const resources::ControlTemplate& control, QWidget& dialog) {
    switch (control.kind) {
    case resources::ControlKind::PushButton: {
        auto* button = new QPushButton(text(control.text), &dialog);
        const bool isDefault = control.style & resources::kStyleDefaultButton;
        button->setDefault(isDefault);
        button->setAutoDefault(isDefault);
        return button;
    }
    case resources::ControlKind::ListBox: return new QListWidget(&dialog);
    case resources::ControlKind::RadioButton: {
        auto* button = new QRadioButton(text(control.text), &dialog);
        button->setChecked(control.style & resources::kStyleChecked);
        return button;
    }
    case resources::ControlKind::StaticText: {
        auto* label = new QLabel(text(control.text), &dialog);
        Qt::Alignment align = Qt::AlignLeft;
        if (control.style & resources::kStyleCentre) align = Qt::AlignHCenter;
        if (control.style & resources::kStyleRight) align = Qt::AlignRight;
        label->setAlignment(align | Qt::AlignVCenter);
        label->setWordWrap(true);
        return label;
    }
    case resources::ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(&dialog);
        bar->setTextVisible(false);
        return bar;
    }
    case resources::ControlKind::ScrollBar: return new QScrollBar(Qt::Horizontal, &dialog);
    case resources::ControlKind::Frame: return new QFrame(&dialog);
    }
    return nullptr;
}

} // namespace

QRect DialogUnitsToPixels(const resources::DialogUnitRect& rect) {
    const auto x = [](int units) { return static_cast<int>(std::lround(units * kDialogUnitX)); };
    const auto y = [](int units) { return static_cast<int>(std::lround(units * kDialogUnitY)); };
    return QRect(x(rect.x), y(rect.y), x(rect.width), y(rect.height));
}

void BuildDialog(QDialog& dialog, const resources::DialogTemplate& dialogTemplate) {
    dialog.setWindowTitle(text(dialogTemplate.caption));
    dialog.setFixedSize(DialogUnitsToPixels({0, 0, dialogTemplate.width, dialogTemplate.height}).size());
    BuildControls(dialog, dialogTemplate);
}

void BuildControls(QWidget& dialog, const resources::DialogTemplate& dialogTemplate) {
    for (const resources::ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = makeControl(control, dialog);
        if (!widget) continue;
        widget->setProperty(kControlIdProperty, control.id);
        widget->setObjectName(QStringLiteral("control%1").arg(control.id));
        widget->setGeometry(DialogUnitsToPixels(control.rect));
        if (control.style & resources::kStyleDisabled) widget->setEnabled(false);
        if (control.style & resources::kStyleHidden) widget->setVisible(false);
    }
}

QWidget* FindControl(const QWidget& dialog, int id) {
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant value = child->property(kControlIdProperty);
        if (value.isValid() && value.toInt() == id) return child;
    }
    return nullptr;
}

} // namespace pexora::qt
