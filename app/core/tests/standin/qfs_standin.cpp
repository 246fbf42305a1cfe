// A stand-in scanner library for the binding tests, found by name in lib/ like the real one.
// Built twice: without the entry point QFSGetAvailableFilmFormat (PX_OMIT_FILM_FORMAT), and
// with an initialisation that fails (PX_INIT_RESULT).
#include <cstdint>

#define PX_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef PX_INIT_RESULT
#define PX_INIT_RESULT 0
#endif

PX_EXPORT std::int32_t QFSLibInit() noexcept { return PX_INIT_RESULT; }
PX_EXPORT std::int32_t QFSLibEnd() noexcept { return 0; }
PX_EXPORT std::int32_t QFSNewScanner(std::int32_t, const void*) noexcept { return 1; }
PX_EXPORT std::int32_t QFSDeleteScanner(std::int32_t) noexcept { return 0; }
PX_EXPORT std::int32_t QFSGetAvailableScanFunction(std::int32_t, std::int32_t*) noexcept { return -1; }
PX_EXPORT std::int32_t QFSAction(std::int32_t, void*) noexcept { return 2; }
PX_EXPORT std::int32_t QFSGetTotalScanner() noexcept { return 0; }
PX_EXPORT std::int32_t QFSGetScannerInfo(std::int32_t, void*) noexcept { return 1; }
#ifndef PX_OMIT_FILM_FORMAT
PX_EXPORT std::int32_t QFSGetAvailableFilmFormat(std::int32_t, std::int32_t*) noexcept { return -1; }
#endif
PX_EXPORT std::int32_t QFSGetImageAbility(std::int32_t, std::int32_t, void*) noexcept { return -1; }
PX_EXPORT std::int32_t QFSGetState(std::int32_t, void*) noexcept { return 1; }
