#include "resources/dialog_templates.h"

#include <array>

namespace pexora::resources {

namespace {

// 2450: the scanner selection. Its size and layout are our own choice.
constexpr ControlTemplate kScannerSelect[] = {
    {2452, ControlKind::ListBox, "", {7, 7, 172, 62}, 0},
    {2451, ControlKind::PushButton, "OK", {68, 75, 50, 14}, kStyleDefaultButton},
};

constexpr std::array<DialogTemplate, 1> kDialogs{{
    {2450, "スキャナ選択", 186, 96, kScannerSelect},
}};

} // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& dialog : kDialogs)
        if (dialog.id == id) return &dialog;
    return nullptr;
}

} // namespace pexora::resources
