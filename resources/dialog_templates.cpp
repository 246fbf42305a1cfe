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
    {3045, "", 399, 152, kPreviewPage, kWindowNoCaption},
    {3032, "ジョブ登録", 300, 65, kJobRegister},
    {3037, "ジョブ選択", 393, 173, kJobSelect},
    {3030, "画像補正ジョブ登録", 300, 48, kCorrectJobName},
    {3034, "画像補正ジョブ選択", 458, 274, kCorrectJobSelect},
};

} // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& dialog : kDialogs)
        if (dialog.id == id) return &dialog;
    return nullptr;
}

} // namespace pexora::resources
