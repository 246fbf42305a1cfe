// The cache bitmaps of the frames and the scan-info caches.
#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>

#include <fstream>
#include <iterator>

#include "app/core/core_context.h"
#include "app/core/correction/preview_correction.h"
#include "app/core/frames/frame_store.h"
#include "app/core/home/home_folder.h"
#include "app/core/imaging/dib_bitmap.h"
#include "app/core/prefs/preferences.h"
#include "platform/file_mapping.h"

namespace pexora::core {

namespace fs = std::filesystem;

namespace {

constexpr int kCacheFolderString = 9040;
constexpr int kScanInfoString = 9147;
// These bitmap resources stand in for an index image that is not in the cache or does not load.
// The second serves the formats that IsApsFormat accepts.
constexpr int kIndexPlaceholder = 1003;
constexpr int kApsIndexPlaceholder = 1004;
constexpr float kCacheDotsPerInch = 96.0f;

struct FormatTag {
    FilmFormatCode format;
    std::string_view tag;
};
// The tags end up in the names of both the cache bitmaps and the scan-info files, so a changed tag
// makes the files already on disk unfindable. A format without an entry gets an empty tag, for
// which CacheBitmapPath builds no path.
constexpr std::array<FormatTag, 14> kFormatTags{{
    {film::k16mm, "016"}, {film::k35mm, "135"}, {film::kAps, "APS"}, {film::kApsSleeve, "APSS"},
    {film::kB645, "645"}, {film::kB660, "660"}, {film::kB670, "670"}, {film::kB680, "680"},
    {film::kB690, "690"}, {film::kMicro, "MIC"}, {film::kPreparation, "GLS"}, {film::kSlideFeeder, "SDF"},
    {film::kUniA, "UNA"}, {film::kUniB, "UNB"},
}};

// Name patterns of the cache bitmaps: the frame number (two digits) and the format tag.
constexpr std::array<const char*, 6> kCacheNames{
    "PRE%2.2d_%s.bmp", "PRE_S_%2.2d_%s.bmp", "TRIM%2.2d_%s.bmp", "TRIM_S_%2.2d_%s.bmp", "IDX%2.2d_%s.bmp", "IDX_S_%2.2d_%s.bmp",
};

// Replaces the file with the bitmap as a BMP at 96 dpi. An old file goes first, so a failed write
// never leaves a picture of an earlier scan behind.
// A cache bitmap can be scanned again, so its writing (often during a scan) does not wait for the disk.
bool WriteCacheBitmap(const fs::path& path, const CDibBitmap& bitmap) {
    if (path.empty()) return false;
    DeleteFileIfExists(path);
    // The BMP is built completely in memory first, so an encoding failure leaves no file at all
    // rather than half of one.
    MemoryStream stream;
    if (!bitmap.WriteBmp(stream, kCacheDotsPerInch)) return false;
    return platform::writeFileAtomically(path, stream.Data(), platform::Durability::Unsynced);
}

// The flag tells a file that could not be opened from one that is empty, since both return no
// bytes.
std::vector<std::uint8_t> ReadWholeFile(const fs::path& path, bool& opened) {
    std::ifstream in(path, std::ios::binary);
    opened = static_cast<bool>(in);
    if (!opened) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// Works from the prepared paths and sizes alone and needs no frame list. In best-effort mode each
// step may fail and the result is still true; otherwise the first failing step makes it false.
bool WritePreviewCacheFiles(const CacheBitmapFiles& files, const CDibBitmap& bitmap, CScanner& scanner) {
    const BitmapSize size = bitmap.GetSize();
    CDibBitmap reduced;
    if (files.bestEffort) {
        CDibBitmap full(&bitmap);
        // Only the full-size file gets the 24-bit copy. The reduced image below is resampled from
        // the bitmap as it was passed in.
        if (full.GetBitsPerPixel() != 24) full.CreateFromRect(bitmap, {0, 0, size.cx, size.cy}, {0, 0, size.cx, size.cy}, 24);
        WriteCacheBitmap(files.full, full);
        // The small file goes before the resampling, because WriteCacheBitmap is not reached when
        // that fails and a small picture of an earlier scan would then sit beside the new full
        // one.
        DeleteFileIfExists(files.small);
        if (scanner.ResampleImage(size.cx, size.cy, bitmap, files.smallSize, reduced)) WriteCacheBitmap(files.small, reduced);
        return true;
    }
    if (!WriteCacheBitmap(files.full, bitmap)) return false;
    DeleteFileIfExists(files.small);
    return scanner.ResampleImage(size.cx, size.cy, bitmap, files.smallSize, reduced) &&
           WriteCacheBitmap(files.small, reduced);
}

// The result has two independent parts: the thumbnail size is set once the resampling succeeds,
// while written is true just when both files are on disk. A failure of the full file leaves both
// unset.
IndexCacheWritten WriteIndexCacheFiles(const CacheBitmapFiles& files, const CDibBitmap& bitmap, CScanner& scanner) {
    IndexCacheWritten result;
    CDibBitmap image(&bitmap);
    // An 8-bit image is widened before either file is made, so the full and the small one come
    // from the same 24-bit pixels. Images of another depth pass through unchanged.
    CFrameStore::ConvertDibGray8To24(image);
    if (!WriteCacheBitmap(files.full, image)) return result;
    const BitmapSize size = image.GetSize();
    CDibBitmap reduced;
    if (!scanner.ResampleImage(size.cx, size.cy, image, files.smallSize, reduced)) return result;
    result.thumbnail = Size{reduced.GetSize().cx, reduced.GetSize().cy};
    result.written = WriteCacheBitmap(files.small, reduced);
    return result;
}

std::string_view FilmFormatTag(FilmFormatCode format) {
    for (const FormatTag& t : kFormatTags)
        if (t.format == format) return t.tag;
    return {};
}

// Uses the error-code forms of the file calls, so a locked or vanished file raises no exception. A
// failed removal goes unreported.
void DeleteFileIfExists(const fs::path& path) {
    if (path.empty()) return;
    std::error_code error;
    if (fs::exists(path, error)) fs::remove(path, error);
}

// Creates the folder on demand, so even a mere path lookup through CacheBitmapPath can bring it
// into being. A failure to create it shows later, when a file in it cannot be written.
fs::path CFrameStore::GetCacheFolder() const {
    std::string name = context_.LoadString(kCacheFolderString);
    if (name.empty()) name = "Cache";
    const fs::path folder = ModelSubfolder(context_, name);
    std::error_code error;
    if (!fs::is_directory(folder, error)) fs::create_directories(folder, error);
    return folder;
}

// Number 7 of film::k35mm with the first pattern gives PRE07_135.bmp; a number of three digits is
// written in full, as in PRE120_135.bmp. The kind is used directly as an index into kCacheNames,
// so the order of the patterns must match the values of CacheKind.
fs::path CFrameStore::CacheBitmapPath(CacheKind kind, FilmFormatCode format, std::int32_t number) const {
    const std::string_view tag = FilmFormatTag(format);
    if (tag.empty()) return {};
    char name[64];
    std::snprintf(name, sizeof name, kCacheNames[static_cast<std::size_t>(kind)], number, std::string(tag).c_str());
    return GetCacheFolder() / name;
}

// The index is a position in the displayed list, or -1 for the whole list, while the file names
// carry the frame number. The numbers are taken from the current list, so files of frames that a
// rebuild would drop have to be deleted before it.
void CFrameStore::deleteCaches(FilmFormatCode format, std::int32_t index, std::initializer_list<CacheKind> kinds) {
    // Only the files of the list's frames: whatever else lies in the folder is not ours to judge.
    const FrameList* list = GetFrameList(format);
    if (!list) return;
    for (std::size_t i = 0; i < list->size(); ++i) {
        if (index != -1 && static_cast<std::int32_t>(i) != index) continue;
        for (const CacheKind kind : kinds) DeleteFileIfExists(CacheBitmapPath(kind, format, (*list)[i]->Number()));
    }
}

void CFrameStore::DeleteIndexCache(FilmFormatCode format, std::int32_t index) {
    deleteCaches(format, index, {CacheKind::Index, CacheKind::SmallIndex});
}

void CFrameStore::DeletePreviewCache(FilmFormatCode format, std::int32_t index) {
    deleteCaches(format, index, {CacheKind::Preview, CacheKind::SmallPreview});
}

void CFrameStore::DeleteCroppedPreviewCache(FilmFormatCode format, std::int32_t index) {
    deleteCaches(format, index, {CacheKind::Cropped, CacheKind::SmallCropped});
}

// Goes by the number alone, so it also reaches files of a frame that is no longer in the list. The
// cropped previews stay.
void CFrameStore::DeletePreviewCacheByNumber(FilmFormatCode format, std::int32_t number) {
    DeleteFileIfExists(CacheBitmapPath(CacheKind::Preview, format, number));
    DeleteFileIfExists(CacheBitmapPath(CacheKind::SmallPreview, format, number));
}

void CFrameStore::DeleteAllPreviewCaches() {
    // The clamp keeps a configured count from running past the format slots or below zero.
    const std::int32_t count = std::clamp(context_.modelConfig.formatCount, 0, kFormatSlots);
    for (std::int32_t p = 0; p < count; ++p)
        deleteCaches(GetFilmFormatCode(p), -1,
                     {CacheKind::Preview, CacheKind::SmallPreview, CacheKind::Cropped, CacheKind::SmallCropped});
}

// Covers film::kAps alone; the files of film::kApsSleeve carry their own tag and are left in
// place.
void CFrameStore::DeleteApsPreviewCaches() {
    deleteCaches(film::kAps, -1,
                 {CacheKind::Preview, CacheKind::SmallPreview, CacheKind::Cropped, CacheKind::SmallCropped});
}


// ---- scan-info caches ----

fs::path CFrameStore::ScanInfoPath(FilmFormatCode format) const {
    return PrefsFolder(context_) / (context_.LoadString(kScanInfoString) + std::string(FilmFormatTag(format)) + ".cache");
}

// The file holds two 32-bit flags, the frame count and then one record per frame. Six frames in
// the 10,966-byte form take 12 + 6 * 10,966 = 65,808 bytes. LoadScanInfo reads the fields in this
// same order, so the two must change together.
bool CFrameStore::SaveScanInfo(FilmFormatCode format) {
    const bool reversed = IsFrameOrderReversed(format);
    // The file itself does not tell that the display was reversed. For these two formats the
    // preference words carry it, and LoadScanInfo turns the list round again from them.
    if (format == film::k35mm) context_.GetPreferences().Word(pref::kReverse35mm) = reversed ? 1 : 0;
    if (format == film::kAps) context_.GetPreferences().Word(pref::kReverseAps) = reversed ? 1 : 0;

    bytes::Writer out;
    out.i32(AnyExposureMeasured(format) ? 1 : 0);
    out.i32(IsExposureLocked(format) ? 1 : 0);
    if (const FrameList* list = GetFrameList(format)) {
        out.i32(static_cast<std::int32_t>(list->size()));
        // Natural frame order whatever the displayed order.
        if (reversed)
            for (auto it = list->rbegin(); it != list->rend(); ++it) (*it)->Write(out);
        else
            for (const auto& frame : *list) frame->Write(out);
    }
    const fs::path path = ScanInfoPath(format);
    std::error_code error;
    // The error is ignored here because a folder that is still missing makes the write below fail,
    // and that is what the caller gets to see.
    fs::create_directories(path.parent_path(), error);
    return platform::writeFileAtomically(path, out.data());
}

void CFrameStore::SaveAllScanInfo() {
    const std::int32_t count = std::clamp(context_.modelConfig.formatCount, 0, kFormatSlots);
    for (std::int32_t p = 0; p < count; ++p) {
        const FilmFormatCode format = GetFilmFormatCode(p);
        // Without a tag the file name would not tell one format from another. The result of each
        // save is dropped, so one failing format does not keep the rest from being written.
        if (!FilmFormatTag(format).empty()) SaveScanInfo(format);
    }
}

// The list is rebuilt first and the records are laid over it, so a missing, short or unfitting
// file leaves usable frames with their fresh settings.
void CFrameStore::LoadScanInfo(FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type) {
    FrameList* list = GetFrameList(format);
    if (!list) return;
    RebuildFrameList(format, glassFlag, type, -1);

    bool opened = false;
    const std::vector<std::uint8_t> data = ReadWholeFile(ScanInfoPath(format), opened);
    bytes::Reader in(data);
    in.i32();   // any exposure measured: written for others, not read back
    const std::int32_t lock = in.i32();
    // Checked after both flags, so a file too short to hold them does not touch the exposure lock.
    if (opened && in.ok()) {
        SetExposureLock(format, lock != 0);
        // A negative count has to become 0 before the conversion to an unsigned size, where it
        // would turn into a huge number.
        const std::int32_t records = std::max(0, in.i32());
        // Records are matched to frames by position. With 12 records and 6 frames the last six are
        // ignored; with 4 records the last two frames stay as rebuilt.
        const std::size_t count = std::min(static_cast<std::size_t>(records), list->size());
        // A record lands only in the list of its own film format, with a film type of that format.
        const auto fits = [&](FilmFormatCode recordFormat, std::int32_t recordGlass, FilmTypeCode recordType) {
            // The glass flag and film type are not compared with the arguments of this call, which
            // only shaped the rebuilt list. A record may bring another type as long as the model
            // offers it for this format.
            return recordFormat == format && (recordGlass == 0 || recordGlass == 1) &&
                   OffersFilmType(context_.modelConfig, FindFilmFormatIndex(recordFormat), recordType);
        };
        for (std::size_t i = 0; i < count; ++i) {
            CFilmFrame& frame = *(*list)[i];
            // After a rejected record the reader's position can no longer be relied on as the
            // start of the next one, so loading ends here. The frames already read keep their
            // values.
            if (!frame.Read(in, fits)) break;
            // The undo history starts over with the loaded correction as its single entry, so undo
            // cannot lead back to the settings the frame had before loading.
            frame.history.assign(1, frame.working);
            frame.historyIndex = 0;
        }
    }
    // This has to come after the records are read, because they are stored in natural order and
    // would otherwise land in the wrong frames. It also runs when there was no file, so the chosen
    // display order holds either way.
    const CPreferences& prefs = context_.GetPreferences();
    if ((format == film::k35mm && prefs.Word(pref::kReverse35mm) != 0) ||
        (format == film::kAps && prefs.Word(pref::kReverseAps) != 0))
        ReverseFrameOrder(format);
}

void CFrameStore::LoadAllScanInfo(std::span<const std::int32_t> holderIndexes,
                                  std::span<const std::int32_t> typeIndexes) {
    const std::int32_t count = std::clamp(context_.modelConfig.formatCount, 0, kFormatSlots);
    for (std::int32_t p = 0; p < count; ++p) {
        const auto slot = static_cast<std::size_t>(p);
        // A list shorter than the number of formats is allowed; the formats beyond its end use
        // index 0 for holder and film type.
        const std::int32_t holder = slot < holderIndexes.size() ? holderIndexes[slot] : 0;
        const std::int32_t typeIndex = slot < typeIndexes.size() ? typeIndexes[slot] : 0;
        LoadScanInfo(GetFilmFormatCode(p), GlassFlagFromHolderIndex(holder), GetFilmTypeCode(p, typeIndex));
    }
}

// ---- cache bitmaps ----

const CFilmFrame* CFrameStore::frameAt(FilmFormatCode format, std::int32_t index) const {
    // Unknown formats and indexes outside the list give a null pointer. The frame stays owned by
    // the list, so the pointer must not be kept across a rebuild.
    const FrameList* list = GetFrameList(format);
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size()) return nullptr;
    return (*list)[static_cast<std::size_t>(index)].get();
}

// An empty path stands for "no such frame" as well as "no tag". The loading, writing and deleting
// helpers all accept it and do nothing.
fs::path CFrameStore::framePath(CacheKind kind, FilmFormatCode format, std::int32_t index) const {
    const CFilmFrame* frame = frameAt(format, index);
    return frame ? CacheBitmapPath(kind, format, frame->Number()) : fs::path{};
}

bool CFrameStore::loadBitmap(const fs::path& path, CDibBitmap& bitmap) const {
    return !path.empty() && bitmap.LoadFile(path, true) != 0;
}

// Takes the frame number, unlike IndexCacheFiles, which takes the list position. The size matters
// for cropped previews only. Nothing is returned without a matching frame or without a scanner to
// ask for the reduced size.
std::optional<CacheBitmapFiles> CFrameStore::PreviewCacheFiles(FilmFormatCode format, std::int32_t number,
                                                               Size size) const {
    const std::int32_t index = FindFrameByNumber(format, number);
    if (index < 0 || !scanner_) return std::nullopt;
    CacheBitmapFiles files;
    files.index = index;
    // Zoom and focus previews are best effort: failures here are not reported.
    files.bestEffort = frameAt(format, index)->IsPreviewCropped() != 0;
    files.full = framePath(files.bestEffort ? CacheKind::Cropped : CacheKind::Preview, format, index);
    files.small = framePath(files.bestEffort ? CacheKind::SmallCropped : CacheKind::SmallPreview, format, index);
    // A cropped preview varies in size, so its reduced size is worked out from the bitmap at hand.
    // An ordinary preview has one fixed size for its format.
    files.smallSize = files.bestEffort ? scanner_->ToGuiSize(size.cx, size.cy) : scanner_->GetGuiImageSize(format, true);
    return files;
}

std::int32_t CFrameStore::SavePreviewCache(FilmFormatCode format, std::int32_t number, const CDibBitmap& bitmap) {
    const BitmapSize size = bitmap.GetSize();
    const auto files = PreviewCacheFiles(format, number, {size.cx, size.cy});
    if (!files) return -1;
    // A cropped preview does not get into this branch, because its writing reports success
    // whatever happens.
    if (!WritePreviewCacheFiles(*files, bitmap, *scanner_)) {
        context_.ShowMessage(kDiskFullMessage);
        return -1;
    }
    return files->index;
}

bool CFrameStore::LoadPreviewBitmap(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap) {
    const bool small = context_.GetPreferences().Word(pref::kSmallPreviews) != 0;
    return loadBitmap(framePath(small ? CacheKind::SmallPreview : CacheKind::Preview, format, index), bitmap);
}

bool CFrameStore::LoadCroppedPreviewBitmap(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap) {
    const bool small = context_.GetPreferences().Word(pref::kSmallPreviews) != 0;
    return loadBitmap(framePath(small ? CacheKind::SmallCropped : CacheKind::Cropped, format, index), bitmap);
}

// Looks for the very file that LoadPreviewBitmap would open under the current preference, so the
// choice of size must stay the same in both. The other size may exist while this returns false.
bool CFrameStore::HasPreviewCache(FilmFormatCode format, std::int32_t index) {
    const bool small = context_.GetPreferences().Word(pref::kSmallPreviews) != 0;
    const fs::path path = framePath(small ? CacheKind::SmallPreview : CacheKind::Preview, format, index);
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

bool CFrameStore::LoadFrameImage(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap) {
    return LoadFrameImageEx(format, index, bitmap, kImageCropped | kImageFlip | kImageRotate);
}

// The order of the steps matters: the trimming rectangle is in view coordinates and fits only a
// bitmap that has already been flipped and then turned. Callers that ask for trimming therefore
// need the flip and rotate flags too whenever the frame has an orientation set.
bool CFrameStore::LoadFrameImageEx(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap,
                                   std::uint32_t flags) {
    const CFilmFrame* frame = frameAt(format, index);
    if (!frame) return false;
    const bool cropped = (flags & kImageCropped) != 0 && frame->IsPreviewCropped() != 0;
    if (!(cropped ? LoadCroppedPreviewBitmap(format, index, bitmap) : LoadPreviewBitmap(format, index, bitmap)))
        return false;
    if (flags & kImageFlip) bitmap.Flip(frame->flipH != 0, frame->flipV != 0);
    if (flags & kImageRotate) bitmap.Rotate(frame->rotation);
    if (flags & kImageTrim) {
        const Rect trim = frame->GetTrimRectInView();
        const BitmapSize size = bitmap.GetSize();
        // An empty rectangle, or one that covers the bitmap exactly, such as 0, 0, 600, 400 on a
        // 600 by 400 image, needs no cut. If the cut fails, the untrimmed bitmap is kept and the
        // load still counts as successful.
        if (!trim.isEmpty() && trim != Rect{0, 0, size.cx, size.cy}) {
            CDibBitmap part;
            if (part.CreateFromRect(bitmap, trim, trim, bitmap.GetBitsPerPixel())) bitmap = std::move(part);
        }
    }
    // Runs last so that the mean luminance is measured on the pixels that remain after trimming.
    // It uses the frame's working correction, not an entry of its history.
    if (flags & kImageCorrect)
        ApplyCorrectionToDib(IsColorFilm(frame->filmType), GetOutputBitDepth(), &bitmap, &bitmap,
                             MeanLuminance(&bitmap), frame->working);
    return true;
}

// Both sizes must be present, whereas HasPreviewCache looks at one.
bool CFrameStore::HasIndexCache(FilmFormatCode format, std::int32_t index) {
    std::error_code error;
    const fs::path full = framePath(CacheKind::Index, format, index);
    const fs::path small = framePath(CacheKind::SmallIndex, format, index);
    return !full.empty() && fs::exists(full, error) && fs::exists(small, error);
}

// True also when the placeholder was loaded, so the result does not tell whether an index image
// exists; HasIndexCache answers that.
bool CFrameStore::LoadIndexBitmap(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap) {
    if (loadBitmap(framePath(CacheKind::Index, format, index), bitmap)) return true;
    return bitmap.LoadResourceBitmap(IsApsFormat(format) ? kApsIndexPlaceholder : kIndexPlaceholder) != 0;
}

bool CFrameStore::LoadSmallIndexBitmap(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap) {
    if (loadBitmap(framePath(CacheKind::SmallIndex, format, index), bitmap)) return true;
    return bitmap.LoadResourceBitmap(IsApsFormat(format) ? kApsIndexPlaceholder : kIndexPlaceholder) != 0;
}

bool CFrameStore::LoadIndexThumbnail(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap) {
    const CFilmFrame* frame = frameAt(format, index);
    // The frame is checked first because LoadSmallIndexBitmap would hand out the placeholder even
    // for an index outside the list.
    if (!frame || !LoadSmallIndexBitmap(format, index, bitmap)) return false;
    bitmap.Flip(frame->flipH != 0, frame->flipV != 0);
    bitmap.Rotate(frame->rotation);
    return true;
}

Size CFrameStore::GetThumbnailSize(FilmFormatCode format, std::int32_t index) const {
    const CFilmFrame* frame = frameAt(format, index);
    return frame ? Size{frame->thumbWidth, frame->thumbHeight} : Size{};
}

// The best-effort flag is left at its default, since WriteIndexCacheFiles does not look at it.
std::optional<CacheBitmapFiles> CFrameStore::IndexCacheFiles(FilmFormatCode format, std::int32_t index) const {
    if (!frameAt(format, index) || !scanner_) return std::nullopt;
    CacheBitmapFiles files;
    files.index = index;
    files.full = framePath(CacheKind::Index, format, index);
    files.small = framePath(CacheKind::SmallIndex, format, index);
    files.smallSize = scanner_->GetIndexThumbnailSize(format);
    return files;
}

void CFrameStore::SetThumbnailSize(FilmFormatCode format, std::int32_t index, Size size) {
    FrameList* list = GetFrameList(format);
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size()) return;
    CFilmFrame& frame = *(*list)[static_cast<std::size_t>(index)];
    frame.thumbWidth = size.cx;
    frame.thumbHeight = size.cy;
}

bool CFrameStore::SaveIndexCache(FilmFormatCode format, std::int32_t index, const CDibBitmap& bitmap) {
    const auto files = IndexCacheFiles(format, index);
    if (!files) return false;
    const IndexCacheWritten written = WriteIndexCacheFiles(*files, bitmap, *scanner_);
    // The size is stored as soon as a reduced image was made, even if its file could not be
    // written; the return value reports the files.
    if (written.thumbnail) SetThumbnailSize(format, index, *written.thumbnail);
    return written.written;
}

// Anything but a 24-bit bitmap with pixels is left as it is, and so is the original when the new
// bitmap cannot be created. Each grey is the plain mean of the three channels, rounded down: 10,
// 20 and 31 give 61 / 3 = 20.
void CFrameStore::ConvertDibToGray8(CDibBitmap& bitmap) {
    if (bitmap.GetBitsPerPixel() != 24 || !bitmap.HasBits()) return;
    const BitmapSize size = bitmap.GetSize();
    std::array<ColourEntry, 256> greys{};
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        // Palette entry i is grey level i, so a pixel byte is directly its brightness.
        // ConvertDibGray8To24 depends on this.
        greys[static_cast<std::size_t>(i)] = {v, v, v, 0};
    }
    CDibBitmap grey;
    if (!grey.Create({size.cx, size.cy}, 8, nullptr, greys)) return;
    // Each bitmap steps by its own row length, because rows are padded to four bytes: at a width
    // of 5 the 24-bit row takes 16 bytes and the 8-bit row 8.
    for (int y = 0; y < size.cy; ++y) {
        const std::uint8_t* from = bitmap.GetBits() + static_cast<std::size_t>(y) * bitmap.GetRowBytes();
        std::uint8_t* to = grey.GetBits() + static_cast<std::size_t>(y) * grey.GetRowBytes();
        for (int x = 0; x < size.cx; ++x)
            to[x] = static_cast<std::uint8_t>((from[3 * x] + from[3 * x + 1] + from[3 * x + 2]) / 3);
    }
    bitmap = std::move(grey);
}

// Copies the pixel byte into all three channels without consulting the palette, so the 8-bit
// bitmap must have a plain grey ramp as its palette. A value of 20 becomes 20, 20, 20, which
// ConvertDibToGray8 turns back into 20.
void CFrameStore::ConvertDibGray8To24(CDibBitmap& bitmap) {
    if (bitmap.GetBitsPerPixel() != 8 || !bitmap.HasBits()) return;
    const BitmapSize size = bitmap.GetSize();
    CDibBitmap colour;
    if (!colour.Create({size.cx, size.cy}, 24)) return;
    for (int y = 0; y < size.cy; ++y) {
        const std::uint8_t* from = bitmap.GetBits() + static_cast<std::size_t>(y) * bitmap.GetRowBytes();
        std::uint8_t* to = colour.GetBits() + static_cast<std::size_t>(y) * colour.GetRowBytes();
        for (int x = 0; x < size.cx; ++x) to[3 * x] = to[3 * x + 1] = to[3 * x + 2] = from[x];
    }
    bitmap = std::move(colour);
}

} // namespace pexora::core
