/*
 * Opens shared libraries with dlopen and fetches entry points, resources and strings from them by
 * symbol name. A module name is turned into a library file name, joined to the lib folder beside
 * the executable's folder and opened by absolute path; an explicit path goes straight to that last
 * step. A failed load gives an empty Module that carries an error text, and lookups on it give
 * null or empty results.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <system_error>
#include <vector>

namespace pexora::platform {

namespace fs = std::filesystem;

namespace {

// Only s is folded, so suffix has to be passed in lower case; a capital letter in it would never
// match.
bool endsWithNoCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char a = s[s.size() - suffix.size() + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != suffix[i]) return false;
    }
    return true;
}

// dlerror can return null, from which no std::string may be built, hence the fixed text.
std::string loaderError() {
    const char* message = ::dlerror();
    return message ? message : "unknown loader error";
}

} // namespace

fs::path executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path{} : exe.parent_path();
}

// Works on the text of the path alone: /opt/app/bin gives /opt/app/lib whether or not that folder
// exists.
fs::path libraryFolder() {
    fs::path exeFolder = executableFolder();
    if (exeFolder.empty()) return {};
    return (exeFolder / ".." / "lib").lexically_normal();
}

std::string sharedLibraryFileName(std::string_view moduleName) {
    if (moduleName.empty() || moduleName.find('/') != std::string_view::npos ||
        moduleName.find('\\') != std::string_view::npos || moduleName == "." || moduleName == "..")
        return {};
    // "Scan.DLL" becomes "libScan.so"; a bare ".dll" leaves nothing and is refused below.
    if (endsWithNoCase(moduleName, ".dll")) moduleName.remove_suffix(4);
    if (moduleName.empty()) return {};
    return "lib" + std::string(moduleName) + ".so";
}

Module::~Module() { reset(); }

Module::Module(Module&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), error_(std::move(other.error_)) {
    // Without this both objects would close the same handle.
    other.handle_ = nullptr;
}

Module& Module::operator=(Module&& other) noexcept {
    if (this != &other) {
        // The handle held so far is closed before it is overwritten, or it could no longer be
        // released.
        reset();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
        other.handle_ = nullptr;
    }
    return *this;
}

void Module::reset() {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
}

Module Module::load(std::string_view moduleName) {
    std::string fileName = sharedLibraryFileName(moduleName);
    fs::path folder = libraryFolder();
    if (fileName.empty() || folder.empty()) {
        Module none;
        none.error_ = "not a module name: " + std::string(moduleName);
        return none;
    }
    return loadFile(folder / fileName);
}

Module Module::loadFile(const fs::path& file) {
    Module module;
    std::error_code ec;
    // An absolute path makes the loader open exactly this file, with no search.
    fs::path absolute = fs::absolute(file, ec);
    if (ec || file.empty()) {
        module.error_ = "not a module path: " + file.string();
        return module;
    }
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the module's symbols from resolving those of libraries loaded later.
    module.handle_ = ::dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module.handle_) module.error_ = loaderError();
    else module.path_ = absolute;
    return module;
}

void* Module::symbol(const char* name) const {
    // A null handle must not reach dlsym, where glibc takes it as RTLD_DEFAULT and searches the
    // whole program.
    if (!handle_ || !name) return nullptr;
    return ::dlsym(handle_, name);
}

std::span<const std::uint8_t> findResource(const Module& module, const char* type, int id) {
    auto find = module.bind<FindResourceFn>(kFindResourceSymbol);
    if (!find || !type) return {};
    std::uint32_t size = 0;
    const void* data = find(type, id, &size);
    if (!data) return {};
    return {static_cast<const std::uint8_t*>(data), size};
}

std::string loadString(const Module& module, int id) {
    auto load = module.bind<LoadStringFn>(kLoadStringSymbol);
    if (!load) return {};
    // The call cuts a string that does not fit, so a result that fills the buffer may be cut:
    // grow and ask again, up to a bound that no string table reaches.
    constexpr int kLargest = 1 << 20;
    for (int capacity = 256; capacity <= kLargest; capacity *= 4) {
        std::vector<char> buffer(static_cast<std::size_t>(capacity), '\0');
        int copied = load(id, buffer.data(), capacity);
        if (copied <= 0) return {};
        if (copied > capacity - 1) copied = capacity - 1; // never trust the count past the buffer
        // With capacity 256, a result of 200 is complete, but 255 may be cut and leads to a retry
        // with 1024. The seventh size, 1048576, is the last, and its result is returned even if it
        // fills the buffer.
        if (copied < capacity - 1 || capacity * 4 > kLargest) return std::string(buffer.data(), static_cast<std::size_t>(copied));
    }
    return {};
}

} // namespace pexora::platform
