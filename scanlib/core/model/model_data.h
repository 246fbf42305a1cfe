// Everything the scanner library caches per scanner model, kept in memory while a session is
// open and stored in <home>/<model folder>/Prefs/<model folder>.dat: per-frame focus positions and
// exposure records, per-film exposure records, the defect-correction and restoration caches and
// the last preview. The file is little-endian, 948,832 bytes, written and read field by field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pexora/scanlib_records.h"
#include "scanlib/core/jobs/job_records.h"

namespace pexora::scanlib {

inline constexpr std::size_t kModelDataFileSize = 948'832;
inline constexpr std::size_t kExposureRecordSize = 120;
inline constexpr std::size_t kFrameExposureRecordSize = 136;
inline constexpr std::size_t kFrameBorderRecordSize = 96;
inline constexpr int kFilmExposureRecordCount = 150;  // formatIndex × 15 + filmIndex

using ExposureRecordBytes = std::array<std::uint8_t, kExposureRecordSize>;
using FrameExposureRecordBytes = std::array<std::uint8_t, kFrameExposureRecordSize>;
using FrameBorderRecordBytes = std::array<std::uint8_t, kFrameBorderRecordSize>;

// The last preview (24 bytes in the file).
struct LastJobRecord {
    std::uint8_t valid = 0;
    std::uint8_t aeArea = 0;  // SCAN_OPTION_AE_AREA of the job's options
    std::int32_t filmFormat = 0;
    std::int32_t filmType = 0;
    std::int16_t frameNumber = 0;
    std::int32_t cropWidth = 0;
    std::int32_t cropHeight = 0;
};

// What the stored full-resolution frame (FullMaxImage) was scanned with; filmType 0: none.
struct FullImageKey {
    std::int32_t filmFormat = 0;
    std::int32_t filmType = 0;
    std::int32_t frameNumber = 0;       // compared as 16 bits
    std::int16_t focusPosition = 0;
    std::uint8_t sampleCount = 0;
    std::uint8_t reserved15 = 0;
    std::array<std::int32_t, 4> window{}; // the frame window of the restoration stage
    std::uint8_t defectCorrection = 0;
    std::array<std::uint8_t, 3> reserved33{};
};

// The restoration stage's cache record (55,808 bytes in the file).
struct RestorationState {
    static constexpr std::size_t kStageFieldsSize = 3316 - 36;
    FullImageKey fullImage;
    std::array<std::uint8_t, kStageFieldsSize> stageFields{};  // the stage's own fields
    std::array<std::int32_t, kFrameKeyCount> statisticsFilmType{};  // the frame's restoration key
    std::array<std::int16_t, kFrameKeyCount> focusPosition{};
    std::array<std::uint8_t, kFrameKeyCount> sampleCount{};
    std::array<ExposureRecordBytes, kFrameKeyCount> exposureRecords{};
    std::array<std::uint8_t, kFrameKeyCount> defectCorrection{};
};

struct ModelData {
    std::array<std::int16_t, kFrameSlotCount> focusPositions{};
    std::array<std::uint8_t, kFrameSlotCount> focusValid{};
    std::array<FrameExposureRecordBytes, kFrameSlotCount> frameExposureRecords{};
    std::array<ExposureRecordBytes, kFilmExposureRecordCount> filmExposureRecords{};
    std::array<std::int32_t, kFrameKeyCount> iceFilmTable{};
    std::array<FrameBorderRecordBytes, kFrameKeyCount> frameBorderTable{};
    RestorationState restorationState;
    LastJobRecord lastJob;
};

// File offsets of the regions, for readers of the file.
struct ModelDataLayout {
    static constexpr std::size_t focusPositions = 0;
    static constexpr std::size_t focusValid = 12'000;
    static constexpr std::size_t frameExposureRecords = 18'000;
    static constexpr std::size_t filmExposureRecords = 834'000;
    static constexpr std::size_t iceFilmTable = 852'000;
    static constexpr std::size_t frameBorderTable = 853'640;
    static constexpr std::size_t restorationState = 893'000;
    static constexpr std::size_t lastJob = 948'808;
};

std::vector<std::uint8_t> serialiseModelData(const ModelData& data);
// False (data unchanged) unless bytes holds at least a whole image; extra bytes are ignored.
bool parseModelData(std::span<const std::uint8_t> bytes, ModelData& data);

void clearModelData(ModelData& data);
// A holder change: the per-frame caches become invalid; focus positions and per-film exposure
// records survive.
void dropFrameCaches(ModelData& data);
// Remembers the job as the last preview (valid nonzero) or forgets it (valid 0).
void rememberLastJob(ModelData& data, const ScanJobParams& params, std::uint8_t valid);

// Reads the model's file into data: STATUS_OK, or STATUS_FILE_ERROR. A missing or short file
// is not a cache: the image is cleared and written at once, and that write's result is returned.
StatusCode loadModelData(std::int32_t modelType, ModelData& data);
// Writes the image atomically: STATUS_OK, or STATUS_FILE_ERROR. Bytes of an existing file past
// the image are kept.
StatusCode saveModelData(std::int32_t modelType, const ModelData& data);

} // namespace pexora::scanlib
