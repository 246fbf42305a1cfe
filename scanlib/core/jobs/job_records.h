// The film codes of a scan job, the indexes under which the per-frame caches keep a frame, and
// the predicates through which every stage decides what a job does.
#pragma once

#include <cstdint>
#include <optional>

#include "pexora/device_records.h"
#include "pexora/scanlib_records.h"

namespace pexora::scanlib {

struct LastJobRecord;
struct RestorationState;

inline constexpr int kFormatCount = 9;      // formatIndex 0-8
inline constexpr int kFilmCount = 11;       // filmIndex 0-10 (with room for 15 per format)
inline constexpr int kFramesPerFilm = 40;   // slots per film type in a per-frame cache
inline constexpr int kFrameSlotCount = 6000;
inline constexpr int kFrameKeyCount = 410;  // formatIndex × 41 + frameNumber
// Highest frame number that indexes a per-frame cache; 0 is allowed as well.
inline constexpr int kMaxCachedFrame = 40;

std::optional<int> formatIndexOf(FilmFormatBit filmFormat);
std::optional<int> filmIndexOf(FilmModeCode filmType);

bool isMediumFormat(FilmFormatBit filmFormat);
bool isColourFilm(FilmModeCode filmType);
bool isNegativeFilm(FilmModeCode filmType);
bool isGlasslessOrUniversal(FilmFormatBit filmFormat, FilmModeCode filmType);

// Slot of a frame in the 6000-slot caches (formatIndex × 600 + filmIndex × 40 + frame); none for
// an unknown format or film, or a frame outside 0-40: such a frame bypasses the caches.
std::optional<int> frameSlotIndex(FilmFormatBit filmFormat, FilmModeCode filmType,
                                  std::int32_t frameNumber);
// Index of a frame in the 410-entry per-frame tables (formatIndex × 41 + frame), same rules.
std::optional<int> frameKeyIndex(FilmFormatBit filmFormat, std::int32_t frameNumber);

// The job as the predicates see it: the action and its parameters.
struct JobView {
    ActionCode action;
    const ScanJobParams& params;
};

bool rocRequested(std::uint32_t options, FilmModeCode filmType);
bool usesDefectCorrection(std::uint32_t options, FilmModeCode filmType);
bool usesColourMatching(std::uint32_t options, FilmModeCode filmType, const ScanJobParams& output);
bool isPreviewJob(const JobView& job);
// lastJob: the session's record of the last preview.
bool isNewPreview(const JobView& job, const LastJobRecord& lastJob);
bool isCachedPreview(const JobView& job, const LastJobRecord& lastJob);
bool usesRestorationStage(const JobView& job);
bool gemWithoutRoc(const JobView& job);
int jobChannelCount(const JobView& job);
bool imageFromExposurePass(const JobView& job);
// The job reads the device: not a cached preview, and not a restoration job whose stored
// full-resolution frame is valid for its film type.
bool needsDeviceScan(const JobView& job, const LastJobRecord& lastJob, const RestorationState& restoration);

} // namespace pexora::scanlib
