// Reference data of the SCSI models: the reference words and lines of both optical paths, the
// model-3 tone curve, and the per-channel reference values of the exposure set-up.
#include "devicelayer/core/scsi_base_data.h"
#include "devicelayer/scsi/scsi_scanner.h"
#include "devicelayer/scsi/tone_curve.h"
#include "pexora/status_codes.h"
#include "platform/bytes.h"

namespace pexora::devicelayer {

using namespace scsi;

namespace {

// A tone-curve data type with this value marks a model that has none, and Calibrate then skips the
// read.
constexpr std::uint8_t kUnusedDataType = 0x99;
constexpr std::size_t kToneCurveLength = 28;
// The writers below index the base data without checks, so its size is compared with this minimum
// before they run.
constexpr std::size_t kBaseDataSize = scsi_base::kMaxPercent + 4;

// Native 16-bit values into the base data (little-endian, as the file holds them).
void PutWord(std::span<std::uint8_t> base, std::size_t offset, std::uint16_t value) {
    base[offset] = static_cast<std::uint8_t>(value);
    base[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A reference line arrives plane after plane; the base data keeps it pixel-interleaved.
void StoreReferenceLine(std::span<const std::uint8_t> planes, std::span<std::uint8_t> base, std::size_t offset,
                        std::size_t channels, std::size_t pixels, std::uint8_t bytesPerSample) {
    bytes::Reader r(planes, bytes::Endian::Little);
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t x = 0; x < pixels; ++x) {
            // Eight-bit samples move to the high byte, 0x80 becoming 0x8000, so both depths are
            // stored on one 16-bit scale.
            const std::uint16_t sample =
                bytesPerSample == 2 ? r.u16() : static_cast<std::uint16_t>(r.u8() << 8);
            // With 3 channels, pixel 2 of channel 1 lands 2 * (3 * 2 + 1) = 14 bytes behind
            // offset.
            PutWord(base, offset + 2 * (channels * x + c), sample);
        }
}

} // namespace

// Reads the words of both optical paths, then both reference lines, then the tone curve if there
// is one, writing each straight into the base data. An error returns before MarkChanged and the
// save, though the parts read so far have already replaced the old values in memory.
std::int32_t ScsiScanner::Calibrate() {
    if (!profile_) return STATUS_FAILED;
    const std::size_t n = profile_->GetChannelCount();
    const auto types = profile_->GetReferenceDataTypes();
    const auto qualifiers = profile_->GetReferenceQualifiers();
    const ReferenceGeometry geometry = profile_->GetReferenceGeometry();
    std::span<std::uint8_t> base = baseBytes();
    std::span<std::uint8_t> scratch = block(lineBlock(2));
    // More than four channels would overrun the eight-byte word buffer.
    if (base.size() < kBaseDataSize || n > 4) return STATUS_FAILED;

    std::array<std::uint8_t, 8> words{};
    const std::array<std::size_t, 2> wordOffsets{scsi_base::kBaseValues35, scsi_base::kBaseValuesMedium};
    for (std::size_t path = 0; path < 2; ++path) {
        if (const std::int32_t r = commands_.ReadData(static_cast<std::uint32_t>(2 * n), words, types[2],
                                                      static_cast<std::uint16_t>(qualifiers[path]));
            r != STATUS_OK)
            return r;
        // The device sends its words with the high byte first, while PutWord stores the low byte
        // first.
        bytes::Reader reader(words, bytes::Endian::Big);
        for (std::size_t c = 0; c < n; ++c) PutWord(base, wordOffsets[path] + 2 * c, reader.u16());
    }

    struct LinePath {
        std::size_t pixels;
        std::uint16_t qualifier;
        std::size_t offset;
    };
    const std::array<LinePath, 2> lines{{
        {static_cast<std::size_t>(geometry.pixels35), static_cast<std::uint16_t>(qualifiers[2]), scsi_base::kReferenceRow35},
        {static_cast<std::size_t>(geometry.pixelsMedium), static_cast<std::uint16_t>(qualifiers[3]),
         scsi_base::kReferenceRowMedium},
    }};
    for (const LinePath& line : lines) {
        // This length counts bytes as they arrive, while the limit below counts two bytes per
        // sample as stored: 1000 pixels in 3 channels of 8 bits are 3000 bytes read and 6000 kept.
        const std::size_t length = geometry.bytesPerSample * n * line.pixels;
        // The row must fit its place in the base data as well as the read buffer.
        if (2 * n * line.pixels > scsi_base::kReferenceRowBytes) return STATUS_FAILED;
        if (const std::int32_t r =
                commands_.ReadData(static_cast<std::uint32_t>(length), scratch, types[4], line.qualifier);
            r != STATUS_OK)
            return r;
        StoreReferenceLine(scratch.first(length), base, line.offset, n, line.pixels, geometry.bytesPerSample);
    }

    if (types[6] != kUnusedDataType)
        if (const std::int32_t r = ReadToneCurve(types[6]); r != STATUS_OK) return r;

    // Comes after the reads so that the profile gets the new reference data, and before the save
    // so that whatever it adds is stored too.
    profile_->PrepareInfraredReference(base);
    baseData().MarkChanged();
    return SaveBaseData() == 0 ? STATUS_OK : STATUS_FILE_ERROR;
}

std::int32_t ScsiScanner::ReadToneCurve(std::uint8_t dataType) {
    std::array<std::uint8_t, kToneCurveLength> raw{};
    if (const std::int32_t r = commands_.ReadData(kToneCurveLength, raw, dataType, 0); r != STATUS_OK) return r;
    std::span<std::uint8_t> base = baseBytes();
    if (base.size() < kBaseDataSize) return STATUS_FAILED;
    std::array<TonePoint, 7> points{};
    bytes::Reader reader(raw, bytes::Endian::Big);
    for (TonePoint& p : points) {
        p.value = reader.u8();
        for (std::uint8_t& v : p.reading) v = reader.u8();
    }
    // Each colour gets its own 256-entry table, laid out one after another from kCurveTables, and
    // its own maxPercent byte.
    for (int c = 0; c < 3; ++c) {
        const ToneTable table = BuildToneTable(points, c);
        base[scsi_base::kMaxPercent + static_cast<std::size_t>(c)] = table.maxPercent;
        for (std::size_t i = 0; i < 256; ++i)
            base[scsi_base::kCurveTables + 256 * static_cast<std::size_t>(c) + i] = table.entries[i];
    }
    return STATUS_OK;
}

std::int32_t ScsiScanner::ReadChannelReference() {
    if (!profile_) return STATUS_FAILED;
    // Capped at four because the words buffer holds eight bytes.
    const std::size_t n = std::min<std::size_t>(profile_->GetChannelCount(), 4);
    const auto types = profile_->GetReferenceDataTypes();
    const auto qualifiers = profile_->GetReferenceQualifiers();
    std::array<std::uint8_t, 8> words{};
    if (const std::int32_t r =
            commands_.ReadData(static_cast<std::uint32_t>(2 * n), words, types[3], static_cast<std::uint16_t>(qualifiers[4]));
        r != STATUS_OK)
        return r;
    bytes::Reader reader(words, bytes::Endian::Big);
    // Read as signed values. A BaseScan for the reference levels later hands these numbers out, so
    // a scan without a new set-up reuses them.
    for (std::size_t c = 0; c < n; ++c) channelReference_[c] = reader.i16();
    return STATUS_OK;
}

} // namespace pexora::devicelayer
