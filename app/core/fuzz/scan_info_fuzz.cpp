// A scan-info cache: loaded into fresh frames, it gives each frame either its record, read whole,
// or its defaults, never part of a record. Every frame after the load belongs to its list's film
// (format, a film type the format offers), has flips of 0 or 1, a quarter-turn rotation, a job
// name of valid UTF-8 and a one-entry history; saved and loaded again the frames write the same
// records.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "app/core/fuzz/scan_info_store.h"
#include "platform/file_mapping.h"

using namespace pexora::core;

namespace {

fuzz::Store& store() {
    static fuzz::Store s;
    return s;
}

std::vector<std::vector<std::uint8_t>> records(CFrameStore& frames) {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& frame : *frames.GetFrameList(film::k35mm)) out.push_back(frame->WriteRecord());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFrameStore& frames = store().context.frames();
    const CoreContext& context = store().context;
    const std::filesystem::path cache = frames.ScanInfoPath(film::k35mm);
    std::filesystem::create_directories(cache.parent_path());
    FUZZ_EXPECT(pexora::platform::writeFileAtomically(cache, std::span(data, size)));
    frames.LoadScanInfo(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    const FrameList& list = *frames.GetFrameList(film::k35mm);
    FUZZ_EXPECT(list.size() == 6);
    for (const auto& frame : list) {
        FUZZ_EXPECT(frame->filmFormat == film::k35mm);
        FUZZ_EXPECT(OffersFilmType(context.modelConfig, frames.FindFilmFormatIndex(film::k35mm), frame->filmType));
        FUZZ_EXPECT(frame->glass == 0 || frame->glass == 1);
        FUZZ_EXPECT((frame->flipH == 0 || frame->flipH == 1) && (frame->flipV == 0 || frame->flipV == 1));
        FUZZ_EXPECT(frame->rotation % 90 == 0 && frame->rotation >= 0 && frame->rotation < 360);
        FUZZ_EXPECT(fuzz::IsValidUtf8(frame->GetJobName()) && frame->GetJobName().size() <= 255);
        FUZZ_EXPECT(frame->history.size() == 1 && frame->historyIndex == 0);
    }
    const auto loaded = records(frames);
    FUZZ_EXPECT(frames.SaveScanInfo(film::k35mm));
    frames.LoadScanInfo(film::k35mm, film::kWithoutGlass, film::kColourPositive);
    FUZZ_EXPECT(records(frames) == loaded);
    store().library.clearCalls();   // what the scanner was asked need not pile up over the run
    return 0;
}
