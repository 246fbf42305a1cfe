// Frame-border detection on a real prescan: the scanner library, loaded by name as the scan demo
// host loads it, previews frame 1 of a strip on the simulated model-8 scanner, where the picture
// (24 x 36 mm) lies centred in its frame's scan window on unexposed, nearly opaque film base.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "app/core/imaging/frame_border.h"
#include "app/core/tests/library_session.h"

namespace pexora::core {
namespace {

TEST(FrameBorderOnAPrescan, MarginsLieWhereTheSimulatorPutThePicture) {
    fixtures::LibrarySession session(8, "holder=strip&frames=6&warmup=0");
    ASSERT_TRUE(session.open());

    // 8 bits without tone tables: the film base stays as dark as it is.
    ScanJobParams job{};
    job.filmFormat = FILM_FORMAT_35MM;
    job.filmType = FILM_MODE_COLOUR_POSITIVE;
    job.frameNumber = 1;
    job.bytesPerSample = 1;
    job.colorSpace = COLOR_SPACE_NO_MATCHING;
    test::ProgressRecorder recorder;
    ASSERT_EQ(session.run(ACTION_PRESCAN, job, recorder), STATUS_OK);
    const auto image = recorder.image();
    ASSERT_EQ(image.channels, 3);
    ASSERT_GT(image.pixelsPerLine, 0);

    FrameBorderRequest r;
    r.right = image.pixelsPerLine;
    r.bottom = image.lines;
    r.pixels = image.bytes.data();
    r.filmModeCode = FILM_MODE_COLOUR_POSITIVE;
    r.width = static_cast<std::uint32_t>(image.pixelsPerLine);
    r.height = static_cast<std::uint32_t>(image.lines);
    for (int c = 0; c < 3; ++c) r.channels[c] = {c, 3, 3 * image.pixelsPerLine};
    const BorderMargins m = MeasureBorders(r);
    RecordProperty("margins", std::to_string(m.left) + " " + std::to_string(m.right) + " " + std::to_string(m.top) + " " +
                                  std::to_string(m.bottom));

    // The window is 4728 x 7008 pixels at 4800 dpi, the picture 24 x 36 mm in its middle: a margin
    // of 96.3 pixels across and 102.4 along, scaled to the prescan. The detector reports 2 lines
    // less than it counts.
    const double scale = image.pixelsPerLine / 4728.0;
    const double across = (4728 - 24 * 4800 / 25.4) / 2 * scale, along = (7008 - 36 * 4800 / 25.4) / 2 * scale;
    for (const auto& [what, margin, expected] : {std::tuple{"left", m.left, across}, std::tuple{"right", m.right, across},
                                                 std::tuple{"top", m.top, along}, std::tuple{"bottom", m.bottom, along}})
        EXPECT_NEAR(margin + 2, expected, 3.0) << what << " of a " << image.pixelsPerLine << " x " << image.lines << " prescan";
}

} // namespace
} // namespace pexora::core
