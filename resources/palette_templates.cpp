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

constexpr DialogTemplate kPaletteDialogs[] = {
    {3012, "色相・彩度・明度補正", 200, 130, kHslPalette},
    {3048, "選択色補正", 210, 124, kSelectiveColourPalette},
    {3047, "アンシャープマスク", 234, 110, kUnsharpPalette},
};

} // namespace

std::span<const DialogTemplate> PaletteDialogTemplates() { return kPaletteDialogs; }

} // namespace pexora::resources
