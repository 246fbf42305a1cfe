// Loading modules by file name and binding their entry points by name. A module named "X.dll"
// (or just "X") is the shared library libX.so in the program's own lib folder: the folder lib
// beside the folder of the running executable. The current folder and the library search path
// are never consulted, so a stray file of the same name cannot stand in for a module.
// Plug-ins are loaded by their full path.
//
// Module resources: a module that has resources exports
//   const void* GexFindResource(const char* type, int id, std::uint32_t* size);
//   int GexLoadString(int id, char* buffer, int bufferSize);
// (the second copies at most bufferSize-1 bytes and a terminating NUL and returns the bytes
// copied, 0 when there is no such string). A module without them has no resources.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace pexora::platform {

using FindResourceFn = const void* (*)(const char* type, int id, std::uint32_t* size);
using LoadStringFn = int (*)(int id, char* buffer, int bufferSize);

inline constexpr const char* kFindResourceSymbol = "GexFindResource";
inline constexpr const char* kLoadStringSymbol = "GexLoadString";

// The folder of the running executable, from /proc/self/exe.
std::filesystem::path executableFolder();
// <executable folder>/../lib, normalised.
std::filesystem::path libraryFolder();
// "X.dll" / "X" → "libX.so"; empty for a name with a folder part or an empty name.
std::string sharedLibraryFileName(std::string_view moduleName);

// An owned handle on a loaded module; unloads it when it goes. Move-only. An empty Module is
// what a failed load gives (the null handle of the system call).
class Module {
public:
    Module() = default;
    ~Module();
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // By module name from libraryFolder().
    static Module load(std::string_view moduleName);
    // By explicit path (plug-ins). A relative path is taken from the current folder, exactly
    // that file: the loader's search is never used.
    static Module loadFile(const std::filesystem::path& file);

    explicit operator bool() const { return handle_ != nullptr; }
    const std::filesystem::path& path() const { return path_; }
    // The loader's message when the load failed.
    const std::string& error() const { return error_; }

    // Address of an exported symbol; null when the module is empty or lacks it.
    void* symbol(const char* name) const;
    template <typename Function>
    Function bind(const char* name) const {
        return reinterpret_cast<Function>(symbol(name));
    }

    // Unloads now; the handle becomes empty.
    void reset();

private:
    void* handle_ = nullptr;
    std::filesystem::path path_;
    std::string error_;
};

// The bytes of resource (type, id) of a module, borrowed for as long as the module is loaded;
// a span with a null data() when the module has no such resource or no resources at all.
std::span<const std::uint8_t> findResource(const Module& module, const char* type, int id);
// String resource id, whatever its length; empty when the module has no such string or no
// resources at all.
std::string loadString(const Module& module, int id);

} // namespace pexora::platform
