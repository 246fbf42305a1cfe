// The easy program's own dialogs: the six pages of its wizard, each 290 x 215 dialog units with
// the caption "Velto Utility". Given: the controls, their kinds and texts. Chosen by us: every
// rectangle except page 3's gallery place (7, 33, 276 x 175), and the labels under page 5's
// icon buttons. The progress, save and splash dialogs are the shared ones.
#include "resources/dialog_templates.h"

namespace pexora::resources {

namespace {

// Controls with id -1 are fixed labels and frames that no code can tell apart by id. A newline in
// a combo box's text separates its entries, so 2114 starts with two, while 2113 has none here. The
// height of 60 in 2114 is that of the open list, so its rectangle reaching y = 112, across the row
// of 2113 at 74, is no layout clash.
constexpr ControlTemplate kSelectFilmPage[] = {
    {-1, ControlKind::GroupBox, "フイルム選択", {7, 7, 276, 201}, 0},
    {-1, ControlKind::StaticText, "スキャンするフィルムを選択して下さい", {17, 24, 256, 10}, 0},
    {-1, ControlKind::StaticText, "フィルムフォーマット", {27, 54, 80, 10}, 0},
    {2114, ControlKind::ComboBox, "35mm\nAPS カートリッジ", {112, 52, 130, 60}, 0},
    {-1, ControlKind::StaticText, "フィルムタイプ", {27, 76, 80, 10}, 0},
    {2113, ControlKind::ComboBox, "", {112, 74, 130, 90}, 0},
};

// Just one of the two radio buttons carries kStyleChecked, so the page opens with 2425 chosen;
// moving the default means moving the flag, not adding a second one.
constexpr ControlTemplate kChoiceIndexPage[] = {
    {2395, ControlKind::GroupBox, "インデックススキャン", {7, 7, 276, 201}, 0},
    {-1, ControlKind::StaticText, "インデックススキャンする/しないを選択して下さい", {17, 24, 256, 10}, 0},
    {2425, ControlKind::RadioButton, "インデックススキャンする", {37, 54, 200, 12}, kStyleChecked},
    {2427, ControlKind::RadioButton, "インデックススキャンしない", {37, 74, 200, 12}, 0},
};

// The gallery is made by the page over the hidden placeholder 2428.
constexpr ControlTemplate kSelectFramePage[] = {
    {-1, ControlKind::GroupBox, "コマ選択", {2, 0, 286, 213}, 0},
    {-1, ControlKind::StaticText, "スキャンするコマを選択してください", {9, 14, 142, 10}, 0},
    {2039, ControlKind::CheckBox, "全コマを上下180度回転する", {154, 13, 127, 12}, 0},
    {2428, ControlKind::StaticText, "", {7, 33, 276, 175}, kStyleHidden | kStyleDisabled},
};

// The headings are plain labels, so nothing in the data splits the radio buttons into separate
// groups: they are one set of alternatives with 2429 checked at start. Rows are 12 units apart and
// 11 high; the last ends at 173 + 11 = 184, inside the frame's bottom edge at 7 + 201 = 208.
constexpr ControlTemplate kSelectJobPage[] = {
    {-1, ControlKind::GroupBox, "用途選択", {7, 7, 276, 201}, 0},
    {-1, ControlKind::StaticText, "スキャン画像の用途を選択してください", {17, 20, 256, 10}, 0},
    {-1, ControlKind::StaticText, "モニタで見る", {17, 36, 120, 10}, 0},
    {2429, ControlKind::RadioButton, "15型以下のモニタで見る", {29, 47, 200, 11}, kStyleChecked},
    {2430, ControlKind::RadioButton, "17型以上のモニタで見る", {29, 59, 200, 11}, 0},
    {-1, ControlKind::StaticText, "プリントする", {17, 75, 120, 10}, 0},
    {2432, ControlKind::RadioButton, "A4用紙にプリントする", {29, 86, 200, 11}, 0},
    {2434, ControlKind::RadioButton, "レター用紙にプリントする", {29, 98, 200, 11}, 0},
    {2436, ControlKind::RadioButton, "はがきにプリントする", {29, 110, 200, 11}, 0},
    {-1, ControlKind::StaticText, "その他", {17, 126, 120, 10}, 0},
    {2438, ControlKind::RadioButton, "ホームページに貼る", {29, 137, 200, 11}, 0},
    {2440, ControlKind::RadioButton, "文書に貼る", {29, 149, 200, 11}, 0},
    {2442, ControlKind::RadioButton, "電子メールに添付する", {29, 161, 200, 11}, 0},
    {2444, ControlKind::RadioButton, "最高解像度で保存する", {29, 173, 200, 11}, 0},
};

// An icon button does not show its text, so each has a label of its own centred beneath it: button
// 2093 has its middle at 37 + 56 / 2 = 65, and its label at 29 + 72 / 2 = 65. Move the two
// together. Slider 2127 and edit 2124 start both hidden and disabled, so showing them is not
// enough to make them usable.
constexpr ControlTemplate kIcePage[] = {
    {-1, ControlKind::GroupBox, "Digital ICE/ROC/GEM", {7, 7, 276, 201}, 0},
    {-1, ControlKind::StaticText, "Digital ICE/ROC/GEMを設定してください", {17, 24, 256, 10}, 0},
    {2093, ControlKind::CheckBox, "Digital ICE", {37, 60, 56, 48}, kStylePushLike | kStyleIcon},
    {2271, ControlKind::CheckBox, "Digital ROC", {117, 60, 56, 48}, kStylePushLike | kStyleIcon},
    {2123, ControlKind::CheckBox, "Digital GEM", {197, 60, 56, 48}, kStylePushLike | kStyleIcon},
    {-1, ControlKind::StaticText, "Digital ICE", {29, 112, 72, 10}, kStyleCentre},
    {-1, ControlKind::StaticText, "Digital ROC", {109, 112, 72, 10}, kStyleCentre},
    {-1, ControlKind::StaticText, "Digital GEM", {189, 112, 72, 10}, kStyleCentre},
    {2127, ControlKind::Slider, "", {37, 140, 150, 16}, kStyleHidden | kStyleDisabled},
    {2124, ControlKind::Edit, "", {197, 141, 30, 13}, kStyleHidden | kStyleDisabled},
};

// Each summary row pairs a fixed label at x = 29 with an empty text at x = 130 whose id lets it be
// filled at run time. Rows are 18 units apart, from 66 to 174. In static text the newline is a
// line break, hence the height of 22 for the two-line message.
constexpr ControlTemplate kFinalPage[] = {
    {-1, ControlKind::GroupBox, "設定完了", {7, 7, 276, 201}, 0},
    {-1, ControlKind::StaticText, "全ての設定が完了しました\n「実行」ボタンをクリックするとスキャンを開始します",
     {17, 20, 256, 22}, 0},
    {-1, ControlKind::GroupBox, "設定内容", {17, 50, 256, 150}, 0},
    {-1, ControlKind::StaticText, "フィルムフォーマット", {29, 66, 95, 10}, 0},
    {2431, ControlKind::StaticText, "", {130, 66, 136, 10}, 0},
    {-1, ControlKind::StaticText, "フィルムタイプ", {29, 84, 95, 10}, 0},
    {2433, ControlKind::StaticText, "", {130, 84, 136, 10}, 0},
    {-1, ControlKind::StaticText, "選択コマ数", {29, 102, 95, 10}, 0},
    {2435, ControlKind::StaticText, "", {130, 102, 136, 10}, 0},
    {-1, ControlKind::StaticText, "用途設定", {29, 120, 95, 10}, 0},
    {2437, ControlKind::StaticText, "", {130, 120, 136, 10}, 0},
    {-1, ControlKind::StaticText, "Digital ICE", {29, 138, 95, 10}, 0},
    {2439, ControlKind::StaticText, "", {130, 138, 136, 10}, 0},
    {-1, ControlKind::StaticText, "Digital ROC", {29, 156, 95, 10}, 0},
    {2441, ControlKind::StaticText, "", {130, 156, 136, 10}, 0},
    {-1, ControlKind::StaticText, "Digital GEM", {29, 174, 95, 10}, 0},
    {2443, ControlKind::StaticText, "", {130, 174, 136, 10}, 0},
};

// Entries stand in page order, not id order, so an id cannot serve as an index. Each span takes
// its length from its control array, so added controls are counted without further edits.
constexpr DialogTemplate kEasyDialogs[] = {
    {3053, "Velto Utility", 290, 215, kSelectFilmPage},
    {3054, "Velto Utility", 290, 215, kChoiceIndexPage},
    {3050, "Velto Utility", 290, 215, kSelectFramePage},
    {3052, "Velto Utility", 290, 215, kSelectJobPage},
    {3051, "Velto Utility", 290, 215, kIcePage},
    {2066, "Velto Utility", 290, 215, kFinalPage},
};

} // namespace

// Searches the table linearly and returns a pointer into static data, which the caller must not
// free and which stays valid for the whole run.
const DialogTemplate* FindEasyDialogTemplate(int id) {
    // The loop variable has to be a reference: with a copy, the returned address would dangle as
    // soon as the function ended.
    for (const DialogTemplate& dialog : kEasyDialogs)
        if (dialog.id == id) return &dialog;
    return nullptr;
}

} // namespace pexora::resources
