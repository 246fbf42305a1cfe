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

// 3055: the wizard-settings save dialog. Its size and layout are our own choice.
constexpr ControlTemplate kWizardSettingSave[] = {
    {-1, ControlKind::StaticText, "現在の設定を次の名前で保存します：", {7, 7, 186, 10}, 0},
    {2103, ControlKind::Edit, "", {7, 20, 186, 13}, 0},
    {1, ControlKind::PushButton, "OK", {89, 40, 50, 14}, kStyleDefaultButton},
    {2, ControlKind::PushButton, "キャンセル", {143, 40, 50, 14}, 0},
};

// 61100 (ours): the frame of a wizard sheet around its 290 x 215 pages: the page's place, a line
// above the buttons, Back and Next side by side and Cancel apart at the right, as wizards show
// them. Every rectangle and the button captions are our own choice.
constexpr ControlTemplate kWizardSheetFrame[] = {
    {12320, ControlKind::Custom, "page", {7, 7, 290, 215}, 0},
    {-1, ControlKind::Frame, "", {7, 227, 290, 1}, 0},
    {12323, ControlKind::PushButton, "< 戻る(&B)", {133, 233, 50, 14}, 0},
    {12324, ControlKind::PushButton, "次へ(&N) >", {183, 233, 50, 14}, kStyleDefaultButton},
    {2, ControlKind::PushButton, "キャンセル", {247, 233, 50, 14}, 0},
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

// 3033: the size and resolution panel, a child dialog without caption. Given: the controls and
// their roles. Chosen by us: the labels, every rectangle and the size (a narrow column that fits
// beside a gallery or a preview): the job row on top, the two resolutions, then the sizes as a
// table with an input and an output column whose headers carry the two locks, the
// magnification, the unit and the data size.
constexpr ControlTemplate kSizePanel[] = {
    {2169, ControlKind::StaticText, "", {3, 3, 104, 10}, 0},
    {2298, ControlKind::PushButton, "ChooseJob", {3, 15, 22, 14}, kStyleIcon},
    {2277, ControlKind::PushButton, "RegisterJob", {27, 15, 22, 14}, kStyleIcon},
    {2261, ControlKind::PushButton, "ResetJob", {51, 15, 22, 14}, kStyleIcon},
    {-1, ControlKind::StaticText, "入力解像度", {3, 35, 44, 8}, 0},
    {2096, ControlKind::ComboBox, "", {48, 33, 40, 120}, kStyleEditable},
    {-1, ControlKind::StaticText, "dpi", {91, 35, 16, 8}, 0},
    {-1, ControlKind::StaticText, "出力解像度", {3, 50, 44, 8}, 0},
    {2098, ControlKind::ComboBox,
     "2400\n1440\n1200\n800\n720\n600\n400\n360\n350\n300\n240\n200\n180\n150\n96\n72\n36", {48, 48, 40, 160},
     kStyleEditable},
    {-1, ControlKind::StaticText, "dpi", {91, 50, 16, 8}, 0},
    {-1, ControlKind::StaticText, "入力", {14, 67, 18, 8}, 0},
    {2158, ControlKind::CheckBox, "InputLock", {34, 65, 14, 12}, kStylePushLike | kStyleIcon},
    {-1, ControlKind::StaticText, "出力", {58, 67, 18, 8}, 0},
    {2225, ControlKind::CheckBox, "OutputLock", {78, 65, 14, 12}, kStylePushLike | kStyleIcon},
    {-1, ControlKind::StaticText, "W", {3, 82, 10, 8}, 0},
    {2157, ControlKind::Edit, "", {14, 80, 44, 12}, 0},
    {2224, ControlKind::Edit, "", {62, 80, 44, 12}, 0},
    {-1, ControlKind::StaticText, "H", {3, 96, 10, 8}, 0},
    {2159, ControlKind::Edit, "", {14, 94, 44, 12}, 0},
    {2226, ControlKind::Edit, "", {62, 94, 44, 12}, 0},
    {-1, ControlKind::StaticText, "倍率", {3, 112, 26, 8}, 0},
    {2153, ControlKind::Edit, "", {30, 110, 40, 12}, 0},
    {-1, ControlKind::StaticText, "%", {73, 112, 10, 8}, 0},
    {-1, ControlKind::StaticText, "単位", {3, 127, 26, 8}, 0},
    {2281, ControlKind::ComboBox, "", {30, 125, 40, 90}, 0},
    {-1, ControlKind::StaticText, "画像データ量", {3, 142, 50, 8}, 0},
    {2151, ControlKind::StaticText, "", {54, 142, 52, 8}, kStyleRight},
};

// 3032: the job registration ("ジョブ登録"). Given: the controls and their labels. Chosen by us:
// every rectangle and the size, wide enough for a name of 27 full-width characters.
constexpr ControlTemplate kJobRegister[] = {
    {-1, ControlKind::StaticText, "カテゴリー：", {7, 9, 50, 8}, 0},
    {2278, ControlKind::ComboBox, "", {60, 7, 233, 150}, 0},
    {-1, ControlKind::StaticText, "ジョブ名：", {7, 26, 50, 8}, 0},
    {2285, ControlKind::Edit, "", {60, 24, 233, 12}, 0},
    {1, ControlKind::PushButton, "OK", {187, 44, 50, 14}, kStyleDefaultButton},
    {2, ControlKind::PushButton, "キャンセル", {243, 44, 50, 14}, 0},
};

// 3037: the job selection ("ジョブ選択"). Given: the controls, their labels and groups. Chosen by
// us: the label of the category combo, every rectangle and the size: the category and the job
// list on the left (wide enough for names of 27 full-width characters) with the list order below
// it, the job's values on the right, the buttons at the bottom right.
constexpr ControlTemplate kJobSelect[] = {
    {-1, ControlKind::StaticText, "カテゴリー：", {7, 9, 50, 8}, 0},
    {2178, ControlKind::ComboBox, "", {60, 7, 178, 150}, 0},
    {2284, ControlKind::ListBox, "", {7, 24, 231, 126}, 0},
    {2323, ControlKind::RadioButton, "名前順", {7, 155, 50, 10}, 0},
    {2322, ControlKind::RadioButton, "日付順", {60, 155, 50, 10}, 0},
    {-1, ControlKind::GroupBox, "解像度", {246, 4, 140, 38}, 0},
    {-1, ControlKind::StaticText, "入力", {252, 16, 30, 8}, 0},
    {2099, ControlKind::StaticText, "", {284, 16, 40, 8}, kStyleRight},
    {-1, ControlKind::StaticText, "dpi", {328, 16, 20, 8}, 0},
    {-1, ControlKind::StaticText, "出力", {252, 28, 30, 8}, 0},
    {2100, ControlKind::StaticText, "", {284, 28, 40, 8}, kStyleRight},
    {-1, ControlKind::StaticText, "dpi", {328, 28, 20, 8}, 0},
    {-1, ControlKind::StaticText, "入力 W", {246, 48, 36, 8}, 0},
    {2318, ControlKind::StaticText, "", {284, 48, 40, 8}, kStyleRight},
    {-1, ControlKind::StaticText, "H", {330, 48, 10, 8}, 0},
    {2316, ControlKind::StaticText, "", {342, 48, 40, 8}, kStyleRight},
    {-1, ControlKind::StaticText, "倍率", {246, 60, 36, 8}, 0},
    {2192, ControlKind::StaticText, "", {284, 60, 40, 8}, kStyleRight},
    {-1, ControlKind::StaticText, "%", {328, 60, 10, 8}, 0},
    {-1, ControlKind::StaticText, "出力 W", {246, 72, 36, 8}, 0},
    {2230, ControlKind::StaticText, "", {284, 72, 40, 8}, kStyleRight},
    {-1, ControlKind::StaticText, "H", {330, 72, 10, 8}, 0},
    {2229, ControlKind::StaticText, "", {342, 72, 40, 8}, kStyleRight},
    {-1, ControlKind::StaticText, "単位", {246, 84, 36, 8}, 0},
    {2281, ControlKind::StaticText, "", {284, 84, 40, 8}, kStyleRight},
    {-1, ControlKind::StaticText, "画像データ量", {246, 96, 50, 8}, 0},
    {2151, ControlKind::StaticText, "", {300, 96, 50, 8}, kStyleRight},
    {-1, ControlKind::GroupBox, "更新日", {246, 110, 140, 26}, 0},
    {2202, ControlKind::StaticText, "", {252, 122, 60, 8}, 0},
    {2203, ControlKind::StaticText, "", {316, 122, 60, 8}, 0},
    {1, ControlKind::PushButton, "OK", {280, 152, 50, 14}, kStyleDefaultButton | kStyleDisabled},
    {2, ControlKind::PushButton, "キャンセル", {336, 152, 50, 14}, 0},
};

// 3030: the correction-job name ("画像補正ジョブ登録"). Given: the controls and the label. Chosen
// by us: every rectangle and the size, wide enough for a name of 27 full-width characters.
constexpr ControlTemplate kCorrectJobName[] = {
    {-1, ControlKind::StaticText, "ジョブ名：", {7, 9, 50, 8}, 0},
    {2103, ControlKind::Edit, "", {60, 7, 233, 12}, 0},
    {1, ControlKind::PushButton, "OK", {187, 27, 50, 14}, kStyleDefaultButton},
    {2, ControlKind::PushButton, "キャンセル", {243, 27, 50, 14}, 0},
};

// 3034: the correction-job selection ("画像補正ジョブ選択"). Given: the controls, the labels and
// the two hidden places (the source view's and the gallery's). Chosen by us: every rectangle and
// the size: the source image on the left, the gallery on the right, as wide as a label of 27
// full-width characters and tall enough for one square thumbnail and most of the next.
constexpr ControlTemplate kCorrectJobSelect[] = {
    {-1, ControlKind::StaticText, "原画像：", {7, 7, 60, 8}, 0},
    {2221, ControlKind::StaticText, "原画像", {7, 18, 200, 150}, kStyleHidden},
    {-1, ControlKind::StaticText, "画像補正ジョブ：", {215, 7, 80, 8}, 0},
    {2168, ControlKind::StaticText, "画像補正ジョブ", {215, 18, 236, 230}, kStyleHidden},
    {1, ControlKind::PushButton, "OK", {345, 254, 50, 14}, kStyleDefaultButton | kStyleDisabled},
    {2, ControlKind::PushButton, "キャンセル", {401, 254, 50, 14}, 0},
};

// 2422: the exposure page, a child of the main window's tab control. Given: the controls and their
// roles, the slider scale "-2", "0", "+2" and the hidden group box 2150 whose top edge is the top
// of the view. Chosen by us: every rectangle (a left column of 251 pixels, the view to its right,
// placed by the page), the scale under the master and under the blue slider, the buttons in pairs
// with their texts beside their icons, and the "Showall" check as an icon button.
constexpr ControlTemplate kExposurePage[] = {
    {-1, ControlKind::StaticText, "マスタｰ", {4, 6, 30, 10}, 0},
    {2593, ControlKind::Slider, "", {34, 3, 96, 14}, 0},
    {2598, ControlKind::Edit, "0.0", {134, 4, 28, 12}, 0},
    {-1, ControlKind::StaticText, "-2", {36, 17, 12, 8}, 0},
    {-1, ControlKind::StaticText, "0", {76, 17, 12, 8}, kStyleCentre},
    {-1, ControlKind::StaticText, "+2", {116, 17, 12, 8}, kStyleRight},
    {2601, ControlKind::StaticText, "R", {4, 30, 30, 10}, 0},
    {2590, ControlKind::Slider, "", {34, 27, 96, 14}, 0},
    {2589, ControlKind::Edit, "0.0", {134, 28, 28, 12}, 0},
    {2602, ControlKind::StaticText, "G", {4, 46, 30, 10}, 0},
    {2320, ControlKind::Slider, "", {34, 43, 96, 14}, 0},
    {2587, ControlKind::Edit, "0.0", {134, 44, 28, 12}, 0},
    {2603, ControlKind::StaticText, "B", {4, 62, 30, 10}, 0},
    {2586, ControlKind::Slider, "", {34, 59, 96, 14}, 0},
    {2588, ControlKind::Edit, "0.0", {134, 60, 28, 12}, 0},
    {-1, ControlKind::StaticText, "-2", {36, 73, 12, 8}, 0},
    {-1, ControlKind::StaticText, "0", {76, 73, 12, 8}, kStyleCentre},
    {-1, ControlKind::StaticText, "+2", {116, 73, 12, 8}, kStyleRight},
    {2591, ControlKind::PushButton, "リセット", {4, 88, 78, 16}, 0},
    {2597, ControlKind::PushButton, "全コマに適用", {84, 88, 78, 16}, 0},
    {2594, ControlKind::PushButton, "設定読込", {4, 106, 78, 16}, 0},
    {2595, ControlKind::PushButton, "設定保存", {84, 106, 78, 16}, 0},
    {2596, ControlKind::PushButton, "確認", {4, 124, 78, 16}, 0},
    {2604, ControlKind::CheckBox, "Showall", {142, 124, 20, 16}, kStylePushLike | kStyleIcon},
    {2270, ControlKind::StaticText, "R:\nG:\nB:", {4, 146, 120, 30}, 0},
    {2150, ControlKind::GroupBox, "", {168, 0, 232, 180}, kStyleHidden},
};

// 3008: the Digital GEM page. Given: the slider, the number box, the check button, the "Showall"
// check and the hidden group box 2150 whose top edge is the top of the two views. Chosen by us:
// the rectangles (the level row across the top, the views below, placed by the page) and the
// level row's label.
constexpr ControlTemplate kGemPage[] = {
    {-1, ControlKind::StaticText, "レベル", {4, 6, 26, 10}, 0},
    {2127, ControlKind::Slider, "", {30, 3, 120, 14}, 0},
    {2124, ControlKind::Edit, "", {154, 4, 24, 12}, 0},
    {2128, ControlKind::PushButton, "Check", {184, 2, 20, 16}, kStyleIcon},
    {2571, ControlKind::CheckBox, "Showall", {378, 2, 20, 16}, kStylePushLike | kStyleIcon},
    {2150, ControlKind::GroupBox, "", {0, 22, 400, 158}, kStyleHidden},
};

// 9237: saving the exposure values under a name ("設定保存"). Given: the controls and their
// texts. Chosen by us: the rectangles and the size.
constexpr ControlTemplate kEvSave[] = {
    {-1, ControlKind::StaticText, "現在の設定を次の名前で保存します", {7, 7, 172, 10}, 0},
    {2599, ControlKind::Edit, "", {7, 20, 172, 12}, 0},
    {1, ControlKind::PushButton, "OK", {40, 40, 50, 14}, kStyleDefaultButton},
    {2, ControlKind::PushButton, "ｷｬﾝｾﾙ", {96, 40, 50, 14}, 0},
};

// 2426: loading saved exposure values ("露光設定読込"). Given: the controls and their texts.
// Chosen by us: the rectangles and the size.
constexpr ControlTemplate kEvLoad[] = {
    {-1, ControlKind::StaticText, "ファイル名：", {7, 7, 172, 10}, 0},
    {2600, ControlKind::ListBox, "", {7, 19, 172, 80}, 0},
    {1, ControlKind::PushButton, "OK", {40, 106, 50, 14}, kStyleDefaultButton},
    {2, ControlKind::PushButton, "ｷｬﾝｾﾙ", {96, 106, 50, 14}, 0},
};

// 3013: the index page, a child dialog without caption (257 x 154). Given: the toolbar of ten
// buttons at y = 7 from x = 3 in steps of 19, its group box and the hidden static that marks the
// gallery's place. The two push-like check boxes stay down while on.
constexpr ControlTemplate kIndexPage[] = {
    {2055, ControlKind::GroupBox, "", {0, 0, 196, 26}, 0},
    {2163, ControlKind::PushButton, "RotateL", {3, 7, 19, 16}, kStyleIcon},
    {2164, ControlKind::PushButton, "RotateR", {22, 7, 19, 16}, kStyleIcon},
    {2161, ControlKind::PushButton, "FlipH", {41, 7, 19, 16}, kStyleIcon},
    {2162, ControlKind::PushButton, "FlipV", {60, 7, 19, 16}, kStyleIcon},
    {2417, ControlKind::CheckBox, "ShowAll", {79, 7, 19, 16}, kStyleIcon | kStylePushLike},
    {2416, ControlKind::CheckBox, "Reverse", {98, 7, 19, 16}, kStyleIcon | kStylePushLike},
    {2276, ControlKind::PushButton, "SaveSheet", {117, 7, 19, 16}, kStyleIcon},
    {2275, ControlKind::PushButton, "SaveIndex", {136, 7, 19, 16}, kStyleIcon},
    {2176, ControlKind::PushButton, "LoadIndex", {155, 7, 19, 16}, kStyleIcon},
    {2177, ControlKind::PushButton, "CorrectionJob", {174, 7, 19, 16}, kStyleIcon},
    {2152, ControlKind::StaticText, "", {7, 43, 184, 98}, kStyleHidden},
};

// 3020: the preferences (caption "環境設定"). Given: the controls, their texts and labels, the
// hidden Digital ICE list with its hidden label. Chosen by us: every rectangle and the size; the
// general options in the left column with the index-scan and APS groups below them, colour
// matching and the preview size on the right, the buttons under them; the hidden ICE row lies
// under the index-scan group. The controls come in the order the keyboard visits them.
constexpr ControlTemplate kPreferences[] = {
    {2059, ControlKind::CheckBox, "カラーポジでAEする", {7, 7, 150, 10}, 0},
    {-1, ControlKind::StaticText, "ネガAE", {7, 22, 36, 10}, 0},
    {2605, ControlKind::RadioButton, "Auto", {46, 21, 40, 10}, 0},
    {2550, ControlKind::RadioButton, "Manual", {90, 21, 55, 10}, 0},
    {2005, ControlKind::CheckBox, "スキャン時のAF", {7, 35, 150, 10}, 0},
    {2257, ControlKind::CheckBox, "スキャン終了後にドライバを終了する", {7, 49, 150, 10}, 0},
    {-1, ControlKind::StaticText, "取り込みモード", {7, 65, 66, 10}, 0},
    {2286, ControlKind::ComboBox, "8bit\n16bit\n16bitリニア", {76, 63, 74, 50}, 0},
    {2584, ControlKind::StaticText, "マルチサンプルスキャニング", {7, 81, 106, 10}, 0},
    {2205, ControlKind::ComboBox, "OFF\n2回\n4回\n8回\n16回", {114, 79, 36, 80}, 0},
    {-1, ControlKind::StaticText, "デジタルICE", {15, 110, 60, 10}, kStyleHidden},
    {2094, ControlKind::ComboBox, "OFF\nON", {76, 108, 50, 40}, kStyleHidden},
    {-1, ControlKind::GroupBox, "インデックススキャン方式", {7, 96, 143, 28}, 0},
    {2112, ControlKind::RadioButton, "高速", {15, 109, 50, 10}, 0},
    {2140, ControlKind::RadioButton, "高画質", {75, 109, 60, 10}, 0},
    {2583, ControlKind::GroupBox, "APS使用時の設定", {7, 128, 143, 42}, 0},
    {2011, ControlKind::CheckBox, "イジェクト時に巻き戻しする", {15, 141, 130, 10}, 0},
    {2201, ControlKind::CheckBox, "全コマを上下180度回転する", {15, 155, 130, 10}, 0},
    {-1, ControlKind::GroupBox, "カラーマッチング", {160, 7, 143, 100}, 0},
    {2047, ControlKind::CheckBox, "カラーマッチング処理する", {168, 19, 128, 10}, 0},
    {2083, ControlKind::StaticText, "出力カラースペース", {168, 33, 128, 10}, 0},
    {2053, ControlKind::ComboBox,
     "sRGB\nAppleRGB\nSMPTE-C\nPAL/SECAM\nColorMatchRGB\nAdobeRGB\n広範色域RGB\nNTSC\nCIE RGB\nモニタRGB",
     {168, 44, 128, 120}, 0},
    {2361, ControlKind::CheckBox, "モニタICCプロファイルを使用する", {168, 62, 128, 10}, 0},
    {2148, ControlKind::StaticText, "", {176, 76, 120, 10}, 0},
    {2218, ControlKind::PushButton, "読み込み...", {246, 88, 50, 14}, 0},
    {2611, ControlKind::StaticText, "プレビューサイズ", {160, 114, 70, 10}, 0},
    {2207, ControlKind::ComboBox, "小\n大", {232, 112, 50, 40}, 0},
    {2247, ControlKind::PushButton, "OK", {143, 178, 50, 14}, kStyleDefaultButton},
    {2244, ControlKind::PushButton, "キャンセル", {198, 178, 50, 14}, 0},
    {2138, ControlKind::PushButton, "ヘルプ", {253, 178, 50, 14}, 0},
};

// 2065: the custom wizard's first page, 290 x 215 as every page of the wizard. Given: the list
// and the delete button. Chosen by us: the group frame with the page's title, every rectangle.
constexpr ControlTemplate kWizardSelectPage[] = {
    {-1, ControlKind::GroupBox, "カスタムウィザード設定選択", {7, 7, 276, 201}, 0},
    {2175, ControlKind::ListBox, "", {17, 22, 196, 176}, 0},
    {2387, ControlKind::PushButton, "削除", {223, 22, 50, 14}, kStyleDefaultButton | kStyleDisabled},
};

// 3054: the custom wizard's last page. Given: the group, the text and the save button; the
// texts are set by the page for its mode. Chosen by us: every rectangle.
constexpr ControlTemplate kWizardFinishPage[] = {
    {2395, ControlKind::GroupBox, "", {7, 7, 276, 201}, 0},
    {2026, ControlKind::StaticText, "", {17, 24, 256, 72}, 0},
    {2394, ControlKind::PushButton, "保存", {17, 186, 50, 14}, 0},
};

// 3052: the custom wizard's scan page. Given: the automatic trimming switch, its two radio buttons
// and the hidden static 2389 whose place the size panel (template 3033) takes. Chosen by us: the
// trimming group, every rectangle; the trimming on the left, the panel on the right.
constexpr ControlTemplate kWizardScanPage[] = {
    {-1, ControlKind::GroupBox, "スキャン設定", {7, 7, 276, 201}, 0},
    {2037, ControlKind::CheckBox, "自動トリミングを実行する", {17, 24, 140, 12}, 0},
    {2546, ControlKind::RadioButton, "内側", {29, 42, 50, 12}, 0},
    {2547, ControlKind::RadioButton, "外側", {29, 58, 50, 12}, 0},
    {2389, ControlKind::StaticText, "", {165, 22, 110, 152}, kStyleHidden},
};

// 3051: the custom wizard's Digital ICE/ROC/GEM page. Given: the three check boxes (the page
// gives them the icons of the main window's buttons), the GEM level's slider and box. Chosen by
// us: the check boxes' and the level's labels, every rectangle.
constexpr ControlTemplate kWizardIcePage[] = {
    {-1, ControlKind::GroupBox, "Digital ICE/ROC/GEM", {7, 7, 276, 201}, 0},
    {2093, ControlKind::CheckBox, "Digital ICE", {17, 24, 120, 16}, 0},
    {2271, ControlKind::CheckBox, "Digital ROC", {17, 46, 120, 16}, 0},
    {2123, ControlKind::CheckBox, "Digital GEM", {17, 68, 120, 16}, 0},
    {-1, ControlKind::StaticText, "GEMレベル", {29, 92, 50, 10}, 0},
    {2127, ControlKind::Slider, "", {27, 104, 196, 16}, 0},
    {2124, ControlKind::Edit, "0", {229, 105, 30, 13}, 0},
};

// 3049: the custom wizard's film page. Given: the three combo boxes, the holder's two entries,
// the two radio buttons and the 40 frame boxes labelled 1-40 in four rows of ten. Chosen by us:
// the labels of the combo boxes, the frames' group, every rectangle.
constexpr ControlTemplate kWizardFilmPage[] = {
    {-1, ControlKind::GroupBox, "フィルム選択", {7, 7, 276, 201}, 0},
    {-1, ControlKind::StaticText, "フォーマット", {17, 23, 70, 10}, 0},
    {2114, ControlKind::ComboBox, "", {90, 21, 130, 100}, 0},
    {-1, ControlKind::StaticText, "ホルダー", {17, 41, 70, 10}, 0},
    {2145, ControlKind::ComboBox, "ガラスあり\nガラスなし", {90, 39, 130, 60}, 0},
    {-1, ControlKind::StaticText, "フィルムタイプ", {17, 59, 70, 10}, 0},
    {2113, ControlKind::ComboBox, "", {90, 57, 130, 100}, 0},
    {-1, ControlKind::GroupBox, "スキャンするコマ", {17, 78, 256, 122}, 0},
    {2544, ControlKind::RadioButton, "全コマ", {27, 93, 50, 12}, kStyleChecked},
    {2545, ControlKind::RadioButton, "選択", {87, 93, 50, 12}, 0},
    {2500, ControlKind::CheckBox, "1", {27, 112, 22, 12}, 0},
    {2501, ControlKind::CheckBox, "2", {51, 112, 22, 12}, 0},
    {2502, ControlKind::CheckBox, "3", {75, 112, 22, 12}, 0},
    {2503, ControlKind::CheckBox, "4", {99, 112, 22, 12}, 0},
    {2504, ControlKind::CheckBox, "5", {123, 112, 22, 12}, 0},
    {2505, ControlKind::CheckBox, "6", {147, 112, 22, 12}, 0},
    {2506, ControlKind::CheckBox, "7", {171, 112, 22, 12}, 0},
    {2507, ControlKind::CheckBox, "8", {195, 112, 22, 12}, 0},
    {2508, ControlKind::CheckBox, "9", {219, 112, 22, 12}, 0},
    {2509, ControlKind::CheckBox, "10", {243, 112, 22, 12}, 0},
    {2510, ControlKind::CheckBox, "11", {27, 132, 22, 12}, 0},
    {2511, ControlKind::CheckBox, "12", {51, 132, 22, 12}, 0},
    {2512, ControlKind::CheckBox, "13", {75, 132, 22, 12}, 0},
    {2513, ControlKind::CheckBox, "14", {99, 132, 22, 12}, 0},
    {2514, ControlKind::CheckBox, "15", {123, 132, 22, 12}, 0},
    {2515, ControlKind::CheckBox, "16", {147, 132, 22, 12}, 0},
    {2516, ControlKind::CheckBox, "17", {171, 132, 22, 12}, 0},
    {2517, ControlKind::CheckBox, "18", {195, 132, 22, 12}, 0},
    {2518, ControlKind::CheckBox, "19", {219, 132, 22, 12}, 0},
    {2519, ControlKind::CheckBox, "20", {243, 132, 22, 12}, 0},
    {2520, ControlKind::CheckBox, "21", {27, 152, 22, 12}, 0},
    {2521, ControlKind::CheckBox, "22", {51, 152, 22, 12}, 0},
    {2522, ControlKind::CheckBox, "23", {75, 152, 22, 12}, 0},
    {2523, ControlKind::CheckBox, "24", {99, 152, 22, 12}, 0},
    {2524, ControlKind::CheckBox, "25", {123, 152, 22, 12}, 0},
    {2525, ControlKind::CheckBox, "26", {147, 152, 22, 12}, 0},
    {2526, ControlKind::CheckBox, "27", {171, 152, 22, 12}, 0},
    {2527, ControlKind::CheckBox, "28", {195, 152, 22, 12}, 0},
    {2528, ControlKind::CheckBox, "29", {219, 152, 22, 12}, 0},
    {2529, ControlKind::CheckBox, "30", {243, 152, 22, 12}, 0},
    {2530, ControlKind::CheckBox, "31", {27, 172, 22, 12}, 0},
    {2531, ControlKind::CheckBox, "32", {51, 172, 22, 12}, 0},
    {2532, ControlKind::CheckBox, "33", {75, 172, 22, 12}, 0},
    {2533, ControlKind::CheckBox, "34", {99, 172, 22, 12}, 0},
    {2534, ControlKind::CheckBox, "35", {123, 172, 22, 12}, 0},
    {2535, ControlKind::CheckBox, "36", {147, 172, 22, 12}, 0},
    {2536, ControlKind::CheckBox, "37", {171, 172, 22, 12}, 0},
    {2537, ControlKind::CheckBox, "38", {195, 172, 22, 12}, 0},
    {2538, ControlKind::CheckBox, "39", {219, 172, 22, 12}, 0},
    {2539, ControlKind::CheckBox, "40", {243, 172, 22, 12}, 0},
};

// 3050: the custom wizard's preferences page. Given: the controls, their texts and entries, the
// negative exposure's label. Chosen by us: the labels of the capture mode and multi-sampling, the
// two groups' titles, every rectangle.
constexpr ControlTemplate kWizardPrefPage[] = {
    {-1, ControlKind::GroupBox, "環境設定", {7, 7, 276, 201}, 0},
    {2059, ControlKind::CheckBox, "カラーポジでAEする", {17, 20, 120, 12}, 0},
    {2005, ControlKind::CheckBox, "スキャン時のAF", {150, 20, 120, 12}, 0},
    {2606, ControlKind::StaticText, "ネガAE", {17, 37, 40, 10}, 0},
    {2605, ControlKind::RadioButton, "Auto", {60, 36, 40, 12}, kStyleChecked},
    {2550, ControlKind::RadioButton, "Manual", {105, 36, 50, 12}, 0},
    {-1, ControlKind::StaticText, "取り込みモード", {17, 54, 80, 10}, 0},
    {2286, ControlKind::ComboBox, "8bit\n16bit\n16bitリニア", {100, 52, 80, 60}, 0},
    {2584, ControlKind::StaticText, "マルチサンプリング", {17, 70, 80, 10}, 0},
    {2205, ControlKind::ComboBox, "OFF\n2回\n4回\n8回\n16回", {100, 68, 80, 80}, 0},
    {2392, ControlKind::GroupBox, "カラーマッチング", {17, 86, 256, 72}, 0},
    {2047, ControlKind::CheckBox, "カラーマッチング処理する", {27, 99, 150, 12}, 0},
    {2083, ControlKind::StaticText, "出力カラースペース", {27, 116, 80, 10}, 0},
    {2053, ControlKind::ComboBox,
     "sRGB\nAppleRGB\nSMPTE-C\nPAL/SECAM\nColorMatchRGB\nAdobeRGB\n広範色域RGB\nNTSC\nCIE RGB\nモニタRGB",
     {110, 114, 100, 120}, 0},
    {2361, ControlKind::CheckBox, "モニタICCプロファイルを使用する", {27, 130, 170, 12}, 0},
    {2148, ControlKind::StaticText, "", {37, 145, 170, 10}, 0},
    {2218, ControlKind::PushButton, "読み込み...", {213, 141, 50, 14}, 0},
    {2583, ControlKind::GroupBox, "APS", {17, 162, 256, 36}, 0},
    {2201, ControlKind::CheckBox, "全コマを上下180度回転する", {27, 177, 160, 12}, 0},
};

// 2427: the custom wizard's exposure page. Given: the four sliders with their boxes, the labels
// of red, green and blue, the scale's texts, the load and reset buttons. Chosen by us: the
// master's label, the scale under the master and under blue, every rectangle.
constexpr ControlTemplate kWizardExposurePage[] = {
    {-1, ControlKind::GroupBox, "露光設定", {7, 7, 276, 201}, 0},
    {-1, ControlKind::StaticText, "マスター", {17, 25, 40, 10}, 0},
    {2593, ControlKind::Slider, "", {60, 22, 170, 16}, 0},
    {2598, ControlKind::Edit, "0.0", {236, 23, 30, 13}, 0},
    {-1, ControlKind::StaticText, "-2", {60, 40, 14, 8}, 0},
    {-1, ControlKind::StaticText, "0", {138, 40, 14, 8}, kStyleCentre},
    {-1, ControlKind::StaticText, "+2", {216, 40, 14, 8}, kStyleRight},
    {2601, ControlKind::StaticText, "R", {17, 63, 40, 10}, 0},
    {2590, ControlKind::Slider, "", {60, 60, 170, 16}, 0},
    {2589, ControlKind::Edit, "0.0", {236, 61, 30, 13}, 0},
    {2602, ControlKind::StaticText, "G", {17, 87, 40, 10}, 0},
    {2320, ControlKind::Slider, "", {60, 84, 170, 16}, 0},
    {2587, ControlKind::Edit, "0.0", {236, 85, 30, 13}, 0},
    {2603, ControlKind::StaticText, "B", {17, 111, 40, 10}, 0},
    {2586, ControlKind::Slider, "", {60, 108, 170, 16}, 0},
    {2588, ControlKind::Edit, "0.0", {236, 109, 30, 13}, 0},
    {-1, ControlKind::StaticText, "-2", {60, 126, 14, 8}, 0},
    {-1, ControlKind::StaticText, "0", {138, 126, 14, 8}, kStyleCentre},
    {-1, ControlKind::StaticText, "+2", {216, 126, 14, 8}, kStyleRight},
    {2594, ControlKind::PushButton, "設定読込", {17, 186, 50, 14}, 0},
    {2591, ControlKind::PushButton, "リセット", {71, 186, 50, 14}, 0},
};

// 3053: the custom wizard's image-correction page. Given: the three modes, the job button (the
// page gives it its icon) and the job's label, the three automatic switches. Chosen by us: every
// rectangle.
constexpr ControlTemplate kWizardCorrectPage[] = {
    {-1, ControlKind::GroupBox, "画像補正", {7, 7, 276, 201}, 0},
    {2390, ControlKind::RadioButton, "画像補正なし", {17, 24, 150, 12}, kStyleChecked},
    {2391, ControlKind::RadioButton, "画像補正ジョブ", {17, 46, 150, 12}, 0},
    {2299, ControlKind::PushButton, "ジョブ", {29, 62, 20, 18}, kStyleIcon},
    {2169, ControlKind::StaticText, "未設定", {55, 66, 200, 10}, 0},
    {2393, ControlKind::RadioButton, "自動設定", {17, 92, 150, 12}, 0},
    {2038, ControlKind::CheckBox, "トーンカーブ・ヒストグラム補正", {29, 110, 220, 12}, 0},
    {2042, ControlKind::CheckBox, "明るさ・コントラスト・カラーバランス補正", {29, 126, 220, 12}, 0},
    {2046, ControlKind::CheckBox, "色相・彩度・明度補正", {29, 142, 220, 12}, 0},
};

// 3045: the preview and crop page, a child dialog of the main window's tab control. The
// toolbar runs from x = 3 in steps of 19; the view frame 2150 is hidden and only gives the
// image view its place.
constexpr ControlTemplate kPreviewPage[] = {
    {2252, ControlKind::PushButton, "RotateLeft", {3, 7, 19, 16}, kStyleIcon},
    {2253, ControlKind::PushButton, "RotateRight", {22, 7, 19, 16}, kStyleIcon},
    {2250, ControlKind::PushButton, "FlipH", {41, 7, 19, 16}, kStyleIcon},
    {2251, ControlKind::PushButton, "FlipV", {60, 7, 19, 16}, kStyleIcon},
    {2569, ControlKind::CheckBox, "WholeView", {79, 7, 19, 16}, kStylePushLike | kStyleIcon},
    {2366, ControlKind::CheckBox, "Zoom", {98, 7, 19, 16}, kStylePushLike | kStyleIcon},
    {2130, ControlKind::CheckBox, "Hand", {117, 7, 19, 16}, kStylePushLike | kStyleIcon},
    {2001, ControlKind::CheckBox, "AeAreaLock", {136, 7, 19, 16}, kStylePushLike | kStyleIcon},
    {2002, ControlKind::CheckBox, "AeLock", {155, 7, 19, 16}, kStylePushLike | kStyleIcon},
    {2009, ControlKind::CheckBox, "AfPoint", {174, 7, 19, 16}, kStylePushLike | kStyleIcon},
    {2196, ControlKind::CheckBox, "ManualFocus", {193, 7, 19, 16}, kStylePushLike | kStyleIcon},
    {2012, ControlKind::PushButton, "AutoCrop", {212, 7, 19, 16}, kStyleIcon},
    {2043, ControlKind::PushButton, "CHP", {231, 7, 19, 16}, kStyleIcon},
    {2355, ControlKind::CheckBox, "ZoomPreview", {257, 7, 30, 15}, kStylePushLike | kStyleIcon},
    {2248, ControlKind::Bitmap, "", {291, 4, 8, 21}, 0, 1006},
    {2120, ControlKind::Bitmap, "", {298, 4, 23, 21}, 0, 1007},
    {2121, ControlKind::StaticText, "", {300, 11, 18, 8}, kStyleCentre},
    {2216, ControlKind::Bitmap, "", {320, 4, 8, 21}, 0, 1005},
    {2270, ControlKind::StaticText, "R:\nG:\nB:", {332, 2, 67, 25}, 0},
    {2055, ControlKind::GroupBox, "", {0, 0, 253, 26}, 0},
    {2150, ControlKind::GroupBox, "", {4, 31, 105, 114}, kStyleHidden},
};

// 3004: the correction page, a child dialog without caption (400 x 180). Given: the controls,
// their kinds, texts and bitmaps. Chosen by us: the rectangles: one row of buttons across the top
// (the six palette buttons, undo, redo and reset, the snapshot and job buttons, the two view
// checks), the frame stepping and the read-out at the right; the page places the gallery and the
// views below the row itself.
constexpr ControlTemplate kCorrectPage[] = {
    {2308, ControlKind::CheckBox, "LUT", {3, 4, 19, 16}, kStylePushLike | kStyleIcon},
    {2306, ControlKind::CheckBox, "RGB", {22, 4, 19, 16}, kStylePushLike | kStyleIcon},
    {2309, ControlKind::CheckBox, "HSL", {41, 4, 19, 16}, kStylePushLike | kStyleIcon},
    {2313, ControlKind::CheckBox, "Variation", {60, 4, 19, 16}, kStylePushLike | kStyleIcon},
    {2315, ControlKind::CheckBox, "Color", {79, 4, 19, 16}, kStylePushLike | kStyleIcon},
    {2317, ControlKind::CheckBox, "Sharp", {98, 4, 19, 16}, kStylePushLike | kStyleIcon},
    {2357, ControlKind::PushButton, "Undo", {123, 4, 19, 16}, kStyleIcon},
    {2260, ControlKind::PushButton, "Redo", {142, 4, 19, 16}, kStyleIcon},
    {2262, ControlKind::PushButton, "Reset", {161, 4, 19, 16}, kStyleIcon},
    {2321, ControlKind::PushButton, "SnapShot", {186, 4, 19, 16}, kStyleIcon},
    {2279, ControlKind::PushButton, "SnapShot", {205, 4, 19, 16}, kStyleIcon},
    {2299, ControlKind::PushButton, "LoadJob", {224, 4, 19, 16}, kStyleIcon},
    {2311, ControlKind::CheckBox, "ShowOriginal", {249, 4, 19, 16}, kStylePushLike | kStyleIcon},
    {2570, ControlKind::CheckBox, "Showall", {268, 4, 19, 16}, kStylePushLike | kStyleIcon},
    {2248, ControlKind::Bitmap, "", {291, 2, 8, 21}, 0, 1006},
    {2120, ControlKind::Bitmap, "", {298, 2, 23, 21}, 0, 1007},
    {2121, ControlKind::StaticText, "", {300, 9, 18, 8}, kStyleCentre},
    {2216, ControlKind::Bitmap, "", {320, 2, 8, 21}, 0, 1005},
    {2270, ControlKind::StaticText, "R:\nG:\nB:", {332, 0, 67, 25}, 0},
    {2220, ControlKind::GroupBox, "", {77, 26, 160, 150}, kStyleHidden},
    {2267, ControlKind::GroupBox, "", {240, 26, 160, 150}, kStyleHidden},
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
    {3033, "", 110, 152, kSizePanel, kWindowNoCaption},
    {3013, "", 257, 154, kIndexPage, kWindowNoCaption},
    {3045, "", 399, 152, kPreviewPage, kWindowNoCaption},
    {3032, "ジョブ登録", 300, 65, kJobRegister},
    {3037, "ジョブ選択", 393, 173, kJobSelect},
    {3030, "画像補正ジョブ登録", 300, 48, kCorrectJobName},
    {3034, "画像補正ジョブ選択", 458, 274, kCorrectJobSelect},
    {2422, "", 400, 180, kExposurePage, kWindowNoCaption},
    {3008, "", 400, 180, kGemPage, kWindowNoCaption},
    {3004, "", 400, 180, kCorrectPage, kWindowNoCaption},
    {9237, "設定保存", 186, 62, kEvSave},
    {2426, "露光設定読込", 186, 127, kEvLoad},
    {3020, "環境設定", 310, 199, kPreferences},
    {3055, "カスタムウィザード設定の保存", 200, 61, kWizardSettingSave},
    {61100, "", 304, 254, kWizardSheetFrame},
    {2065, "カスタムウィザード", 290, 215, kWizardSelectPage},
    {3054, "カスタムウィザード", 290, 215, kWizardFinishPage},
    {3052, "カスタムウィザード", 290, 215, kWizardScanPage},
    {3051, "カスタムウィザード", 290, 215, kWizardIcePage},
    {3049, "カスタムウィザード", 290, 215, kWizardFilmPage},
    {3050, "カスタムウィザード", 290, 215, kWizardPrefPage},
    {2427, "カスタムウィザード", 290, 215, kWizardExposurePage},
    {3053, "カスタムウィザード", 290, 215, kWizardCorrectPage},
};

} // namespace

// The correction palettes' templates (palette_templates.cpp).
std::span<const DialogTemplate> PaletteDialogTemplates();

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& dialog : kDialogs)
        if (dialog.id == id) return &dialog;
    for (const DialogTemplate& dialog : PaletteDialogTemplates())
        if (dialog.id == id) return &dialog;
    return nullptr;
}

} // namespace pexora::resources
