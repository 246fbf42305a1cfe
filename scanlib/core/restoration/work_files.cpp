/*
 * Keeps the restoration stage's images on disk and decides when they may be reused. File names
 * follow from kind, film format and frame, and the same naming serves the open descriptors and the
 * functions that delete stale files. WorkFiles pairs a descriptor with a lock per slot; its
 * transfers go through openSlot, a seek and transferAll under that lock. Validity is recorded
 * apart from the files, in RestorationState, where a film type of 0 marks a dropped entry, so a
 * file and its key have to be dropped together. The simulation file is reached through short-lived
 * mappings instead.
 */
#include "scanlib/core/restoration/work_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <system_error>

#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/model/model_paths.h"

namespace pexora::scanlib {

namespace {

// The full image and the work image have fixed names, so a model's folder holds one of each,
// shared by all frames. Statistics images are kept per frame: format index 2 and frame 5 give
// StatisticsImage2_5. An unknown format therefore fails for statistics alone.
std::optional<std::string> workFileName(FilmFormatBit filmFormat, std::int32_t frameNumber, int kind) {
    switch (kind) {
    case kWorkFullImage: return std::string("FullMaxImage");
    case kWorkRestoration: return std::string("RestoreWorkImage");
    case kWorkStatistics: {
        const auto format = formatIndexOf(filmFormat);
        if (!format) return std::nullopt;
        return "StatisticsImage" + std::to_string(*format) + "_" + std::to_string(frameNumber);
    }
    default: return std::nullopt;
    }
}

std::optional<std::filesystem::path> workFolder(std::int32_t modelType) {
    auto prefs = prefsFolder(modelType);
    if (!prefs) return std::nullopt;
    std::filesystem::path folder = *prefs / "DRAG";
    std::error_code error;
    // The error of create_directory is not looked at; the second is_directory decides, so a folder
    // that something else made in between still counts. One level is created, so the preferences
    // folder must exist by then.
    if (!std::filesystem::is_directory(folder, error)) std::filesystem::create_directory(folder, error);
    if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
    return folder;
}

bool fileExists(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error);
}

void removeFile(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::remove(file, error);
}

int whenceOf(SeekFrom from) {
    switch (from) {
    case SeekFrom::Current: return SEEK_CUR;
    case SeekFrom::End: return SEEK_END;
    default: return SEEK_SET;
    }
}

// read and write may move less than asked, so the loop continues from done: if the first call
// moves 60 of 100 bytes, the next asks for 40 at p + 60. An interrupted call is repeated. A read
// that returns 0 has met the end of the file and counts as a failure.
bool transferAll(int fd, void* buffer, std::size_t bytes, bool writing) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < bytes) {
        const ssize_t n = writing ? ::write(fd, p + done, bytes - done) : ::read(fd, p + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void clearExposureRecord(RestorationState& state, std::optional<int> key) {
    if (key) state.exposureRecords[static_cast<std::size_t>(*key)].fill(0);
}

} // namespace

// The name is settled before the folder, so an unsupported kind or format creates nothing on disk.
// With a good name the call may create the DRAG folder, even for a caller that wants to test for
// or delete a file.
std::optional<std::filesystem::path> workFilePath(std::int32_t modelType, FilmFormatBit filmFormat,
                                                  std::int32_t frameNumber, int kind) {
    const auto name = workFileName(filmFormat, frameNumber, kind);
    if (!name) return std::nullopt;
    auto folder = workFolder(modelType);
    if (!folder) return std::nullopt;
    return *folder / *name;
}

// Each kind is also its slot index, so slots 0, 1 and 3 are filled while 2 and 4 stay closed. A
// failure returns at once and leaves the files opened before it in their slots until close or the
// next open.
int WorkFiles::open(std::int32_t modelType, FilmFormatBit filmFormat, std::int32_t frameNumber) {
    close();
    const auto folder = workFolder(modelType);
    for (const int kind : {kWorkFullImage, kWorkStatistics, kWorkRestoration}) {
        const auto name = workFileName(filmFormat, frameNumber, kind);
        if (!name) return -1;
        std::filesystem::path path = folder ? *folder / *name : std::filesystem::path(".") / *name;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // The folder can vanish after workFolder has looked; ENOENT then leads to the same
        // fallback as having no folder. Other errors, such as missing permission, are not retried
        // elsewhere.
        if (fd < 0 && errno == ENOENT && folder)
            fd = ::open((std::filesystem::path(".") / *name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return -1;
        slots_[static_cast<std::size_t>(kind)].fd.reset(fd);
    }
    return 0;
}

void WorkFiles::close() {
    for (Slot& slot : slots_) {
        // Makes close wait for a transfer in progress, so the descriptor does not disappear under
        // a running read or write.
        std::lock_guard hold(slot.lock);
        slot.fd.reset();
    }
}

bool WorkFiles::isOpen(int slot) const {
    return slot >= 0 && slot < kWorkFileSlots && static_cast<bool>(slots_[static_cast<std::size_t>(slot)].fd);
}

WorkFiles::Slot* WorkFiles::openSlot(int slot) {
    if (!isOpen(slot)) return nullptr;
    return &slots_[static_cast<std::size_t>(slot)];
}

int WorkFiles::seek(int slot, std::int64_t distance, SeekFrom from) {
    Slot* s = openSlot(slot);
    if (!s) return -1;
    std::lock_guard hold(s->lock);
    return ::lseek(s->fd.get(), distance, whenceOf(from)) < 0 ? -1 : 0;
}

// A descriptor has one file position for all its users, so the seek and the transfer share one
// hold of the lock; otherwise another thread could move the position between them. After a failed
// transfer the position may have advanced part of the way, so the next call should not count on
// SeekFrom::Current.
int WorkFiles::read(int slot, void* buffer, std::size_t bytes, std::int64_t distance, SeekFrom from) {
    Slot* s = openSlot(slot);
    if (!s) return -1;
    std::lock_guard hold(s->lock);
    if (::lseek(s->fd.get(), distance, whenceOf(from)) < 0) return -1;
    return transferAll(s->fd.get(), buffer, bytes, false) ? 0 : -1;
}

int WorkFiles::write(int slot, const void* buffer, std::size_t bytes, std::int64_t distance, SeekFrom from) {
    Slot* s = openSlot(slot);
    if (!s) return -1;
    std::lock_guard hold(s->lock);
    if (::lseek(s->fd.get(), distance, whenceOf(from)) < 0) return -1;
    // transferAll takes one pointer type for both directions; with writing set it does not change
    // the buffer, which is what makes the cast acceptable.
    return transferAll(s->fd.get(), const_cast<void*>(buffer), bytes, true) ? 0 : -1;
}

int WorkFiles::truncate(int slot, std::uint64_t size) {
    Slot* s = openSlot(slot);
    if (!s) return -1;
    std::lock_guard hold(s->lock);
    if (::ftruncate(s->fd.get(), static_cast<off_t>(size)) != 0) return -1;
    // ftruncate leaves the file position where it was. After shrinking, that could lie past the
    // new end, and a write from there would leave a gap of zeros.
    return ::lseek(s->fd.get(), 0, SEEK_SET) < 0 ? -1 : 0;
}

StatusCode WorkFiles::writeFullImageBlock(const void* buffer, std::int32_t width, std::int32_t lines,
                                          std::int32_t firstLine, std::int32_t channels) {
    if (width < 0 || lines < 0 || firstLine < 0 || channels < 0) return STATUS_DISK_FULL;
    const std::uint64_t rowBytes = std::uint64_t(width) * std::uint64_t(channels) * 2;
    const std::uint64_t bytes = rowBytes * std::uint64_t(lines);
    const std::uint64_t offset = rowBytes * std::uint64_t(firstLine);
    return write(kWorkFullImage, buffer, static_cast<std::size_t>(bytes), static_cast<std::int64_t>(offset),
                 SeekFrom::Begin) == 0 ? STATUS_OK : STATUS_DISK_FULL;
}

// Compares the film type alone. Focus, defect correction, sample count and a missing file count
// indirectly, through prepareRestorationFiles, which sets the stored film type to 0 when one of
// them rules the statistics out.
bool restorationStatisticsValid(const RestorationState& state, FilmFormatBit filmFormat,
                                FilmModeCode filmType, std::int32_t frameNumber) {
    const auto key = frameKeyIndex(filmFormat, frameNumber);
    return key && state.statisticsFilmType[static_cast<std::size_t>(*key)] == filmType;
}

// Keys are cleared here but not set to the new job; that is left to the code that stores the
// images.
StatusCode prepareRestorationFiles(std::int32_t modelType, RestorationState& state, const RestorationJobKey& job) {
    const auto full = workFilePath(modelType, job.filmFormat, job.frameNumber, kWorkFullImage);
    if (!full) return STATUS_FILE_ERROR;
    FullImageKey& key = state.fullImage;
    // The one full image has to agree in every setting of the job. Frame numbers are compared by
    // their low 16 bits, so 65537 would match 1.
    const bool fullMatches = key.filmFormat == job.filmFormat && key.filmType == job.filmType &&
                             static_cast<std::int16_t>(key.frameNumber) == static_cast<std::int16_t>(job.frameNumber) &&
                             key.focusPosition == job.focusPosition &&
                             key.defectCorrection == job.defectCorrection && key.sampleCount == job.sampleCount;
    if (!fileExists(*full) || !fullMatches) {
        removeFile(*full);
        key.filmType = 0;
        key.window.fill(0);
    }

    const auto statistics = workFilePath(modelType, job.filmFormat, job.frameNumber, kWorkStatistics);
    if (!statistics) return STATUS_FILE_ERROR;
    if (const auto frame = frameKeyIndex(job.filmFormat, job.frameNumber)) {
        const auto i = static_cast<std::size_t>(*frame);
        const bool statisticsMatch = state.statisticsFilmType[i] == job.filmType &&
                                     state.focusPosition[i] == job.focusPosition &&
                                     state.defectCorrection[i] == job.defectCorrection &&
                                     state.sampleCount[i] == job.sampleCount;
        if (!fileExists(*statistics) || !statisticsMatch) {
            removeFile(*statistics);
            state.statisticsFilmType[i] = 0;
            // The exposure record survives if the full image is still good, since key.filmType
            // then equals the job's. If the full image was dropped above, key.filmType is already
            // 0, and a job of film type 2 clears the record because 2 differs from 0. The full
            // image step must therefore stay ahead of this one.
            if (job.filmType != key.filmType) clearExposureRecord(state, frame);
        }
    } else {
        removeFile(*statistics);  // a frame outside the caches never has valid statistics
    }
    // The work image goes on each successful preparation, because no key is compared for it.
    deleteRestoreWorkImage(modelType, job.filmFormat, job.frameNumber);
    return STATUS_OK;
}

// The full image is removed whichever frame it holds, and frameNumber then names the exposure
// record to clear. For a count other than 1 the statistics step ignores frameNumber and walks
// frames 1 to count, so 0 or less drops no statistics. A path failure stops the walk with the
// earlier frames already dropped.
StatusCode invalidateRestorationFiles(std::int32_t modelType, RestorationState& state, FilmFormatBit filmFormat,
                                      std::int32_t frameNumber, std::int32_t count) {
    const auto full = workFilePath(modelType, filmFormat, frameNumber, kWorkFullImage);
    if (!full) return STATUS_FILE_ERROR;
    if (fileExists(*full)) {
        removeFile(*full);
        state.fullImage.filmType = 0;
        clearExposureRecord(state, frameKeyIndex(filmFormat, frameNumber));
    }
    // With clearAlways false, the key and exposure record are cleared only if the file was
    // present; the range form clears them regardless. A frame without a cache key still loses its
    // file.
    auto dropStatistics = [&](std::int32_t frame, bool clearAlways) -> bool {
        const auto file = workFilePath(modelType, filmFormat, frame, kWorkStatistics);
        if (!file) return false;
        const auto key = frameKeyIndex(filmFormat, frame);
        const bool present = fileExists(*file);
        if (present) removeFile(*file);
        if (key && (present || clearAlways)) {
            state.statisticsFilmType[static_cast<std::size_t>(*key)] = 0;
            clearExposureRecord(state, key);
        }
        return true;
    };
    if (count == 1) return dropStatistics(frameNumber, false) ? STATUS_OK : STATUS_FILE_ERROR;
    for (std::int32_t frame = 1; frame <= count; ++frame)
        if (!dropStatistics(frame, true)) return STATUS_FILE_ERROR;
    return STATUS_OK;
}

void deleteRestoreWorkImage(std::int32_t modelType, FilmFormatBit filmFormat, std::int32_t frameNumber) {
    if (const auto file = workFilePath(modelType, filmFormat, frameNumber, kWorkRestoration)) removeFile(*file);
}

std::optional<std::filesystem::path> simulationFilePath(std::int32_t modelType) {
    auto prefs = prefsFolder(modelType);
    if (!prefs) return std::nullopt;
    return *prefs / "Simulation.raw";
}

platform::MappedView mapSimulationFile(std::int32_t modelType, std::uint64_t size) {
    const auto path = simulationFilePath(modelType);
    // An empty range cannot be mapped, so size 0 is turned away before the file is created.
    if (!path || size == 0) return {};
    platform::UniqueFd fd(::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd || !platform::growFile(fd.get(), size)) return {};
    // The descriptor goes out of scope on return; a mapping stays valid after its descriptor is
    // closed, so the view can outlive it.
    return platform::MappedView::map(fd.get(), 0, static_cast<std::size_t>(size), platform::MapAccess::ReadWrite);
}

int readSimulationFile(std::int32_t modelType, void* destination, std::size_t bytes, std::uint64_t offset) {
    const auto path = simulationFilePath(modelType);
    if (!path) return -1;
    platform::UniqueFd fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return -1;
    const std::int64_t size = platform::fileSize(fd.get());
    // The range must lie inside the file, because touching mapped pages beyond its end raises a
    // signal instead of returning an error. In a file of 1000 bytes, 100 bytes at offset 900 pass
    // and 101 do not.
    if (size < 0 || offset + bytes > static_cast<std::uint64_t>(size)) return -1;
    if (bytes == 0) return 0;
    auto view = platform::MappedView::map(fd.get(), offset, bytes, platform::MapAccess::Read);
    if (!view) return -1;
    std::memcpy(destination, view.data(), bytes);
    return 0;
}

int writeSimulationFile(std::int32_t modelType, const void* source, std::size_t bytes, std::uint64_t offset) {
    // The view starts at the beginning of the file and must reach the end of the new data: 100
    // bytes at offset 900 need a view of 1000 bytes, with the copy starting 900 bytes in.
    auto view = mapSimulationFile(modelType, offset + bytes);
    if (!view) return -1;
    std::memcpy(view.data() + offset, source, bytes);
    return 0;
}

} // namespace pexora::scanlib
