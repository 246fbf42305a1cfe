// The module-wide state of the scanning core in one object: the current film, and (as the core
// grows) the per-model tables, the preferences, the registry root and base key, the clock and the
// services the core calls out to. A program makes one at start-up; tests make their own.
#pragma once

#include <cstdint>

#include "app/core/film/film_codes.h"

namespace pexora::core {

// The film the user has chosen: format, glass flag and film type.
struct CurrentFilm {
    FilmFormatCode format = film::k35mm;
    std::int32_t glass = film::kWithoutGlass;
    FilmTypeCode type = film::kColourPositive;
};

class CoreContext {
public:
    CoreContext() = default;
    CoreContext(const CoreContext&) = delete;
    CoreContext& operator=(const CoreContext&) = delete;

    void SetCurrentFilm(FilmFormatCode format, std::int32_t glass, FilmTypeCode type) { film_ = {format, glass, type}; }
    FilmFormatCode GetCurrentFilmFormat() const { return film_.format; }
    std::int32_t GetCurrentGlass() const { return film_.glass; }
    FilmTypeCode GetCurrentFilmType() const { return film_.type; }

    // The current scanner as the film-type tests see it (borrowed; null before one is connected).
    FilmTypeDetector* currentScanner = nullptr;

private:
    CurrentFilm film_;
};

} // namespace pexora::core
