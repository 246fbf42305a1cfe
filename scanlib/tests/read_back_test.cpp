// The read-back of a stored full-resolution frame: the ratio, its step and the converter each
// job resolution gets, and stored linear ramps read back through every converter: linear within
// ±1 at the positions the ratio names, the same in one request as in several, from the bottom
// for a model that stores its frames bottom-up, and 21 when the stored image cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "final_scan.h"
#include "scanlib/core/restoration/read_back.h"
#include "scanlib/core/restoration/work_files.h"
#include "scanlib_test_home.h"

namespace pexora::scanlib {
namespace {

ImageAbility abilityOf(std::int32_t width, std::int32_t height, std::int16_t resolution) {
    ImageAbility a{};
    a.fullSize.width = width;
    a.fullSize.height = height;
    a.fullSize.resolution = resolution;
    return a;
}

struct RatioCase {
    const char* name;
    ActionCode action;
    std::int16_t stored, job;
    StatusCode status;
    std::uint8_t intPart, frac, step;
    double ratio;
    ReadBackConverter converter;
};

const RatioCase kRatioCases[] = {
    {"4800 to 1200", ACTION_SCAN, 4800, 1200, STATUS_OK, 4, 0, 2, 4.0, ReadBackConverter::Average},
    {"4800 to 3600", ACTION_SCAN, 4800, 3600, STATUS_OK, 1, 85, 1, 1.33203125, ReadBackConverter::Resample},
    {"4800 to 2400", ACTION_SCAN, 4800, 2400, STATUS_OK, 2, 0, 1, 2.0, ReadBackConverter::Average},
    {"4800 to 4800", ACTION_SCAN, 4800, 4800, STATUS_OK, 1, 0, 1, 1.0, ReadBackConverter::Copy},
    {"2820 to 1000", ACTION_SCAN, 2820, 1000, STATUS_OK, 2, 209, 1, 2.81640625, ReadBackConverter::ResampleCoarse},
    {"4800 to 1000", ACTION_SCAN, 4800, 1000, STATUS_OK, 4, 204, 2, 4.796875, ReadBackConverter::ResampleCoarse},
    {"4800 to 150", ACTION_SCAN, 4800, 150, STATUS_OK, 32, 0, 16, 32.0, ReadBackConverter::ResampleCoarse},
    {"4800 to 100", ACTION_SCAN, 4800, 100, STATUS_BAD_PARAMETER, 0, 0, 0, 0, ReadBackConverter::Copy},
    {"above the stored resolution", ACTION_SCAN, 4800, 6000, STATUS_BAD_PARAMETER, 0, 0, 0, 0, ReadBackConverter::Copy},
    {"prescan at 8", ACTION_PRESCAN, 4800, 600, STATUS_OK, 8, 0, 8, 8.0, ReadBackConverter::Copy},
    {"prescan at 4.8", ACTION_PRESCAN, 4800, 1000, STATUS_OK, 4, 0, 4, 4.0, ReadBackConverter::Copy},
    {"index scan at 16", ACTION_INDEX_SCAN, 4800, 300, STATUS_OK, 16, 0, 8, 16.0, ReadBackConverter::Average},
    {"index scan at 2", ACTION_INDEX_SCAN, 4800, 2400, STATUS_OK, 2, 0, 1, 2.0, ReadBackConverter::Average},
    {"index scan at 3", ACTION_INDEX_SCAN, 4800, 1600, STATUS_OK, 3, 0, 3, 3.0, ReadBackConverter::ResampleCoarse},
    {"index scan at 266", ACTION_INDEX_SCAN, 4800, 18, STATUS_BAD_PARAMETER, 0, 0, 0, 0, ReadBackConverter::Copy},
    {"index scan above the stored resolution", ACTION_INDEX_SCAN, 4800, 6000, STATUS_BAD_PARAMETER, 0, 0, 0, 0,
     ReadBackConverter::Copy},
    {"final scan at 266", ACTION_SCAN, 4800, 18, STATUS_BAD_PARAMETER, 0, 0, 0, 0, ReadBackConverter::Copy},
};

TEST(ReadBackRatio, EachResolutionGetsItsRatioStepAndConverter) {
    for (const RatioCase& c : kRatioCases) {
        SCOPED_TRACE(c.name);
        ReadBackRatio r;
        ASSERT_EQ(computeReadBackRatio(c.action, abilityOf(100, 100, c.stored), c.job, r), c.status);
        if (c.status != STATUS_OK) continue;
        EXPECT_EQ(r.intPart, c.intPart);
        EXPECT_EQ(r.frac, c.frac);
        EXPECT_EQ(r.step, c.step);
        EXPECT_EQ(r.ratio, c.ratio);
        EXPECT_EQ(chooseReadBackConverter(c.action, r), c.converter);
    }
    ReadBackRatio r;
    EXPECT_EQ(computeReadBackRatio(ACTION_SCAN, std::nullopt, 1200, r), STATUS_FAILED) << "no image sizes";
}

// The stored ramp: 128 a pixel across, 128 a row down, channels 100 apart.
constexpr std::int32_t kStoredWidth = 200, kStoredHeight = 160;
double ramp(double x, double y, int c) { return 100.0 * c + 128.0 * x + 128.0 * y; }

class ReadBack : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(files_.open(8, FILM_FORMAT_35MM, 1), 0);
        std::vector<std::uint16_t> image(static_cast<std::size_t>(kStoredWidth) * kStoredHeight * 3);
        for (std::int32_t y = 0; y < kStoredHeight; ++y)
            for (std::int32_t x = 0; x < kStoredWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    image[(static_cast<std::size_t>(y) * kStoredWidth + x) * 3 + c] = static_cast<std::uint16_t>(ramp(x, y, c));
        ASSERT_EQ(files_.writeFullImageBlock(image.data(), kStoredWidth, kStoredHeight, 0, 3), STATUS_OK);
    }

