// The frames of the loaded holder: one list per film format of the model (in the order of the
// model's format table), a default frame that stands in wherever no real frame fits, and the
// current frame; the correction history of the current frame; the scan-info caches and cache
// bitmaps that keep the frames over a restart. One object per program in the core context, used
// on the user-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/area/scan_job_store.h"
#include "app/core/frames/cache_bitmap_files.h"
#include "app/core/frames/film_frame.h"
#include "app/core/frames/main_window_commands.h"
#include "app/core/model/model_tables.h"
#include "app/core/scanner/scanner.h"

namespace pexora::core {

class CoreContext;
class CScanner;
class CDibBitmap;

// The dialog ids that mark a correction as changed.
namespace changer {
inline constexpr std::int32_t kCorrectionPage = 3004;
inline constexpr std::int32_t kHslPalette = 3012;
inline constexpr std::int32_t kIndexPage = 3013;
inline constexpr std::int32_t kToneCurvePalette = 3015;
inline constexpr std::int32_t kBalancePalette = 3029;
inline constexpr std::int32_t kVariationPalette = 3046;
inline constexpr std::int32_t kUnsharpPalette = 3047;
inline constexpr std::int32_t kSelectiveColourPalette = 3048;
} // namespace changer

using FrameList = std::vector<std::unique_ptr<CFilmFrame>>;

// Edits of the current frame's correction that are held outside the store and written into it a
// little later (the correction palettes gather a drag for a moment). The store has them written
// before anything makes another frame current, steps the history or drops frames, so that an
// edit lands on the frame and the history entry it was made on.
class PendingCorrectionEdits {
public:
    virtual ~PendingCorrectionEdits() = default;
    // Writes every pending edit into the current frame's working correction now.
    virtual void WritePendingEdits() = 0;
};

class CFrameStore {
public:
    explicit CFrameStore(CoreContext& context);
    ~CFrameStore();
    CFrameStore(const CFrameStore&) = delete;
    CFrameStore& operator=(const CFrameStore&) = delete;

    // ---- set-up ----
    // Remembers the scanner and the window that receives the check-out command (may be null),
    // creates the default frame and makes it current for '35mm'.
    void Init(CScanner& scanner, MainWindowCommands* mainWindow);
    // Writes the scan-info caches, then deletes every frame and the default frame.
    void Free();
    bool IsInitialised() const { return scanner_ != nullptr; }
    CScanner* GetScanner() const { return scanner_; }
    CJobStore& GetJobStore() { return jobs_; }
    // Who holds edits not yet written (null: nobody); it must outlive its registration.
    void SetPendingEdits(PendingCorrectionEdits* edits) { pendingEdits_ = edits; }

    // ---- lists ----
    // Position of the format in the model's format table; -1 when absent.
    std::int32_t FindFilmFormatIndex(FilmFormatCode format) const;
    FrameList* GetFrameList(FilmFormatCode format);
    const FrameList* GetFrameList(FilmFormatCode format) const;
    std::int32_t GetFrameCount(FilmFormatCode format) const;
    // List index of the frame with that number; -1 when none.
    std::int32_t FindFrameByNumber(FilmFormatCode format, std::int32_t number) const;
    // Frames per holder of the format, from the loaded holder and the HolderType preference.
    std::int32_t DefaultFrameCount(FilmFormatCode format);
    // Appends frame number index + 1 with the default job; null when the format has no list.
    CFilmFrame* AddFrame(std::int32_t index, FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type);
    // Deletes the format's frames and their index and preview cache bitmaps, then adds count
    // fresh frames (-1: DefaultFrameCount). The default frame becomes current (the stored
    // index stays as it was).
    void RebuildFrameList(FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type, std::int32_t count = -1);
    // As RebuildFrameList, then the first frames get the jobs of the old ones back, applied.
    void RebuildFramesKeepJobs(FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type,
                               std::int32_t count = -1);
    // Shrinks from the end or grows to DefaultFrameCount.
    void AdjustFrameCount(FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type);
    // Deletes the frame and its cache bitmaps; a deleted current frame leaves the default frame current.
    void DeleteFrame(FilmFormatCode format, std::int32_t index);
    void ReverseFrameOrder(FilmFormatCode format);
    bool IsFrameOrderReversed(FilmFormatCode format) const;

