// The real kit a test kit forwards to: loaded once from the folder the test kit itself was
// loaded from, its entry points looked up by name.
#pragma once

#include <dlfcn.h>

#include <string>

namespace pexora::test_kits {

// anchor is any address inside the calling library; it tells which folder that library is in.
inline void* loadSiblingLibrary(const void* anchor, const char* fileName) {
    Dl_info self{};
    dladdr(anchor, &self);
    std::string path = self.dli_fname ? self.dli_fname : "";
    path = path.substr(0, path.find_last_of('/') + 1) + fileName;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

template <typename Proc>
Proc entryPoint(void* library, const char* name) {
    return reinterpret_cast<Proc>(dlsym(library, name));
}

} // namespace pexora::test_kits
