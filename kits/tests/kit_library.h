// Loads a kit the way the scanner library does: by file name from the program's own lib
// folder, entry points bound by name.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

namespace pexora::kits::testing {

inline std::filesystem::path libraryFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib";
}

class KitLibrary {
public:
    explicit KitLibrary(const std::string& name)
        : path_(libraryFolder() / ("lib" + name + ".so")),
          handle_(dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) throw std::runtime_error(std::string("cannot load ") + path_.string());
    }
    ~KitLibrary() { dlclose(handle_); }
    KitLibrary(const KitLibrary&) = delete;
    KitLibrary& operator=(const KitLibrary&) = delete;

    template <class Proc>
    Proc bind(const char* name) const {
        void* symbol = dlsym(handle_, name);
        if (symbol == nullptr) throw std::runtime_error(std::string("missing entry point ") + name);
        return reinterpret_cast<Proc>(symbol);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    void* handle_;
};

// The dynamic symbols a library defines, as the system's nm lists them.
inline std::set<std::string> definedSymbols(const std::filesystem::path& library) {
    const std::string command = "nm -D --defined-only '" + library.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run nm");
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        const auto space = text.find_last_of(' ');
        std::string name = text.substr(space + 1);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (text.find(" T ") != std::string::npos) names.insert(name);
    }
    if (pclose(pipe) != 0) throw std::runtime_error("nm failed");
    return names;
}

}  // namespace pexora::kits::testing
