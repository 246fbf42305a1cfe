// The defect-correction kit driven as the scanner library drives it: loaded by file name, bound
// by name, fed through the streaming loop of the defect-correction worker (reader, worker and
// line-side threads meeting in blocking queues) and through the one-shot pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "kits/tests/blocking_queue.h"
#include "kits/tests/fixtures.h"
#include "kits/tests/kit_library.h"
#include "pexora/kit_records.h"

namespace pexora::kits::testing {
namespace {

using namespace std::chrono_literals;

// The statuses the worker returns: 8 when the stop flag was seen, 7 when Begin answers -1, and 23
// for any other refusal or broken rule of the kit.
constexpr int kStopped = 8;
constexpr int kNoMemory = 7;
constexpr int kKitFailure = 23;

// The kit's entry points, bound in the library's order.
struct DiceKitApi {
    DiceLoadProc load;
    DiceUnloadProc unload;
    DiceVersionProc version;
    DiceNewProc create;
    DiceDeleteProc destroy;
    DiceInitProc init;
    DiceBeginProc begin;
    DiceEndProc end;
    DiceAbortProc abort;
    DiceProcessProc process;
    DiceCompleteProc complete;
    DiceQueueInputBuffProc queueInput;
    DiceQueueOutputBuffProc queueOutput;
    // Both dequeue calls share one type, as do both need calls below, so the compiler would not
    // notice a swap of input and output in the bindings.
    DiceDequeueBuffProc dequeueInput;
    DiceDequeueBuffProc dequeueOutput;
    DiceNeedBuffProc needInput;
    DiceNeedBuffProc needOutput;
};

class DiceKit {
public:
    explicit DiceKit(int variant = DICE_VARIANT_MODEL8) : library_("DICETVN003") {
        api.load = library_.bind<DiceLoadProc>("DICELoad");
        api.unload = library_.bind<DiceUnloadProc>("DICEUnload");
        api.version = library_.bind<DiceVersionProc>("DICEVersion");
        api.create = library_.bind<DiceNewProc>("DICENew");
        api.destroy = library_.bind<DiceDeleteProc>("DICEDelete");
        api.init = library_.bind<DiceInitProc>("DICEInit");
        api.begin = library_.bind<DiceBeginProc>("DICEBegin");
        api.end = library_.bind<DiceEndProc>("DICEEnd");
        api.abort = library_.bind<DiceAbortProc>("DICEAbort");
        api.process = library_.bind<DiceProcessProc>("DICEProcess");
        api.complete = library_.bind<DiceCompleteProc>("DICEComplete");
        api.queueInput = library_.bind<DiceQueueInputBuffProc>("DICEQueueInputBuff");
        api.queueOutput = library_.bind<DiceQueueOutputBuffProc>("DICEQueueOutputBuff");
        api.dequeueInput = library_.bind<DiceDequeueBuffProc>("DICEDequeueInputBuff");
        api.dequeueOutput = library_.bind<DiceDequeueBuffProc>("DICEDequeueOutputBuff");
        api.needInput = library_.bind<DiceNeedBuffProc>("DICENeedInputBuff");
        api.needOutput = library_.bind<DiceNeedBuffProc>("DICENeedOutputBuff");
        // Load comes before any engine is made, and a version of 0 counts as a failure too.
        // Throwing here keeps a test from going on with a kit it cannot use.
        if (api.load() != 0 || api.version() == 0) throw std::runtime_error("kit refused to load");
        handle = api.create(variant);
        if (handle == nullptr) throw std::runtime_error("no engine");
    }
    ~DiceKit() {
        // The engine goes before the kit is unloaded. library_ is a member and is destroyed after
        // this body, so the bound functions can still be called here.
        api.destroy(handle);
        api.unload();
    }

    const KitLibrary& library() const { return library_; }

