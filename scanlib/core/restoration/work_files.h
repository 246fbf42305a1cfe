// The files of the grain/colour-restoration stage under <Prefs>/DRAG: the frame at full
// resolution, the per-frame statistics image and the restoration work image, each read and
// written under its own lock; the keys in the model data that say which of them are valid; and
// the raw preview file "Simulation.raw".
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "pexora/scanlib_records.h"
#include "platform/file_mapping.h"
#include "scanlib/core/model/model_data.h"

namespace pexora::scanlib {

enum WorkFileKind : int {
    kWorkFullImage = 0,      // "FullMaxImage"
    kWorkStatistics = 1,     // "StatisticsImage<formatIndex>_<frame>"
    kWorkRestoration = 3,    // "RestoreWorkImage"
};
inline constexpr int kWorkFileSlots = 5;

enum class SeekFrom { Begin, Current, End };

// <Prefs>/DRAG/<file of kind>; none for another kind, an unknown format or a folder that cannot
// be made.
std::optional<std::filesystem::path> workFilePath(std::int32_t modelType, FilmFormatBit filmFormat,
                                                  std::int32_t frameNumber, int kind);

// The open work files of the one restoration job that may run at a time.
class WorkFiles {
public:
    WorkFiles() = default;
    ~WorkFiles() { close(); }
    WorkFiles(const WorkFiles&) = delete;
    WorkFiles& operator=(const WorkFiles&) = delete;

    // Opens (creating when missing) the three files; when the work folder cannot be had they are
    // opened by their bare names in the current folder. 0 or -1.
    int open(std::int32_t modelType, FilmFormatBit filmFormat, std::int32_t frameNumber);
    void close();
    bool isOpen(int slot) const;

    // Each holds the slot's lock for the whole transfer; 0, or -1 when positioning fails or
    // fewer bytes than asked moved.
    int seek(int slot, std::int64_t distance, SeekFrom from);
    int read(int slot, void* buffer, std::size_t bytes, std::int64_t distance, SeekFrom from);
    int write(int slot, const void* buffer, std::size_t bytes, std::int64_t distance, SeekFrom from);
    // Makes the file exactly size bytes long and rewinds it.
    int truncate(int slot, std::uint64_t size);

    // One block of 16-bit interleaved rows into FullMaxImage at its rows: 0, or STATUS_DISK_FULL.
    StatusCode writeFullImageBlock(const void* buffer, std::int32_t width, std::int32_t lines,
                                   std::int32_t firstLine, std::int32_t channels);

private:
    struct Slot {
        platform::UniqueFd fd;
        std::mutex lock;
    };
    Slot* openSlot(int slot);
    std::array<Slot, kWorkFileSlots> slots_;
};

// The stored images agree with the job; files and keys that do not are dropped.
struct RestorationJobKey {
    FilmFormatBit filmFormat = 0;
    FilmModeCode filmType = 0;
    std::int32_t frameNumber = 0;
    std::int16_t focusPosition = 0;
    std::uint8_t defectCorrection = 0;
    std::uint8_t sampleCount = 1;
};

// The frame's statistics are valid for the film type.
bool restorationStatisticsValid(const RestorationState& state, FilmFormatBit filmFormat,
                                FilmModeCode filmType, std::int32_t frameNumber);
// Brings the stored full image and statistics image up to date with the job: 0, or
// STATUS_FILE_ERROR for a path that cannot be made.
StatusCode prepareRestorationFiles(std::int32_t modelType, RestorationState& state, const RestorationJobKey& job);
// Drops the stored images of frames 1 to count (count 1: the one frame): 0 or STATUS_FILE_ERROR.
StatusCode invalidateRestorationFiles(std::int32_t modelType, RestorationState& state, FilmFormatBit filmFormat,
                                      std::int32_t frameNumber, std::int32_t count);
void deleteRestoreWorkImage(std::int32_t modelType, FilmFormatBit filmFormat, std::int32_t frameNumber);

// <Prefs>/Simulation.raw, where the line worker keeps the raw preview.
std::optional<std::filesystem::path> simulationFilePath(std::int32_t modelType);
// A writable view of the first size bytes, creating and growing the file as needed.
platform::MappedView mapSimulationFile(std::int32_t modelType, std::uint64_t size);
// Reads need an existing file that holds offset + bytes; they never create or grow it. 0 or -1.
int readSimulationFile(std::int32_t modelType, void* destination, std::size_t bytes, std::uint64_t offset);
// Writes create or grow the file as needed. 0 or -1.
int writeSimulationFile(std::int32_t modelType, const void* source, std::size_t bytes, std::uint64_t offset);

} // namespace pexora::scanlib
