// The templates of the correction palettes. Given: each palette's caption, its controls with
// their ids, kinds and labels. Chosen by us: every rectangle and the sizes, the hue label, and
// the order in which the keyboard visits the controls (each slider, then its edit).
#include <span>

#include "resources/dialog_templates.h"

namespace pexora::resources {

namespace {

// 3012: hue, saturation and lightness above the spectrum before and after them. The places of the
// bars (2057, 2058) and of the arrow drawn between them (2095) are hidden; the spectrum bitmap
// fills a bar's place inside its frame.
constexpr ControlTemplate kHslPalette[] = {
    {-1, ControlKind::StaticText, "色相", {7, 11, 26, 10}, 0},
    {2146, ControlKind::Slider, "", {36, 8, 124, 16}, 0},
    {2147, ControlKind::Edit, "0", {164, 10, 28, 12}, 0},
    {-1, ControlKind::StaticText, "彩度", {7, 31, 26, 10}, 0},
    {2273, ControlKind::Slider, "", {36, 28, 124, 16}, 0},
    {2274, ControlKind::Edit, "0", {164, 30, 28, 12}, 0},
    {-1, ControlKind::StaticText, "明度", {7, 51, 26, 10}, 0},
    {2173, ControlKind::Slider, "", {36, 48, 124, 16}, 0},
    {2174, ControlKind::Edit, "0", {164, 50, 28, 12}, 0},
    {2057, ControlKind::StaticText, "", {7, 70, 186, 8}, kStyleHidden},
    {2095, ControlKind::StaticText, "", {93, 80, 12, 10}, kStyleHidden},
    {2058, ControlKind::StaticText, "", {7, 92, 186, 8}, kStyleHidden},
    {2007, ControlKind::PushButton, "自動設定", {46, 108, 50, 14}, 0},
    {2263, ControlKind::PushButton, "リセット", {104, 108, 50, 14}, 0},
};

// 3048: the colour range, then cyan, magenta, yellow and black, each followed by a "%" label.
constexpr ControlTemplate kSelectiveColourPalette[] = {
    {-1, ControlKind::StaticText, "カラー:", {7, 10, 30, 10}, 0},
    {2386, ControlKind::ComboBox, "赤(R)\n緑(G)\n青(B)\nシアン(C)\nマゼンタ(M)\nイエロー(Y)", {40, 8, 90, 90}, 0},
    {-1, ControlKind::StaticText, "シアン(C)", {7, 31, 50, 10}, 0},
    {2370, ControlKind::Slider, "", {58, 28, 100, 16}, 0},
    {2371, ControlKind::Edit, "0", {160, 30, 28, 12}, 0},
    {-1, ControlKind::StaticText, "%", {191, 31, 12, 10}, 0},
    {-1, ControlKind::StaticText, "マゼンタ(M)", {7, 49, 50, 10}, 0},
    {2372, ControlKind::Slider, "", {58, 46, 100, 16}, 0},
    {2377, ControlKind::Edit, "0", {160, 48, 28, 12}, 0},
    {-1, ControlKind::StaticText, "%", {191, 49, 12, 10}, 0},
    {2345, ControlKind::StaticText, "イエロー(Y)", {7, 67, 50, 10}, 0},
    {2373, ControlKind::Slider, "", {58, 64, 100, 16}, 0},
    {2376, ControlKind::Edit, "0", {160, 66, 28, 12}, 0},
    {-1, ControlKind::StaticText, "%", {191, 67, 12, 10}, 0},
    {2344, ControlKind::StaticText, "黒(K)", {7, 85, 50, 10}, 0},
    {2374, ControlKind::Slider, "", {58, 82, 100, 16}, 0},
    {2375, ControlKind::Edit, "0", {160, 84, 28, 12}, 0},
    {-1, ControlKind::StaticText, "%", {191, 85, 12, 10}, 0},
    {2263, ControlKind::PushButton, "リセット", {153, 104, 50, 14}, 0},
};

// 3047: amount, radius, threshold and shadow protection, the first two with their units.
constexpr ControlTemplate kUnsharpPalette[] = {
    {-1, ControlKind::StaticText, "適用量", {7, 11, 60, 10}, 0},
    {2378, ControlKind::Slider, "", {68, 8, 100, 16}, 0},
    {2171, ControlKind::Edit, "0", {170, 10, 28, 12}, 0},
    {-1, ControlKind::StaticText, "%", {201, 11, 26, 10}, 0},
    {-1, ControlKind::StaticText, "半径", {7, 31, 60, 10}, 0},
    {2379, ControlKind::Slider, "", {68, 28, 100, 16}, 0},
    {2380, ControlKind::Edit, "1", {170, 30, 28, 12}, 0},
    {-1, ControlKind::StaticText, "pixels", {201, 31, 26, 10}, 0},
    {-1, ControlKind::StaticText, "しきい値", {7, 51, 60, 10}, 0},
    {2381, ControlKind::Slider, "", {68, 48, 100, 16}, 0},
    {2382, ControlKind::Edit, "2", {170, 50, 28, 12}, 0},
    {-1, ControlKind::StaticText, "暗部プロテクト", {7, 71, 60, 10}, 0},
    {2383, ControlKind::Slider, "", {68, 68, 100, 16}, 0},
    {2384, ControlKind::Edit, "16", {170, 70, 28, 12}, 0},
    {2263, ControlKind::PushButton, "リセット", {177, 90, 50, 14}, 0},
};

// 3015: the curve with the channel, mode and eyedropper buttons above it and the read-outs under
// it, then the first levels panel (place 2019) and the automatic set-up and reset; the R, G and B
// panels (places 2021, 2020, 2018) stand in a column right of 2021's left edge, so that the
// narrowed palette ends there. The panels draw their own titled frames, so the places are hidden.
constexpr ControlTemplate kTonePalette[] = {
    {2028, ControlKind::ComboBox, "RGB\nR\nG\nB", {7, 7, 34, 60}, 0},
    {2085, ControlKind::CheckBox, "スムーズ", {45, 6, 14, 14}, kStylePushLike | kStyleIcon},
    {2232, ControlKind::CheckBox, "フリーハンド", {59, 6, 14, 14}, kStylePushLike | kStyleIcon},
    {2014, ControlKind::CheckBox, "黒点", {77, 6, 14, 14}, kStylePushLike | kStyleIcon},
    {2131, ControlKind::CheckBox, "グレー点", {91, 6, 14, 14}, kStylePushLike | kStyleIcon},
    {2364, ControlKind::CheckBox, "白点", {105, 6, 14, 14}, kStylePushLike | kStyleIcon},
    {2352, ControlKind::StaticText, "", {7, 24, 118, 103}, kStyleHidden},
    {-1, ControlKind::StaticText, "入力", {7, 131, 18, 10}, 0},
    {2167, ControlKind::StaticText, "", {25, 131, 20, 10}, 0},
    {-1, ControlKind::StaticText, "出力", {47, 131, 18, 10}, 0},
    {2227, ControlKind::StaticText, "", {65, 131, 20, 10}, 0},
    {2006, ControlKind::PushButton, "補正後", {91, 129, 14, 14}, kStyleIcon},
    {2305, ControlKind::CheckBox, "RGB表示", {105, 129, 14, 14}, kStylePushLike | kStyleIcon},
    {2019, ControlKind::GroupBox, "", {7, 146, 118, 120}, kStyleHidden},
    {2007, ControlKind::PushButton, "自動設定", {10, 271, 54, 14}, 0},
    {2263, ControlKind::PushButton, "リセット", {68, 271, 54, 14}, 0},
    {2021, ControlKind::GroupBox, "R", {131, 7, 118, 92}, kStyleHidden},
    {2020, ControlKind::GroupBox, "G", {131, 102, 118, 92}, kStyleHidden},
    {2018, ControlKind::GroupBox, "B", {131, 197, 118, 92}, kStyleHidden},
};

// 3029: brightness, contrast and the three balances on the left, each slider followed by its
// edit; the curve display (place 2188) on the right with room for the output ramp left of it and
// the input ramp under it.
constexpr ControlTemplate kBalancePalette[] = {
    {-1, ControlKind::StaticText, "明るさ", {7, 11, 36, 10}, 0},
    {2022, ControlKind::Slider, "", {44, 8, 80, 16}, 0},
    {2023, ControlKind::Edit, "0", {126, 10, 24, 12}, 0},
    {-1, ControlKind::StaticText, "ｺﾝﾄﾗｽﾄ", {7, 31, 36, 10}, 0},
    {2062, ControlKind::Slider, "", {44, 28, 80, 16}, 0},
    {2064, ControlKind::Edit, "0", {126, 30, 24, 12}, 0},
    {2345, ControlKind::StaticText, "赤(R)", {7, 55, 36, 10}, 0},
    {2258, ControlKind::Slider, "", {44, 52, 80, 16}, 0},
    {2259, ControlKind::Edit, "0", {126, 54, 24, 12}, 0},
    {2344, ControlKind::StaticText, "緑(G)", {7, 75, 36, 10}, 0},
    {2132, ControlKind::Slider, "", {44, 72, 80, 16}, 0},
    {2133, ControlKind::Edit, "0", {126, 74, 24, 12}, 0},
    {2343, ControlKind::StaticText, "青(B)", {7, 95, 36, 10}, 0},
    {2015, ControlKind::Slider, "", {44, 92, 80, 16}, 0},
    {2016, ControlKind::Edit, "0", {126, 94, 24, 12}, 0},
    {2188, ControlKind::StaticText, "", {170, 8, 90, 78}, kStyleHidden},
    {2007, ControlKind::PushButton, "自動設定", {150, 100, 54, 14}, 0},
    {2263, ControlKind::PushButton, "リセット", {208, 100, 54, 14}, 0},
};

// 3046: the mode, the limits and the step above the thumbnail area (group box 2362), the reset
// button under it. The window lays the area and the button out again whenever it is resized.
constexpr ControlTemplate kVariationPalette[] = {
    {2060, ControlKind::ComboBox, "カラーバランス\n明るさ・コントラスト\n彩度", {7, 7, 110, 60}, 0},
    {2310, ControlKind::CheckBox, "限界を表示", {124, 8, 70, 12}, 0},
    {-1, ControlKind::StaticText, "ステップ", {7, 27, 34, 10}, 0},
    {2319, ControlKind::Slider, "", {42, 24, 110, 16}, 0},
    {2363, ControlKind::Edit, "10", {156, 26, 24, 12}, 0},
    {2362, ControlKind::GroupBox, "", {4, 44, 192, 150}, 0},
    {2263, ControlKind::PushButton, "リセット", {142, 198, 54, 14}, 0},
};

constexpr DialogTemplate kPaletteDialogs[] = {
    {3012, "色相・彩度・明度補正", 200, 130, kHslPalette},
    {3048, "選択色補正", 210, 124, kSelectiveColourPalette},
    {3047, "アンシャープマスク", 234, 110, kUnsharpPalette},
    {3015, "トーンカーブ・ヒストグラム補正", 256, 292, kTonePalette},
    {3029, "明るさ・コントラスト・カラーバランス補正", 268, 120, kBalancePalette},
    {3046, "バリエーション補正", 320, 250, kVariationPalette, kWindowSizable},
};

} // namespace

std::span<const DialogTemplate> PaletteDialogTemplates() { return kPaletteDialogs; }

} // namespace pexora::resources
