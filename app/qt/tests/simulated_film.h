// A loaded film for the windows' tests and screenshots: a simulated model-3 scanner holding a
// strip of 35 mm frames behind lib/libQFSLib.so and the real device layer and transport, the
// program's core context with its frame store in a home folder of its own, and the index scan
// and previews run by the core's own progress operations without windows (the calling thread
// plays the user-interface thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/core/core_context.h"
#include "app/core/film/film_codes.h"
#include "app/core/frames/frame_store.h"
#include "app/core/scanner/library_scanner.h"
#include "app/qt/gallery/gallery_model.h"

namespace pexora::qt::testing {

class SimulatedFilm {
public:
    static constexpr core::FilmFormatCode kFormat = core::film::k35mm;

    explicit SimulatedFilm(int frames = 6);
    ~SimulatedFilm();
    SimulatedFilm(const SimulatedFilm&) = delete;
    SimulatedFilm& operator=(const SimulatedFilm&) = delete;

    // False with the reason in Error() when the scanner could not be opened.
    bool Connected() const { return scanner_ != nullptr; }
    const std::string& Error() const { return error_; }

    // The index scan of the whole strip: every frame gets its index cache bitmaps.
    bool IndexScan();
    // The preview of the frame at that list index, kept as the frame's preview cache.
    bool Preview(std::int32_t index);

    core::CoreContext& Context();
    core::CFrameStore& Store();
    // The gallery's label-only items take their thumbnails and sizes from the frame store, as on
    // the index page; item i shows frame i modulo the frames scanned. onLoad hears of each load.
    void SupplyThumbnails(ui::GalleryModel& gallery, std::function<void(std::int32_t index)> onLoad = {});
    core::CLibraryScanner& Scanner() { return *scanner_; }

private:
    struct Stack;
    std::unique_ptr<Stack> stack_;
    core::CLibraryScanner* scanner_ = nullptr;
    std::string error_;
};

} // namespace pexora::qt::testing