    DiceKitApi api{};
    DiceHandle handle = nullptr;

private:
    KitLibrary library_;
};

// The parameter record as the library fills it.
DiceParams makeParams(int width, int height, int lines, int mode, bool prescan, bool colour = true) {
    // Fields not set below stay zero. That is how a streaming record gets its preview and
    // placement.
    DiceParams p{};
    p.inputKind = colour ? DICE_KIND_COLOUR_IN : DICE_KIND_MONO_IN;
    p.outputKind = colour ? DICE_KIND_COLOUR_OUT : DICE_KIND_MONO_OUT;
    p.bitsPerSample = 16;
    const int32_t fixed[6] = {1, 0, 1, 1, 0, 0};
    std::copy(std::begin(fixed), std::end(fixed), p.fixed12);
    p.inputWidth = p.outputWidth = width;
    p.inputHeight = p.outputHeight = height;
    // Mode 1 ignores the lines argument and puts the whole image in one buffer: a height of 140
    // gives 140 lines. In mode 0 the caller passes the height itself when it wants a single
    // buffer.
    p.linesPerInputBuffer = p.linesPerOutputBuffer = mode == 1 ? height : lines;
    p.level = 10;
    if (mode == 1) {
        p.preview = 1;
        p.placement = DICE_PLACEMENT_IN_PLACE;
    } else if (mode == 0 && prescan) {
        p.preview = 1;
        p.placement = DICE_PLACEMENT_PREVIEW_OUTPUT;
    }
    p.frameNumber = 3;
    p.resolution = 2900;
    p.fixed122 = 2;
    p.recordSize = DICE_PARAMS_SIZE;
    return p;
}

// A frame of red, green, blue, infrared pixels with dust specks and two scratches, the same
// frame clean, and where the defects were put.
struct DustFrame {
    int width = 0;
    int height = 0;
    int border = 6;  // columns cleared to infrared 0 by the library's frame mask
    // Both frames hold four samples per pixel: red, green, blue, infrared. The defect map holds
    // one byte per pixel and is 1 where a defect was drawn.
    std::vector<std::uint16_t> clean;
    std::vector<std::uint16_t> dirty;
    std::vector<std::uint8_t> defect;

    // Gives the index of a pixel, not of a sample. Callers multiply it by 4 for these frames, or
    // by the stride of a result.
    std::size_t at(int x, int y) const { return static_cast<std::size_t>(y) * width + x; }

    // Within `distance` pixels of a defect.
    bool nearDefect(int x, int y, int distance) const {
        // Searches a square, not a circle, cut off at the frame's sides. A distance of 2 covers 5
        // x 5 pixels, the pixel itself included.
        for (int yy = std::max(0, y - distance); yy <= std::min(height - 1, y + distance); ++yy)
            for (int xx = std::max(0, x - distance); xx <= std::min(width - 1, x + distance); ++xx)
                if (defect[at(xx, yy)]) return true;
        return false;
    }
};

// Everything here follows from the position and fixed seeds, so the same size gives the same frame
// and a failure can be repeated.
DustFrame makeDustFrame(int width, int height) {
    DustFrame f;
    f.width = width;
    f.height = height;
    const auto pixels = static_cast<std::size_t>(width) * height;
    f.clean.resize(pixels * 4);
    f.defect.assign(pixels, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint16_t* p = &f.clean[f.at(x, y) * 4];
            // The border is on the left side alone. Its infrared of 0 is darker than that of any
            // speck, yet it is no defect and is not marked as one.
            if (x < f.border) {
                p[0] = p[1] = p[2] = 1200;
                p[3] = 0;
                continue;
            }
            // Red stays within 5000 and 47000, green within 18000 and 42000, blue within 13000 and
            // 31000, so nothing is clipped. Infrared keeps within about 1400 of 52000, far above
            // the 30000 of the faintest defect.
            p[0] = toSample(26000 + 14000 * std::sin(x / 23.0) + 7000 * std::cos(y / 31.0));
            p[1] = toSample(30000 + 12000 * std::sin((x + y) / 41.0));
            p[2] = toSample(22000 + 9000 * std::cos(x / 17.0) * std::sin(y / 29.0));
            p[3] = toSample(52000 + 400 * hashNormal(x, y, 7));
        }
    // Copied once the clean frame is complete. From here on spoil alone changes the dirty frame
    // and marks what it changes, so an unmarked pixel is equal in both.
    f.dirty = f.clean;

    auto spoil = [&](int x, int y, double light, std::uint16_t infrared) {
        // Shapes may reach over the border or the frame's sides; the part outside is dropped, and
        // the loops below need no limits of their own.
        if (x < f.border || x >= width || y < 0 || y >= height) return;
        std::uint16_t* p = &f.dirty[f.at(x, y) * 4];
        // Darkens what is already there, so overlapping defects add up: a core at 0.15 under a
        // later rim at 0.6 ends at 0.09 of the clean value. The infrared is simply replaced by the
        // latest one.
        for (int c = 0; c < 3; ++c) p[c] = toSample(p[c] * light);
        p[3] = infrared;
        f.defect[f.at(x, y)] = 1;
    };
    // Specks: an opaque core and a half-transparent rim; one lies against the frame border.
    for (int k = 0; k < 40; ++k) {
        // The first speck has its centre at column 7 and a radius of 1, so its core touches column
        // 6, the first one past the border, and the rim that would fall on column 5 is dropped. In
        // a frame 200 wide the other centres lie between columns 10 and 195.
        const int cx = k == 0 ? f.border + 1 : f.border + 4 + static_cast<int>(hashUnit(k, 1, 3) * (width - f.border - 8));
        const int cy = 3 + static_cast<int>(hashUnit(k, 2, 3) * (height - 6));
        const int radius = 1 + k % 3;
        for (int dy = -radius - 1; dy <= radius + 1; ++dy)
            for (int dx = -radius - 1; dx <= radius + 1; ++dx) {
                // Squared distances avoid a root. A radius of 1 gives a core of 5 pixels and a rim
                // of 8 more.
                const int d2 = dx * dx + dy * dy;
                if (d2 <= radius * radius) spoil(cx + dx, cy + dy, 0.15, 4000);
                else if (d2 <= (radius + 1) * (radius + 1)) spoil(cx + dx, cy + dy, 0.6, 30000);
            }
    }
    // In a frame of 200 x 300 this scratch covers columns 100 and 101 of rows 75 to 149. It runs
    // across several strips, so a streaming run has to repair it over their seams.
    for (int y = height / 4; y < height / 2; ++y)  // a scratch along the film
        for (int x = width / 2; x < width / 2 + 2; ++x) spoil(x, y, 0.3, 6000);
    // One row high and 60 columns long: columns 66 to 125 of row 225 in a frame of 200 x 300.
    for (int x = width / 3; x < width / 3 + 60; ++x) spoil(x, height * 3 / 4, 0.3, 6000);
    return f;
}

// Checks a corrected frame (stride 3 or 4) against the clean and the dirty frame.
void expectRepaired(const DustFrame& f, const std::vector<std::uint16_t>& result, int stride) {
    // Counts single samples, not pixels, and reports once at the end instead of once for each
    // sample.
    std::size_t changedFar = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            // Outside the dilated mask (and on the border) every sample passes unchanged.
            if (x >= f.border && f.nearDefect(x, y, 2)) continue;
            // The result may have three or four samples per pixel while the dirty frame has four,
            // so each needs its own factor. Infrared is not compared here.
            const std::size_t i = f.at(x, y);
            for (int c = 0; c < 3; ++c)
                if (result[i * stride + c] != f.dirty[i * 4 + c]) ++changedFar;
        }
    EXPECT_EQ(changedFar, 0u) << "samples changed outside the defect mask";

