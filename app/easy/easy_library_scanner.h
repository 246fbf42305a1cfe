// The scanner of the easy program: the library scanner with the rules of this program's build.
// It serves one model (type 9) with two film formats, never a slide feeder, and keeps no busy
// flag: actions go to the library without a state query first, the initialisation is one action
// without polling, and jobs carry no exposure adjustment. Negative film always gets automatic
// exposure.
#pragma once

#include "app/core/scanner/library_scanner.h"

namespace pexora::core {

class CEasyLibraryScanner final : public CLibraryScanner {
public:
    using CLibraryScanner::CLibraryScanner;

    // QFSAction at once; on 45 the set-up hook still runs.
    std::int32_t DoAction(ActionRequest& request) override { return CallAction(request); }
    // One initialise action; a failure is shown. False when the holder must come out or the
    // front door be closed first.
    bool Initialize() override;
    // Nothing to wait for: no action runs while the wizard asks.
    std::int32_t WaitUntilIdle(bool) override { return 1; }
    // Always from a fresh state block.
    std::int32_t GetHolderKind() override;
    bool UsesAutoExposure(const CFrameSetting& frame) override;
    // Both formats of this program are strips, so every output file carries its frame number.
    bool IsStripFormat(FilmFormatCode format) override;

protected:
    bool HolderFitsFilmFormat() override { return true; }
    void FinishJob(ScanJobParams& p) override;
    bool RefreshesAreaForGeometry() const override { return false; }
};

} // namespace pexora::core
