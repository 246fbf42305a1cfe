// The library's state is one conversion and one profile behind one lock: callers on several
// threads interleave whole calls, never parts of them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "colour/qcmlpq.h"

TEST(ColourThreads, WholeCallsInterleave) {
    std::atomic<bool> stop{false};
    std::atomic<int> badStatus{0};
    std::thread converter([&] {
        std::vector<std::uint16_t> in(64 * 3, 30000), out(64 * 3);
        for (int i = 0; i < 40; ++i) {
            ConversionInit init{};
            init.inKind = RGB_SPACE_SRGB;
            init.outKind = RGB_SPACE_ADOBE_RGB_1998;
            init.mode = PCS_MODE_XYZ_ADAPTATION;
            init.bitsPerSample = 16;
            init.width = 64;
            // Another thread may hold a conversion between our calls; each call still answers
            // one of its own statuses.
            const ColourStatus s = QCMInit(&init);
            if (s != COLOUR_OK && s != COLOUR_BAD_STATE) ++badStatus;
            const ColourStatus e = QCMExec(in.data(), out.data());
            if (e != COLOUR_OK && e != COLOUR_BAD_STATE) ++badStatus;
            QCMEnd();
        }
        stop = true;
    });
    std::thread reader([&] {
        while (!stop) {
            const std::int32_t pcs = QCMInputPCS();
            if (pcs != 0 && pcs != 0x58595A20) ++badStatus;
            if (QCMWidth() != 0 && QCMWidth() != 64) ++badStatus;
            IccHeaderRecord header{};
            if (QICCGetHeader(&header) != COLOUR_UNSUPPORTED) ++badStatus;   // no profile is ever open
        }
    });
    converter.join();
    reader.join();
    EXPECT_EQ(badStatus, 0);
}
