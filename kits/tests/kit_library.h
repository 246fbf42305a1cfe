// Loads a kit the way the scanner library does: by file name from the program's own lib
// folder, entry points bound by name. A kit that cannot be loaded or lacks an entry point is a
// failed test, reported by exception.
#pragma once

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "platform/module.h"
#include "tests/support/programs.h"

namespace pexora::kits::testing {

class KitLibrary {
public:
    explicit KitLibrary(const std::string& name) : module_(platform::Module::load(name)) {
        if (!module_) throw std::runtime_error("cannot load " + name + ": " + module_.error());
    }

    template <class Proc>
    Proc bind(const char* name) const {
        const auto symbol = module_.bind<Proc>(name);
        if (symbol == nullptr) throw std::runtime_error(std::string("missing entry point ") + name);
        return symbol;
    }

    const std::filesystem::path& path() const { return module_.path(); }

private:
    platform::Module module_;
};

// The functions a library exports, as the system's nm lists them.
inline std::set<std::string> definedSymbols(const std::filesystem::path& library) {
    return pexora::testing::exportedFunctions(library);
}

}  // namespace pexora::kits::testing
