/*
 * Converts between the three forms of a field's value: the edit's text, the number and the slider
 * position. ReadField checks a text against the field's limits and hands back a FieldProblem when
 * it fails, which FieldProblemMessage turns into a message. Whether stepsPerUnit is 1 decides,
 * through Whole, which parser, number format and kind of message apply.
 */
#include "app/main/models/palettes/palette_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/main/models/dialog_fields.h"

namespace pexora::mainui {

// Truncation goes toward zero: with 10 steps per unit, 0.25 gives 2.5 and so step 2. The clamp
// works on doubles before the cast, so a huge value cannot overflow the integer.
std::int32_t SliderField::SliderPosition(double value) const {
    const double steps = std::trunc(value * stepsPerUnit);
    return static_cast<std::int32_t>(std::clamp(steps, static_cast<double>(sliderMinimum), static_cast<double>(sliderMaximum)));
}

double SliderField::ValueAt(std::int32_t position) const {
    return static_cast<double>(position) / stepsPerUnit;
}

FieldReading ReadField(const SliderField& field, std::string_view text) {
    const FieldProblem problem{field.editId, FieldProblem::NotANumber, field.Whole(), field.minimum, field.maximum};
    std::optional<double> value;
    if (field.Whole()) {
        if (const std::optional<std::int32_t> whole = ParseInteger(text)) value = *whole;
    } else {
        value = ParseReal(text);
    }
    if (!value) return {0, problem};
    // Both limits are accepted: with -100..100, 100 reads and 101 comes back with an OutOfRange
    // problem.
    if (*value < field.minimum || *value > field.maximum) {
        FieldProblem outside = problem;
        outside.kind = FieldProblem::OutOfRange;
        return {*value, outside};
    }
    return {*value, std::nullopt};
}

namespace {

std::string Number(double value, bool whole) {
    char text[40];
    if (whole) std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// Only the first occurrence is replaced, and a text without the mark stays as it is.
void Replace(std::string& text, std::string_view mark, const std::string& by) {
    if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), by);
}

} // namespace

std::string FieldText(const SliderField& field, double value) { return Number(value, field.Whole()); }

core::Message FieldProblemMessage(const FieldProblem& problem, const core::StringTable& strings) {
    const bool notANumber = problem.kind == FieldProblem::NotANumber;
    if (problem.whole)
        return FieldErrorMessage({problem.controlId, notANumber ? FieldError::NotAnInteger : FieldError::OutOfRange,
                                  static_cast<std::int32_t>(problem.minimum), static_cast<std::int32_t>(problem.maximum)},
                                 strings);
    core::Message message;
    message.stringId = notANumber ? kNumberMessage : kNumberRangeMessage;
    message.text = strings.Load(message.stringId);
    Replace(message.text, "%1", Number(problem.minimum, false));
    Replace(message.text, "%2", Number(problem.maximum, false));
    return message;
}

} // namespace pexora::mainui
