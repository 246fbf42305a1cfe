#include "sim/src/frames.h"

#include <algorithm>
#include <array>

namespace pexora::sim {
namespace {

constexpr double kMmPerInch = 25.4;

// A holder of one model: where its frames' scan windows begin (optics pixels and rows at `dpi`),
// how large a window is and how large the exposed picture in it is.
//  - strip: `y[0]` is the window of the odd frame at a position, `y[1]` that of the even frame;
//    the other frames of the strip follow at the same pitch.
//  - slide holder: `y[n - 1]` for slide n (slides beyond the fourth sit where the fourth does).
//  - feeder, medium-format holder, APS cartridge: the frame in place sits at `y[0]`.
struct HolderLayout {
    int modelType;
    Holder holder;
    double dpi;
    double x;
    std::array<double, 4> y;
    double width, height;
    double pictureWidthMm, pictureHeightMm;
};

// 35-mm frames are 24 x 36 mm with the long side along the strip, 38 mm apart; the medium-format
// holder carries a 6 x 6 frame; APS frames are 16.7 x 30.2 mm. Model 8's feeder slide sits where
// its holder's slides 2-4 do.
constexpr HolderLayout kLayouts[] = {
    {3, Holder::Strip, 2820, 80, {1838, 6062}, 2688, 4032, 24, 36},
    {3, Holder::Slide, 2820, 80, {1838, 1838, 6062, 6062}, 2688, 4032, 24, 36},
    {3, Holder::Feeder, 2820, 80, {6575}, 2688, 4032, 24, 36},
    {3, Holder::Medium, 1128, 176, {1134}, 2496, 2496, 56, 56},
    {3, Holder::Aps, 2820, 296, {4570}, 1920, 3328, 16.7, 30.2},
    {8, Holder::Strip, 4800, 1267, {9158, 1977}, 4728, 7008, 24, 36},
    {8, Holder::Slide, 4800, 1267, {6984, 1977, 1977, 1977}, 4728, 7008, 24, 36},
    {8, Holder::Feeder, 4800, 1267, {1977}, 4728, 7008, 24, 36},
    {8, Holder::Medium, 3200, 67, {1272}, 7128, 7128, 56, 56},
};

FrameInView place(const HolderLayout& l, int frame, double top) {
    return {frame, l.x, top, l.width, l.height, l.pictureWidthMm * l.dpi / kMmPerInch,
            l.pictureHeightMm * l.dpi / kMmPerInch};
}

} // namespace

std::vector<FrameInView> framesInView(int modelType, Holder holder, int position, int framesOnFilm) {
    const auto* layout = std::find_if(std::begin(kLayouts), std::end(kLayouts), [&](const HolderLayout& l) {
        return l.modelType == modelType && l.holder == holder;
    });
    std::vector<FrameInView> frames;
    if (layout == std::end(kLayouts) || position < 1) return frames;
    if (holder == Holder::Strip) {
        // Position p brings frames 2p - 1 and 2p to their windows; the whole strip moves with them.
        const double pitch = layout->y[1] - layout->y[0];
        for (int frame = 1; frame <= framesOnFilm; ++frame)
            frames.push_back(place(*layout, frame, layout->y[0] + (frame - (2 * position - 1)) * pitch));
        return frames;
    }
    if (position > framesOnFilm) return frames;
    const std::size_t slot = holder == Holder::Slide ? static_cast<std::size_t>(std::min(position, 4) - 1) : 0;
    frames.push_back(place(*layout, position, layout->y[slot]));
    return frames;
}

} // namespace pexora::sim
