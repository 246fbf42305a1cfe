/*
 * Plays the host for a kit library bound at run time and runs a statistics or a restoration pass
 * against it, noting broken rules in violations. The kit's row callbacks land in an Image, whose
 * mode picks the source or target of the samples, while the pool callbacks work on one module-wide
 * state. drive() makes the kit calls on a worker thread; the thread that called runStatistics or
 * runRestoration acts as the line side and trades row blocks with it through blocking queues. A
 * statistics pass fills statisticsImage and its size, which a later restoration pass on the same
 * driver reads. The stop_ flag ends waits on the worker side and, in a restoration, the line
 * side's loop.
 */
#include "kits/tests/drag_driver.h"

#include <algorithm>
#include <array>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

namespace pexora::kits::testing {

using namespace std::chrono_literals;

namespace {

// Status for a stop noticed between two process calls; mapDragError gives the same number for
// detail 4.
constexpr int kStopped = 8;
constexpr std::uint64_t kPoolReserve = 5242880;  // 5 MiB kept back by the library's planner
// Rows at the bottom of the image that stay readable after their block has gone back: for 100 rows
// these are rows 52 to 99.
constexpr int kRingRows = 48;
constexpr int kPieces = 4;
// Input and output blocks differ in length, so their edges fall on different rows and neither side
// can count on matching blocks.
constexpr int kInputPieceRows = 37;
constexpr int kOutputPieceRows = 29;

// Module-wide pool state, as in the library: the pool callbacks carry no context.
struct PoolEntry {
    // Set to 0 when the block is released; the entry itself stays in the table.
    std::uintptr_t address;
    // Outlives the release of a block that isn't the last one, because the offsets of later blocks
    // are found by adding up these sizes.
    std::uint32_t size;
};

struct PoolState {
    std::array<PoolEntry, 20> entries{};
    // Equals the sum of the entries' sizes, and so is the offset of the next new block.
    std::uint64_t used = 0;
    // Grows with each new block and goes down only when loadPool resets the state, so released
    // entries still use up the table.
    int count = 0;
    std::uint64_t free = 0;
    std::uintptr_t base = 0;
    // Read by drive() after the trial init to size the real pool.
    std::uint32_t lastMinimum = 0;
    std::uint32_t lastPreferred = 0;
    int allocations = 0;
    int queries = 0;
    int violations = 0;
    // True only around drive()'s init calls; a query at another time counts as a violation.
    bool inInit = false;
};

PoolState g_pool;

// Clears the counters along with the table, so figures from the trial init don't mix with those of
// the real one.
void loadPool(std::uintptr_t base, std::uint64_t free) {
    g_pool = PoolState{};
    g_pool.base = base;
    g_pool.free = free;
}

// Hands out fresh space from the end first and looks for a released block only when that runs out.
// With 100 bytes, requests for 60 and 30 get offsets 0 and 60 and leave 10; once the 60 is
// released, a request for 40 doesn't fit in 10 and gets offset 0 again.
int32_t poolAlloc(void** out, std::uint32_t size) {
    // Refused requests count too.
    ++g_pool.allocations;
    if (size <= g_pool.free) {
        if (g_pool.count == static_cast<int>(g_pool.entries.size())) return 1;
        const std::uintptr_t address = g_pool.base + g_pool.used;
        g_pool.used += size;
        g_pool.free -= size;
        g_pool.entries[static_cast<std::size_t>(g_pool.count++)] = {address, size};
        *out = reinterpret_cast<void*>(address);
        return 0;
    }
    // Running sum of the sizes passed so far, which gives back the offset a released entry had,
    // since its address was overwritten with 0.
    std::uint64_t before = 0;
    for (int i = 0; i < g_pool.count; ++i) {
        auto& e = g_pool.entries[static_cast<std::size_t>(i)];
        // The released block must be strictly larger: one of 60 bytes serves a request for 59 but
        // not for 60. It isn't split, and the entry keeps its full size.
        if (e.address == 0 && e.size > size) {
            e.address = g_pool.base + before;
            *out = reinterpret_cast<void*>(e.address);
            return 0;
        }
        before += e.size;
    }
    return 1;
}

// Only the last entry gives its bytes back at once; others do so when no block is left in use.
// With 60 and 30 taken from 100, releasing the 60 leaves 10 free; releasing the 30 makes it 40,
// and the sweep then adds the 60 to reach 100.
int32_t poolFree(void* address) {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    // Stays 1 when the address isn't in the table.
    int32_t result = 1;
    for (int i = 0; i < g_pool.count; ++i) {
        auto& e = g_pool.entries[static_cast<std::size_t>(i)];
        if (e.address != a) continue;
        if (i == g_pool.count - 1) {
            g_pool.used -= e.size;
            g_pool.free += e.size;
            // Zeroed so that the sweep below doesn't add the same bytes a second time.
            e.size = 0;
        }
        e.address = 0;
        result = 0;
        break;
    }
    if (std::none_of(g_pool.entries.begin(), g_pool.entries.begin() + g_pool.count,
                     [](const PoolEntry& e) { return e.address != 0; })) {
        for (int i = 0; i < g_pool.count; ++i) {
            g_pool.free += g_pool.entries[static_cast<std::size_t>(i)].size;
            g_pool.entries[static_cast<std::size_t>(i)].size = 0;
        }
        g_pool.used = 0;
    }
    return result;
}

// Grants the largest of the three sizes that fits, or something between minimum and preferred;
// answers 1 and leaves granted alone when even the minimum doesn't fit.
int32_t poolQuery(std::uint32_t minimum, std::uint32_t preferred, std::uint32_t maximum,
                  std::uint32_t* granted) {
    ++g_pool.queries;
    if (!g_pool.inInit) ++g_pool.violations;  // the pool is planned before the pass runs
    g_pool.lastMinimum = minimum;
    g_pool.lastPreferred = preferred;
    // Between minimum and preferred, the reserve is held back only if more than the minimum
    // remains. For a minimum of 10 MiB and a preferred size of 30 MiB, 20 MiB free grants 15 MiB,
    // while exactly 15 MiB free grants 10 MiB.
    if (g_pool.free >= maximum) *granted = maximum;
    else if (g_pool.free >= preferred) *granted = preferred;
    else if (g_pool.free >= minimum) *granted = static_cast<std::uint32_t>(
        g_pool.free > kPoolReserve + minimum ? g_pool.free - kPoolReserve : minimum);
    else return 1;
    return 0;
}

bool poolEmpty() {
    return g_pool.used == 0 &&
           std::none_of(g_pool.entries.begin(), g_pool.entries.begin() + g_pool.count,
                        [](const PoolEntry& e) { return e.address != 0; });
}

// A block of rows passed to the worker. In a statistics pass it carries no samples and its
// lineCount merely releases more of the full image; in a restoration buffer holds interleaved
// rows.
struct StageRow {
    int32_t pixelsPerLine = 0;
    int32_t lineCount = 0;
    std::uint16_t firstLine = 0;
    std::uint16_t* buffer = nullptr;
    std::uint8_t last = 0;
};

// A finished output block; its buffer belongs to the line side until it is pushed back to
// outputFree.
struct RestoredRows {
    int32_t pixelsPerLine = 0;
    int32_t lineCount = 0;
    std::uint16_t* buffer = nullptr;
};

DragImageDesc describe(void* context, int width, int height, int channels, int x0, int y0,
                       int x1, int y1) {
    // The initialiser is positional and puts x1 ahead of x0 but y0 ahead of y1, so the order must
    // not be tidied up.
    return DragImageDesc{context, width, height, channels, x1, x0, y0, y1};
}

}  // namespace

// The context object behind the row callbacks. The kit is given its raw address, so it has to live
// until the worker has finished.
struct DragDriver::Image {
    DragDriver* driver = nullptr;
    int mode = 0;
    int width = 0;
    int height = 0;
    int channels = 3;
    int bits = 16;
    // The driver keeps samples at 16-bit scale and the kit sees them at the chosen depth. At 12
    // bits the shift is 4: 65535 is supplied as 4095, and an accepted 4095 is stored as 65520.
    int shift() const { return 16 - bits; }

