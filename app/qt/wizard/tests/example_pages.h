// Pages for trying the wizard sheet: wizard-sized templates with a text, an edit, a check box,
// radio buttons and a push button, which the tests and the screenshot tool build pages from.
#pragma once

#include "resources/dialog_templates.h"

namespace pexora::qt::testing {

inline constexpr int kExampleText = 2026;
inline constexpr int kExampleEdit = 2103;
inline constexpr int kExampleCheck = 2037;
inline constexpr int kExampleInside = 2546;
inline constexpr int kExampleOutside = 2547;
inline constexpr int kExampleButton = 2394;

inline constexpr resources::ControlTemplate kExampleControls[] = {
    {2395, resources::ControlKind::GroupBox, "設定の例", {7, 7, 276, 201}, 0},
    {kExampleText, resources::ControlKind::StaticText,
     "ウィザードのページの例です\n「次へ」で次のページに進み、「戻る」で前のページに戻ります", {17, 22, 256, 24}, 0},
    {kExampleEdit, resources::ControlKind::Edit, "例", {17, 52, 120, 13}, 0},
    {kExampleCheck, resources::ControlKind::CheckBox, "自動トリミングを実行する", {17, 72, 150, 12}, 0},
    {kExampleInside, resources::ControlKind::RadioButton, "内側", {27, 88, 50, 12}, resources::kStyleChecked},
    {kExampleOutside, resources::ControlKind::RadioButton, "外側", {87, 88, 50, 12}, 0},
    // A default button of the page's own, which must not take Enter from the sheet's Next.
    {kExampleButton, resources::ControlKind::PushButton, "保存", {17, 186, 50, 14}, resources::kStyleDefaultButton},
};

inline constexpr resources::DialogTemplate kExamplePages[] = {
    {64001, "カスタムウィザード", 290, 215, kExampleControls},
    {64002, "カスタムウィザード", 290, 215, kExampleControls},
    {64003, "カスタムウィザード", 290, 215, kExampleControls},
};

} // namespace pexora::qt::testing
