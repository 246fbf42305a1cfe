/*
 * Turns the text of a user script into a list of steps. ParseScript goes through it line by line,
 * looks the first word up in the verb table and lets that row's argument shape decide how
 * ParseArgs reads the rest into the step. The helpers cut words off the front of one view of the
 * line, so what is still unread stays in that view. The first wrong line ends the parse with its
 * number and a message, and the steps read before it are dropped. Only the form is checked here,
 * not whether a window or control exists.
 */
#include "app/qt/user_driver/user_script.h"

#include <array>
#include <charconv>
#include <sstream>

namespace pexora::qt::user {
namespace {

// What follows each verb: how many numbers (after the id, when it takes one) and whether the rest
// of the line is its text.
enum class Args { None, Text, Id, IdText, IdPoint, IdTwoPoints, IdIndex, Number, ButtonText };

struct VerbRow {
    Verb verb;
    std::string_view name;
    Args args;
};

// The one table behind both parsing and VerbName. A verb added to the enum without a row here
// cannot be written in a script, and its name comes out as "?".
constexpr std::array kVerbs{
    VerbRow{Verb::WaitWindow, "wait-window", Args::Text},   VerbRow{Verb::WaitIdle, "wait-idle", Args::None},
    VerbRow{Verb::WaitEnabled, "wait-enabled", Args::Id},   VerbRow{Verb::Click, "click", Args::IdPoint},
    VerbRow{Verb::DoubleClick, "double-click", Args::IdPoint},
    VerbRow{Verb::Drag, "drag", Args::IdTwoPoints},         VerbRow{Verb::Type, "type", Args::IdText},
    VerbRow{Verb::Key, "key", Args::Text},                  VerbRow{Verb::Tab, "tab", Args::IdIndex},
    VerbRow{Verb::Choose, "choose", Args::IdText},          VerbRow{Verb::FileType, "file-type", Args::Text},
    VerbRow{Verb::FileName, "file-name", Args::Text},       VerbRow{Verb::Message, "message", Args::ButtonText},
    VerbRow{Verb::Menu, "menu", Args::Text},                VerbRow{Verb::Close, "close", Args::None},
    VerbRow{Verb::Quit, "quit", Args::None},                VerbRow{Verb::Shot, "shot", Args::Text},
    VerbRow{Verb::Sleep, "sleep", Args::Number},            VerbRow{Verb::Timeout, "timeout", Args::Number},
    VerbRow{Verb::Read, "read", Args::Id},                  VerbRow{Verb::ShotOf, "shot-of", Args::IdText},
};

constexpr std::array<std::pair<std::string_view, std::uint8_t>, 3> kModifiers{{
    {"shift", kShift}, {"ctrl", kCtrl}, {"alt", kAlt}}};

constexpr std::array<std::string_view, 4> kButtons{"ok", "cancel", "yes", "no"};

// Gives a view into the caller's characters, not a copy. The '\r' is cut because getline splits at
// '\n' only and leaves it on lines with Windows endings.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// The next word, and the rest after it.
std::string_view NextWord(std::string_view& rest) {
    // The word leaves the front of the caller's view: "drag 5 6" gives "drag" and leaves "5 6". At
    // the end of the line both are empty.
    rest = Trim(rest);
    const auto end = rest.find_first_of(" \t");
    const std::string_view word = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : Trim(rest.substr(end));
    return word;
}

// The whole word must be a decimal int: "12a" stops before its end, an empty word has no digits
// and a value beyond int sets the error, so each gives nullopt. A minus sign is accepted, a plus
// sign is not.
std::optional<int> Number(std::string_view word) {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// Reads count numbers into the step; an error text when they are not there.
std::optional<std::string> Numbers(std::string_view& rest, int count, Step& step) {
    for (int i = 0; i < count; ++i) {
        const std::string_view word = NextWord(rest);
        const auto value = Number(word);
        if (!value) return "a number was expected, not \"" + std::string(word) + "\"";
        step.numbers.push_back(*value);
    }
    return std::nullopt;
}

// The result is the error, so nullopt means success and "if (auto error = ...)" is the failing
// branch. Shapes without an id return early; the code after them relies on a control id coming
// first.
std::optional<std::string> ParseArgs(Args args, std::string_view rest, Step& step) {
    if (args == Args::None) return rest.empty() ? std::nullopt : std::optional<std::string>("takes nothing after it");
    if (args == Args::Text) {
        if (rest.empty()) return "a text was expected";
        step.text = rest;
        return std::nullopt;
    }
    if (args == Args::Number) return rest.find(' ') == std::string_view::npos ? Numbers(rest, 1, step) : "one number was expected";
    if (args == Args::ButtonText) {
        step.text = NextWord(rest);
        bool known = false;
        for (std::string_view button : kButtons) known = known || button == step.text;
        if (!known) return "the button is ok, cancel, yes or no, not \"" + step.text + "\"";
        // What follows the button may be empty. "message yes Save it?" gives text "yes" and
        // expected "Save it?".
        step.expected = rest;
        return std::nullopt;
    }
    const std::string_view idWord = NextWord(rest);
    const auto id = Number(idWord);
    if (!id) return "a control id was expected, not \"" + std::string(idWord) + "\"";
    step.id = *id;
    switch (args) {
    case Args::IdText:
        if (rest.empty()) return "a text was expected after the id";
        step.text = rest;
        return std::nullopt;
    case Args::IdIndex:
        if (auto error = Numbers(rest, 1, step)) return error;
        break;
    case Args::IdTwoPoints:
        if (auto error = Numbers(rest, 4, step)) return error;
        break;
    case Args::IdPoint:
        // A bare "at" is let in too, so that it is reported as a missing number and not as an
        // unknown modifier. Without "at", numbers stays empty.
        if (rest.starts_with("at ") || rest == "at") {
            NextWord(rest);
            if (auto error = Numbers(rest, 2, step)) return error;
        }
        // Modifiers may come in any order and add up as bits: "click 7 at 10 20 shift ctrl" gives
        // numbers {10, 20} and modifiers 1 | 2 = 3.
        while (!rest.empty()) {
            const std::string_view word = NextWord(rest);
            std::uint8_t modifier = 0;
            for (const auto& [name, bit] : kModifiers)
                if (name == word) modifier = bit;
            if (!modifier) return "shift, ctrl or alt was expected, not \"" + std::string(word) + "\"";
            step.modifiers |= modifier;
        }
        break;
    default: break;
    }
    // Shapes that end in free text have returned by now, so a leftover is an error: "tab 7 2 3"
    // fails on "3".
    return rest.empty() ? std::nullopt : std::optional<std::string>("too much after it: \"" + std::string(rest) + "\"");
}

} // namespace

std::string_view VerbName(Verb verb) {
    for (const VerbRow& row : kVerbs)
        if (row.verb == verb) return row.name;
    return "?";
}

std::variant<std::vector<Step>, ScriptError> ParseScript(std::string_view script) {
    std::vector<Step> steps;
    std::istringstream lines{std::string(script)};
    std::string text;
    // Skipped lines are counted as well, so the number matches what an editor shows.
    for (int number = 1; std::getline(lines, text); ++number) {
        // The view points into text, which the next getline overwrites; whatever a step keeps must
        // be copied into its own strings before that.
        std::string_view rest = Trim(text);
        if (rest.empty() || rest.front() == '#') continue;
        const std::string_view verbWord = NextWord(rest);
        const VerbRow* row = nullptr;
        for (const VerbRow& candidate : kVerbs)
            if (candidate.name == verbWord) row = &candidate;
        if (!row) return ScriptError{number, "unknown step \"" + std::string(verbWord) + "\""};
        Step step;
        step.line = number;
        step.verb = row->verb;
        if (auto error = ParseArgs(row->args, rest, step))
            return ScriptError{number, std::string(row->name) + ": " + *error};
        step.source = std::string(Trim(text));
        steps.push_back(std::move(step));
    }
    return steps;
}

} // namespace pexora::qt::user