    // mode 0: the full image, released by row records
    const RgbImage* full = nullptr;
    int reduction = 1;
    // Running total in rows of the unreduced image.
    int fullRowsAvailable = 0;
    // modes 1 and 3: a planar file
    std::vector<std::uint16_t>* file = nullptr;
    // mode 2: row blocks from the line side; the ring of the image's last rows
    BlockingQueue<StageRow>* rows = nullptr;
    BlockingQueue<std::uint16_t*>* inputFree = nullptr;
    std::optional<StageRow> current;
    // Copies keyed by image row, not pointers, because the block buffers are refilled by the line
    // side.
    std::map<int, std::vector<std::uint16_t>> ring;
    // mode 4: row blocks to the line side
    BlockingQueue<std::uint16_t*>* outputFree = nullptr;
    BlockingQueue<RestoredRows>* output = nullptr;
    int linesPerPiece = 0;
    // The output buffer being filled, null between blocks. It and heldRows carry over from one
    // callback to the next.
    std::uint16_t* held = nullptr;
    int heldRows = 0;
    // Steps by one per accepted row and isn't realigned after a mismatch, so one skipped row makes
    // the following rows count as violations too.
    int nextOutputRow = 0;

    // Waits in half-second slices so that stop_ is noticed even if nothing arrives. A value that
    // is ready is taken before the flag is looked at; 4 means stopped.
    template <class T>
    int32_t wait(BlockingQueue<T>& queue, T& into) {
        for (;;) {
            if (auto v = queue.popFor(500ms)) {
                into = *v;
                return 0;
            }
            if (driver->stop_.load()) return 4;
        }
    }

