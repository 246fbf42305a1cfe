#include "resources/dialog_templates.h"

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

// 3000: the splash and the about box (no caption, 349 x 227). The picture's control is 295 x 151 at
// the top-left corner; the window is made the size of the picture when it opens. Chosen by us: the
// place of the picture, of the OK button (hidden while a minimum display time is set) and of the
// message rectangle (the lower right of the picture, where the message is painted).
constexpr ControlTemplate kSplash[] = {
    {1, ControlKind::PushButton, "OK", {149, 206, 50, 14}, kStyleDefaultButton},
    {2543, ControlKind::StaticText, "Message", {118, 136, 168, 10}, kStyleHidden},
    {2000, ControlKind::Bitmap, "", {0, 0, 295, 151}, kStyleHidden | kStyleDisabled, 1000},
};

// 3038: the main window (363 x 203, sizable, minimise and maximise boxes). Every rectangle is the
// window's own; the texts of the icon buttons are only their names, and the holder list's two
// entries are ours to put in the template.
constexpr ControlTemplate kMainWindow[] = {
    {2114, ControlKind::ComboBox, "", {9, 8, 107, 132}, 0},
    {2145, ControlKind::ComboBox, "ガラスあり\nガラスなし", {117, 8, 59, 44}, kStyleDisabled},
    {2113, ControlKind::ComboBox, "", {177, 8, 82, 75}, 0},
    {2165, ControlKind::CheckBox, "Index", {9, 25, 33, 16}, kStylePushLike | kStyleIcon},
    {2249, ControlKind::CheckBox, "Preview", {42, 25, 33, 16}, kStylePushLike | kStyleIcon},
    {2282, ControlKind::CheckBox, "Scan", {76, 25, 33, 16}, kStylePushLike | kStyleIcon},
    {2111, ControlKind::CheckBox, "Eject", {112, 25, 20, 16}, kStylePushLike | kStyleIcon},
    {2093, ControlKind::CheckBox, "ICE", {136, 25, 20, 16}, kStylePushLike | kStyleIcon},
    {2271, ControlKind::CheckBox, "ROC", {156, 25, 20, 16}, kStylePushLike | kStyleIcon},
    {2123, ControlKind::CheckBox, "GEM", {176, 25, 20, 16}, kStylePushLike | kStyleIcon},
    {2245, ControlKind::PushButton, "Preferences", {199, 25, 20, 16}, kStyleIcon},
    {2209, ControlKind::PushButton, "Wizard", {219, 25, 20, 16}, kStyleIcon},
    {2138, ControlKind::PushButton, "Help", {239, 25, 20, 16}, kStyleIcon},
    {2295, ControlKind::PushButton, "Service", {185, 47, 32, 12}, kStyleIcon},
    {2350, ControlKind::Tab, "", {3, 51, 203, 108}, 0},
    {2024, ControlKind::GroupBox, "", {6, 0, 355, 45}, 0},
    {2141, ControlKind::StaticText, "", {262, 10, 90, 28}, 0},
    {2142, ControlKind::Frame, "", {260, 8, 95, 33}, 0},
    {2134, ControlKind::Bitmap, "", {354, 196, 6, 7}, 0, 1012},
};

