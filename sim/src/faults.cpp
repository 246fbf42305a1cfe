/*
 * Turns the text of a fault rule into a FaultRule and picks the rule that hits a given command.
 * Parsing is all or nothing: an unknown command, number or effect word yields nullopt, so a
 * misspelt rule never becomes a weaker one. Parsing leaves `seen` at zero; match() then advances
 * it in the table's own rules, so the order of commands decides which rule fires.
 */
#include "sim/src/faults.h"

#include <charconv>

namespace pexora::sim {
namespace {

struct OpName { std::string_view name; std::uint8_t opcode; };
constexpr OpName kOps[] = {
    {"TEST_UNIT_READY", 0x00}, {"REQUEST_SENSE", 0x03}, {"INQUIRY", 0x12}, {"MODE_SELECT", 0x15},
    {"MODE_SENSE", 0x1A},      {"SET_WINDOW", 0x24},    {"READ", 0x28},    {"SEND", 0x2A},
    {"OBJECT_POSITION", 0x31}, {"RESERVE_UNIT", 0x16},  {"RELEASE_UNIT", 0x17}, {"SCAN", 0x1B},
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The whole text must be digits of the base: "12x", "-1", an empty string and values beyond 32
// bits all give nullopt.
std::optional<std::uint32_t> parseUnsigned(std::string_view s, int base = 10) {
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// Sets one effect and leaves the others alone, so the words of a rule add up. The flag branches
// return the value just assigned, which is true.
bool applyEffect(std::string_view word, FaultEffect& e) {
    if (word == "transport-failure") return e.transportFailure = true;
    if (word == "srb-error") return e.srbError = true;
    if (word == "no-event") return e.noEvent = true;
    if (word == "reenumerate") return e.reenumerate = true;
    if (word == "status=busy") return e.busy = true;
    if (word.starts_with("sense=")) {
        e.sense = findCondition(word.substr(6));
        return e.sense.has_value();
    }
    if (word.starts_with("srb=")) {
        struct SrbFault { std::string_view name; std::uint8_t srb, adapter; };
        static constexpr SrbFault kinds[] = {
            {"selection-timeout", 0x0A, 0x11}, {"timeout", 0x09, 0x09}, {"aborted", 0x02, 0x00}};
        for (const auto& k : kinds) {
            if (word.substr(4) != k.name) continue;
            e.srbStatus = k.srb;
            e.adapterStatus = k.adapter;
            return true;
        }
        return false;
    }
    if (word.starts_with("short=")) {
        // Zero is a valid count, so success is judged by has_value() and not by the number.
        e.shortBytes = parseUnsigned(word.substr(6));
        return e.shortBytes.has_value();
    }
    return false;
}

} // namespace

// Names are case-sensitive. ANY gives -1, the wildcard of FaultRule::opcode, so callers must tell
// it from nullopt.
std::optional<int> opcodeByName(std::string_view name) {
    if (name == "ANY") return -1;
    for (const auto& op : kOps)
        if (op.name == name) return op.opcode;
    if (name.starts_with("0x") || name.starts_with("0X")) {
        auto v = parseUnsigned(name.substr(2), 16);
        if (v && *v <= 0xFF) return static_cast<int>(*v);
    }
    return std::nullopt;
}

std::string_view opcodeName(std::uint8_t opcode) {
    for (const auto& op : kOps)
        if (op.opcode == opcode) return op.name;
    return "UNKNOWN";
}

std::optional<FaultRule> parseFaultRule(std::string_view text) {
    auto arrow = text.find("->");
    if (arrow == std::string_view::npos) return std::nullopt;
    std::string_view match = trim(text.substr(0, arrow));
    std::string_view effects = trim(text.substr(arrow + 2));
    FaultRule rule;
    rule.text = std::string(text);
    auto hash = match.find('#');
    std::string_view command = match.substr(0, hash);
    // "READ 0x87#2" has lost its "#2" by now and splits into READ and 0x87. ANY is refused as a
    // data type because its -1 would match all types.
    if (auto space = command.find(' '); space != std::string_view::npos) {
        auto type = opcodeByName(trim(command.substr(space)));  // a data type is written as 0xNN
        command = command.substr(0, space);
        if (!type || *type < 0 || (command != "READ" && command != "SEND")) return std::nullopt;
        rule.dataType = *type;
    }
    auto opcode = opcodeByName(command);
    if (!opcode) return std::nullopt;
    rule.opcode = *opcode;
    if (hash != std::string_view::npos) {
        std::string_view n = match.substr(hash + 1);
        if (n == "*") {
            rule.occurrence = 0;
        } else {
            auto v = parseUnsigned(n);
            // "#0" is refused because an occurrence of 0 stands for "#*" inside the rule.
            if (!v || *v == 0) return std::nullopt;
            rule.occurrence = static_cast<int>(*v);
        }
    }
    if (effects.empty()) return std::nullopt;
    while (!effects.empty()) {
        auto space = effects.find(' ');
        if (!applyEffect(effects.substr(0, space), rule.effect)) return std::nullopt;
        // Trimming again swallows repeated spaces, which would otherwise yield an empty word and
        // reject the rule.
        effects = space == std::string_view::npos ? std::string_view{} : trim(effects.substr(space));
    }
    return rule;
}

std::optional<FaultRule> FaultTable::match(std::uint8_t opcode, int dataType) {
    std::optional<FaultRule> fired;
    for (auto& rule : rules_) {
        if (rule.opcode != -1 && rule.opcode != opcode) continue;
        if (rule.dataType != -1 && rule.dataType != dataType) continue;
        // Counting goes on after a rule has fired: with READ#1 and READ#2 in the table, the first
        // READ brings both to 1, and the second fires READ#2.
        ++rule.seen;
        if (!fired && (rule.occurrence == 0 || rule.occurrence == rule.seen)) fired = rule;
    }
    return fired;
}

} // namespace pexora::sim
