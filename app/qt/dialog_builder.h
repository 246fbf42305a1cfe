// Builds a dialog's widgets from its template (resources/dialog_templates.h) with one fixed
// dialog-unit-to-pixel scale. Each control keeps its numeric id as the property "controlId".
#pragma once

#include <QDialog>
#include <QRect>
#include <QWidget>

#include <functional>

#include "resources/dialog_templates.h"

namespace pexora::qt {

// Pixels per dialog unit, across and down (a 9-point face: 6 pixels per average character,
// 14 per line, over 4 and 8 units).
inline constexpr double kDialogUnitX = 1.5;
inline constexpr double kDialogUnitY = 1.75;

// The height of a closed combo box, in dialog units: a template gives the height of its open list.
// Chosen by us to hold one line of the 9-point face with the box's frame.
inline constexpr int kComboClosedHeight = 13;

QRect DialogUnitsToPixels(const resources::DialogUnitRect& rect);
// Where the builder puts a control: its rectangle at the scale, a combo box closed.
QRect ControlPixels(const resources::ControlTemplate& control);

// Makes the widget of a template's control as a child of parent when the dialog wants a class of
// its own for it (a custom control); null leaves the control to the builder.
using ControlFactory = std::function<QWidget*(const resources::ControlTemplate& control, QWidget& parent)>;

// Sets the caption, the window style and the size (fixed unless the template is sizable) and
// creates the controls as children of the dialog.
void BuildDialog(QDialog& dialog, const resources::DialogTemplate& dialogTemplate, const ControlFactory& factory = {});
// Creates the template's controls as children of a widget (a child template inside a dialog).
void BuildControls(QWidget& parent, const resources::DialogTemplate& dialogTemplate, const ControlFactory& factory = {});

// A control's numeric id (the property "controlId"); 0 when it has none.
int ControlId(const QWidget& control);
// Whether the widget was given an id (0 included): the widgets inside a control have none.
bool HasControlId(const QWidget& widget);
// Gives a control made by its window (a custom control) its id.
void SetControlId(QWidget& control, int id);
// Makes a control made by its window a shown child of the parent with that id at that place.
void CreateChildControl(QWidget& control, QWidget& parent, int id, const QRect& rect);

// The control with that id, or null.
QWidget* FindControl(const QWidget& dialog, int id);
template <typename Widget>
Widget* Control(const QWidget& dialog, int id) {
    return qobject_cast<Widget*>(FindControl(dialog, id));
}

} // namespace pexora::qt
