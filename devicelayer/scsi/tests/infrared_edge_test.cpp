// The infrared edge fix: which parts of a window are fixed, and the one-pixel shift of the
// infrared samples there, taken from the line as it was.
#include <gtest/gtest.h>

#include <vector>

#include "devicelayer/scsi/infrared_edge.h"

namespace pexora::devicelayer::scsi {
namespace {

struct PlanCase {
    const char* name;
    std::int64_t frame, start, width;
    bool leftOn;
    std::uint32_t leftCount;
    bool rightOn;
    std::uint32_t rightStart;
};

TEST(InfraredEdgePlan, OuterQuartersOfTheFrame) {
    const PlanCase cases[] = {
        {"middle only", 4000, 1200, 1000, false, 0, false, 0},
        {"left quarter", 4000, 100, 1000, true, 900, false, 0},
        {"right quarter", 4000, 2500, 1000, false, 0, true, 500},
        {"whole frame", 4000, 0, 4000, true, 1000, true, 3000},
        {"past the end moves back", 4000, 3500, 1000, false, 0, true, 1},
        {"tiny window at the left edge", 4000, 0, 5, true, 4, false, 0},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const InfraredEdgeFix fix = PlanInfraredEdgeFix(c.frame, c.start, c.width, false);
        EXPECT_EQ(fix.leftOn, c.leftOn);
        if (c.leftOn) {
            EXPECT_EQ(fix.leftCount, c.leftCount);
        }
        EXPECT_EQ(fix.rightOn, c.rightOn);
        if (c.rightOn) {
            EXPECT_EQ(fix.rightStart, c.rightStart);
        }
    }
}

// A line whose infrared sample of pixel x is 1000 + x and whose colours are 7.
std::vector<std::uint8_t> Line(std::uint32_t width) {
    std::vector<std::uint8_t> line;
    for (std::uint32_t x = 0; x < width; ++x)
        for (std::uint16_t v : {std::uint16_t{7}, std::uint16_t{7}, std::uint16_t{7}, static_cast<std::uint16_t>(1000 + x)}) {
            line.push_back(static_cast<std::uint8_t>(v));
            line.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    return line;
}
std::vector<int> Infrared(const std::vector<std::uint8_t>& line) {
    std::vector<int> out;
    for (std::size_t i = 6; i < line.size(); i += 8) out.push_back((line[i] | line[i + 1] << 8) - 1000);
    return out;
}

TEST(InfraredEdgeFix, ShiftsOnePixelInwardsOrOutwards) {
    InfraredEdgeFix fix;
    fix.leftOn = fix.rightOn = true;
    fix.leftCount = 3;
    fix.rightStart = 7;
    auto line = Line(10);
    ApplyInfraredEdgeFix(line, 10, fix);
    EXPECT_EQ(Infrared(line), (std::vector<int>{1, 2, 3, 3, 4, 5, 6, 6, 7, 8}));

    fix.reversed = true;
    line = Line(10);
    ApplyInfraredEdgeFix(line, 10, fix);
    EXPECT_EQ(Infrared(line), (std::vector<int>{0, 0, 1, 3, 4, 5, 6, 8, 9, 9}));
    // The colours are left alone.
    for (std::size_t i = 0; i < line.size(); i += 8) EXPECT_EQ(line[i], 7);
}

} // namespace
} // namespace pexora::devicelayer::scsi