    auto inFrame = [&](int x, int) { return x >= f.border; };
    // The border is left out of both figures. A gain of 10 dB means that the mean squared error
    // fell to a tenth or less. The repair need not be exact, but it must come clearly closer to
    // the clean frame.
    const double before = psnr(f.dirty, 4, f.clean, 4, f.width, f.height, inFrame);
    const double after = psnr(result, stride, f.clean, 4, f.width, f.height, inFrame);
    EXPECT_GE(after - before, 10.0) << "PSNR " << before << " dB -> " << after << " dB";
}

// The library's side of a streaming run: a reader filling input blocks, the defect-correction
// worker running the kit, and the line side taking corrected blocks. The driver checks the
// kit's buffer holding as it goes.
class StreamingDriver {
public:
    // Kit and frame are kept as references and must outlive the driver.
    StreamingDriver(DiceKit& kit, const DustFrame& frame, int lines)
        : kit_(kit), frame_(frame), lines_(lines) {}

    // Plays the planner (an Init per strip height tried, the last one wins) and the run, with
    // the input buffer count the kit answered or `inputs` when that is given.
    int run(const std::vector<int>& plannerLines, std::chrono::seconds limit, int inputs = 0) {
        // Repeated Inits without an End between them are part of the test. The last height in
        // plannerLines must equal lines_: the buffers are sized by the last reply, while the
        // reader and the line side count in lines_ rows.
        DiceReply reply{};
        for (int tried : plannerLines) {
            reply = DiceReply{};
            // Set anew for each try, because the reset clears it and the kit refuses a reply
            // without its size.
            reply.recordSize = DICE_REPLY_SIZE;
            const DiceParams p = makeParams(frame_.width, frame_.height, tried, 0, false);
            if (kit_.api.init(kit_.handle, &p, &reply) != 0) return kKitFailure;
        }
        reply_ = reply;
        // A given count overrides the kit's answer, so a test can check that the kit also gets by
        // with fewer blocks.
        inputCount_ = inputs > 0 ? inputs : reply.inputBufferCount;
        const auto inBytes = static_cast<std::size_t>(reply.bytesPerInputBuffer);
        const auto outBytes = static_cast<std::size_t>(reply.bytesPerOutputBuffer);
        for (int i = 0; i < inputCount_; ++i) {
            // The queues hold raw pointers into these blocks. They stay valid when the outer
            // vector grows, since moving an inner vector leaves its samples where they are. The
            // reply counts bytes, hence the division by 2.
            inputBlocks_.emplace_back(inBytes / 2);
            freeBlocks_.push(inputBlocks_.back().data());
        }
        for (int i = 0; i < reply.outputBufferCount; ++i) {
            outputBlocks_.emplace_back(outBytes / 2);
            freeOutputs_.push(outputBlocks_.back().data());
        }
        result.assign(static_cast<std::size_t>(frame_.width) * frame_.height * 3, 0);

        // The threads start once the free queues are filled and the result has its full size,
        // because the line side copies into it without checking.
        std::thread reader([this] { readRows(); });
        std::thread lineSide([this] { takeOutput(); });
        auto worker = std::async(std::launch::async, [this] { return iceWorker(); });
        const bool finished = worker.wait_for(limit) == std::future_status::ready;
        // The limit turns a hang into a result: the worker sees the flag, ends the run and
        // returns, so get() below does not wait for good.
        if (!finished) stop.store(true);
        const int status = worker.get();
        // After a failure the reader and the line side would wait for rows that no longer come, so
        // they are told to stop. After success the flag stays clear, as the line side may still
        // have finished blocks to copy.
        if (!finished || status != 0) stop.store(true);
        reader.join();
        lineSide.join();
        // True only when the limit ran out. A stop requested by the test itself is not a deadlock.
        deadlocked = !finished;
        return status;
    }

