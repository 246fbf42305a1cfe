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

// The progress dialogs: a centred status text, the Cancel button created disabled, and for the
// scan and export dialogs a hidden progress bar with a right-aligned text beside it. Sizes are
// our own.
constexpr ControlTemplate kWorkProgress[] = {
    {2026, ControlKind::StaticText, "", {7, 7, 186, 24}, kStyleCentre},
    {2, ControlKind::PushButton, "キャンセル", {75, 38, 50, 14}, kStyleDisabled},
};
constexpr ControlTemplate kScanProgress[] = {
    {2026, ControlKind::StaticText, "", {7, 7, 186, 24}, kStyleCentre},
    {2255, ControlKind::ProgressBar, "", {7, 35, 150, 10}, kStyleHidden},
    {2351, ControlKind::StaticText, "", {160, 35, 33, 10}, kStyleRight},
    {2, ControlKind::PushButton, "キャンセル", {75, 53, 50, 14}, kStyleDisabled},
};
constexpr ControlTemplate kStatusOnly[] = {
    {2026, ControlKind::StaticText, "", {7, 12, 186, 16}, kStyleCentre},
};
constexpr ControlTemplate kManualFocus[] = {
    {-1, ControlKind::StaticText, "フォーカスメーター", {7, 7, 100, 10}, 0},
    {2116, ControlKind::ScrollBar, "", {7, 20, 206, 11}, 0},
    {2117, ControlKind::Frame, "", {7, 38, 206, 22}, 0},
    {2200, ControlKind::PushButton, "OK", {55, 68, 50, 14}, kStyleDefaultButton},
    {2198, ControlKind::PushButton, "キャンセル", {115, 68, 50, 14}, 0},
};

constexpr std::array<DialogTemplate, 9> kDialogs{{
    {2450, "スキャナ選択", 186, 96, kScannerSelect},
    {3014, "", 270, 16, kJpegQualityRow},
    {3016, "マニュアルフォーカス", 220, 89, kManualFocus},
    {3021, "Pexora Scan", 200, 59, kWorkProgress},
    {3022, "Pexora Scan", 200, 74, kScanProgress},
    {3023, "Pexora Scan", 200, 59, kWorkProgress},
    {3024, "Pexora Scan", 200, 74, kScanProgress},
    {3025, "Pexora Scan", 200, 59, kWorkProgress},
    {3041, "", 200, 40, kStatusOnly},
}};

} // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& dialog : kDialogs)
        if (dialog.id == id) return &dialog;
    return nullptr;
}

} // namespace pexora::resources
