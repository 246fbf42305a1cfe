/*
 * Replaces the shared scanner rules for initialising, holder kind, automatic exposure, strip
 * formats and job parameters. Film questions are answered from the frame's own type first, then
 * from the film in effect and the preferences.
 */
#include "app/easy/easy_library_scanner.h"

#include "app/core/area/frame_setting.h"
#include "app/core/core_context.h"
#include "app/core/scanner/scanner_errors.h"

namespace pexora::core {

bool CEasyLibraryScanner::Initialize() {
    ActionRequest request{ACTION_INITIALIZE, nullptr, nullptr, 0};
    const std::int32_t status = DoAction(request);
    if (status != STATUS_OK) ShowScannerError(context_, status, kBoxOk);
    // Just these two states stop the caller; another failure has been shown above and still counts
    // as initialised.
    return status != STATUS_REMOVE_HOLDER && status != STATUS_CLOSE_FRONT_DOOR;
}

std::int32_t CEasyLibraryScanner::GetHolderKind() {
    queryState();
    const std::int32_t kind = state().holderKind;
    // A code outside the range from strip to slide feeder is reported as no holder.
    return kind >= HOLDER_STRIP && kind <= HOLDER_SLIDE_FEEDER ? kind : HOLDER_NONE;
}

bool CEasyLibraryScanner::UsesAutoExposure(const CFrameSetting& frame) {
    const FilmTypeCode frameType = frame.area.GetFilmType();
    if (IsNegativeFilmType(frameType, this)) return true;
    // Positive film that is not colour gets none; colour positives follow the preference unless an
    // extra film type is in effect.
    if (!IsColorFilmType(frameType, this)) return false;
    const FilmTypeCode inUse = GetEffectiveFilmType();
    return inUse != film::kColourExtra && inUse != film::kMonoExtra &&
           context_.GetPreferences().Word(pref::kAutoExposurePositive) != 0;
}

bool CEasyLibraryScanner::IsStripFormat(FilmFormatCode format) { return format == film::k35mm || format == film::kAps; }

void CEasyLibraryScanner::FinishJob(ScanJobParams& p) {
    // No exposure adjustment, no preview flag and no grain check area in this program.
    for (double& value : p.exposure) value = 0;
    p.keepCache = 0;
    p.isPreview = 0;
    p.gemCheckArea = 0;
}

} // namespace pexora::core
