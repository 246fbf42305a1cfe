// One frame of the loaded holder: its film, scan job and scan settings, the correction being
// edited with its undo history and snapshots, the thumbnail size, the displayed orientation and
// the grain-check area. It converts rectangles between the displayed preview (flipped, then
// turned) and the unturned preview image in which scan areas live, and reads and writes its
// 10,966-byte record of the scan-info caches and the wizard settings files. The easy program
// writes a 10,886-byte record without the exposure values and never reads one back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/area/frame_setting.h"
#include "app/core/correction/correct_param.h"
#include "app/core/util/geometry.h"
#include "app/core/util/record_fields.h"
#include "platform/bytes.h"

namespace pexora::core {

class CScanner;
class CJobStore;

// Any angle as 0, 90, 180 or 270: the positive remainder of 360, rounded down to a quarter turn.
std::int32_t NormaliseRotation(std::int32_t degrees);

// Mode of SetGemAreaFromView that never moves the area when it is cut.
inline constexpr std::int32_t kGemAreaNoShift = 0x1111;
// Output pixels a grain-check area may cover in either direction.
inline constexpr double kGemAreaLimit = 1024.0;

class CFilmFrame {
public:
    static constexpr std::size_t kRecordSize = 10966;
    static constexpr std::size_t kRecordSizeWithoutExposure = 10886;
    static constexpr std::int16_t kJobNameMaximum = 255;

    CFilmFrame(CScanner& scanner, std::int32_t number, FilmFormatCode format, std::int32_t glassFlag,
               FilmTypeCode type);
    // Copies what CopyFrom copies; the history stays empty (copies only hold settings).
    CFilmFrame(const CFilmFrame& other);
    CFilmFrame& operator=(const CFilmFrame&) = delete;
    virtual ~CFilmFrame() = default;

    // Film, job, setting, working correction, thumbnail size, orientation, edit state and the
    // grain-check area; the snapshots are emptied and their counter set to 0, the history is
    // left as it is.
    void CopyFrom(const CFilmFrame& other);

    void SetFilm(FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type);
    void SetJob(std::int32_t category, std::string_view name);
    void SetJobCategory(std::int32_t category) { jobCategory = category; }
    void SetJobName(std::string_view name) { jobName.Assign(name); }
    const std::string& GetJobName() const { return jobName.text; }
    // The frame's job into its scan area; the film's default area when the job cannot be read.
    void ApplyJob(const CJobStore& jobs);
    // The size settings of a loaded job (the area's size fields, the preview geometry and the
    // position words); the frame's film codes, model type, preview flags and exposure area stay.
    // The scan position is recalculated.
    void ApplyJobSettings(const CFrameSetting& job);
    // The size settings and exposure adjustment of another frame's setting.
    void SetJobSettings(const CFrameSetting& other);

    CFrameSetting& GetScanSetting() { return setting; }
    const CFrameSetting& GetScanSetting() const { return setting; }
    void ResetGeometry() { setting.ResetGeometry(); }
    CFrameSetting& MarkPreviewCropped();
    void SetPreviewInfo(const PreviewImageInfo& info);
    std::int32_t IsPreviewCropped() const { return setting.IsPreviewCropped(); }
    CExposureAdjust GetExposure() const { return setting.exposure; }
    void SetExposure(const CExposureAdjust& exposure) { setting.exposure = exposure; }
    // " 7", "12".
    std::string GetNumberText() const;
    std::int32_t Number() const { return setting.frameNumber; }

    // ---- orientation ----
    void GetOrientation(std::int32_t* rotationOut, std::int32_t* flipHOut, std::int32_t* flipVOut) const;
    // The thumbnail size is swapped when the turn changes by an odd number of quarter turns. A
    // flip is on for any nonzero value and kept as 1.
    void SetOrientation(std::int32_t degrees, std::int32_t horizontal, std::int32_t vertical);
    void Rotate(std::int32_t degrees);
    // In view terms: on a frame shown turned by 90 or 270 a displayed horizontal flip mirrors the
    // image vertically.
    void Flip(bool horizontal, bool vertical);

    // ---- rectangles between the view and the image ----
    Rect ImageToViewRect(Rect r) const;
    // An empty rectangle gives the whole image unless allowEmpty.
    Rect ViewToImageRect(Rect r, bool allowEmpty) const;
    Point ViewToImagePoint(std::int32_t x, std::int32_t y) const;
    Rect GetTrimRect() const;
    void SetTrimRect(const Rect& image);
    Rect GetTrimRectInView() const { return ImageToViewRect(GetTrimRect()); }
    Rect GetGemAreaInView() const { return ImageToViewRect(gemArea); }
    Rect GetAeRectInView() const;
    void SetAeRectFromView(const Rect& view);
    // A trimming rectangle dragged in the view with one of the size handles (edit kinds 10-19);
    // with the output size locked the calculated rectangle is anchored on the handle's far sides.
    void DragTrimRect(std::int32_t mode, const Rect& view);
    void ResetGemArea();
    // Never more than 1024 output pixels either way; a cut keeps the far edge of the old area
    // unless mode is kGemAreaNoShift.
    void SetGemAreaFromView(const Rect& view, std::int32_t mode);

    // ---- correction history ----
    void ResetCorrectionHistory();
    void DeleteHistoryAndSnapshots();
    // The history entry at historyIndex. A history that lost its entries (a copy holds none) starts
    // again from the working correction, and an index past its end points at its last entry.
    CCorrectParam& CurrentHistoryEntry();

    // ---- the cache record, in the form of the program's profile ----
    std::size_t RecordSize() const;
    void Write(bytes::Writer& out) const;
    std::vector<std::uint8_t> WriteRecord() const;
    // Whether a record's film (format, glass flag, type) may land in this frame.
    using FilmCheck = std::function<bool(FilmFormatCode, std::int32_t glass, FilmTypeCode)>;
    // False, the frame unchanged, when a field is short or the record's film does not pass the
    // check, and always for a form that is never read back. Flip flags are read as 0 or 1.
    bool Read(bytes::Reader& in, const FilmCheck& filmFits = {});

    FilmFormatCode filmFormat;
    std::int32_t glass;
    FilmTypeCode filmType;
    CCountedStringField jobName{kJobNameMaximum};
    std::int32_t jobCategory = 0;
    CFrameSetting setting;
    CCorrectParam working;
    std::int32_t thumbWidth = 0, thumbHeight = 0;
    std::int32_t flipH = 0, flipV = 0;
    std::int32_t rotation = 0;
    std::vector<CCorrectParam> history;
    std::int32_t checkedOut = 0, changed = 0;
    std::int32_t changedBy = 0;
    std::int32_t historyIndex = 0;
    std::int32_t nextSnapshotNumber = 1;
    std::vector<CCorrectParam> snapshots;
    std::vector<std::string> snapshotNames;
    Rect gemArea;

private:
    std::int32_t imageWidth() const { return setting.area.guiWidth; }
    std::int32_t imageHeight() const { return setting.area.guiHeight; }
    bool turnedSideways() const { return rotation % 180 != 0; }
    CScanner* scanner_;
};

} // namespace pexora::core
