/*
 * Holds one profile at a time, either opened from a file or memory for reading, or created and
 * filled tag by tag. Opening checks the whole image before keeping it; getters find a tag in that
 * image and decode it into decoded_, whose buffers back the pointers they return. Setters work
 * only after create() and store encoded tags apart from the image, so getters see them only after
 * serialise(). end() writes a created profile that has a path and then closes. Many failures close
 * the state too, so a caller must open or create again after them.
 */
#include "colour/core/profile_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>

#include "colour/core/file_io.h"
#include "colour/core/signatures.h"

namespace pexora::colour {
namespace {

// Consulted by deviceClass() only; create() stores the class it is given.
constexpr std::array kDeviceClasses = {sig::scnr, sig::mntr, sig::prtr, sig::link,
                                       sig::spac, sig::abst, sig::nmcl};
// Checked in serialise(), not in setTag(), so another signature is accepted at first and makes the
// later serialise() fail and close.
constexpr std::array kSupportedTags = {sig::cprt, sig::desc, sig::wtpt, sig::bkpt, sig::rXYZ, sig::gXYZ,
                                       sig::bXYZ, sig::rTRC, sig::gTRC, sig::bTRC, sig::A2B0, sig::A2B1,
                                       sig::A2B2, sig::B2A0, sig::B2A1, sig::B2A2, sig::gamt};

bool supportedTag(std::uint32_t tag) {
    return std::find(kSupportedTags.begin(), kSupportedTags.end(), tag) != kSupportedTags.end();
}

// Writes the image to a new file in the target's folder and renames it over the target, so a
// failed write leaves any earlier file intact. 18: cannot be created; 19: cannot be written.
ColourStatus writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& image) {
    // Process id and counter keep the names of concurrent writers apart, and O_EXCL refuses a name
    // that already exists.
    static std::atomic<unsigned> serial{0};
    const std::string temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    File file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.ok()) return COLOUR_OPEN_FAILED;
    // The data is flushed before the rename, so that the new name does not appear ahead of its
    // contents after a crash.
    const bool written = writeFully(file.fd(), image.data(), image.size()) && ::fsync(file.fd()) == 0;
    // closeChecked() stands first so that it runs even after a failed write. The rename is reached
    // only when everything before it succeeded; otherwise the temporary file is removed.
    if (!file.closeChecked() || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return COLOUR_READ_FAILED;
    }
    return COLOUR_OK;
}

} // namespace

// Ends the life of every pointer handed out from image_ or decoded_. created_ is left alone, so
// callers set it themselves.
void ProfileState::close() {
    image_.clear();
    header_.reset();
    path_.reset();
    imageTags_.clear();
    createdTags_.clear();
    decoded_.clear();
}

// After this, getters and setters fail until the next open or create. Errors that should leave the
// profile usable, such as an absent tag or a null output pointer, are returned directly instead.
ColourStatus ProfileState::failClosed(ColourStatus status) {
    close();
    created_ = false;
    return status;
}

// Common end of openFile() and openMemory(). header_ and image_ are set only after the checks, and
// imageTags_ holds offsets into image_, so the three must change together.
ColourStatus ProfileState::adoptImage(std::vector<std::uint8_t> image) {
    if (image.size() < kTagTableStart) return failClosed(COLOUR_UNSUPPORTED);
    HeaderBytes header{};
    std::copy_n(image.begin(), kHeaderSize, header.begin());
    if (be32(header, 8) < kMinimumVersion) return failClosed(COLOUR_UNSUPPORTED);
    if (readTagTable(image, imageTags_) != COLOUR_OK) return failClosed(COLOUR_UNSUPPORTED);
    header_ = header;
    image_ = std::move(image);
    return COLOUR_OK;
}

