// A module with resources: one binary resource and two strings.
#include <cstdint>
#include <cstring>

namespace {
// Static storage, so the pointer that GexFindResource hands out is good for as long as the module
// stays loaded.
const std::uint8_t kInfo[] = {'J', 'P', 'G', 0, 1, 2, 3};
const char kTitle[] = "Alpha module";
const char kLong[] = "0123456789012345678901234567890123456789012345678901234567890123456789"
                     "0123456789012345678901234567890123456789012345678901234567890123456789"
                     "0123456789012345678901234567890123456789012345678901234567890123456789"
                     "0123456789012345678901234567890123456789012345678901234567890123456789"
                     "end";
} // namespace

// C linkage keeps the plain name that a lookup by string needs, and default visibility exports it
// even when the build hides symbols.
extern "C" __attribute__((visibility("default"))) const char* PxModuleName() noexcept { return "alpha"; }
extern "C" __attribute__((visibility("default"))) int PxAdd(int a, int b) noexcept { return a + b; }

extern "C" __attribute__((visibility("default"))) const void* GexFindResource(const char* type, int id,
                                                                             std::uint32_t* size) noexcept {
    // The type is compared exactly, case included, and must not be null. On a miss *size is left
    // untouched.
    if (std::strcmp(type, "EXPORTINFO") != 0 || id != 1000) return nullptr;
    if (size) *size = sizeof kInfo;
    return kInfo;
}

extern "C" __attribute__((visibility("default"))) int GexLoadString(int id, char* buffer, int bufferSize) noexcept {
    const char* text = id == 2000 ? kTitle : id == 2001 ? kLong : nullptr;
    if (!text || !buffer || bufferSize <= 0) return 0;
    int n = static_cast<int>(std::strlen(text));
    // Keeps one byte for the NUL. A 256-byte buffer gets 255 characters of kLong and 255 is
    // returned, the copied length and not the full 283, so a result of bufferSize - 1 tells the
    // caller that the text may be cut.
    if (n > bufferSize - 1) n = bufferSize - 1;
    std::memcpy(buffer, text, static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}
