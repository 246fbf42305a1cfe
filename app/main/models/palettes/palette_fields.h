// The edit fields of the correction palettes, each beside its slider: what an edit accepts, how
// its value maps to the slider's position, how the value is written back into the edit, and the
// message a text that does not read gives. Nothing here blocks typing: a text is read when the
// field is confirmed, and a bad one is reported then.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/text/message_service.h"
#include "app/core/text/string_table.h"

namespace pexora::mainui {

struct SliderField {
    int editId = 0;
    int sliderId = 0;
    std::int32_t sliderMinimum = 0, sliderMaximum = 0, tickEvery = 0;
    // Slider steps per unit of the value: 1 for a whole number, 10 for tenths. The slider stands
    // at trunc(value x stepsPerUnit) and a slider position p gives the value p / stepsPerUnit.
    std::int32_t stepsPerUnit = 1;
    double minimum = 0, maximum = 0;  // what the edit accepts

    bool Whole() const { return stepsPerUnit == 1; }
    std::int32_t SliderPosition(double value) const;
    double ValueAt(std::int32_t position) const;
};

// A field whose text did not read.
struct FieldProblem {
    enum Kind { NotANumber, OutOfRange };
    int controlId = 0;
    Kind kind = NotANumber;
    bool whole = true;
    double minimum = 0, maximum = 0;
    friend bool operator==(const FieldProblem&, const FieldProblem&) = default;
};

struct FieldReading {
    double value = 0;
    std::optional<FieldProblem> problem;
};
FieldReading ReadField(const SliderField& field, std::string_view text);

// The value as the edit shows it: a whole number, or up to 15 significant digits.
std::string FieldText(const SliderField& field, double value);

// The strings of the messages of a field with a decimal point; a whole-number field gives the
// message every other dialog's number field gives.
enum FieldProblemMessageId : int { kNumberMessage = 61013, kNumberRangeMessage = 61014 };
core::Message FieldProblemMessage(const FieldProblem& problem, const core::StringTable& strings);

} // namespace pexora::mainui