// 3009 and 3010: the levels panel, a child dialog without caption; 3010 is the taller variant
// with a histogram twice as high. Given: the controls and their roles. Chosen by us: every
// rectangle, the sizes and the order (histogram, input row, gradient bar, output row). The level
// sliders are made by the panel: the input slider right below the histogram's place, the output
// slider right below the gradient bar's, each 6 pixels wider on both sides and 7 pixels high.
constexpr ControlTemplate kLevelPanel[] = {
    {2017, ControlKind::GroupBox, "RGB", {0, 0, 118, 92}, 0},
    {2143, ControlKind::GroupBox, "", {7, 14, 104, 28}, kStyleHidden},
    {-1, ControlKind::StaticText, "入力レベル", {5, 49, 42, 10}, 0},
    {2156, ControlKind::Edit, "0", {48, 47, 20, 12}, 0},
    {2155, ControlKind::Edit, "1.00", {70, 47, 20, 12}, 0},
    {2154, ControlKind::Edit, "255", {92, 47, 20, 12}, 0},
    {2228, ControlKind::Bitmap, "", {7, 62, 104, 6}, kStyleHidden},
    {-1, ControlKind::StaticText, "出力レベル", {5, 76, 42, 10}, 0},
    {2223, ControlKind::Edit, "0", {48, 74, 20, 12}, 0},
    {2222, ControlKind::Edit, "255", {92, 74, 20, 12}, 0},
};
constexpr ControlTemplate kLevelPanelTall[] = {
    {2017, ControlKind::GroupBox, "RGB", {0, 0, 118, 120}, 0},
    {2143, ControlKind::GroupBox, "", {7, 14, 104, 56}, kStyleHidden},
    {-1, ControlKind::StaticText, "入力レベル", {5, 77, 42, 10}, 0},
    {2156, ControlKind::Edit, "0", {48, 75, 20, 12}, 0},
    {2155, ControlKind::Edit, "1.00", {70, 75, 20, 12}, 0},
    {2154, ControlKind::Edit, "255", {92, 75, 20, 12}, 0},
    {2228, ControlKind::Bitmap, "", {7, 90, 104, 6}, kStyleHidden},
    {-1, ControlKind::StaticText, "出力レベル", {5, 104, 42, 10}, 0},
    {2223, ControlKind::Edit, "0", {48, 102, 20, 12}, 0},
    {2222, ControlKind::Edit, "255", {92, 102, 20, 12}, 0},
};

// 3042: the eyedropper values (caption "スポイト値設定"). Given: the controls, their labels and
// the two column titles. Chosen by us: the columns as group boxes, every rectangle and the size.
// The boxes come in the order the keyboard visits them: black R, G, B, then white R, G, B.
constexpr ControlTemplate kEyedropperValues[] = {
    {-1, ControlKind::GroupBox, "黒点スポイト値", {7, 7, 70, 58}, 0},
    {2332, ControlKind::StaticText, "R:", {15, 21, 12, 10}, 0},
    {2108, ControlKind::Edit, "", {30, 19, 36, 12}, 0},
    {2333, ControlKind::StaticText, "G:", {15, 35, 12, 10}, 0},
    {2106, ControlKind::Edit, "", {30, 33, 36, 12}, 0},
    {2334, ControlKind::StaticText, "B:", {15, 49, 12, 10}, 0},
    {2104, ControlKind::Edit, "", {30, 47, 36, 12}, 0},
    {-1, ControlKind::GroupBox, "白点スポイト値", {83, 7, 70, 58}, 0},
    {2329, ControlKind::StaticText, "R:", {91, 21, 12, 10}, 0},
    {2109, ControlKind::Edit, "", {106, 19, 36, 12}, 0},
    {2330, ControlKind::StaticText, "G:", {91, 35, 12, 10}, 0},
    {2107, ControlKind::Edit, "", {106, 33, 36, 12}, 0},
    {2331, ControlKind::StaticText, "B:", {91, 49, 12, 10}, 0},
    {2105, ControlKind::Edit, "", {106, 47, 36, 12}, 0},
    {1, ControlKind::PushButton, "OK", {27, 72, 50, 14}, kStyleDefaultButton},
    {2, ControlKind::PushButton, "キャンセル", {83, 72, 50, 14}, 0},
};

constexpr DialogTemplate kDialogs[] = {
    {2450, "スキャナ選択", 186, 96, kScannerSelect},
    {3014, "", 270, 16, kJpegQualityRow},
    {3016, "マニュアルフォーカス", 220, 89, kManualFocus},
    {3021, "Pexora Scan", 200, 59, kWorkProgress},
    {3022, "Pexora Scan", 200, 74, kScanProgress},
    {3023, "Pexora Scan", 200, 59, kWorkProgress},
    {3024, "Pexora Scan", 200, 74, kScanProgress},
    {3025, "Pexora Scan", 200, 59, kWorkProgress},
    {3041, "", 200, 40, kStatusOnly},
    {3000, "", 349, 227, kSplash, kWindowNoCaption},
    {3038, "Pexora Scan", 363, 203, kMainWindow, kWindowSizable | kWindowMinMax},
    {3009, "", 118, 92, kLevelPanel, kWindowNoCaption},
    {3010, "", 118, 120, kLevelPanelTall, kWindowNoCaption},
    {3042, "スポイト値設定", 160, 92, kEyedropperValues},
};

} // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& dialog : kDialogs)
        if (dialog.id == id) return &dialog;
    return nullptr;
}

} // namespace pexora::resources