    // Shared by the test's thread, the worker, the reader and the line side, hence atomic.
    std::atomic<bool> stop{false};
    // Not atomic, so it has to be set before run starts the reader.
    bool stallReader = false;
    bool deadlocked = false;
    // This count and the next are written by the worker thread and may be read once run has
    // returned.
    int violations = 0;
    int maxInputsHeld = 0;
    DiceReply reply_{};
    std::vector<std::uint16_t> result;

private:
    // The defect-correction worker's loop, as the library runs it.
    int iceWorker() {
        const auto& api = kit_.api;
        const int32_t begun = api.begin(kit_.handle, inputCount_, reply_.outputBufferCount);
        // There is no End here, because no run has begun. Every later way out goes through finish,
        // which ends the run exactly once.
        if (begun != 0) return begun == -1 ? kNoMemory : kKitFailure;
        const int height = frame_.height;
        int rowsOut = 0;
        auto finish = [&](int status) {
            api.end(kit_.handle);
            return status;
        };
        while (!api.complete(kit_.handle)) {
            if (stop.load()) return finish(kStopped);  // the test's watchdog only
            // The first channel pointer is the start of the block, as queueInput and queueOutput
            // pass it, and so serves to identify the buffer.
            DiceBufferDesc d{};
            if (api.dequeueInput(kit_.handle, &d)) {
                // Nothing erased means that the kit gave back a block it was not holding, or gave
                // one back twice.
                if (kitInputs_.erase(d.channel[0]) == 0) ++violations;
                // Returned blocks are freed before the kit is asked for its needs, so with few
                // blocks the reader can refill one that the kit has just let go.
                freeBlocks_.push(d.channel[0]);
            }
            if (api.needInput(kit_.handle)) {
                // Asking for an input while holding every one can never be satisfied.
                if (static_cast<int>(kitInputs_.size()) >= inputCount_) {
                    // Waiting would hang here, since the reader has no free block left to fill.
                    // The run ends at once, with the breach counted.
                    ++violations;
                    return finish(kKitFailure);
                }
                if (const int st = queueInput()) return finish(st);
            }
            if (api.dequeueOutput(kit_.handle, &d)) {
                if (kitOutputs_.erase(d.channel[0]) == 0) ++violations;
                outputs_.push(d.channel[0]);
                // Counts whole strips, even when the last one is short: a height of 257 in strips
                // of 30 takes nine blocks and ends at 270. The loop after completion therefore
                // compares with less-than.
                rowsOut += lines_;
            }
            if (api.needOutput(kit_.handle)) {
                if (static_cast<int>(kitOutputs_.size()) >= reply_.outputBufferCount) {
                    ++violations;
                    return finish(kKitFailure);
                }
                if (const int st = queueOutput()) return finish(st);
            }
            // Each round moves at most one buffer each way before the kit gets its turn to work.
            api.process(kit_.handle);
        }
        // The kit may report completion while it still holds finished output. No more processing
        // takes place here, so an empty answer with rows still missing is a failure.
        while (rowsOut < height) {
            DiceBufferDesc d{};
            if (!api.dequeueOutput(kit_.handle, &d)) return finish(kKitFailure);
            if (kitOutputs_.erase(d.channel[0]) == 0) ++violations;
            outputs_.push(d.channel[0]);
            rowsOut += lines_;
        }
        return finish(0);
    }