    // Reads the job's image back in requests of `chunk` rows (0: one request).
    StatusCode readBack(ActionCode action, ScanJobParams& p, std::int16_t stored, bool bottomUp, std::uint32_t chunk,
                        std::vector<std::uint16_t>& out) {
        StoredFrameReader reader(files_, action, p, abilityOf(kStoredWidth, kStoredHeight, stored), bottomUp);
        const auto width = static_cast<std::size_t>(std::max(p.cropWidth, 24));
        const auto height = static_cast<std::uint32_t>(std::max(p.cropHeight, 24));
        out.assign(width * height * 3, 0);
        std::vector<std::uint16_t> rows(3 * (kStoredWidth + 64) * 3);
        std::vector<std::uint8_t> grid(4096);
        if (chunk == 0) chunk = height;
        for (std::uint32_t first = 0; first < height; first += chunk) {
            StoredFrameRead request{out.data() + first * width * 3, rows.data(), {grid.data(), static_cast<std::uint32_t>(grid.size()), 0},
                                    std::min(chunk, height - first), first, 3};
            if (const StatusCode s = reader.read(request); s != STATUS_OK) return s;
        }
        return STATUS_OK;
    }

    fixtures::TestHome home_;
    WorkFiles files_;
};

struct ConverterCase {
    const char* name;
    ActionCode action;
    std::int16_t stored, job;
    std::int32_t x, y, w, h;
    double x0, y0;       // where output pixel (0, 0) lies in the stored image
    double pitch;        // stored pixels between output pixels
    double edgeX = -1;   // where the last output column lies when the grid's columns ran out first
};

// Average: the mean of pixels s apart lies s / 2 further; the coarse resampling's thinned pixels
// lie half a step further; copies and the fine resampling sit on their grid. The coarse walk
// stops one thinned pixel short of the span: its last column takes the last thinned pixel.
const ConverterCase kConverterCases[] = {
    {"copy", ACTION_SCAN, 4800, 4800, 10, 20, 30, 24, 10, 20, 1.0},
    {"average at 4", ACTION_SCAN, 4800, 1200, 5, 6, 30, 24, 21, 25, 4.0},
    {"average at 2", ACTION_SCAN, 4800, 2400, 7, 9, 40, 30, 14.5, 18.5, 2.0},
    {"resample at 1.33", ACTION_SCAN, 4800, 3600, 10, 20, 60, 40, 13, 26, 1.33203125},
    {"coarse at 2.82", ACTION_SCAN, 2820, 1000, 10, 10, 40, 30, 28.5, 28.5, 2.81640625, 28 + 109.5},
    {"coarse at 4.8, step 2", ACTION_SCAN, 4800, 1000, 2, 2, 30, 24, 10, 10, 4.796875, 9 + 139.0},
    {"prescan at 8", ACTION_PRESCAN, 4800, 600, 0, 0, 25, 20, 0, 0, 8.0},
    {"index scan at 16 (a window widened to 24)", ACTION_INDEX_SCAN, 4800, 300, 0, 0, 12, 10, 4, 4, 16.0},
    {"index scan at 4", ACTION_INDEX_SCAN, 4800, 1200, 2, 3, 30, 24, 9, 13, 4.0},
};

TEST_F(ReadBack, AStoredRampStaysLinearThroughEachConverterInOneOrSeveralRequests) {
    for (const ConverterCase& c : kConverterCases) {
        SCOPED_TRACE(c.name);
        ScanJobParams p = fixtures::finalScan(c.x, c.y, c.w, c.h, c.job);
        std::vector<std::uint16_t> whole, pieces;
        ASSERT_EQ(readBack(c.action, p, c.stored, false, 0, whole), STATUS_OK);
        const std::size_t stride = static_cast<std::size_t>(std::max(c.w, 24));  // the window as widened
        for (std::int32_t i = 0; i < c.h; ++i)
            for (std::int32_t j = 0; j < c.w; ++j)
                for (int ch = 0; ch < 3; ++ch) {
                    const double x = c.edgeX >= 0 && j == c.w - 1 ? c.edgeX : c.x0 + j * c.pitch;
                    const double expected = ramp(x, c.y0 + i * c.pitch, ch);
                    ASSERT_NEAR(whole[(i * stride + static_cast<std::size_t>(j)) * 3 + ch], expected, 1.0)
                        << "row " << i << " pixel " << j << " channel " << ch;
                }
        ASSERT_EQ(readBack(c.action, p, c.stored, false, 7, pieces), STATUS_OK);
        EXPECT_EQ(pieces, whole) << "in requests of 7 rows";
        EXPECT_EQ(p.cropX, c.x);
        EXPECT_EQ(p.cropWidth, c.w);
    }
}

// A model that stores its frames bottom-up: the window is counted from the bottom.
TEST_F(ReadBack, AWindowOfABottomUpStoredFrameIsTakenFromTheBottom) {
    ScanJobParams p = fixtures::finalScan(10, 20, 30, 24, 4800);
    std::vector<std::uint16_t> out;
    ASSERT_EQ(readBack(ACTION_SCAN, p, 4800, true, 0, out), STATUS_OK);
    const double y0 = kStoredHeight - (20 + 24);
    for (std::int32_t i = 0; i < 24; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i) * 30 * 3], ramp(10, y0 + i, 0)) << "row " << i;
}

