/*
 * Turns the in-memory caches of a scanner model into a fixed-size byte image and back, and keeps
 * that image in the model's file. Writing and reading walk the fields in the same order, so each
 * write function has a read function that must mirror it step by step. Loading reads only the
 * image's length from the file, parses it when whole, and otherwise replaces a missing or short
 * file with a cleared image. The remaining functions reset or update parts of the caches in memory
 * and leave saving to the caller.
 */
#include "scanlib/core/model/model_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/bytes.h"
#include "platform/file_mapping.h"
#include "scanlib/core/model/model_paths.h"

namespace pexora::scanlib {

namespace {

using pexora::bytes::Reader;
using pexora::bytes::Writer;

// No length is written, so the array's size is itself part of the file format; changing it shifts
// everything that follows.
template <std::size_t N>
void putBytes(Writer& w, const std::array<std::uint8_t, N>& a) { w.raw(a); }
template <std::size_t N>
void getBytes(Reader& r, std::array<std::uint8_t, N>& a) { r.raw(a); }

// The order and widths here are the file layout, not the struct's memory layout. The full-image
// key takes 36 bytes and the stage fields 3,280, so the per-frame arrays start at offset 3,316 of
// this record.
void writeRestorationState(Writer& w, const RestorationState& s) {
    const FullImageKey& k = s.fullImage;
    w.i32(k.filmFormat);
    w.i32(k.filmType);
    w.i32(k.frameNumber);
    w.i16(k.focusPosition);
    w.u8(k.sampleCount);
    w.u8(k.reserved15);
    for (std::int32_t v : k.window) w.i32(v);
    w.u8(k.defectCorrection);
    putBytes(w, k.reserved33);
    putBytes(w, s.stageFields);
    for (std::int32_t v : s.statisticsFilmType) w.i32(v);
    for (std::int16_t v : s.focusPosition) w.i16(v);
    putBytes(w, s.sampleCount);
    // The 410 sample counts end at offset 6,186 of the record; these 6 bytes bring the exposure
    // records to 6,192. The reader skips the same 6.
    w.zeros(6);
    for (const auto& record : s.exposureRecords) putBytes(w, record);
    putBytes(w, s.defectCorrection);
    // Fills the record from 55,802 to its full 55,808 bytes, which puts the last job at its fixed
    // place in the file.
    w.zeros(6);
}

void readRestorationState(Reader& r, RestorationState& s) {
    FullImageKey& k = s.fullImage;
    k.filmFormat = r.i32();
    k.filmType = r.i32();
    k.frameNumber = r.i32();
    k.focusPosition = r.i16();
    k.sampleCount = r.u8();
    k.reserved15 = r.u8();
    for (std::int32_t& v : k.window) v = r.i32();
    k.defectCorrection = r.u8();
    getBytes(r, k.reserved33);
    getBytes(r, s.stageFields);
    for (std::int32_t& v : s.statisticsFilmType) v = r.i32();
    for (std::int16_t& v : s.focusPosition) v = r.i16();
    getBytes(r, s.sampleCount);
    r.skip(6);
    for (auto& record : s.exposureRecords) getBytes(r, record);
    getBytes(r, s.defectCorrection);
    r.skip(6);
}

// The two zero pairs pad the record to 24 bytes and keep its 32-bit fields on multiples of four.
void writeLastJob(Writer& w, const LastJobRecord& j) {
    w.u8(j.valid);
    w.u8(j.aeArea);
    w.zeros(2);
    w.i32(j.filmFormat);
    w.i32(j.filmType);
    w.i16(j.frameNumber);
    w.zeros(2);
    w.i32(j.cropWidth);
    w.i32(j.cropHeight);
}

void readLastJob(Reader& r, LastJobRecord& j) {
    j.valid = r.u8();
    j.aeArea = r.u8();
    r.skip(2);
    j.filmFormat = r.i32();
    j.filmType = r.i32();
    j.frameNumber = r.i16();
    r.skip(2);
    j.cropWidth = r.i32();
    j.cropHeight = r.i32();
}

// Asking for the path can create the model and Prefs folders, even when the file is only going to
// be read. An unlisted model or a folder that cannot be made gives no path.
std::optional<std::filesystem::path> modelDataFile(std::int32_t modelType) {
    const auto name = modelFolderName(modelType);
    if (!name) return std::nullopt;
    auto folder = prefsFolder(modelType);
    if (!folder) return std::nullopt;
    return *folder / (std::string(*name) + ".dat");
}

// Missing and Short lead loadModelData to write a fresh file, whereas Failed makes it leave the
// file alone. A file that exists but cannot be opened must therefore not count as Missing.
enum class ReadOutcome { Whole, Short, Missing, Failed };

// Reads the first `size` bytes of the file (or fewer when it is shorter).
ReadOutcome readPrefix(const std::filesystem::path& file, std::vector<std::uint8_t>& out,
                       std::size_t size) {
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    out.assign(size, 0);
    std::size_t done = 0;
    // One read may return fewer bytes than asked for, so the loop goes on until the prefix is full
    // or the file ends. A read interrupted by a signal is repeated.
    while (done < size) {
        const ssize_t n = ::read(fd.get(), out.data() + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadOutcome::Failed;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Cuts off the zero filling behind the last byte read, so a short file does not pass for a
    // whole one by its size.
    out.resize(done);
    return done == size ? ReadOutcome::Whole : ReadOutcome::Short;
}

} // namespace

std::vector<std::uint8_t> serialiseModelData(const ModelData& d) {
    Writer w;
    for (std::int16_t v : d.focusPositions) w.i16(v);
    putBytes(w, d.focusValid);
    for (const auto& record : d.frameExposureRecords) putBytes(w, record);
    for (const auto& record : d.filmExposureRecords) putBytes(w, record);
    for (std::int32_t v : d.iceFilmTable) w.i32(v);
    for (const auto& record : d.frameBorderTable) putBytes(w, record);
    writeRestorationState(w, d.restorationState);
    writeLastJob(w, d.lastJob);
    return w.take();
}

// The size test comes before the first field is stored, which is what leaves d untouched for a
// short buffer.
bool parseModelData(std::span<const std::uint8_t> bytes, ModelData& d) {
    if (bytes.size() < kModelDataFileSize) return false;
    Reader r(bytes.first(kModelDataFileSize));
    for (std::int16_t& v : d.focusPositions) v = r.i16();
    getBytes(r, d.focusValid);
    for (auto& record : d.frameExposureRecords) getBytes(r, record);
    for (auto& record : d.filmExposureRecords) getBytes(r, record);
    for (std::int32_t& v : d.iceFilmTable) v = r.i32();
    for (auto& record : d.frameBorderTable) getBytes(r, record);
    readRestorationState(r, d.restorationState);
    readLastJob(r, d.lastJob);
    // Nothing may remain: leftover bytes would mean that the fields read and kModelDataFileSize no
    // longer agree.
    return r.ok() && r.remaining() == 0;
}

void clearModelData(ModelData& d) { d = ModelData{}; }

// The focus positions keep their numbers, but with focusValid cleared none of them is marked
// usable. Only memory changes here.
void dropFrameCaches(ModelData& d) {
    d.focusValid.fill(0);
    for (auto& record : d.frameExposureRecords) record.fill(0);
    d.iceFilmTable.fill(0);
    for (auto& record : d.frameBorderTable) record.fill(0);
    d.restorationState = RestorationState{};
    d.lastJob = LastJobRecord{};
}

// Forgetting resets the whole record, so no film or crop values of an older job stay behind a zero
// valid flag.
void rememberLastJob(ModelData& d, const ScanJobParams& p, std::uint8_t valid) {
    if (!valid) {
        d.lastJob = LastJobRecord{};
        return;
    }
    d.lastJob.valid = valid;
    d.lastJob.aeArea = static_cast<std::uint8_t>(p.options & SCAN_OPTION_AE_AREA);
    d.lastJob.filmFormat = p.filmFormat;
    d.lastJob.filmType = p.filmType;
    d.lastJob.frameNumber = p.frameNumber;
    d.lastJob.cropWidth = p.cropWidth;
    d.lastJob.cropHeight = p.cropHeight;
}

StatusCode loadModelData(std::int32_t modelType, ModelData& data) {
    const auto file = modelDataFile(modelType);
    if (!file) return STATUS_FILE_ERROR;
    std::vector<std::uint8_t> bytes;
    switch (readPrefix(*file, bytes, kModelDataFileSize)) {
    case ReadOutcome::Whole:
        // Only a whole prefix is parsed; bytes behind it in a longer file are never read.
        return parseModelData(bytes, data) ? STATUS_OK : STATUS_FILE_ERROR;
    case ReadOutcome::Missing:
    case ReadOutcome::Short:
        // A cut-off file would put half-written records into the caches: start afresh.
        clearModelData(data);
        return saveModelData(modelType, data);
    case ReadOutcome::Failed:
        break;
    }
    return STATUS_FILE_ERROR;
}

// The full image is written on each save, so data must hold the complete caches and not just the
// part that changed.
StatusCode saveModelData(std::int32_t modelType, const ModelData& data) {
    const auto file = modelDataFile(modelType);
    if (!file) return STATUS_FILE_ERROR;
    const std::vector<std::uint8_t> bytes = serialiseModelData(data);
    // Whatever follows the image in an existing longer file belongs to someone else: it is kept.
    return platform::writeFileHeadAtomically(*file, bytes) ? STATUS_OK : STATUS_FILE_ERROR;
}

} // namespace pexora::scanlib