    // Windows are half-open, and an empty one is refused.
    bool validWindow(const DragRowWindow& w) const {
        return w.columnStart >= 0 && w.columnStart < w.columnEnd && w.columnEnd <= width &&
               w.rowStart >= 0 && w.rowStart < w.rowEnd && w.rowEnd <= height;
    }

    // Returns the failure the options ask for if it is aimed at this mode and direction, otherwise
    // 0 for carrying on.
    int32_t injected(bool supply) const {
        const auto& f = driver->options_.failure;
        return f.mode == mode && f.onSupply == supply ? f.answer : 0;
    }

    // Fills the kit's buffer plane by plane, packed to the window's size. Answers 2 for a bad
    // window, 4 for a stop, 5 for a row no longer kept, or the injected failure.
    int32_t supply(const DragRowWindow& w, std::uint16_t* to) {
        if (!validWindow(w)) {
            ++driver->violations;
            return 2;
        }
        // Comes after the window check, so a bad window is still counted when a failure is
        // injected.
        if (const int32_t f = injected(true)) return f;
        const int columns = w.columnEnd - w.columnStart;
        const auto plane = static_cast<std::size_t>(w.rowEnd - w.rowStart) * columns;
        for (int y = w.rowStart; y < w.rowEnd; ++y) {
            const std::size_t r = static_cast<std::size_t>(y - w.rowStart);
            // Left null in the file modes, which makes the copy below read the planar file
            // instead.
            const std::uint16_t* pixels = nullptr;  // interleaved rows (modes 0 and 2)
            int step = 1;
            if (mode == 0) {
                // Row y is ready once the released rows, divided by the reduction, exceed y. At a
                // reduction of 4 the first 100 rows cover y up to 24; row 25 waits for the next
                // block.
                while (fullRowsAvailable / reduction <= y) {
                    StageRow record;
                    if (wait(*rows, record)) return 4;
                    fullRowsAvailable += record.lineCount;
                }
                // Reduces by picking every reduction-th row and column, without averaging.
                pixels = &full->samples[static_cast<std::size_t>(reduction * y) * full->width * 3];
                step = reduction;
            } else if (mode == 2) {
                if (const int32_t r2 = rowFromBlocks(y, pixels)) return r2;
            }
            for (int c = 0; c < channels; ++c)
                for (int x = w.columnStart; x < w.columnEnd; ++x) {
                    const std::uint16_t s = pixels != nullptr
                        ? pixels[static_cast<std::size_t>(x) * step * 3 + c]
                        : (*file)[(static_cast<std::size_t>(c) * height + y) * width + x];
                    // For columns 10 to 14 and rows 5 to 8 a plane has 12 samples, so channel 1 at
                    // x 11, y 6 goes to 12 + 4 + 1 = 17.
                    to[c * plane + r * columns + (x - w.columnStart)] =
                        static_cast<std::uint16_t>(s >> shift());
                }
        }
        return 0;
    }

