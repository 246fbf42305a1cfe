/*
 * Turns endpoint text into a Scenario, or into nothing if any part of it is malformed. The text
 * before the question mark picks the model, whose defaults are filled in first. The name=value
 * options after it then run left to right through a table of setters, so a repeated option takes
 * its last value. A setter may write its field before it refuses a value, which does no harm
 * because the parser drops the whole Scenario on the first refusal. Rules that join two settings
 * are checked after the last option, so option order does not matter to them.
 */
#include "sim/src/scenario.h"

#include <cctype>
#include <charconv>
#include <functional>
#include <map>

namespace pexora::sim {
namespace {

// Decimal unless prefixed: "0x1F" gives 31, while "010" gives 10 because a leading zero does not
// mean octal. A minus sign is accepted here, so callers must set the lower bound.
std::optional<long> number(std::string_view text) {
    long value = 0;
    int base = 10;
    // A bare "0x" fails the size test, is read as decimal, stops at the x and is refused below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The end check refuses trailing text such as "12a"; empty text and overflow come back as an
    // error code.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Both bounds are inclusive, and out stays untouched on failure. The cast is unchecked, so lo and
// hi must fit T.
template <typename T>
bool inRange(std::string_view text, long lo, long hi, T& out) {
    auto v = number(text);
    if (!v || *v < lo || *v > hi) return false;
    out = static_cast<T>(*v);
    return true;
}

using Setter = std::function<bool(Scenario&, std::string_view)>;

// Maps each option name to the code that checks and stores its value; a setter returns false to
// refuse. The table is built on first use, and its string_view keys point at literals, so they
// stay valid. A new option needs only an entry here.
const std::map<std::string_view, Setter>& setters() {
    static const std::map<std::string_view, Setter> table = {
        {"holder", [](Scenario& s, std::string_view v) {
             static const std::map<std::string_view, Holder> holders = {
                 {"medium", Holder::Medium}, {"aps", Holder::Aps}, {"strip", Holder::Strip},
                 {"slide", Holder::Slide}, {"feeder", Holder::Feeder}, {"none", Holder::None}};
             auto it = holders.find(v);
             if (it == holders.end()) return false;
             s.holder = it->second;
             return true;
         }},
        {"frames", [](Scenario& s, std::string_view v) { return inRange(v, 0, 99, s.frames); }},
        {"aps", [](Scenario& s, std::string_view v) {
             // 0: an empty (fully exposed and rewound) cartridge.
             return inRange(v, 0, 40, s.apsFrames) &&
                    (s.apsFrames == 0 || s.apsFrames == 15 || s.apsFrames == 25 || s.apsFrames == 40);
         }},
        {"film", [](Scenario& s, std::string_view v) {
             if (v == "neg") s.apsFilm = 0; else if (v == "mono") s.apsFilm = 1; else if (v == "pos") s.apsFilm = 2;
             else return false;
             return true;
         }},
        {"loaded", [](Scenario& s, std::string_view v) { return setFlag(v, s.apsLoaded); }},
        {"warmup", [](Scenario& s, std::string_view v) { return inRange(v, 0, 100000, s.warmupPolls); }},
        {"motion", [](Scenario& s, std::string_view v) { return inRange(v, 0, 100000, s.motionPolls); }},
        {"busy", [](Scenario& s, std::string_view v) {
             if (v == "status") s.busyAsStatus = true; else if (v == "check") s.busyAsStatus = false; else return false;
             return true;
         }},
        {"calibration", [](Scenario& s, std::string_view v) {
             if (v == "due") s.calibrationDue = true; else if (v == "done") s.calibrationDue = false; else return false;
             return true;
         }},
        {"target", [](Scenario& s, std::string_view v) { return inRange(v, 0, 15, s.targetId); }},
        {"channels", [](Scenario& s, std::string_view v) {
             return inRange(v, 3, 4, s.model9Channels);
         }},
        {"direction", [](Scenario& s, std::string_view v) {
             if (v == "host") s.hostDirection = true; else if (v == "device") s.hostDirection = false; else return false;
             return true;
         }},
        {"firmware", [](Scenario& s, std::string_view v) {
             if (v == "boot") s.firmwareBoot = true; else if (v == "run") s.firmwareBoot = false; else return false;
             return true;
         }},
        {"revision", [](Scenario& s, std::string_view v) {
             // Pads with spaces to the fixed four characters of the INQUIRY field: "2.1" becomes
             // "2.1 ", and an empty value gives four spaces. Longer text is refused rather than
             // cut.
             if (v.size() > 4) return false;
             s.revision = std::string(v) + std::string(4 - v.size(), ' ');
             return true;
         }},
        {"logfile", [](Scenario& s, std::string_view v) {
             s.logFile = std::string(v);
             return !v.empty();
         }},
        {"seed", [](Scenario& s, std::string_view v) { return inRange(v, 0, 0xFFFFFFFFl, s.film.seed); }},
        {"noise", [](Scenario& s, std::string_view v) { return inRange(v, 0, 4096, s.film.noise); }},
        {"dust", [](Scenario& s, std::string_view v) { return setFlag(v, s.film.dust); }},
        {"scale", [](Scenario& s, std::string_view v) { return inRange(v, 1, 64, s.film.scale); }},
        {"opening", [](Scenario& s, std::string_view v) {
             // Giving the option at all switches the opening on, so "opening=0" means an opening
             // with zero tilt, not none.
             s.film.opening = true;
             return inRange(v, 0, 100, s.film.openingTilt);
         }},
        {"fade", [](Scenario& s, std::string_view v) { return inRange(v, 0, 90, s.film.fade); }},
        {"grain", [](Scenario& s, std::string_view v) { return inRange(v, 0, 8192, s.film.grain); }},
        {"level", [](Scenario& s, std::string_view v) { return inRange(v, 0, 65535, s.film.level); }},
        {"rampstep", [](Scenario& s, std::string_view v) { return inRange(v, 1, 4096, s.film.rampStepRow); }},
        {"stock", [](Scenario& s, std::string_view v) {
             static const std::map<std::string_view, FilmStock> stocks = {
                 {"slide", FilmStock::Slide}, {"colourneg", FilmStock::ColourNegative}, {"mononeg", FilmStock::MonoNegative}};
             auto it = stocks.find(v);
             if (it == stocks.end()) return false;
             s.film.stock = it->second;
             return true;
         }},
        {"pattern", [](Scenario& s, std::string_view v) {
             if (v == "scene") s.film.pattern = Pattern::Scene; else if (v == "ramp") s.film.pattern = Pattern::Ramp;
             else if (v == "focus") s.film.pattern = Pattern::Focus;
             else if (v == "flat") s.film.pattern = Pattern::Flat; else return false;
             return true;
         }},
    };
    return table;
}

} // namespace

// The result says whether the text was understood, not what it said: "no" stores false and returns
// true. Other spellings, upper case included, return false and leave out unchanged.
bool setFlag(std::string_view text, bool& out) {
    if (text == "1" || text == "yes" || text == "true") return out = true, true;
    if (text == "0" || text == "no" || text == "false") return out = false, true;
    return false;
}

// Shortest valid form is the scheme and a model key; "sim:model8?" with nothing after the mark
// also yields the defaults.
std::optional<Scenario> parseEndpoint(std::string_view endpoint) {
    constexpr std::string_view scheme = "sim:";
    if (endpoint.size() < scheme.size()) return std::nullopt;
    // Only the scheme ignores case: "SIM:model8" is accepted, "sim:Model8" is not, since findModel
    // compares exactly.
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(endpoint[i])) != scheme[i]) return std::nullopt;
    endpoint.remove_prefix(scheme.size());
    auto query = endpoint.find('?');
    Scenario s;
    // Without a question mark query is npos, and substr then takes the whole remainder as the key.
    s.model = findModel(endpoint.substr(0, query));
    if (!s.model) return std::nullopt;
    // Model defaults must be set before the options run, or they would overwrite an explicit
    // "revision" or "calibration".
    s.revision = std::string(s.model->revision);
    if (s.model->family != Family::Scsi) s.calibrationDue = false;
    if (query == std::string_view::npos) return s;
    std::string_view rest = endpoint.substr(query + 1);
    while (!rest.empty()) {
        auto amp = rest.find('&');
        std::string_view item = rest.substr(0, amp);
        // A single trailing ampersand leaves rest empty and ends the loop, but a doubled one
        // yields an empty item, which has no equals sign and is refused.
        rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
        // Splits at the first equals sign, so a value may itself contain one.
        auto eq = item.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        auto it = setters().find(item.substr(0, eq));
        if (it == setters().end() || !it->second(s, item.substr(eq + 1))) return std::nullopt;
    }
    // Waits until all options are read because a later "holder" can replace an earlier one. For
    // example, "sim:model8?holder=aps" is refused, as that model has hasAps false.
    if (s.holder == Holder::Aps && !s.model->hasAps) return std::nullopt;
    return s;
}

} // namespace pexora::sim
