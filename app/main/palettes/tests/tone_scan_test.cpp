// From the tone-curve palette to the final scan, without windows: on the simulated model-8 strip
// through lib/libQFSLib.so, the real device layer and transport, a curve point and a level set in
// the palette reach the frame's correction, the batch scans the frame from the frame store, and
// the scanned ramp follows the palette's composed curve applied to the same frame scanned before
// the edit: every level within one, every single sample within two.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "app/core/batch/batch_queue.h"
#include "app/core/batch/headless_scan.h"
#include "app/core/image/image_buffer.h"
#include "app/core/image/image_types.h"
#include "app/core/tests/save_as.h"
#include "app/main/models/palettes/tests/page_stand_in.h"
#include "app/main/models/palettes/tone_palette_model.h"
#include "app/main/tests/model8_strip.h"

namespace pexora::app {
namespace {

using namespace mainui;

// Keeps the scanned images as red, green, blue samples instead of writing them.
class KeepImages final : public core::BatchExportDialog {
public:
    std::vector<std::vector<std::uint8_t>> images;
    bool RunExport(const std::string&, core::CImageBuffer& image) override {
        const bool blueFirst = image.GetType() == core::imagetype::kBgr8;
        std::vector<std::uint8_t> rgb;
        for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
            const std::uint8_t* row = image.GetRow(y);
            for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
                const std::uint8_t* p = row + 3 * x;
                rgb.insert(rgb.end(), {blueFirst ? p[2] : p[0], p[1], blueFirst ? p[0] : p[2]});
            }
        }
        images.push_back(std::move(rgb));
        return true;
    }
};

class ToneScanTest : public testing::Model8StripTest {
protected:
    std::vector<std::uint8_t> Scan() {
        core::HeadlessScanDialog scan(context, *scanner);
        core::FrameStoreBatchFrames source(context, context.frames());
        core::fixtures::SaveAs save;
        save.path = (scanners.root / "scan.bmp").string();
        KeepImages kept;
        core::CBatchQueue batch(context, *scanner, {&save, &scan, &kept, &source, [](int) {}});
        EXPECT_TRUE(batch.AddFrame(context.frames().GetCurrentFrameIndex(), context.GetPreferences()));
        EXPECT_TRUE(batch.Run());
        EXPECT_EQ(kept.images.size(), 1u);
        return kept.images.empty() ? std::vector<std::uint8_t>{} : kept.images.front();
    }
};

TEST_F(ToneScanTest, ACurvePointAndALevelSetInThePaletteShapeTheFinalScan) {
    const std::vector<std::uint8_t> plain = Scan();
    ASSERT_FALSE(plain.empty());

    mainui::testing::PageStandIn page(context.frames());
    TonePaletteModel tone(page);
    core::CDibBitmap picture;
    ASSERT_EQ(picture.Create({8, 8}, 24), 1);
    tone.SetImages({&picture, &picture, 128});
    tone.Reload();
    // A point darkening the master's middle tones, and the red output levels narrowed: gentle
    // enough that the scan before the edit, in 8 bits, can predict the corrected one.
    tone.Curve().AddOrReplacePoint(96, 70);
    tone.Poll();
    tone.Levels()[core::kRed].outputBlack = 20;
    tone.Levels()[core::kRed].outputWhite = 230;
    tone.PanelNotice(kTonePanelIds[1], kLevelsValueSet);
    tone.Poll();
    const core::CCorrectParam& entry = frame().CurrentHistoryEntry();
    ASSERT_EQ(entry.levels[core::kRed].outputBlack, 20);
    ASSERT_EQ(entry.curves[core::kMaster].count, 3);

    const std::vector<std::uint8_t> shaped = Scan();
    ASSERT_EQ(shaped.size(), plain.size());
    // The composed curve: the master's table, then the channel's. The ramp's levels follow it to
    // within one level: for every level of the scan before the edit, the corrected scan's most
    // frequent value. Single samples may be one more off, where the 8-bit scan before the edit
    // stands for several 16-bit samples that the scan corrects one by one.
    const core::ToneTable& table = tone.Curve().ToneTable();
    std::array<std::array<std::array<std::int64_t, 256>, 256>, 3> seen{};
    std::int32_t worst = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const std::size_t c = i % 3;
        const std::int32_t expected = table[c][static_cast<std::size_t>(table[core::kMaster][plain[i]])];
        worst = std::max(worst, std::abs(shaped[i] - expected));
        ++seen[c][plain[i]][shaped[i]];
    }
    EXPECT_LE(worst, 2);
    int levels = 0;
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t level = 0; level < 256; ++level) {
            const auto& outputs = seen[c][level];
            const auto most = std::max_element(outputs.begin(), outputs.end());
            if (*most == 0) continue;
            ++levels;
            const std::int32_t expected = table[c][static_cast<std::size_t>(table[core::kMaster][level])];
            EXPECT_LE(std::abs(static_cast<std::int32_t>(most - outputs.begin()) - expected), 1)
                << "channel " << c << " level " << level;
        }
    EXPECT_GT(levels, 300);
    // The scan holds a ramp: the curve had something to shape.
    EXPECT_GT(*std::max_element(plain.begin(), plain.end()) - *std::min_element(plain.begin(), plain.end()), 100);
}

} // namespace
} // namespace pexora::app
