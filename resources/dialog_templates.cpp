#include "resources/dialog_templates.h"

#include <array>

namespace pexora::resources {

namespace {

// 2450: the scanner selection. Its size and layout are our own choice.
constexpr ControlTemplate kScannerSelect[] = {
    {2452, ControlKind::ListBox, "", {7, 7, 172, 62}, 0},
    {2451, ControlKind::PushButton, "OK", {68, 75, 50, 14}, kStyleDefaultButton},
};

// 3014: the JPEG quality row below the save dialog's own controls. The layout is our own choice.
constexpr ControlTemplate kJpegQualityRow[] = {
    {2170, ControlKind::StaticText, "圧縮率:", {7, 4, 36, 10}, 0},
    {2187, ControlKind::RadioButton, "低圧縮率(高画質)", {46, 2, 84, 12}, 0},
    {2347, ControlKind::RadioButton, "標準", {134, 2, 40, 12}, kStyleChecked},
    {2139, ControlKind::RadioButton, "高圧縮率", {178, 2, 60, 12}, 0},
};

constexpr std::array<DialogTemplate, 2> kDialogs{{
    {2450, "スキャナ選択", 186, 96, kScannerSelect},
    {3014, "", 270, 16, kJpegQualityRow},
}};

} // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& dialog : kDialogs)
        if (dialog.id == id) return &dialog;
    return nullptr;
}

} // namespace pexora::resources
