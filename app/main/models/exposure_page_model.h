// The exposure page without its window: a master value and, for colour film, red, green and blue
// values, each -2.0 to +2.0 EV in tenths, shown in a slider (tenths of an EV) and a box each. The
// values are those of the current frame: every change hands the frame a new exposure at once.
// The Qt view forwards slider moves, box texts and the moment the boxes are taken (a box losing
// the focus or Enter), and shows what the model holds. The pixel read-out under the cursor is
// built here too.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/area/frame_setting.h"
#include "app/core/film/film_codes.h"

namespace pexora::core {
class StringTable;
}

namespace pexora::mainui {

enum ExposureControl : int {
    kExposureMasterSlider = 2593,
    kExposureMasterBox = 2598,
    kExposureRedSlider = 2590,
    kExposureRedBox = 2589,
    kExposureRedLabel = 2601,
    kExposureGreenSlider = 2320,
    kExposureGreenBox = 2587,
    kExposureGreenLabel = 2602,
    kExposureBlueSlider = 2586,
    kExposureBlueBox = 2588,
    kExposureBlueLabel = 2603,
    kExposureSimulate = 2596,
    kExposureLoad = 2594,
    kExposureSave = 2595,
    kExposureReset = 2591,
    kExposureApplyAll = 2597,
    kExposureShowAll = 2604,
    kExposureReadout = 2270,
    kExposureView = 2144,
};

inline constexpr int kExposureTemplate = 2422;
inline constexpr int kExposureSliderMinimum = -20;   // tenths of an EV
inline constexpr int kExposureSliderMaximum = 20;
inline constexpr int kExposureSliderTick = 5;

// The strings of the read-out label and the save dialog's first name.
enum ExposureString : int {
    kReadoutCmy = 9012,
    kReadoutRgb = 9141,
    kReadoutEmpty = 9142,
    kNewExposureName = 9099,
};

class ExposurePageModel {
public:
    enum Channel { kMaster, kRed, kGreen, kBlue };

    // The frame's values and the film they are for: on other than colour film red, green and
    // blue are 0 and their controls disabled; the simulation needs a '35mm' or 'APS ' strip.
    void Load(const core::CExposureAdjust& exposure, bool colourFilm, core::FilmFormatCode format);
    void SetFilm(bool colourFilm, core::FilmFormatCode format);

    // A slider notification; the end of a scroll changes nothing (the moves before it did).
    // True when a value changed, so the frame takes Exposure(0).
    bool SliderMoved(int sliderId, int position, bool endOfScroll);
    // What the user typed; read only when the boxes are taken.
    void SetBoxText(int boxId, std::string text);
    // A box lost the focus or Enter was pressed: all four boxes are read as decimal numbers and
    // held to -2.0..+2.0 in tenths toward zero; text that is no number reads as 0.
    void TakeBoxes();
    void Reset();

    // The values as the frame stores them: flag1 0, flag2 the scanner library's keepCache.
    core::CExposureAdjust Exposure(bool keepCache) const;

    double Value(Channel channel) const { return values_[channel]; }
    const std::string& BoxText(int boxId) const;
    int SliderPosition(int sliderId) const;
    bool ControlEnabled(int controlId) const;

private:
    static int ClampPosition(int position);
    void refresh();

    std::array<double, 4> values_{};       // by Channel
    std::array<std::string, 4> texts_{"0.0", "0.0", "0.0", "0.0"};
    bool colourFilm_ = true;
    core::FilmFormatCode format_ = core::film::k35mm;
};

// The read-out of one pixel: before and after the correction, as R, G, B or, with Shift held, as
// C, M, Y in percent ((255 - v) * 100 / 255, rounded down).
struct ReadoutPixel {
    std::uint8_t red = 0, green = 0, blue = 0;
};
std::string ExposureReadout(const core::StringTable& strings, ReadoutPixel raw, ReadoutPixel shown, bool cmy);
// Outside the image or when the cursor left the view.
std::string EmptyExposureReadout(const core::StringTable& strings);

} // namespace pexora::mainui
