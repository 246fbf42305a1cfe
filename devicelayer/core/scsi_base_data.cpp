/*
 * Picks single fields out of a raw calibration block by fixed byte offset, decoding them afresh on
 * each call.
 */
#include "devicelayer/core/scsi_base_data.h"

#include "platform/bytes.h"

namespace pexora::devicelayer {

std::array<std::uint16_t, 4> ScsiBaseDataView::BaseValues(bool mediumFormatPath) const {
    bytes::Reader r(block_);
    r.skip(mediumFormatPath ? scsi_base::kBaseValuesMedium : scsi_base::kBaseValues35);
    std::array<std::uint16_t, 4> values{};
    for (auto& v : values) v = r.u16();
    return values;
}

std::uint8_t ScsiBaseDataView::CurveEntry(int channel, int index) const {
    // Without the index limit, index 256 of channel 0 would read the first entry of channel 1.
    if (channel < 0 || channel > 2 || index < 0 || index > 255) return 0;
    // Channel 2, index 255 gives 128,016 + 767 = 128,783, the last byte before the percentages.
    return byteAt(scsi_base::kCurveTables + static_cast<std::size_t>(channel) * 256 + static_cast<std::size_t>(index));
}

std::uint8_t ScsiBaseDataView::MaxPercent(int channel) const {
    if (channel < 0 || channel > 2) return 0;
    return byteAt(scsi_base::kMaxPercent + static_cast<std::size_t>(channel));
}

} // namespace pexora::devicelayer