// A window below 24 pixels is read as the 24-pixel window the restoration scanned, and is put
// back afterwards.
TEST_F(ReadBack, ASmallWindowIsReadWidenedAndPutBack) {
    ScanJobParams p = fixtures::finalScan(100, 30, 10, 12, 4800);
    std::vector<std::uint16_t> out;
    ASSERT_EQ(readBack(ACTION_SCAN, p, 4800, false, 0, out), STATUS_OK);
    EXPECT_EQ(p.cropX, 100);
    EXPECT_EQ(p.cropY, 30);
    EXPECT_EQ(p.cropWidth, 10);
    EXPECT_EQ(p.cropHeight, 12);
    EXPECT_EQ(out[0], ramp(100 - 14, 30 - 12, 0));
    EXPECT_EQ(out[(23 * 24 + 23) * 3], ramp(100 - 14 + 23, 30 - 12 + 23, 0));
}

TEST_F(ReadBack, AStoredImageThatCannotBeReadGives21) {
    for (const ConverterCase& c : kConverterCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(files_.truncate(kWorkFullImage, 6 * kStoredWidth * 2), 0);  // two rows are left
        ScanJobParams p = fixtures::finalScan(c.x, c.y, c.w, c.h, c.job);
        std::vector<std::uint16_t> out;
        EXPECT_EQ(readBack(c.action, p, c.stored, false, 0, out), STATUS_FILE_ERROR);
    }
}

} // namespace
} // namespace pexora::scanlib