    int queueInput() {
        if (stop.load()) return kStopped;
        std::optional<std::uint16_t*> block;
        // Waits in slices of half a second, so a stop is noticed even when the reader delivers
        // nothing.
        while (!(block = filledBlocks_.popFor(500ms)))
            if (stop.load()) return kStopped;
        uint16_t* b = *block;
        // Four pointers one sample apart describe interleaved pixels. The kit answers nonzero for
        // success, while this method returns 0 for success and a status otherwise.
        if (!kit_.api.queueInput(kit_.handle, b, b + 1, b + 2, b + 3)) return kKitFailure;
        // Entered once the kit has accepted the block, so the set matches what the kit really
        // holds.
        kitInputs_.insert(b);
        maxInputsHeld = std::max(maxInputsHeld, static_cast<int>(kitInputs_.size()));
        return 0;
    }

    int queueOutput() {
        if (stop.load()) return kStopped;
        std::optional<std::uint16_t*> buffer;
        // The wait is for the line side, which frees an output buffer after copying it. This is
        // where a slow line side holds the worker back.
        while (!(buffer = freeOutputs_.popFor(500ms)))
            if (stop.load()) return kStopped;
        uint16_t* b = *buffer;
        if (!kit_.api.queueOutput(kit_.handle, b, b + 1, b + 2)) return kKitFailure;
        kitOutputs_.insert(b);
        return 0;
    }

    // The reader: fills each free block with the next rows of the frame.
    void readRows() {
        // Leaves its loop when every row has been handed over or a stop is seen.
        const auto rowSamples = static_cast<std::size_t>(frame_.width) * 4;
        for (int row = 0; row < frame_.height && !stop.load();) {
            // Stays alive without taking a block, so the worker finds its queue empty, as it would
            // with a scanner that has stalled.
            if (stallReader) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            auto block = freeBlocks_.popFor(500ms);
            if (!block) continue;
            // The last strip can be short: a height of 257 in strips of 30 leaves 17 rows. The
            // rest of the block keeps its earlier content, which the kit must not take for picture
            // rows.
            const int n = std::min(lines_, frame_.height - row);
            std::memcpy(*block, &frame_.dirty[static_cast<std::size_t>(row) * rowSamples],
                        static_cast<std::size_t>(n) * rowSamples * 2);
            filledBlocks_.push(*block);
            row += n;
        }
    }

    // The line side: copies each corrected block into the result and frees its buffer.
    void takeOutput() {
        // Blocks carry no row number, so they must arrive in the order of the frame; one out of
        // turn would land in the wrong place and show up in expectRepaired.
        const auto rowSamples = static_cast<std::size_t>(frame_.width) * 3;
        for (int row = 0; row < frame_.height && !stop.load();) {
            auto buffer = outputs_.popFor(500ms);
            if (!buffer) continue;
            const int n = std::min(lines_, frame_.height - row);
            std::memcpy(&result[static_cast<std::size_t>(row) * rowSamples], *buffer,
                        static_cast<std::size_t>(n) * rowSamples * 2);
            // Freed after the copy, because the kit may write to the buffer as soon as the worker
            // queues it again.
            freeOutputs_.push(*buffer);
            row += n;
        }
    }

