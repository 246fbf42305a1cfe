// Builds a dialog's widgets from its template (resources/dialog_templates.h) with one fixed
// dialog-unit-to-pixel scale. Each control keeps its numeric id as the property "controlId".
#pragma once

#include <QDialog>
#include <QRect>
#include <QWidget>

#include "resources/dialog_templates.h"

namespace pexora::qt {

// Pixels per dialog unit, across and down (a 9-point face: 6 pixels per average character,
// 14 per line, over 4 and 8 units).
inline constexpr double kDialogUnitX = 1.5;
inline constexpr double kDialogUnitY = 1.75;

QRect DialogUnitsToPixels(const resources::DialogUnitRect& rect);

// Sets the caption and fixed size and creates the controls as children of the dialog.
void BuildDialog(QDialog& dialog, const resources::DialogTemplate& dialogTemplate);
// Creates the template's controls as children of a widget (a child template inside a dialog).
void BuildControls(QWidget& parent, const resources::DialogTemplate& dialogTemplate);

// The control with that id, or null.
QWidget* FindControl(const QWidget& dialog, int id);
template <typename Widget>
Widget* Control(const QWidget& dialog, int id) {
    return qobject_cast<Widget*>(FindControl(dialog, id));
}

} // namespace pexora::qt
