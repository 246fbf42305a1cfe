// From the tone-curve palette to the final scan, without windows: on the simulated model-8 strip
// through lib/libQFSLib.so, the real device layer and transport, a curve point and levels set in
// the palette reach the frame's correction, the batch scans the frame from the frame store, and
// every sample of the scanned ramp is the palette's composed curve applied to the same frame
// scanned in 16 bits before the edit, within one level. The reference is built as the scanner
// library applies a tone table: the 256-entry table stretched to 65536 16-bit entries by linear
// interpolation, looked up with the 16-bit sample, and the result's high byte kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/core/batch/batch_queue.h"
#include "app/core/batch/headless_scan.h"
#include "app/core/image/image_buffer.h"
#include "app/core/image/image_types.h"
#include "app/core/tests/save_as.h"
#include "app/main/models/palettes/tests/page_stand_in.h"
#include "app/main/models/palettes/tone_palette_model.h"
#include "app/main/tests/model8_strip.h"
#include "tests/support/wide_tone_table.h"

namespace pexora::app {
namespace {

using namespace mainui;

// Keeps the scanned images as red, green, blue samples instead of writing them, 8 or 16 bits each.
class KeepImages final : public core::BatchExportDialog {
public:
    std::vector<std::vector<std::uint16_t>> images;
    bool RunExport(const std::string&, core::CImageBuffer& image) override {
        const std::int32_t type = image.GetType();
        const bool blueFirst = type == core::imagetype::kBgr8 || type == core::imagetype::kBgr16;
        const bool wide = image.GetBitsPerChannel() == 16;
        EXPECT_EQ(image.GetChannels(), 3);
        std::vector<std::uint16_t> rgb;
        for (std::int32_t y = 0; y < image.GetHeight(); ++y) {
            const std::uint8_t* row = image.GetRow(y);
            for (std::int32_t x = 0; x < image.GetWidth(); ++x) {
                std::array<std::uint16_t, 3> p{};
                for (std::size_t c = 0; c < 3; ++c) {
                    const std::size_t at = static_cast<std::size_t>(3 * x) + c;
                    if (!wide) p[c] = row[at];
                    else std::memcpy(&p[c], row + 2 * at, 2);  // the buffer's samples are native
                }
                rgb.insert(rgb.end(), {blueFirst ? p[2] : p[0], p[1], blueFirst ? p[0] : p[2]});
            }
        }
        images.push_back(std::move(rgb));
        return true;
    }
};

class ToneScanTest : public testing::Model8StripTest {
protected:
    std::vector<std::uint16_t> Scan(int bits) {
        context.GetPreferences().Word(core::pref::kCaptureMode) = bits == 16 ? 1 : 0;
        core::HeadlessScanDialog scan(context, *scanner);
        core::FrameStoreBatchFrames source(context, context.frames());
        core::fixtures::SaveAs save;
        save.path = (scanners.root / (bits == 16 ? "scan.tif" : "scan.bmp")).string();
        KeepImages kept;
        core::CBatchQueue batch(context, *scanner, {&save, &scan, &kept, &source, [](int) {}});
        EXPECT_TRUE(batch.AddFrame(context.frames().GetCurrentFrameIndex(), context.GetPreferences()));
        EXPECT_TRUE(batch.Run());
        EXPECT_EQ(kept.images.size(), 1u);
        return kept.images.empty() ? std::vector<std::uint16_t>{} : kept.images.front();
    }
};

TEST_F(ToneScanTest, ACurvePointAndALevelSetInThePaletteShapeTheFinalScan) {
    const std::vector<std::uint16_t> plain = Scan(16);
    ASSERT_FALSE(plain.empty());

    mainui::testing::PageStandIn page(context.frames());
    TonePaletteModel tone(page);
    core::CDibBitmap picture;
    ASSERT_EQ(picture.Create({8, 8}, 24), 1);
    tone.SetImages({&picture, &picture, 128});
    tone.Reload();
    // Before the edit the scan took the identity: the plain scan is the film as the library sees it.
    for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(tone.Curve().ToneTable()[c][i], static_cast<std::int32_t>(i));
    // A point darkening the master's middle tones, the red output levels narrowed and the green
    // input black raised to the middle: slopes up to about two, where a reference taken in 8 bits
    // would be off by more than one. The tables keep rising to their last entry: a table that
    // ends flat is traded by the library for more exposure, and a scan at another exposure is
    // no reference.
    tone.Curve().AddOrReplacePoint(96, 70);
    tone.Poll();
    tone.Levels()[core::kRed].outputBlack = 20;
    tone.Levels()[core::kRed].outputWhite = 230;
    tone.PanelNotice(kTonePanelIds[1], kLevelsValueSet);
    tone.Poll();
    tone.Levels()[core::kGreen].inputBlack = 128;
    tone.PanelNotice(kTonePanelIds[2], kLevelsValueSet);
    tone.Poll();
    const core::CCorrectParam& entry = frame().CurrentHistoryEntry();
    ASSERT_EQ(entry.levels[core::kRed].outputBlack, 20);
    ASSERT_EQ(entry.levels[core::kGreen].inputBlack, 128);
    ASSERT_EQ(entry.curves[core::kMaster].count, 3);

    const std::vector<std::uint16_t> shaped = Scan(8);
    ASSERT_EQ(shaped.size(), plain.size());
    // The composed curve: the master's table, then the channel's.
    const core::ToneTable& table = tone.Curve().ToneTable();
    std::array<std::vector<std::uint16_t>, 3> wide;
    for (std::size_t c = 0; c < 3; ++c) {
        std::array<std::int32_t, 256> composed{};
        for (std::size_t i = 0; i < 256; ++i) composed[i] = table[c][static_cast<std::size_t>(table[core::kMaster][i])];
        wide[c] = pexora::testing::WidenToneChannel(composed);
    }
    // Every sample, each channel's worst.
    std::array<std::int32_t, 3> worst{};
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const std::size_t c = i % 3;
        const std::int32_t expected = wide[c][plain[i]] >> 8;
        worst[c] = std::max(worst[c], std::abs(shaped[i] - expected));
    }
    for (std::size_t c = 0; c < 3; ++c) EXPECT_LE(worst[c], 1) << "channel " << c;
    // The scan holds a ramp: the curve had something to shape.
    EXPECT_GT(*std::max_element(plain.begin(), plain.end()) - *std::min_element(plain.begin(), plain.end()), 100 * 257);
}

} // namespace
} // namespace pexora::app