    DiceKit& kit_;
    const DustFrame& frame_;
    int lines_;
    int inputCount_ = 0;
    // These own the memory; the queues and sets below hold pointers into it.
    std::vector<std::vector<std::uint16_t>> inputBlocks_, outputBlocks_;
    // Input blocks go round from the free queue through the reader to the filled queue, then by
    // the worker into the kit and back to the free queue. Output buffers go from their free queue
    // into the kit, then through outputs_ to the line side and back.
    BlockingQueue<std::uint16_t*> freeBlocks_, filledBlocks_, freeOutputs_, outputs_;
    std::set<std::uint16_t*> kitInputs_, kitOutputs_;  // touched by the worker thread only
};

TEST(DefectKit, ExportsExactlyItsEntryPoints) {
    // The symbols are compared as a whole set, so a helper exported by accident fails as well.
    const DiceKit kit;
    const std::set<std::string> expected{
        "DICELoad", "DICEUnload", "DICEVersion", "DICENew", "DICEDelete", "DICEInit",
        "DICEBegin", "DICEEnd", "DICEAbort", "DICEProcess", "DICEComplete",
        "DICEQueueInputBuff", "DICEQueueOutputBuff", "DICEDequeueInputBuff",
        "DICEDequeueOutputBuff", "DICENeedInputBuff", "DICENeedOutputBuff"};
    EXPECT_EQ(definedSymbols(kit.library().path()), expected);
}

TEST(DefectKit, MakesEnginesOnlyForItsVariants) {
    // The constructor has already made an engine of the kit's own variant, so the refusals below
    // are not those of a kit that makes nothing.
    DiceKit kit(DICE_VARIANT_MODEL9);
    EXPECT_EQ(kit.api.create(201), nullptr);
    EXPECT_EQ(kit.api.create(0), nullptr);
    // A handle the kit never made is refused, not followed.
    int stranger = 0;
    EXPECT_NE(kit.api.begin(&stranger, 4, 2), 0);
    EXPECT_EQ(kit.api.needInput(&stranger), 0);
}

struct StreamingCase {
    int lines;
    int height;
    int expectedInputs;
    int givenInputs;  // 0: as answered; fewer only works when rows are released promptly
};

class DefectKitStreaming : public ::testing::TestWithParam<StreamingCase> {};

// The streaming loop with the strip heights the buffer planner tries: every buffer is used as
// the kit answered, nothing deadlocks, the dust goes and the rest stays bit for bit.
TEST_P(DefectKitStreaming, RemovesDustWithoutStallingOrTouchingCleanPixels) {
    const auto [lines, height, expectedInputs, givenInputs] = GetParam();
    const DustFrame frame = makeDustFrame(200, height);
    DiceKit kit;
    StreamingDriver driver(kit, frame, lines);
    // The strip height under test comes last in the list, since run takes its buffers from the
    // last Init.
    const int status = driver.run({50, 40, lines}, std::chrono::seconds(60), givenInputs);
    ASSERT_FALSE(driver.deadlocked);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(driver.violations, 0);
    EXPECT_EQ(driver.reply_.inputBufferCount, expectedInputs);
    // An input pixel takes four samples of two bytes, an output pixel three: strips of 50 rows
    // make 80000 and 60000 bytes.
    EXPECT_EQ(driver.reply_.bytesPerInputBuffer, lines * 200 * 8);
    EXPECT_EQ(driver.reply_.bytesPerOutputBuffer, lines * 200 * 6);
    // With fewer blocks given than answered, the lower number is the limit.
    EXPECT_LE(driver.maxInputsHeld, givenInputs > 0 ? givenInputs : expectedInputs);
    expectRepaired(frame, driver.result, 3);
}

// A height of 257 in strips of 30, 203 in strips of 10 and 120 in strips of 7 leave short last
// strips of 17, 3 and 1 rows. Strips of 400 rows take the whole frame in one block. The last two
// cases give one block fewer than the kit asks for, 3 of 4 and 5 of 6.
INSTANTIATE_TEST_SUITE_P(StripHeights, DefectKitStreaming,
                         ::testing::Values(StreamingCase{50, 300, 4, 0}, StreamingCase{30, 257, 4, 0},
                                           StreamingCase{10, 203, 4, 0}, StreamingCase{7, 120, 6, 0},
                                           StreamingCase{400, 300, 1, 0}, StreamingCase{50, 300, 4, 3},
                                           StreamingCase{7, 120, 6, 5}),
                         [](const auto& info) {
                             std::string name = "lines" + std::to_string(info.param.lines) +
                                                "_height" + std::to_string(info.param.height);
                             // Without this suffix two pairs of cases would share a name, and
                             // GoogleTest wants each name once. The last case becomes
                             // lines7_height120_inputs5.
                             if (info.param.givenInputs > 0)
                                 name += "_inputs" + std::to_string(info.param.givenInputs);
                             return name;
                         });

// The one-shot pass: the whole image in one buffer, in place (mode 1) or to one output buffer
// (a prescan in mode 0).
int runOneShot(DiceKit& kit, const DiceParams& p, std::vector<std::uint16_t>& image,
               std::vector<std::uint16_t>* output) {
    // A null output means that the result is written over the image. The image must have the size
    // given in the parameters, with four samples per pixel.
    const auto& api = kit.api;
    DiceReply reply{};
    reply.recordSize = DICE_REPLY_SIZE;
    if (api.init(kit.handle, &p, &reply) != 0) return kKitFailure;
    if (api.begin(kit.handle, reply.inputBufferCount, reply.outputBufferCount) != 0) return kKitFailure;
    // For failures after Begin: the run is ended so that the engine can be used again. The two
    // returns above come before a run exists.
    auto fail = [&] {
        api.end(kit.handle);
        return kKitFailure;
    };
    if (output != nullptr) {
        // Sized by the kit's own answer, so the buffer fits what the kit says it will write.
        output->assign(static_cast<std::size_t>(reply.bytesPerOutputBuffer) / 2, 0);
        std::uint16_t* o = output->data();
        if (!api.queueOutput(kit.handle, o, o + 1, o + 2)) return fail();
    }
    if (api.needInput(kit.handle)) {
        std::uint16_t* b = image.data();
        if (!api.queueInput(kit.handle, b, b + 1, b + 2, b + 3)) return fail();
    }
    for (int steps = 0; !api.complete(kit.handle); ++steps) {
        // Turns a kit that makes no progress into a failure instead of an endless loop.
        if (steps > 1000) return fail();
        api.process(kit.handle);
    }
    DiceBufferDesc d{};
    // The output must also be handed back. An in-place pass has no output buffer, so nothing is
    // dequeued for it.
    if (output != nullptr && !api.dequeueOutput(kit.handle, &d)) return fail();
    api.end(kit.handle);
    return 0;
}

TEST(DefectKit, OneShotPassRepairsInPlaceOrIntoItsOutput) {
    const DustFrame frame = makeDustFrame(180, 140);
    DiceKit kit;

    std::vector<std::uint16_t> image = frame.dirty;
    ASSERT_EQ(runOneShot(kit, makeParams(180, 140, 0, 1, true), image, nullptr), 0);
    expectRepaired(frame, image, 4);
    // expectRepaired compares the colours alone, so the infrared, which an in-place pass could
    // overwrite, is checked here.
    for (std::size_t i = 0; i < image.size(); i += 4) ASSERT_EQ(image[i + 3], frame.dirty[i + 3]);

    // The first pass changed the image, so the second starts from the dirty frame again.
    image = frame.dirty;
    std::vector<std::uint16_t> output;
    ASSERT_EQ(runOneShot(kit, makeParams(180, 140, 140, 0, true), image, &output), 0);
    EXPECT_EQ(image, frame.dirty) << "the input of a pass with output stays as it was";
    expectRepaired(frame, output, 3);
}

// A speck on the edge between two areas of the picture is filled along the edge: each side keeps
// its own colour, where a mean of all the neighbours would smear one into the other. Edges across
// the rows, along them and slanting; the speck, with its rim, lies within the kit's reach.
TEST(DefectKit, FillsASpeckOnAnEdgeAlongTheEdge) {
    constexpr int kWidth = 64, kHeight = 48;
    constexpr std::uint16_t kDark[3] = {9000, 21000, 6000}, kBright[3] = {30000, 42000, 55000};
    struct Edge {
        const char* name;
        int nx, ny;  // the bright side is where nx * (x - 32) + ny * (y - 24) >= 0
    };
    for (const Edge& edge : {Edge{"across the rows", 1, 0}, Edge{"along the rows", 0, 1}, Edge{"slanting", 1, 1}}) {
        SCOPED_TRACE(edge.name);
        // The centre pixel gives 0 and so belongs to the bright side for all three edges.
        const auto bright = [&](int x, int y) { return edge.nx * (x - 32) + edge.ny * (y - 24) >= 0; };
        const auto speck = [](int x, int y) { return (x - 32) * (x - 32) + (y - 24) * (y - 24) <= 4; };
        std::vector<std::uint16_t> image(static_cast<std::size_t>(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint16_t* px = &image[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    const std::uint16_t clean = bright(x, y) ? kBright[c] : kDark[c];
                    // The product is worked out in int, so 55000 * 3 does not overflow; the result
                    // is 16500.
                    px[c] = speck(x, y) ? static_cast<std::uint16_t>(clean * 3 / 10) : clean;
                }
                px[3] = speck(x, y) ? 12000 : 58000;
            }
        DiceKit kit;
        ASSERT_EQ(runOneShot(kit, makeParams(kWidth, kHeight, 0, 1, true), image, nullptr), 0);
        int repaired = 0;
        // The speck spans rows 22 to 26 and columns 30 to 34, so this window holds all of it.
        for (int y = 18; y <= 30; ++y)
            for (int x = 26; x <= 38; ++x) {
                if (!speck(x, y)) continue;
                ++repaired;
                const std::uint16_t* px = &image[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    const int expected = bright(x, y) ? kBright[c] : kDark[c];
                    // The tolerance is a twentieth of the step: 1050 for red and green, 2450 for
                    // blue. A plain mean of both sides would give 19500 in red, 10500 away from
                    // either colour.
                    EXPECT_NEAR(px[c], expected, 0.05 * (kBright[c] - kDark[c])) << x << "," << y << " c" << c;
                }
            }
        // A disc with a squared radius of 4 has 13 pixels. The count makes sure the checks above
        // really ran on the whole speck.
        EXPECT_EQ(repaired, 13);
    }
}

TEST(DefectKit, LeavesFramesWithoutUsableInfraredAlone) {
    // Silver grains block infrared like dust does, so black-and-white film is not masked; a
    // frame scanned without infrared (0x8000 throughout) has nothing to mask either.
    const DustFrame frame = makeDustFrame(120, 60);
    DustFrame noInfrared = frame;
    // The colours keep their dust, so an unchanged result shows that the kit left the defects
    // alone, not that there was nothing to repair.
    for (std::size_t i = 0; i < noInfrared.dirty.size(); i += 4) noInfrared.dirty[i + 3] = 0x8000;
    struct Case {
        const char* what;
        const DustFrame& frame;
        bool colour;
    };
    for (const Case& c : {Case{"monochrome film", frame, false}, Case{"no infrared", noInfrared, true}}) {
        DiceKit kit;
        std::vector<std::uint16_t> image = c.frame.dirty;
        ASSERT_EQ(runOneShot(kit, makeParams(120, 60, 0, 1, true, c.colour), image, nullptr), 0) << c.what;
        // Compares every sample, infrared and border included, so even a rounding change would
        // fail.
        EXPECT_EQ(image, c.frame.dirty) << c.what;
    }
}

TEST(DefectKit, RefusesWhatWouldBreakARun) {
    DiceKit kit;
    const auto& api = kit.api;
    DiceReply reply{};
    reply.recordSize = DICE_REPLY_SIZE;

    struct BadRecord {
        const char* what;
        void (*spoil)(DiceParams&);
    };
    const BadRecord bad[] = {
        {"record size", [](DiceParams& p) { p.recordSize = 120; }},
        {"bits", [](DiceParams& p) { p.bitsPerSample = 8; }},
        {"no lines", [](DiceParams& p) { p.linesPerInputBuffer = 0; }},
        {"output size", [](DiceParams& p) { p.outputWidth = 99; }},
        {"in place in strips", [](DiceParams& p) {
             // In place needs the whole image in one buffer; 10 lines of a 100-row image
             // contradict that.
             p.placement = DICE_PLACEMENT_IN_PLACE;
             p.linesPerInputBuffer = 10;
         }},
        {"huge buffers", [](DiceParams& p) { p.inputWidth = p.outputWidth = 1 << 24; }},
    };
    // Each round starts from a good record of 100 x 100 in strips of 20. The huge width makes an
    // input buffer of 2^24 * 8 * 20 bytes, about 2.7 thousand million, more than a signed 32-bit
    // count can hold.
    for (const auto& b : bad) {
        DiceParams p = makeParams(100, 100, 20, 0, false);
        b.spoil(p);
        EXPECT_NE(api.init(kit.handle, &p, &reply), 0) << b.what;
    }
    // Its record size stays 0, while the parameters are good, so the reply alone can be the reason
    // for the refusal.
    DiceReply wrongSize{};
    const DiceParams good = makeParams(100, 100, 20, 0, false);
    EXPECT_NE(api.init(kit.handle, &good, &wrongSize), 0) << "reply size";

    ASSERT_EQ(api.init(kit.handle, &good, &reply), 0);
    EXPECT_EQ(reply.inputBufferCount, 4);
    EXPECT_EQ(reply.outputBufferCount, 2);
    // A refused Begin must leave the Init standing: the third Begin below succeeds without another
    // one.
    EXPECT_NE(api.begin(kit.handle, 2, 2), 0) << "too few input buffers for the context";
    EXPECT_NE(api.begin(kit.handle, 4, 0), 0) << "no output buffer";
    ASSERT_EQ(api.begin(kit.handle, 4, 2), 0);
    // The run goes on after this refusal; the queue calls below are made within it.
    EXPECT_NE(api.init(kit.handle, &good, &reply), 0) << "Init during a run";

    std::vector<std::uint16_t> block(20 * 100 * 4);
    std::uint16_t* b = block.data();
    // Pointers two samples apart do not describe interleaved pixels. An answer of 0 means that the
    // buffer was not taken, so the kit holds none of these.
    EXPECT_EQ(api.queueInput(kit.handle, b, b + 2, b + 4, b + 6), 0) << "planar pointers";
    EXPECT_EQ(api.queueInput(kit.handle, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(api.queueOutput(kit.handle, b, b + 1, b + 3), 0);
    api.end(kit.handle);
    EXPECT_EQ(api.needInput(kit.handle), 0) << "nothing is wanted once the run ended";
}

TEST(DefectKitDriver, StopWhileWaitingForInputEndsPromptly) {
    const DustFrame frame = makeDustFrame(100, 200);
    DiceKit kit;
    StreamingDriver driver(kit, frame, 20);
    // Set before run, as the reader thread reads it without a lock.
    driver.stallReader = true;
    std::thread stopper([&] {
        // The pause gives the worker time to settle in its wait for a filled block, so the stop
        // has to reach it there.
        std::this_thread::sleep_for(100ms);
        driver.stop.store(true);
    });
    const auto start = std::chrono::steady_clock::now();
    const int status = driver.run({20}, std::chrono::seconds(30));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_EQ(status, kStopped);
    // The queue waits last 500 ms each, so the threads should see the stop within about one slice.
    // The bound leaves room for delays and stays far below the 30 seconds of the watchdog.
    EXPECT_LT(elapsed, 1500ms);
}

}  // namespace
}  // namespace pexora::kits::testing