ColourStatus ProfileState::openFile(const char* path) {
    created_ = false;
    close();
    // A null path just closes what was open and counts as success.
    if (!path) return COLOUR_OK;
    path_ = path;
    File file(::open(path, O_RDONLY | O_CLOEXEC));
    if (!file.ok()) return failClosed(COLOUR_OPEN_FAILED);

    HeaderBytes header{};
    // The header is read on its own first, so the version and declared size are checked before a
    // buffer of that size is allocated.
    if (!readFully(file.fd(), header.data(), header.size())) return failClosed(COLOUR_READ_FAILED);
    if (be32(header, 8) < kMinimumVersion) return failClosed(COLOUR_UNSUPPORTED);
    const std::uint32_t declared = be32(header, 0);
    if (declared < kTagTableStart) return failClosed(COLOUR_UNSUPPORTED);
    // A declared size beyond the end of the file is a short file, found before allocating it.
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) < declared)
        return failClosed(COLOUR_READ_FAILED);
    if (::lseek(file.fd(), 0, SEEK_SET) != 0) return failClosed(COLOUR_UNSUPPORTED);
    // Only the declared bytes are read, so a file may be longer than its profile; openMemory()
    // instead demands an exact size.
    std::vector<std::uint8_t> image(declared);
    if (!readFully(file.fd(), image.data(), image.size())) return failClosed(COLOUR_READ_FAILED);
    return adoptImage(std::move(image));
}

ColourStatus ProfileState::openMemory(std::uint32_t size, const void* profile) {
    // These two refusals come before close(), so a profile that is already open survives them.
    // Later failures in adoptImage() do not spare it.
    if (!profile || size < 4) return COLOUR_UNSUPPORTED;
    const auto* bytes = static_cast<const std::uint8_t*>(profile);
    if (be32(std::span(bytes, 4), 0) != size) return COLOUR_UNSUPPORTED;
    created_ = false;
    close();
    // The bytes are copied, so the caller's buffer is not needed after the call.
    return adoptImage(std::vector<std::uint8_t>(bytes, bytes + size));
}

// Prepares a header and no image. Until serialise() has run, a tag getter finds image_ empty and
// closes the state, which drops the tags set so far.
ColourStatus ProfileState::create(const char* path, const IccCreateRecord* record) {
    close();
    created_ = true;
    if (!record) return failClosed(COLOUR_BAD_STATE);
    if (path) path_ = path;

    const platform::DateTime now = clock_->now();
    IccHeaderRecord h{};
    // A placeholder: serialiseProfile() writes the real size into header_.
    h.profileSize = 0;
    h.cmmType = record->platform == sig::msft ? sig::win : sig::appl;
    h.version = 0x02200000;
    h.deviceClass = record->deviceClass;
    h.colourSpace = record->colourSpace;
    h.pcs = record->pcs;
    h.year = static_cast<std::uint16_t>(now.year);
    h.month = static_cast<std::uint16_t>(now.month);
    h.day = static_cast<std::uint16_t>(now.day);
    h.hours = static_cast<std::uint16_t>(now.hour);
    h.minutes = static_cast<std::uint16_t>(now.minute);
    h.seconds = static_cast<std::uint16_t>(now.second);
    h.magic = sig::acsp;
    h.platform = record->platform;
    h.flags = 0;
    h.manufacturer = sig::tvnr;
    h.model = record->deviceModel;
    h.attributesHigh = 0;
    h.attributesLow = record->deviceClass == sig::scnr ? 3 : 0;
    h.renderingIntent = 0;
    // The D50 white in s15Fixed16: 0xF6D5 / 65536 is about 0.9642 and 0xD32B / 65536 about 0.8249.
    h.illuminant[0] = 0x0000F6D5;
    h.illuminant[1] = 0x00010000;
    h.illuminant[2] = 0x0000D32B;
    h.creator = sig::tvnr;
    header_ = encodeHeader(h);
    return COLOUR_OK;
}

ColourStatus ProfileState::serialise(std::uint32_t* size, const void** image) {
    // For a profile opened for reading this is a success that leaves size and image unset.
    if (!created_ || !header_) return COLOUR_OK;
    // Repeats the layout arithmetic of serialiseProfile(), which narrows offsets to 32 bits
    // without a test, so the limit has to be enforced here.
    std::uint64_t total = kTagTableStart + kTagEntrySize * createdTags_.size();
    for (const TagData& t : createdTags_) {
        if (!supportedTag(t.signature)) return failClosed(COLOUR_UNSUPPORTED);
        total += (t.bytes.size() + 3) & ~std::size_t(3);
    }
    if (total > std::numeric_limits<std::uint32_t>::max()) return failClosed(COLOUR_NO_MEMORY);
    // createdTags_ is kept, so tags can be added or replaced and the profile serialised again. The
    // image pointer returned below lasts until the next serialise() or close().
    image_ = serialiseProfile(*header_, createdTags_, imageTags_);
    // Earlier decodes belong to the previous image; pointers obtained from getters end here.
    decoded_.clear();
    if (size) *size = static_cast<std::uint32_t>(image_.size());
    if (image) *image = image_.data();
    return COLOUR_OK;
}

