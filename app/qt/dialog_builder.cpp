/*
 * Builds Qt widgets from dialog templates measured in dialog units. BuildDialog sets up the window
 * and hands over to BuildControls, which takes each control from the caller's factory or else from
 * makeControl, then gives it its id, geometry and state. The id is stored on the widget itself,
 * and FindControl later searches the dialog's direct children for it. Controls are therefore
 * siblings under the dialog, even those drawn inside a group box.
 */
#include "app/qt/dialog_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QVariant>
#include <cmath>

#include "app/qt/resource_images.h"

namespace pexora::qt {

namespace {

// Key of the dynamic property that holds the id, so a widget of any class can carry one without
// subclassing.
constexpr const char* kControlIdProperty = "controlId";

// The length is passed along because a string_view need not end in a null character.
QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// The text a button shows: none for an icon button, whose text only names it.
QString buttonText(const resources::ControlTemplate& control) {
    return control.style & resources::kStyleIcon ? QString() : text(control.text);
}

Qt::Orientation orientation(const resources::ControlTemplate& control) {
    return control.style & resources::kStyleVertical ? Qt::Vertical : Qt::Horizontal;
}

// Creates the plain Qt widget for a control's kind, owned by the dialog through its parent. Id,
// geometry and the disabled and hidden states are left to BuildControls, which applies them to
// factory widgets too.
QWidget* makeControl(const resources::ControlTemplate& control, QWidget& dialog) {
    switch (control.kind) {
    case resources::ControlKind::PushButton: {
        auto* button = new QPushButton(buttonText(control), &dialog);
        const bool isDefault = control.style & resources::kStyleDefaultButton;
        button->setDefault(isDefault);
        // Qt turns auto-default on for push buttons inside a QDialog, which would let any focused
        // button answer Enter. Setting it explicitly leaves that to the button the template marks.
        button->setAutoDefault(isDefault);
        return button;
    }
    case resources::ControlKind::CheckBox: {
        if (control.style & resources::kStylePushLike) {
            auto* button = new QPushButton(buttonText(control), &dialog);
            button->setCheckable(true);
            button->setAutoDefault(false);
            return button;
        }
        return new QCheckBox(text(control.text), &dialog);
    }
    case resources::ControlKind::Edit: return new QLineEdit(text(control.text), &dialog);
    case resources::ControlKind::ComboBox: {
        auto* combo = new QComboBox(&dialog);
        combo->setEditable(control.style & resources::kStyleEditable);
        // The entries are separated by newlines, so "A\nB" gives two items. Splitting an empty
        // text would still give one blank item, hence the check.
        if (!control.text.empty()) combo->addItems(text(control.text).split('\n'));
        return combo;
    }
    case resources::ControlKind::GroupBox: return new QGroupBox(text(control.text), &dialog);
    case resources::ControlKind::Slider: return new QSlider(orientation(control), &dialog);
    case resources::ControlKind::Tab: return new QTabWidget(&dialog);
    case resources::ControlKind::Custom: return new QWidget(&dialog);
    case resources::ControlKind::Bitmap: {
        auto* picture = new QLabel(&dialog);
        picture->setPixmap(LoadBitmap(control.resourceId));
        return picture;
    }
    case resources::ControlKind::ListBox: return new QListWidget(&dialog);
    case resources::ControlKind::RadioButton: {
        auto* button = new QRadioButton(text(control.text), &dialog);
        // Radio buttons with the same parent are exclusive in Qt, so if several carry the checked
        // bit, the last one created stays checked.
        button->setChecked(control.style & resources::kStyleChecked);
        return button;
    }
    case resources::ControlKind::StaticText: {
        auto* label = new QLabel(text(control.text), &dialog);
        Qt::Alignment align = Qt::AlignLeft;
        if (control.style & resources::kStyleCentre) align = Qt::AlignHCenter;
        // Tested after centring, so right alignment wins when both bits are set.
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
    case resources::ControlKind::ScrollBar: return new QScrollBar(orientation(control), &dialog);
    case resources::ControlKind::Frame: {
        auto* frame = new QFrame(&dialog);
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        return frame;
    }
    }
    // Reached for a kind without a case above; BuildControls then skips the control.
    return nullptr;
}

// Frames and group boxes are drawn behind the controls they surround and let the mouse through.
bool isBackdrop(resources::ControlKind kind) {
    return kind == resources::ControlKind::GroupBox || kind == resources::ControlKind::Frame;
}

} // namespace

// Position and size are rounded separately, so a right edge can differ from the rounded sum. At
// 1.5 pixels per unit, x 3 and width 3 would each become 5 and end at 10, while 6 units make 9.
QRect DialogUnitsToPixels(const resources::DialogUnitRect& rect) {
    const auto x = [](int units) { return static_cast<int>(std::lround(units * kDialogUnitX)); };
    const auto y = [](int units) { return static_cast<int>(std::lround(units * kDialogUnitY)); };
    return QRect(x(rect.x), y(rect.y), x(rect.width), y(rect.height));
}

// A combo box keeps its position and width but takes the fixed closed height in place of the
// template's own. That height goes through the same conversion, so it is rounded like the others.
QRect ControlPixels(const resources::ControlTemplate& control) {
    QRect pixels = DialogUnitsToPixels(control.rect);
    if (control.kind == resources::ControlKind::ComboBox)
        pixels.setHeight(DialogUnitsToPixels({0, 0, 0, kComboClosedHeight}).height());
    return pixels;
}

void BuildDialog(QDialog& dialog, const resources::DialogTemplate& dialogTemplate, const ControlFactory& factory) {
    dialog.setWindowTitle(text(dialogTemplate.caption));
    const QSize size = DialogUnitsToPixels({0, 0, dialogTemplate.width, dialogTemplate.height}).size();
    const std::uint32_t style = dialogTemplate.windowStyle;
    // Having no caption takes precedence over the minimise and maximise buttons. Qt hides a
    // visible window when its flags change, so the dialog should be built before it is shown.
    if (style & resources::kWindowNoCaption) dialog.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    else if (style & resources::kWindowMinMax)
        dialog.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // For a sizable window the template's size is only the starting size; otherwise it is pinned
    // as both minimum and maximum.
    if (style & resources::kWindowSizable) dialog.resize(size);
    else dialog.setFixedSize(size);
    BuildControls(dialog, dialogTemplate, factory);
}

void BuildControls(QWidget& dialog, const resources::DialogTemplate& dialogTemplate, const ControlFactory& factory) {
    for (const resources::ControlTemplate& control : dialogTemplate.controls) {
        // The factory may return null to leave a control to makeControl. A widget it does return
        // should be a child of the dialog, since the geometry is relative to the parent and
        // FindControl looks no deeper than direct children.
        QWidget* widget = factory ? factory(control, dialog) : nullptr;
        if (!widget) widget = makeControl(control, dialog);
        if (!widget) continue;
        SetControlId(*widget, control.id);
        widget->setGeometry(ControlPixels(control));
        // An icon button shows no text, so its template text is kept as the name for assistive
        // tools.
        if (control.style & resources::kStyleIcon) widget->setAccessibleName(text(control.text));
        if (control.style & resources::kStyleDisabled) widget->setEnabled(false);
        // An explicitly hidden child stays hidden when the dialog is shown, until code shows it.
        if (control.style & resources::kStyleHidden) widget->setVisible(false);
        if (isBackdrop(control.kind)) {
            widget->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Moves the widget beneath all its siblings made so far, so of two backdrops the later
            // one lies under the earlier.
            widget->lower();
        }
    }
}

// Gives 0 for a widget without an id as well; HasControlId tells that apart from a real id 0.
int ControlId(const QWidget& control) { return control.property(kControlIdProperty).toInt(); }

bool HasControlId(const QWidget& widget) { return widget.property(kControlIdProperty).isValid(); }

void SetControlId(QWidget& control, int id) {
    control.setProperty(kControlIdProperty, id);
    // The object name follows the id, so id 7 becomes "control7".
    control.setObjectName(QStringLiteral("control%1").arg(id));
}

// Adopts an existing widget as a control of the parent, which from then on owns and deletes it.
void CreateChildControl(QWidget& control, QWidget& parent, int id, const QRect& rect) {
    control.setParent(&parent);
    SetControlId(control, id);
    control.setGeometry(rect);
    // Needed because setParent leaves the widget hidden, even if it was visible before.
    control.show();
}

// Returns the first direct child with this id, or null if there is none. Widgets nested deeper,
// such as those on a tab's page, are not found.
QWidget* FindControl(const QWidget& dialog, int id) {
    for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant value = child->property(kControlIdProperty);
        // Without the validity test, a search for id 0 would match children that have no id.
        if (value.isValid() && value.toInt() == id) return child;
    }
    return nullptr;
}

} // namespace pexora::qt