    // Strictly forward through the blocks; only the image's last rows may be read again.
    int32_t rowFromBlocks(int y, const std::uint16_t*& pixels) {
        // Asking for a row past the current block gives that block up for good, along with blocks
        // skipped on the way.
        while (!current || y >= current->firstLine + current->lineCount) {
            // Handed back before waiting, so that the line side has a buffer to refill; holding it
            // could leave both sides waiting.
            if (current) inputFree->push(current->buffer);
            current.reset();
            StageRow record;
            if (wait(*rows, record)) return 4;
            current = record;
            for (int i = 0; i < record.lineCount; ++i) {
                const int row = record.firstLine + i;
                // Rows to be kept are copied on arrival, whether or not the kit asks for them
                // while the block is current.
                if (row < height - kRingRows) continue;
                const std::uint16_t* src = record.buffer + static_cast<std::size_t>(i) * width * 3;
                ring[row].assign(src, src + static_cast<std::size_t>(width) * 3);
            }
        }
        if (y >= current->firstLine) {
            pixels = current->buffer + static_cast<std::size_t>(y - current->firstLine) * width * 3;
            return 0;
        }
        // The row lies before the current block. With 100 rows in blocks of 37, 37 and 26, once
        // the third is current row 60 comes from the ring, but row 40 is gone.
        const auto kept = ring.find(y);
        if (kept == ring.end()) {
            ++driver->violations;  // a row the library no longer has
            return 5;
        }
        pixels = kept->second.data();
        return 0;
    }

    // The reverse of supply: takes packed planes and stores them at 16-bit scale, in the planar
    // file or, for mode 4, as blocks for the line side. A bad window answers 3 here, not 2.
    int32_t accept(const DragRowWindow& w, const std::uint16_t* from) {
        if (!validWindow(w)) {
            ++driver->violations;
            return 3;
        }
        if (const int32_t f = injected(false)) return f;
        const int columns = w.columnEnd - w.columnStart;
        const auto plane = static_cast<std::size_t>(w.rowEnd - w.rowStart) * columns;
        if (mode == 4) return toBlocks(w, from, plane);
        for (int c = 0; c < channels; ++c)
            for (int y = w.rowStart; y < w.rowEnd; ++y)
                for (int x = w.columnStart; x < w.columnEnd; ++x) {
                    const std::uint16_t v =
                        from[c * plane + static_cast<std::size_t>(y - w.rowStart) * columns +
                             (x - w.columnStart)];
                    (*file)[(static_cast<std::size_t>(c) * height + y) * width + x] =
                        static_cast<std::uint16_t>(v << shift());
                }
        return 0;
    }

