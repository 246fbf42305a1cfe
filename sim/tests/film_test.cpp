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
    // A frame whose scan window begins at the origin: the scaled film draws it shrunk towards there.
    FilmRenderer::Setup setup;
    setup.opticsWidth = std::int64_t{1} << 40;  // no vignetting to tell the column sets apart
    setup.pictures.push_back(Picture{3, 40, 3600, 60, 5400, 0, 0, 1.5});
    FilmSpec full, small;
    small.scale = 4;
    FilmRenderer a(full, setup, columns(0, 1024, 4));
    FilmRenderer b(small, setup, columns(0, 1024));
    std::vector<std::uint16_t> fullRow(1024), smallRow(1024);
    int exposed = 0;
    for (std::int64_t row = 0; row < 1400; row += 7) {
        for (int channel = 0; channel < 4; ++channel) {
            a.render(4 * row, channel, 0, fullRow);
            b.render(row, channel, 0, smallRow);
            for (std::size_t x = 0; x < fullRow.size(); ++x) {
                ASSERT_NEAR(fullRow[x], smallRow[x], channel == 3 ? 0 : 1) << row << "," << x << " c" << channel;
                exposed += channel == 2 && fullRow[x] > 20000;
            }
        }
    }
    EXPECT_GT(exposed, 1000);  // the picture (its sky) was there to compare
}

} // namespace
} // namespace pexora::sim
