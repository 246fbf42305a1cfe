/*
 * Turns film codes and frame numbers into cache indexes, and derives from a job's options, action
 * and film type the yes/no answers that decide its path. The predicates build on one another: the
 * preview tests rest on rocRequested, and needsDeviceScan combines the preview and restoration
 * tests. No state is kept here; the last preview and the stored full image come in as arguments,
 * so an answer can change once those records are updated.
 */
#include "scanlib/core/jobs/job_records.h"

#include <array>
#include <utility>

#include "scanlib/core/model/model_data.h"

namespace pexora::scanlib {

namespace {

constexpr std::array<std::pair<FilmFormatBit, int>, kFormatCount> kFormatIndexes{{
    {FILM_FORMAT_35MM, 0}, {FILM_FORMAT_645, 1}, {FILM_FORMAT_6X6, 2},
    {FILM_FORMAT_6X7, 3}, {FILM_FORMAT_6X8, 4}, {FILM_FORMAT_6X9, 5},
    {FILM_FORMAT_APS, 6}, {FILM_FORMAT_UNIVERSAL_B, 7}, {FILM_FORMAT_UNIVERSAL_A, 8},
}};

constexpr std::array<std::pair<FilmModeCode, int>, kFilmCount> kFilmIndexes{{
    {FILM_MODE_MONO_POSITIVE, 0}, {FILM_MODE_MONO_NEGATIVE, 1},
    {FILM_MODE_COLOUR_POSITIVE, 2}, {FILM_MODE_COLOUR_NEGATIVE, 3},
    {FILM_MODE_COLOUR_POSITIVE_NO_GLASS, 4}, {FILM_MODE_COLOUR_NEGATIVE_NO_GLASS, 5},
    {FILM_MODE_MONO_POSITIVE_NO_GLASS, 6}, {FILM_MODE_MONO_NEGATIVE_NO_GLASS, 7},
    {FILM_MODE_MICROSCOPE, 8}, {FILM_MODE_ELECTRON_MICROSCOPE, 9}, {FILM_MODE_COLOUR_RAW, 10},
}};

// Scans the pairs in order; a code that is not listed yields no index, which is what makes an
// unknown format or film bypass the caches.
template <typename Table, typename Key>
std::optional<int> lookup(const Table& table, Key key) {
    for (const auto& [code, index] : table)
        if (code == key) return index;
    return std::nullopt;
}

bool frameIsCached(std::int32_t frameNumber) {
    return frameNumber >= 0 && frameNumber <= kMaxCachedFrame;
}

// All the given bits must be set: ROC without TONE_TABLES fails a test for the pair.
bool has(std::uint32_t options, std::uint32_t bits) { return (options & bits) == bits; }

} // namespace

std::optional<int> formatIndexOf(FilmFormatBit filmFormat) { return lookup(kFormatIndexes, filmFormat); }
std::optional<int> filmIndexOf(FilmModeCode filmType) { return lookup(kFilmIndexes, filmType); }

bool isMediumFormat(FilmFormatBit f) {
    return f == FILM_FORMAT_645 || f == FILM_FORMAT_6X6 || f == FILM_FORMAT_6X7 ||
           f == FILM_FORMAT_6X8 || f == FILM_FORMAT_6X9 || f == FILM_FORMAT_UNIVERSAL_B;
}

bool isColourFilm(FilmModeCode t) {
    // Microscope and raw film are named apart from the bit test, so they count as colour whatever
    // their 0x04 bit says.
    return (t & 0x04) != 0 || t == FILM_MODE_MICROSCOPE || t == FILM_MODE_COLOUR_RAW;
}

bool isNegativeFilm(FilmModeCode t) { return (t & 0x02) != 0; }

bool isGlasslessOrUniversal(FilmFormatBit f, FilmModeCode t) {
    return (t & FILM_MODE_NO_GLASS) != 0 || f == FILM_FORMAT_UNIVERSAL_B || f == FILM_FORMAT_UNIVERSAL_A;
}

std::optional<int> frameSlotIndex(FilmFormatBit filmFormat, FilmModeCode filmType,
                                  std::int32_t frameNumber) {
    const auto format = formatIndexOf(filmFormat);
    const auto film = filmIndexOf(filmType);
    if (!format || !film || !frameIsCached(frameNumber)) return std::nullopt;
    // The largest result is 8 × 600 + 10 × 40 + 40 = 5240, inside the 6000 slots.
    return *format * 600 + *film * kFramesPerFilm + frameNumber;
}

std::optional<int> frameKeyIndex(FilmFormatBit filmFormat, std::int32_t frameNumber) {
    const auto format = formatIndexOf(filmFormat);
    if (!format || !frameIsCached(frameNumber)) return std::nullopt;
    // Frames 0 to 40 take 41 entries per format: format 2, frame 5 gives 2 × 41 + 5 = 87.
    return *format * (kMaxCachedFrame + 1) + frameNumber;
}

bool rocRequested(std::uint32_t options, FilmModeCode filmType) {
    return has(options, SCAN_OPTION_ROC | SCAN_OPTION_TONE_TABLES) && isColourFilm(filmType);
}

bool usesDefectCorrection(std::uint32_t options, FilmModeCode filmType) {
    return has(options, SCAN_OPTION_ICE) && isColourFilm(filmType);
}

bool usesColourMatching(std::uint32_t options, FilmModeCode filmType, const ScanJobParams& output) {
    if (!has(options, SCAN_OPTION_COLOR_MATCHING | SCAN_OPTION_TONE_TABLES)) return false;
    if (has(options, SCAN_OPTION_ROC) || !isColourFilm(filmType)) return false;
    if (output.colorSpace == COLOR_SPACE_NO_MATCHING) return false;
    // Colour spaces 0 and 1 need a monitor profile before anything is converted; any other value
    // that gets this far is enough by itself.
    return output.monitorProfile != nullptr || (output.colorSpace != 0 && output.colorSpace != 1);
}

bool isPreviewJob(const JobView& job) {
    // A preview with ROC does not count as a preview job, so it skips the preview cache and is
    // judged by the restoration test in needsDeviceScan.
    return job.params.isPreview == 1 && !rocRequested(job.params.options, job.params.filmType);
}

bool isNewPreview(const JobView& job, const LastJobRecord& last) {
    if (!isPreviewJob(job)) return false;
    const ScanJobParams& p = job.params;
    // One difference is enough to scan again. Exposure values and tone tables are not compared,
    // because deliverWholeImage applies them after it has read the stored raw image.
    return p.keepCache == 0 || !last.valid || last.filmFormat != p.filmFormat ||
           last.filmType != p.filmType || last.frameNumber != p.frameNumber ||
           last.cropWidth != p.cropWidth || last.cropHeight != p.cropHeight ||
           last.aeArea != (p.options & SCAN_OPTION_AE_AREA);
}

bool isCachedPreview(const JobView& job, const LastJobRecord& last) {
    return isPreviewJob(job) && !isNewPreview(job, last);
}

bool usesRestorationStage(const JobView& job) {
    const ScanJobParams& p = job.params;
    if (!isColourFilm(p.filmType)) return false;
    return has(p.options, SCAN_OPTION_ROC | SCAN_OPTION_TONE_TABLES) ||
           (has(p.options, SCAN_OPTION_GEM) && job.action == ACTION_SCAN && p.isPreview == 0);
}

bool gemWithoutRoc(const JobView& job) {
    const ScanJobParams& p = job.params;
    // The same answer as usesRestorationStage without rocRequested, so a change to either
    // condition has to be repeated here.
    return isColourFilm(p.filmType) && has(p.options, SCAN_OPTION_GEM) &&
           job.action == ACTION_SCAN && p.isPreview == 0 &&
           !has(p.options, SCAN_OPTION_ROC | SCAN_OPTION_TONE_TABLES);
}

int jobChannelCount(const JobView& job) {
    if (usesDefectCorrection(job.params.options, job.params.filmType)) return 4;
    return isColourFilm(job.params.filmType) ? 3 : 1;
}

bool imageFromExposurePass(const JobView& job) {
    if (!has(job.params.options, SCAN_OPTION_AE_AREA)) return false;
    // An index scan keeps its exposure image in every case, a prescan only when no restoration
    // stage needs the frame.
    return job.action == ACTION_INDEX_SCAN ||
           (job.action == ACTION_PRESCAN && !usesRestorationStage(job));
}

bool needsDeviceScan(const JobView& job, const LastJobRecord& lastJob, const RestorationState& restoration) {
    if (isCachedPreview(job, lastJob)) return false;
    return !(usesRestorationStage(job) && restoration.fullImage.filmType == job.params.filmType);
}

} // namespace pexora::scanlib
