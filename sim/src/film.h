// The film the simulated scanners look at: patterns that tests can reason about and a scene for
// people to look at. Every sample is a pure function of its coordinates, the holder position and
// the seed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pexora::sim {

enum class Pattern : std::uint8_t {
    Scene,  // one synthetic landscape per exposed frame on unexposed film base, with infrared dust
            // specks, exposure, vignetting and dark offset
    Ramp,   // per-channel linear ramps, see rampValue
    Focus,  // a bar target whose blur grows with the focus error, infrared dust specks
    Flat,   // one even grey in every channel (FilmSpec::level), no dust, no noise: what shading
            // must leave flat
};

// The ramp: linear in x and in the film row, so that averages and interpolations of
// neighbouring samples are again ramp values (away from the wrap at 65536). Not exposed,
// not vignetted, never noisy. A row step that is a multiple of 2 keeps the mean of two rows
// exact; a multiple of 256 * d keeps a line interpolation in steps of 1/(256 * d) exact.
inline constexpr std::uint32_t kRampStepX = 1;
inline constexpr std::uint32_t kRampStepRow = 4;
inline constexpr std::uint32_t kRampChannelOffset = 8192;
inline constexpr std::uint16_t rampValue(std::int64_t x, std::int64_t row, int channel,
                                         std::uint32_t rowStep = kRampStepRow) {
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(
        channel * std::int64_t{kRampChannelOffset} + x * kRampStepX + row * std::int64_t{rowStep}) & 0xFFFF);
}

// What the scene is exposed on. Slide film shows the scene as it is, on a nearly opaque base. A
// negative shows it inverted: the unexposed base is the clearest part (orange-masked on colour
// film), and density grows with the logarithm of the light, with the same contrast in every dye
// layer. Each picture on a negative also carries a neutral step wedge, its first step unexposed.
enum class FilmStock : std::uint8_t { Slide, ColourNegative, MonoNegative };

// Linear light of the wedge's steps, left to right.
inline constexpr double kWedgeSteps[] = {0.0, 0.04, 0.08, 0.16, 0.32, 0.55};
inline constexpr int kWedgeStepCount = 6;
// Where the wedge lies in a picture's landscape: across a (0..1) and down b (in landscape heights).
inline constexpr double kWedgeLeft = 0.1, kWedgeRight = 0.9, kWedgeTop = 0.78, kWedgeBottom = 0.92;

struct FilmSpec {
    Pattern pattern = Pattern::Scene;
    FilmStock stock = FilmStock::Slide;
    std::uint32_t seed = 1;
    std::uint16_t noise = 0;  // peak amplitude of the seeded noise (16-bit units)
    bool dust = true;         // dust specks (opaque in the infrared channel, dark in the others)
    std::uint32_t rampStepRow = kRampStepRow;
    std::uint16_t level = 40000;  // the grey of the flat film
    std::uint8_t scale = 1;   // the scene and its dust shrunk by this factor, so that a window that
                              // much smaller than a frame still shows the whole picture
    // The holder's frame opening: the film is covered (opaque in every channel) outside each
    // picture, the opening turned by openingTilt thousandths (its edges' slope) about the
    // picture's centre. Off by default.
    bool opening = false;
    std::uint16_t openingTilt = 0;
    // Faded dyes: part of a dye layer is gone, so that part of the light it held back passes
    // clear: the red channel (cyan dye) lets fade % of the rest through, the blue channel
    // (yellow dye) half of that, the green one (magenta, the stable dye) is as it was. The faded
    // channels' ranges shrink towards clear and their mid-tones shift apart.
    std::uint8_t fade = 0;
    // Film grain: a fixed pattern of the film, the same in every scan of it, of about this
    // deviation (16-bit units) in each colour channel.
    std::uint16_t grain = 0;
};

// One exposed frame of the scene, in film coordinates: film x (the window's columns) and film rows.
// Its landscape lies along the film as a camera exposes it: left to right along the film rows, its
// top at the picture's right edge in film x. Outside every picture the film is unexposed base.
struct Picture {
    int frame = 1;                              // frame number: each frame holds its own view
    double left = 0, right = 0, top = 0, bottom = 0;
    double anchorX = 0, anchorRow = 0;          // corner of the frame's scan window, the fixed point of
                                                // a scaled scene
    double aspect = 1.5;                        // picture height over width
};

// Seeded 32-bit hash used for noise and speck placement.
std::uint32_t mix(std::uint32_t seed, std::uint64_t a, std::uint64_t b = 0, std::uint64_t c = 0);

// Renders lines of one window: the columns (film x of each device pixel) are fixed for the
// window, so everything that depends on x alone is computed once.
class FilmRenderer {
public:
    struct Setup {
        int position = 0;                   // holder position (frame) being looked at
        int focusError = 0;                 // |window focus - best focus of the frame|
        double exposure[4] = {1, 1, 1, 1};  // exposure relative to nominal, per channel (R, G, B, IR)
        std::int64_t opticsWidth = 4728;    // film pixels the optics cover (vignetting)
        // What the sensor reads without light, and the share of the light the optics pass on. A
        // device that models its own dark level (and shows it in its dark reference) takes 0 here;
        // the optics' loss comes before the sensor, so light beyond its range saturates it.
        double darkOffset = 256.0;
        double transmission = 1.0;
        std::vector<Picture> pictures;      // the exposed frames in view
    };
    FilmRenderer(const FilmSpec& film, const Setup& setup, std::vector<std::int64_t> columns);

    // One channel (0 R, 1 G, 2 B, 3 IR) of film row `row`; sampleIndex tells repeated reads of
    // one line apart for the noise.
    void render(std::int64_t row, int channel, std::uint32_t sampleIndex, std::span<std::uint16_t> out) const;

private:
    // The dust speck of one cell of the speck grid (scene pixels), if the cell holds one.
    struct Speck {
        bool present = false;
        std::int64_t x = 0, row = 0, radius = 0;
        bool covers(std::int64_t px, std::int64_t prow) const {
            return present && (px - x) * (px - x) + (prow - row) * (prow - row) <= radius * radius;
        }
    };
    Speck speckIn(std::int64_t cellX, std::int64_t cellRow) const;
    // Whether the holder covers the film at (film x, film row).
    bool covered(double x, double row) const;

    // A picture as the window's columns see it: how far down its landscape each column falls (in
    // landscape widths, negative outside).
    struct PictureColumns {
        double aspect = 1;  // landscape height over width
        double phase = 0, barnLeft = 0, barnBase = 0;
        std::vector<float> down;
    };

    FilmSpec film_;
    Setup setup_;
    std::vector<std::int64_t> columns_;
    std::vector<float> vignette_, texture_, focus_;
    std::vector<std::int64_t> dustX_, dustCell_;  // each column's scene x and speck-grid cell
    std::vector<PictureColumns> pictures_;  // one per setup_.pictures entry
};

} // namespace pexora::sim
