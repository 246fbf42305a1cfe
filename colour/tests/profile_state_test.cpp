// The profile state object itself: a fresh module per test and the injected creation time.
#include <gtest/gtest.h>

#include "colour/colour_module.h"
#include "colour/core/signatures.h"

using namespace pexora;
using namespace pexora::colour;

TEST(ProfileState, CreationDateComesFromTheClock) {
    ColourModule module;
    platform::ManualClock clock(0, {2031, 12, 24, 3, 23, 59, 58, 0});
    module.clock.put(clock);
    const IccCreateRecord rec{sig::prtr, fourCC("SGI "), 1, fourCC("CMYK"), fourCC("Lab ")};
    ASSERT_EQ(module.profile.create(nullptr, &rec), 0);
    IccHeaderRecord h{};
    ASSERT_EQ(module.profile.header(&h), 0);
    EXPECT_EQ(h.year, 2031);
    EXPECT_EQ(h.month, 12);
    EXPECT_EQ(h.day, 24);
    EXPECT_EQ(h.hours, 23);
    EXPECT_EQ(h.minutes, 59);
    EXPECT_EQ(h.seconds, 58);
    EXPECT_EQ(h.cmmType, sig::appl);
    EXPECT_EQ(h.platform, fourCC("SGI "));
    EXPECT_EQ(h.pcs, fourCC("Lab "));
    EXPECT_EQ(h.profileSize, 0u);   // set by serialisation
}
