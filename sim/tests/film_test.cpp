// The film generator: dust specks and the scaled scene.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/src/film.h"

namespace pexora::sim {
namespace {

std::vector<std::int64_t> columns(std::int64_t first, std::int64_t count, std::int64_t step = 1) {
    std::vector<std::int64_t> out;
    for (std::int64_t i = 0; i < count; ++i) out.push_back(first + i * step);
    return out;
}

TEST(Film, DustIsOpaqueInInfraredAndDarkensTheColoursAtTheSamePlace) {
    FilmSpec film;
    FilmRenderer renderer(film, {}, columns(0, 2048));
    std::vector<std::uint16_t> ir(2048), red(2048);
    int specks = 0;
    for (std::int64_t row = 0; row < 512; row += 3) {
        renderer.render(row, 3, 0, ir);
        renderer.render(row, 0, 0, red);
        for (std::size_t x = 0; x < ir.size(); ++x) {
            if (ir[x] > 10000) continue;
            ++specks;
            // Away from the speck's edge the colour is darkened too (a speck shades all channels).
            if (x > 0 && ir[x - 1] > 10000) {
                EXPECT_LT(red[x], red[x - 1]) << x << "," << row;
            }
        }
    }
    EXPECT_GT(specks, 10);
    FilmSpec clean = film;
    clean.dust = false;
    FilmRenderer spotless(clean, {}, columns(0, 2048));
    spotless.render(0, 3, 0, ir);
    EXPECT_EQ(*std::min_element(ir.begin(), ir.end()), 58000);
}

TEST(Film, ScaledFilmShowsTheSamePictureThatManyTimesSmaller) {
    FilmSpec full, small;
    small.scale = 4;
    FilmRenderer a(full, {}, columns(0, 1024, 4));
    FilmRenderer b(small, {}, columns(0, 1024));
    std::vector<std::uint16_t> fullRow(1024), smallRow(1024);
    for (std::int64_t row = 0; row < 300; ++row) {
        a.render(4 * row, 3, 0, fullRow);
        b.render(row, 3, 0, smallRow);
        ASSERT_EQ(fullRow, smallRow) << row;
    }
}

} // namespace
} // namespace pexora::sim