ColourStatus ProfileState::end() {
    ColourStatus status = COLOUR_OK;
    if (created_ && path_) {
        // Copied because a failing serialise() closes the state and resets path_.
        const std::string path = *path_;
        status = serialise(nullptr, nullptr);
        if (status == COLOUR_OK) status = writeFileReplacing(path, image_);
    }
    // Closes whether or not the write succeeded, so a failed end() cannot be repeated.
    close();
    created_ = false;
    return status;
}

void ProfileState::discard() {
    close();
    created_ = false;
}

// Works on a created profile before serialise() too, with profileSize still 0.
ColourStatus ProfileState::header(IccHeaderRecord* out) {
    if (!header_) return failClosed(COLOUR_UNSUPPORTED);
    if (!out) return COLOUR_BAD_STATE;
    *out = decodeHeader(*header_);
    return COLOUR_OK;
}

ColourStatus ProfileState::deviceClass(std::uint32_t* out) {
    if (!header_) return failClosed(COLOUR_UNSUPPORTED);
    const std::uint32_t cls = be32(*header_, 12);
    // An unknown class is reported without closing, unlike a missing header, so the other getters
    // stay usable.
    if (std::find(kDeviceClasses.begin(), kDeviceClasses.end(), cls) == kDeviceClasses.end())
        return COLOUR_UNSUPPORTED;
    if (!out) return COLOUR_BAD_STATE;
    *out = cls;
    return COLOUR_OK;
}

// Version 0 means that there is no header, as opened profiles have at least 0x02000000. A size of
// 0 can also mean a created profile that is not yet serialised.
std::uint32_t ProfileState::version() const { return header_ ? be32(*header_, 8) : 0; }
std::uint32_t ProfileState::profileSize() const { return header_ ? be32(*header_, 0) : 0; }

ColourStatus ProfileState::findForRead(std::uint32_t tag, TagBytes& data) {
    if (image_.empty()) return failClosed(COLOUR_UNSUPPORTED);
    const TagEntry* entry = findTag(imageTags_, tag);
    // Absence does not close the state, so a caller can probe for optional tags.
    if (!entry) return COLOUR_TAG_ABSENT;
    // The range fits because the table was either checked by readTagTable() or laid out by
    // serialiseProfile(). The view is valid only while image_ is unchanged.
    data = TagBytes(image_).subspan(entry->offset, entry->size);
    return COLOUR_OK;
}

ColourStatus ProfileState::setTag(std::uint32_t tag, std::vector<std::uint8_t> bytes) {
    if (!created_) return failClosed(COLOUR_UNSUPPORTED);
    auto it = std::find_if(createdTags_.begin(), createdTags_.end(),
                           [&](const TagData& t) { return t.signature == tag; });
    // A new tag goes to the end and a replaced one keeps its place, which fixes the order of the
    // table and data in the image.
    if (it == createdTags_.end()) createdTags_.push_back({tag, std::move(bytes)});
    else it->bytes = std::move(bytes);
    return COLOUR_OK;
}

ColourStatus ProfileState::curve(std::uint32_t tag, std::uint32_t* count, const std::uint16_t** entries) {
    TagBytes data;
    if (ColourStatus s = findForRead(tag, data); s != COLOUR_OK) return s;
    // The decode is stored per tag so that the returned pointer outlives the call; reading the
    // same tag again may replace it.
    Decoded& d = decoded_[tag];
    // One malformed tag closes the whole profile. This test precedes the one for null outputs, so
    // damage is reported first.
    if (readCurveTag(data, d.curve) != COLOUR_OK) return failClosed(COLOUR_UNSUPPORTED);
    if (!count || !entries) return COLOUR_BAD_STATE;
    *count = d.curve.count;
    *entries = d.curve.entries.data();
    return COLOUR_OK;
}

ColourStatus ProfileState::setCurve(std::uint32_t tag, std::uint32_t count, const std::uint16_t* entries) {
    if (!created_) return failClosed(COLOUR_UNSUPPORTED);
    // The 12 bytes before the entries plus 2 for each must fit a 32-bit size, which allows
    // 2147483641 entries. Null entries are accepted with count 0 and give a curve without entries.
    if ((count > 0 && !entries) || count > (std::numeric_limits<std::uint32_t>::max() - 12) / 2)
        return COLOUR_BAD_STATE;
    return setTag(tag, writeCurveTag(std::span(entries, count)));
}

