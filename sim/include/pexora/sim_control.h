// Test-side control of the simulated scanners: the control entry points of lib/libpexorasim.so,
// bound from the same library that the device-port layer loads, so that a test of any module can
// inject faults, move the world and read the transaction log of the devices its code opens.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pexora/sim_api.h"
#include "platform/module.h"

namespace pexora::sim {

class SimControl {
public:
    SimControl() : module_(platform::Module::load("pexorasim")) {
        reset_ = module_.bind<decltype(reset_)>("pexsim_reset");
        inject_ = module_.bind<decltype(inject_)>("pexsim_inject_fault");
        world_ = module_.bind<decltype(world_)>("pexsim_world_event");
        log_ = module_.bind<decltype(log_)>("pexsim_log");
        bestFocus_ = module_.bind<decltype(bestFocus_)>("pexsim_best_focus");
    }

    // False when the library or one of its control entry points is missing.
    explicit operator bool() const { return reset_ && inject_ && world_ && log_ && bestFocus_; }
    const std::string& error() const { return module_.error(); }

    // Forgets every simulated device; handles still open report their device gone.
    void reset() const { if (reset_) reset_(); }
    // A fault rule "<command>[#n|#*] -> <effect>..." for the device at `path` (see sim/src/faults.h).
    bool injectFault(std::string_view path, std::string_view rule) const {
        return inject_ && inject_(std::string(path).c_str(), std::string(rule).c_str()) == 0;
    }
    // A world event such as "holder=slide", "door=open" or "power-on".
    bool worldEvent(std::string_view path, std::string_view event) const {
        return world_ && world_(std::string(path).c_str(), std::string(event).c_str()) == 0;
    }
    // The transaction log of the device at `path`, one line per command; empty when unknown.
    std::string log(std::string_view path) const {
        if (!log_) return {};
        const std::string p(path);
        std::string text(log_(p.c_str(), nullptr, 0) + 1, '\0');
        text.resize(log_(p.c_str(), text.data(), text.size()));
        return text;
    }

    // The true focus of the frame at a holder position; nullopt for an unknown path.
    std::optional<int> bestFocus(std::string_view path, int position) const {
        int focus = 0;
        if (!bestFocus_ || bestFocus_(std::string(path).c_str(), position, &focus) != 0) return std::nullopt;
        return focus;
    }

private:
    platform::Module module_;
    decltype(&pexsim_reset) reset_ = nullptr;
    decltype(&pexsim_inject_fault) inject_ = nullptr;
    decltype(&pexsim_world_event) world_ = nullptr;
    decltype(&pexsim_log) log_ = nullptr;
    decltype(&pexsim_best_focus) bestFocus_ = nullptr;
};

} // namespace pexora::sim
