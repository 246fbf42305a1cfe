// The scanner library's side of the restoration kit, for the kit's tests: the pool and its
// three callbacks, the row callbacks over the full image, row blocks, work files and the
// statistics image, the statistics and restoration workers, and the line side that feeds and
// drains their queues. The driver counts every breach of the rules the library relies on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kits/tests/blocking_queue.h"
#include "kits/tests/kit_library.h"
#include "pexora/kit_records.h"

namespace pexora::kits::testing {

struct DragKitApi {
    DragLoadProc load;
    DragUnloadProc unload;
    DragVersionProc version;
    DragNewProc create;
    DragDeleteProc destroy;
    DragInitProc init;
    DragSetStatisticsImageInfoProc setStatisticsImageInfo;
    DragBeginProc begin;
    DragEndProc end;
    DragAbortProc abort;
    DragProcessProc process;
    DragCompleteProc complete;
    DragSetAvailableInputRowProc setAvailableInputRow;
};

// A kit file loaded and bound by name, with one engine.
class DragKit {
public:
    DragKit(const char* file, int variant);
    ~DragKit();
    DragKit(const DragKit&) = delete;
    DragKit& operator=(const DragKit&) = delete;

    const KitLibrary& library() const { return library_; }

    DragKitApi api{};
    DragHandle handle = nullptr;

private:
    KitLibrary library_;
};

// The status a failed kit call becomes.
int mapDragError(int32_t result, int32_t detail);

// An interleaved 3 x 16-bit image.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> samples;

    std::uint16_t& at(int x, int y, int c) {
        return samples[(static_cast<std::size_t>(y) * width + x) * 3 + c];
    }
    std::uint16_t at(int x, int y, int c) const {
        return samples[(static_cast<std::size_t>(y) * width + x) * 3 + c];
    }
};

// Where the driver makes a callback fail, and with which answer.
struct InjectedFailure {
    int mode = -1;         // the image mode whose callback fails
    bool onSupply = true;  // supply or accept
    int32_t answer = 0;
};

struct PassOptions {
    int bitsPerSample = 16;
    bool colourRestoration = false;
    int colourLevel = 50;
    bool grainReduction = false;
    int grainLevel = 50;
    std::uint16_t fullResolution = 4000;
    int reduction = 2;                          // R of the statistics pass
    std::optional<std::uint32_t> poolBytes;     // default: what the kit asked for + 5 MiB
    InjectedFailure failure;
    bool stallLineSide = false;                 // the line side never delivers input rows
    std::chrono::milliseconds stopAfter{-1};    // a stop request after this time
};

class DragDriver {
public:
    DragDriver(DragKit& kit, PassOptions options) : kit_(kit), options_(options) {}

    // The statistics pass over `full` (the frame at full resolution); 0 or a status.
    int runStatistics(const RgbImage& full);
    // The restoration pass over `crop`, with the statistics image of the last statistics pass;
    // the restored rows land in `restored`.
    int runRestoration(const RgbImage& crop);

    std::vector<std::uint16_t> statisticsImage;  // e x f samples, planar
    int statisticsWidth = 0;
    int statisticsHeight = 0;
    RgbImage restored;
    std::atomic<int> violations{0};  // counted by the line side and the worker's callbacks
    int poolAllocations = 0;  // of the last pass
    int poolQueries = 0;
    bool poolEmptyAfterEnd = false;
    std::uint32_t askedMinimum = 0;

    struct Image;  // one image's row exchange

private:
    int statisticsWorker(Image& frame, Image& statistics);
    int restorationWorker(Image& input, Image& work, Image& statistics, Image& output);
    int drive(DragMainRecord& record, DragAnswer& answer, Image* statisticsOut);

    DragKit& kit_;
    PassOptions options_;
    std::vector<std::uint16_t> workImage_;
    std::atomic<bool> stop_{false};
    std::unique_ptr<std::uint8_t[]> poolBlock_;
};

}  // namespace pexora::kits::testing