ColourStatus ProfileState::xyz(std::uint32_t tag, double* out) {
    TagBytes data;
    if (ColourStatus s = findForRead(tag, data); s != COLOUR_OK) return s;
    std::array<std::int32_t, 3> values{};
    if (readXyzTag(data, values) != COLOUR_OK) return failClosed(COLOUR_UNSUPPORTED);
    if (!out) return COLOUR_BAD_STATE;
    // Undoes the s15Fixed16 scale: 63189 becomes about 0.9642.
    for (std::size_t i = 0; i < 3; ++i) out[i] = values[i] / 65536.0;
    return COLOUR_OK;
}

ColourStatus ProfileState::setXyz(std::uint32_t tag, const double* xyz) {
    if (!created_) return failClosed(COLOUR_UNSUPPORTED);
    if (!xyz) return COLOUR_BAD_STATE;
    return setTag(tag, writeXyzTag({xyz[0], xyz[1], xyz[2]}));
}

ColourStatus ProfileState::copyright(const char** text) {
    TagBytes data;
    if (ColourStatus s = findForRead(sig::cprt, data); s != COLOUR_OK) return s;
    Decoded& d = decoded_[sig::cprt];
    // Either text type is accepted here, whereas setCopyright() writes 'text' only.
    if (readAnyTextTag(data, d.text) != COLOUR_OK) return failClosed(COLOUR_UNSUPPORTED);
    if (!text) return COLOUR_BAD_STATE;
    *text = d.text.c_str();
    return COLOUR_OK;
}

ColourStatus ProfileState::setCopyright(const char* text) {
    if (!created_) return failClosed(COLOUR_UNSUPPORTED);
    if (!text) return COLOUR_BAD_STATE;
    return setTag(sig::cprt, writeTextTag(text));
}

ColourStatus ProfileState::description(const char** text) {
    TagBytes data;
    if (ColourStatus s = findForRead(sig::desc, data); s != COLOUR_OK) return s;
    Decoded& d = decoded_[sig::desc];
    if (readAnyTextTag(data, d.text) != COLOUR_OK) return failClosed(COLOUR_UNSUPPORTED);
    if (!text) return COLOUR_BAD_STATE;
    *text = d.text.c_str();
    return COLOUR_OK;
}

ColourStatus ProfileState::setDescription(const char* text) {
    if (!created_) return failClosed(COLOUR_UNSUPPORTED);
    if (!text) return COLOUR_BAD_STATE;
    // Written as 'desc', the second type readAnyTextTag() tries, so description() can read it back
    // after serialise().
    return setTag(sig::desc, writeDescriptionTag(text));
}

ColourStatus ProfileState::lut(std::uint32_t tag, IccLutRecord* out) {
    TagBytes data;
    if (ColourStatus s = findForRead(tag, data); s != COLOUR_OK) return s;
    Decoded& d = decoded_[tag];
    // The 8-bit form is refused for 'gamt' and accepted for other tags.
    if (readLutTag(data, tag != sig::gamt, d.lut) != COLOUR_OK) return failClosed(COLOUR_UNSUPPORTED);
    if (!out) return COLOUR_BAD_STATE;
    out->inChannels = d.lut.inChannels;
    out->outChannels = d.lut.outChannels;
    out->inEntries = d.lut.inEntries;
    out->outEntries = d.lut.outEntries;
    out->gridPoints = d.lut.gridPoints;
    out->padding1 = 0;
    std::copy(d.lut.matrix.begin(), d.lut.matrix.end(), out->matrix);
    // The tables stay owned by decoded_: the caller must not free them, and must copy them to keep
    // them past close() or serialise().
    out->inTables = d.lut.inTables.data();
    out->outTables = d.lut.outTables.data();
    out->clut = d.lut.clut.data();
    return COLOUR_OK;
}

ColourStatus ProfileState::setLut(std::uint32_t tag, const IccLutRecord* lut) {
    if (!created_) return failClosed(COLOUR_UNSUPPORTED);
    if (!lut) return COLOUR_BAD_STATE;
    std::vector<std::uint8_t> bytes;
    // Encoding copies the caller's tables, so they need not outlive the call. A refused record
    // leaves the state open and an earlier value of the tag in place.
    if (ColourStatus s = writeLutTag(*lut, bytes); s != COLOUR_OK) return s;
    return setTag(tag, std::move(bytes));
}

} // namespace pexora::colour