    // ---- current frame ----
    // In range: that frame. At or past the end of a list with frames: frame 0, index 0. Negative,
    // empty or no list: the default frame, the index kept as given.
    void SetCurrentFrame(FilmFormatCode format, std::int32_t index);
    std::int32_t GetCurrentFrameIndex() const { return currentIndex_; }
    CFilmFrame* GetCurrentFrame() const { return current_; }
    CFilmFrame* GetDefaultFrame() const { return defaultFrame_.get(); }
    // -1: the current frame when it is of that format, else frame 0, else the default frame. An
    // index in range: that frame. Anything else: the default frame.
    CFilmFrame* GetFrame(FilmFormatCode format, std::int32_t index);
    // The frame's working correction; -1 or out of range: the current frame's.
    CCorrectParam* GetWorkingCorrection(FilmFormatCode format, std::int32_t index);

    // ---- film and scanner questions ----
    FilmFormatCode GetFilmFormatCode(std::int32_t position) const;
    FilmTypeCode GetFilmTypeCode(std::int32_t position, std::int32_t typeIndex) const;
    std::int32_t FindFilmTypeIndex(FilmFormatCode format, FilmTypeCode type) const;
    static std::int32_t GlassFlagFromHolderIndex(std::int32_t holderIndex) { return holderIndex != 0 ? 1 : 0; }
    std::int32_t GetOutputBitDepth() const;
    bool IsStripHolder();
    bool IsStripFormat(FilmFormatCode format);
    bool HasNumberedFrames();
    static bool IsSlideFeeder(FilmFormatCode format) { return format == film::kSlideFeeder; }
    static bool IsApsFormat(FilmFormatCode format) { return format == film::kAps || format == film::kApsSleeve; }
    bool IsColorFilm(FilmTypeCode type) const;
    // The film of the format position on every frame of that format; the current index is kept.
    void SetFilmForFormat(std::int32_t position, std::int32_t holderIndex, std::int32_t typeIndex);
    // Waits until the scanner is idle; true (and the HolderType preference updated) when a strip
    // holder was swapped for a slide holder or back.
    bool CheckHolderTypeChanged();

    // ---- measurement flags ----
    void MarkExposureMeasured(FilmFormatCode format, std::int32_t number);
    void MarkFocusMeasured(FilmFormatCode format, std::int32_t number);
    bool AnyExposureMeasured(FilmFormatCode format) const;
    void ClearExposureMeasured(FilmFormatCode format);
    void ClearMeasurements(FilmFormatCode format);
    void SetExposureLock(FilmFormatCode format, bool on);
    bool IsExposureLocked(FilmFormatCode format) const;
    void ResetCorrections(FilmFormatCode format);
    void ResetGeometry(FilmFormatCode format);
    void ResetAllGeometry();
    // After the preview size preference changed.
    void RescaleFrameAreas();

    // ---- correction history of the current frame ----
    // The first call after a commit copies the current history entry into the working record
    // and sends the check-out command; later calls return the same record.
    CCorrectParam* CheckOutCorrection();
    void CommitCorrection();
    void MarkCorrectionChanged(std::int32_t dialogId, bool commitFirst);
    bool IsCorrectionChanged() const;
    void ClearCorrectionChanged();
    std::int32_t GetCorrectionChangedBy() const;
    bool CanUndo() const;
    bool CanRedo() const;
    bool UndoCorrection();
    bool RedoCorrection();
    std::int32_t GetSnapshotCount() const;
    std::int32_t NextSnapshotNumber();
    // Null (the name untouched) for an index outside the snapshots.
    const CCorrectParam* GetSnapshot(std::int32_t index, std::string* name) const;
    void AddSnapshot(std::unique_ptr<CCorrectParam> snapshot, std::string_view name);
    void RenameSnapshot(std::int32_t index, std::string_view name);
    void DeleteSnapshot(std::int32_t index);

    // ---- cache bitmaps: names and deletion (index -1: every frame of the format) ----
    std::filesystem::path GetCacheFolder() const;
    enum class CacheKind { Preview, SmallPreview, Cropped, SmallCropped, Index, SmallIndex };
    // The bitmap of that kind for a frame number; empty for a format without a file tag.
    std::filesystem::path CacheBitmapPath(CacheKind kind, FilmFormatCode format, std::int32_t number) const;
    void DeleteIndexCache(FilmFormatCode format, std::int32_t index);
    void DeletePreviewCache(FilmFormatCode format, std::int32_t index);
    void DeleteCroppedPreviewCache(FilmFormatCode format, std::int32_t index);
    void DeletePreviewCacheByNumber(FilmFormatCode format, std::int32_t number);
    void DeleteIndexCacheAt(FilmFormatCode format, std::int32_t index) { DeleteIndexCache(format, index); }
    void DeleteAllPreviewCaches();
    void DeleteApsPreviewCaches();

