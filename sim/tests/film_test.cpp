// The film generator: dust specks, the scaled scene and the negative stocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "sim/src/film.h"

namespace pexora::sim {
namespace {

std::vector<std::int64_t> columns(std::int64_t first, std::int64_t count, std::int64_t step = 1) {
    std::vector<std::int64_t> out;
    for (std::int64_t i = 0; i < count; ++i) out.push_back(first + i * step);
    return out;
}

TEST(Film, DustBlocksMostInfraredAndDarkensTheColoursAtTheSamePlace) {
    FilmSpec film;
    FilmRenderer renderer(film, {}, columns(0, 2048));
    std::vector<std::uint16_t> ir(2048), red(2048);
    int specks = 0;
    for (std::int64_t row = 0; row < 512; row += 3) {
        renderer.render(row, 3, 0, ir);
        renderer.render(row, 0, 0, red);
        for (std::size_t x = 0; x < ir.size(); ++x) {
            if (ir[x] > 20000) continue;
            ++specks;
            // Away from the speck's edge the colour is darkened too (a speck shades all channels).
            if (x > 0 && ir[x - 1] > 20000) {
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

// A negative is clearest where it saw no light: between the pictures and on the wedge's first
// step; its wedge darkens step by step, alike in every dye layer; colour film carries the orange
// mask (red through most, blue least), monochrome film the same value in every channel.
TEST(Film, NegativesInvertTheSceneOverTheirBaseAndCarryAStepWedge) {
    for (const FilmStock stock : {FilmStock::ColourNegative, FilmStock::MonoNegative}) {
        FilmSpec film;
        film.dust = false;
        film.stock = stock;
        FilmRenderer::Setup setup;
        Picture picture;
        picture.left = 0, picture.right = 1200, picture.top = 0, picture.bottom = 1800;
        setup.pictures = {picture};
        FilmRenderer renderer(film, setup, columns(0, 1400));
        // The landscape lies along the film: the wedge's steps follow one another down the film
        // rows, in the columns near the picture's low film x (the bottom of the landscape).
        const std::size_t wedgeColumn = static_cast<std::size_t>(1200 * (1 - (kWedgeTop + kWedgeBottom) / 2));
        auto stepRow = [](int k) { return static_cast<std::int64_t>(1800 * (kWedgeLeft + (k + 0.5) * (kWedgeRight - kWedgeLeft) / kWedgeStepCount)); };
        // wedge[c][k]: step k in channel c; beside[c]: the base beside the picture on a wedge row.
        std::array<std::array<std::uint16_t, kWedgeStepCount>, 3> wedge{};
        std::array<std::uint16_t, 3> beside{}, outsideBeside{};
        std::array<std::vector<std::uint16_t>, 3> outside;
        std::vector<std::uint16_t> line(1400);
        for (std::size_t c = 0; c < 3; ++c) {
            for (int k = 0; k < kWedgeStepCount; ++k) {
                renderer.render(stepRow(k), static_cast<int>(c), 0, line);
                wedge[c][static_cast<std::size_t>(k)] = line[wedgeColumn];
                if (k == 0) beside[c] = line[1300];
            }
            outside[c].resize(1400);
            renderer.render(2000, static_cast<int>(c), 0, outside[c]);
            outsideBeside[c] = outside[c][1300];
        }
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_EQ(wedge[c][0], outside[c][wedgeColumn]) << "the first step is the unexposed base";
            EXPECT_EQ(beside[c], outsideBeside[c]) << "beside the picture the base shows";
            for (std::size_t k = 1; k < kWedgeStepCount; ++k) EXPECT_LT(wedge[c][k], wedge[c][k - 1]) << k;
        }
        // Densities above the base, the dark offset (256) taken off.
        const auto density = [&](std::size_t c, int k) {
            return std::log((wedge[c][0] - 256.0) / (wedge[c][static_cast<std::size_t>(k)] - 256.0));
        };
        for (std::size_t c = 1; c < 3; ++c) EXPECT_NEAR(density(c, 4), density(0, 4), 0.02) << "equal contrast";
        if (stock == FilmStock::ColourNegative) {
            EXPECT_GT(outside[0][700], outside[1][700]);
            EXPECT_GT(outside[1][700], outside[2][700]);
        } else {
            EXPECT_EQ(outside[0][700], outside[2][700]);
            EXPECT_EQ(wedge[0][3], wedge[2][3]);
        }
    }
}

// Faded dyes let more light through, red (the cyan layer) most, green (magenta) not at all; the film's grain
// is part of the film: the same in every reading of a point, about the asked deviation, and
// independent from point to point.
TEST(Film, FadedDyesAndGrainFixedToTheFilm) {
    FilmSpec film;
    film.dust = false;
    FilmRenderer::Setup setup;
    setup.pictures.push_back(Picture{1, 0, 1200, 0, 1800, 0, 0, 1.5});
    FilmSpec faded = film;
    faded.fade = 40;
    FilmRenderer plain(film, setup, columns(0, 1200)), fadedRenderer(faded, setup, columns(0, 1200));
    std::array<double, 3> rise{};
    for (int c = 0; c < 3; ++c) {
        std::vector<std::uint16_t> a(1200), b(1200);
        plain.render(1500, c, 0, a);
        fadedRenderer.render(1500, c, 0, b);
        for (std::size_t x = 0; x < a.size(); ++x) {
            ASSERT_GE(b[x], a[x]) << x << " c" << c;
            rise[static_cast<std::size_t>(c)] += b[x] - a[x];
        }
    }
    EXPECT_GT(rise[0], rise[2]);
    EXPECT_GT(rise[2], 0);
    EXPECT_EQ(rise[1], 0);

    FilmSpec grainy = film;
    grainy.pattern = Pattern::Focus;
    grainy.grain = 300;
    FilmRenderer bars(grainy, {}, columns(0, 4096)), smooth(FilmSpec{Pattern::Focus}, {}, columns(0, 4096));
    std::vector<std::uint16_t> first(4096), again(4096), clean(4096);
    bars.render(10, 1, 0, first);
    bars.render(10, 1, 7, again);
    smooth.render(10, 1, 0, clean);
    EXPECT_EQ(first, again) << "grain is fixed to the film";
    double sum = 0, square = 0, neighbours = 0;
    for (std::size_t x = 0; x < first.size(); ++x) {
        const double d = double(first[x]) - double(clean[x]);
        sum += d, square += d * d;
        if (x > 0) neighbours += d * (double(first[x - 1]) - double(clean[x - 1]));
    }
    const double n = double(first.size());
    EXPECT_NEAR(sum / n, 0, 20);
    EXPECT_NEAR(std::sqrt(square / n), 300, 30);
    EXPECT_LT(std::abs(neighbours / square), 0.1) << "independent from pixel to pixel";
}

} // namespace
} // namespace pexora::sim