    int32_t toBlocks(const DragRowWindow& w, const std::uint16_t* from, std::size_t plane) {
        // Rows are laid out with the image width as stride, so the kit is expected to deliver
        // full-width windows.
        if (w.columnStart != 0 || w.columnEnd != width) ++driver->violations;
        for (int y = w.rowStart; y < w.rowEnd; ++y) {
            if (y != nextOutputRow) ++driver->violations;  // each row once, in order
            ++nextOutputRow;
            // A buffer is fetched only when there is a row to put in it; if the line side holds
            // them all, the kit's callback blocks here.
            if (held == nullptr && wait(*outputFree, held)) return 4;
            std::uint16_t* row = held + static_cast<std::size_t>(heldRows) * width * 3;
            const std::size_t r = static_cast<std::size_t>(y - w.rowStart);
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    row[x * 3 + c] = static_cast<std::uint16_t>(
                        from[c * plane + r * width + x] << shift());
            // A block is sent when full and also at the end of the window, so a window of 64 rows
            // gives blocks of 29, 29 and 6.
            if (++heldRows == linesPerPiece || y == w.rowEnd - 1) {
                output->push({width, heldRows, held});
                held = nullptr;
                heldRows = 0;
            }
        }
        return 0;
    }
};

namespace {

// The context is the Image address that describe() put in the descriptor. The callback type has
// signed samples; the cast reads the same bits as unsigned.
int32_t supplyRows(const DragRowWindow* window, int16_t* destination, void* context) {
    return static_cast<DragDriver::Image*>(context)->supply(
        *window, reinterpret_cast<std::uint16_t*>(destination));
}

int32_t acceptRows(const DragRowWindow* window, const int16_t* source, void* context) {
    return static_cast<DragDriver::Image*>(context)->accept(
        *window, reinterpret_cast<const std::uint16_t*>(source));
}

DragMainRecord baseRecord(const PassOptions& o, int passKind) {
    DragMainRecord r{};
    r.recordSize = sizeof(DragMainRecord);
    r.fixed4 = 1;
    r.fixed8 = 1;
    r.bitsPerSample = o.bitsPerSample;
    r.supplyRows = supplyRows;
    r.acceptRows = acceptRows;
    r.poolAlloc = poolAlloc;
    r.poolFree = poolFree;
    r.poolQuery = poolQuery;
    r.passKind = passKind;
    return r;
}

}  // namespace

DragKit::DragKit(const char* file, int variant) : library_(file) {
    api.load = library_.bind<DragLoadProc>("DRAGLoad");
    api.unload = library_.bind<DragUnloadProc>("DRAGUnload");
    api.version = library_.bind<DragVersionProc>("DRAGVersion");
    api.create = library_.bind<DragNewProc>("DRAGNew");
    api.destroy = library_.bind<DragDeleteProc>("DRAGDelete");
    api.init = library_.bind<DragInitProc>("DRAGInit");
    api.setStatisticsImageInfo =
        library_.bind<DragSetStatisticsImageInfoProc>("DRAGSetStatisticsImageInfo");
    api.begin = library_.bind<DragBeginProc>("DRAGBegin");
    api.end = library_.bind<DragEndProc>("DRAGEnd");
    api.abort = library_.bind<DragAbortProc>("DRAGAbort");
    api.process = library_.bind<DragProcessProc>("DRAGProcess");
    api.complete = library_.bind<DragCompleteProc>("DRAGComplete");
    api.setAvailableInputRow = library_.bind<DragSetAvailableInputRowProc>("DRAGSetAvailableInputRow");
    // The version is asked for only after load has succeeded, and the engine is created after
    // both.
    if (api.load() != 0 || api.version() <= 0) throw std::runtime_error("kit refused to load");
    handle = api.create(variant, 0, 0);
    if (handle == nullptr) throw std::runtime_error("no engine");
}

// The engine goes before the kit is unloaded, and library_ is released only after this body has
// run.
DragKit::~DragKit() {
    api.destroy(handle);
    api.unload();
}

// The detail decides first; the result matters only for details outside 1 to 4, where -1 gives 7
// and other values give 24.
int mapDragError(int32_t result, int32_t detail) {
    switch (detail) {
    case 1: return 7;
    case 2: return 21;
    case 3: return 20;
    case 4: return 8;
    default: return result == -1 ? 7 : 24;
    }
}

// Runs one pass on the worker thread: a trial init to learn the pool size, the real init, begin,
// process until complete, then end. statisticsOut is set only for the statistics pass.
int DragDriver::drive(DragMainRecord& record, DragAnswer& answer, Image* statisticsOut) {
    const auto& api = kit_.api;
    int32_t detail = 0;

    // The planner's question first, with a pool at address 0 that never runs out (the kit
    // must not touch it); then the pass gets what the kit asked for plus the reserve.
    loadPool(0, 2000000000);
    g_pool.inInit = true;
    // The trial writes into a copy, so the real init starts from the answer record as the caller
    // prepared it.
    DragAnswer probe = answer;
    const int32_t asked = api.init(kit_.handle, &record, &probe, &detail);
    g_pool.inInit = false;
    // A memory failure, -1 or -16 with detail 1, is let through here, as the real init may still
    // be given a pool.
    if (asked != 0 && asked != -1 && !(asked == -16 && detail == 1)) return 24;
    // Has to be read before the next loadPool clears it.
    askedMinimum = g_pool.lastMinimum;
    // A size set in the options replaces the computed one, which lets a test run the pass with a
    // chosen amount of memory.
    const std::uint64_t bytes = options_.poolBytes ? *options_.poolBytes : askedMinimum + kPoolReserve;
    poolBlock_ = std::make_unique<std::uint8_t[]>(bytes);

    loadPool(reinterpret_cast<std::uintptr_t>(poolBlock_.get()), bytes);
    g_pool.inInit = true;
    const int32_t initialised = api.init(kit_.handle, &record, &answer, &detail);
    g_pool.inInit = false;
    auto tally = [&] {
        poolAllocations = g_pool.allocations;
        poolQueries = g_pool.queries;
        violations += g_pool.violations;
        // The limit equals the number of entries in the pool table.
        if (poolAllocations > 20) ++violations;
    };
    if (initialised != 0) {
        tally();
        return initialised == -1 || (initialised == -16 && detail == 1) ? 7 : 24;
    }
    // The kit reports the statistics size only at init, so the image is allocated here, and it
    // must be announced before begin.
    if (statisticsOut != nullptr) {
        statisticsWidth = answer.statisticsWidth;
        statisticsHeight = answer.statisticsHeight;
        statisticsOut->width = statisticsWidth;
        statisticsOut->height = statisticsHeight;
        statisticsImage.assign(static_cast<std::size_t>(statisticsWidth) * statisticsHeight, 0);
        DragImageDesc d = describe(statisticsOut, statisticsWidth, statisticsHeight, 1, 0, 0,
                                   statisticsWidth, statisticsHeight);
        record.statisticsImages[1] = d;
        if (const int32_t r = api.setStatisticsImageInfo(kit_.handle, &d)) return r == -1 ? 7 : 24;
    }

    if (const int32_t r = api.begin(kit_.handle, &detail)) {
        // Also ends the line side's loop in runRestoration.
        stop_.store(true);
        tally();
        return mapDragError(r, detail);
    }
    int lastPercent = 0;
    int status = 0;
    while (!api.complete(kit_.handle)) {
        if (stop_.load()) {
            status = kStopped;
            break;
        }
        int32_t percent = 0;
        if (const int32_t r = api.process(kit_.handle, 200, &percent, &detail)) {
            status = mapDragError(r, detail);
            break;
        }
        // Progress may stand still, but it must not go back or pass 100.
        if (percent < lastPercent || percent > 100) ++violations;
        lastPercent = percent;
    }
    if (status != 0) {
        // The flag is raised before the abort, so the line side stops feeding a pass that has
        // failed.
        stop_.store(true);  // every worker is asked to stop
        api.abort(kit_.handle, &detail);
    }
    api.end(kit_.handle, &detail);
    // Looked at after end, so it shows whether the kit gave back its pool memory.
    poolEmptyAfterEnd = poolEmpty();
    tally();
    return status;
}

int DragDriver::runStatistics(const RgbImage& full) {
    stop_.store(false);
    const int r = options_.reduction;
    Image frame;
    frame.driver = this;
    frame.mode = 0;
    // The division drops a remainder: 1003 rows at a reduction of 4 make 250, and the last three
    // are not sampled.
    frame.width = full.width / r;
    frame.height = full.height / r;
    frame.bits = options_.bitsPerSample;
    frame.full = &full;
    frame.reduction = r;
    BlockingQueue<StageRow> rows;
    frame.rows = &rows;

    Image statistics;
    statistics.driver = this;
    statistics.mode = 1;
    statistics.channels = 1;
    statistics.file = &statisticsImage;

    DragMainRecord record = baseRecord(options_, DRAG_PASS_STATISTICS);
    record.resolution = static_cast<std::uint16_t>(options_.fullResolution / r);
    record.lastWindowRow = frame.height - 1;
    record.statisticsImages[0] =
        describe(&frame, frame.width, frame.height, 3, 0, 0, frame.width, frame.height);
    DragAnswer answer{};
    answer.recordSize = sizeof(DragAnswer);

    std::thread stopper;
    // A negative delay means no stop. The thread is joined before returning, so a pass that ends
    // early still waits out the delay.
    if (options_.stopAfter.count() >= 0)
        stopper = std::thread([this] {
            std::this_thread::sleep_for(options_.stopAfter);
            stop_.store(true);
        });
    // The pass needs its own thread because its callbacks block until the rows pushed below
    // arrive. It refers to locals here, so get() must come before they go out of scope.
    auto worker = std::async(std::launch::async, [&] { return drive(record, answer, &statistics); });
    // The line side releases the frame in blocks as it is written to the full-image file.
    if (!options_.stallLineSide)
        for (int done = 0; done < full.height;) {
            const int n = std::min(100, full.height - done);
            done += n;
            // No buffer is sent, since the samples are already in full; the message only moves the
            // count of available rows on.
            rows.push({full.width, n, 0, nullptr, static_cast<std::uint8_t>(done == full.height)});
        }
    const int status = worker.get();
    if (stopper.joinable()) stopper.join();
    return status;
}

// Needs the statistics image and size on this driver, which a statistics pass fills in. Input and
// output buffers circulate between the two threads, four each way.
int DragDriver::runRestoration(const RgbImage& crop) {
    stop_.store(false);
    const int w = crop.width;
    const int h = crop.height;
    BlockingQueue<StageRow> rows;
    BlockingQueue<std::uint16_t*> inputFree, outputFree;
    BlockingQueue<RestoredRows> output;
    std::vector<std::vector<std::uint16_t>> inputPieces, outputPieces;
    for (int i = 0; i < kPieces; ++i) {
        inputPieces.emplace_back(static_cast<std::size_t>(kInputPieceRows) * w * 3);
        // The queued pointer stays valid as the outer vector grows, because moving an inner vector
        // keeps its heap storage.
        inputFree.push(inputPieces.back().data());
        outputPieces.emplace_back(static_cast<std::size_t>(kOutputPieceRows) * w * 3);
        outputFree.push(outputPieces.back().data());
    }

    Image input, work, statistics, out;
    for (Image* image : {&input, &work, &statistics, &out}) {
        image->driver = this;
        image->bits = options_.bitsPerSample;
        image->width = w;
        image->height = h;
    }
    input.mode = 2;
    input.rows = &rows;
    input.inputFree = &inputFree;
    work.mode = 3;
    // Leaves a border of 24 on each side: a crop 1000 wide gets a work image of 1048, with the
    // window in columns 24 to 1024.
    work.width = w + 48;
    work.height = h + 48;
    workImage_.assign(static_cast<std::size_t>(w + 48) * (h + 48) * 3, 0);
    work.file = &workImage_;
    statistics.mode = 1;
    statistics.channels = 1;
    // Overrides the shared depth so that the shift is 0 and statistics values pass unchanged, as
    // when they were stored.
    statistics.bits = 16;
    statistics.width = statisticsWidth;
    statistics.height = statisticsHeight;
    statistics.file = &statisticsImage;
    out.mode = 4;
    out.outputFree = &outputFree;
    out.output = &output;
    out.linesPerPiece = kOutputPieceRows;

    DragMainRecord record = baseRecord(options_, DRAG_PASS_RESTORATION);
    record.resolution = options_.fullResolution;
    record.lastWindowRow = h - 1;
    record.restorationImages[0] = describe(&input, w, h, 3, 0, 0, w, h);
    record.restorationImages[1] = describe(&work, w + 48, h + 48, 3, 24, 24, w + 24, h + 24);
    record.restorationImages[2] = describe(&statistics, statisticsWidth, statisticsHeight, 1, 0, 0,
                                           statisticsWidth, statisticsHeight);
    record.restorationImages[3] = describe(&out, w, h, 3, 0, 0, w, h);
    record.colourRestoration = options_.colourRestoration;
    record.colourLevel = options_.colourLevel;
    record.grainReduction = options_.grainReduction;
    record.grainLevel = options_.grainLevel;
    DragAnswer answer{};
    answer.recordSize = sizeof(DragAnswer);

    const auto started = std::chrono::steady_clock::now();
    auto worker = std::async(std::launch::async, [&] { return drive(record, answer, nullptr); });

    // The line side: feeds input blocks and takes restored blocks, polling both.
    restored = RgbImage{w, h, std::vector<std::uint16_t>(static_cast<std::size_t>(w) * h * 3)};
    int doneIn = 0;
    int doneOut = 0;
    while (doneOut < h) {
        if (options_.stopAfter.count() >= 0 &&
            std::chrono::steady_clock::now() - started >= options_.stopAfter)
            stop_.store(true);
        if (stop_.load()) break;
        if (!options_.stallLineSide && doneIn < h) {
            // Must not block: the worker may be waiting for an output buffer that only this loop
            // can give back.
            if (auto buffer = inputFree.tryPop()) {
                const int n = std::min(kInputPieceRows, h - doneIn);
                std::copy_n(&crop.samples[static_cast<std::size_t>(doneIn) * w * 3],
                            static_cast<std::size_t>(n) * w * 3, *buffer);
                rows.push({w, n, static_cast<std::uint16_t>(doneIn), *buffer,
                           static_cast<std::uint8_t>(doneIn + n == h)});
                doneIn += n;
            }
        }
        // The short wait paces the loop when there is nothing to do, yet still lets input be fed
        // soon.
        if (auto block = output.popFor(2ms)) {
            // Checked before the copy, which would otherwise run past the end of restored.
            if (block->pixelsPerLine != w || doneOut + block->lineCount > h) {
                ++violations;
                break;
            }
            std::copy_n(block->buffer, static_cast<std::size_t>(block->lineCount) * w * 3,
                        &restored.samples[static_cast<std::size_t>(doneOut) * w * 3]);
            doneOut += block->lineCount;
            // Returned only after the copy, since the worker may overwrite the buffer at once.
            outputFree.push(block->buffer);
        } else if (worker.wait_for(0ms) == std::future_status::ready && output.size() == 0) {
            // The worker is tested before the queue: once it has finished nothing more can be
            // pushed, so an empty queue then means no further rows.
            break;  // the pass ended without delivering every row
        }
    }
    const int status = worker.get();
    // Missing rows count as a violation only when the pass claims success; a stopped or failed one
    // may fall short.
    if (status == 0 && doneOut != h) ++violations;
    return status;
}

}  // namespace pexora::kits::testing