    // ---- scan-info caches ----
    std::filesystem::path ScanInfoPath(FilmFormatCode format) const;
    // Every frame of the format in natural order, through a temporary file renamed over the old
    // cache; the order flag goes into the preferences. False when the file was not replaced.
    bool SaveScanInfo(FilmFormatCode format);
    void SaveAllScanInfo();
    // Fresh frames, then as many records as the cache holds for them, up to the first bad one.
    void LoadScanInfo(FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type);
    // Per format position: the holder index and the film-type index (preference words 166-181
    // and 149-164).
    void LoadAllScanInfo(std::span<const std::int32_t> holderIndexes, std::span<const std::int32_t> typeIndexes);

    // ---- cache bitmaps (format, list index of the frame) ----
    // The list index of the frame, or -1; a preview that cannot be written shows the disk
    // message once.
    std::int32_t SavePreviewCache(FilmFormatCode format, std::int32_t number, const CDibBitmap& bitmap);
    // The files SavePreviewCache writes for a preview of that size of the frame with that number
    // (the cropped ones when its preview is cropped); none when there is no such frame or no scanner.
    std::optional<CacheBitmapFiles> PreviewCacheFiles(FilmFormatCode format, std::int32_t number, Size size) const;
    bool LoadPreviewBitmap(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap);
    bool LoadCroppedPreviewBitmap(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap);
    bool HasPreviewCache(FilmFormatCode format, std::int32_t index);
    // The cropped preview when the frame has one, else the preview; flipped and turned.
    bool LoadFrameImage(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap);
    enum FrameImageFlags : std::uint32_t {
        kImageCropped = 1, kImageTrim = 2, kImageRotate = 4, kImageFlip = 8, kImageCorrect = 0x40,
    };
    // Applied in the order: cropped preview, flips, rotation, trimming, correction.
    bool LoadFrameImageEx(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap, std::uint32_t flags);
    bool HasIndexCache(FilmFormatCode format, std::int32_t index);
    // The cached file, else the placeholder bitmap (1004 for APS, 1003 otherwise).
    bool LoadIndexBitmap(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap);
    bool LoadSmallIndexBitmap(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap);
    // The small index image flipped and turned (the gallery's item).
    bool LoadIndexThumbnail(FilmFormatCode format, std::int32_t index, CDibBitmap& bitmap);
    Size GetThumbnailSize(FilmFormatCode format, std::int32_t index) const;
    // Writes the index image (24 bits) and its reduction, whose size becomes the thumbnail size.
    // False when either file could not be written.
    bool SaveIndexCache(FilmFormatCode format, std::int32_t index, const CDibBitmap& bitmap);
    // The files SaveIndexCache writes for the frame at that list index; none outside the list.
    std::optional<CacheBitmapFiles> IndexCacheFiles(FilmFormatCode format, std::int32_t index) const;
    // The size of the frame's reduced index image, as the gallery lays it out.
    void SetThumbnailSize(FilmFormatCode format, std::int32_t index, Size size);

    // 24 bits to 8-bit grey ((b + g + r) / 3); other depths stay.
    static void ConvertDibToGray8(CDibBitmap& bitmap);
    // 8 bits to 24 bits, the pixel value in all three bytes (the colour table is not consulted).
    static void ConvertDibGray8To24(CDibBitmap& bitmap);

private:
    FrameList* listAt(std::int32_t position);
    CFilmFrame* frameWithNumber(FilmFormatCode format, std::int32_t number);
    void deleteCaches(FilmFormatCode format, std::int32_t index, std::initializer_list<CacheKind> kinds);
    const CFilmFrame* frameAt(FilmFormatCode format, std::int32_t index) const;
    std::filesystem::path framePath(CacheKind kind, FilmFormatCode format, std::int32_t index) const;
    bool loadBitmap(const std::filesystem::path& path, CDibBitmap& bitmap) const;
    void sendCheckOut();
    void writePendingEdits();

    CoreContext& context_;
    CScanner* scanner_ = nullptr;
    MainWindowCommands* mainWindow_ = nullptr;
    PendingCorrectionEdits* pendingEdits_ = nullptr;
    bool writingPendingEdits_ = false;
    std::array<FrameList, kFormatSlots> lists_;
    std::unique_ptr<CFilmFrame> defaultFrame_;
    CFilmFrame* current_ = nullptr;
    std::int32_t currentIndex_ = 0;
    CJobStore jobs_;
};

// The file tag of a format in the cache names ("135" for '35mm'); empty for other formats.
std::string_view FilmFormatTag(FilmFormatCode format);
// Deletes the file when the path is not empty and it exists; failures are ignored.
void DeleteFileIfExists(const std::filesystem::path& path);

} // namespace pexora::core
