/*
 * Drives the defect repair strip by strip over buffers the caller queues and takes back. init()
 * checks the parameters and reports the buffer plan, and begin() starts a run. The caller then
 * queues inputs and outputs, calls process() and dequeues until complete() holds, and finishes
 * with end(). Input buffers stay held as context for neighbouring strips before they move to the
 * released queue; outputs move from the empty to the filled queue. In-place runs use one input
 * buffer and no outputs.
 */
#include "kits/ice/dice_engine.h"

#include <algorithm>
#include <limits>

namespace pexora::kits::ice {

namespace {

constexpr int kInterleavedIn = 4;
constexpr int kInterleavedOut = 3;

// Context strips on each side of the strip being repaired.
int contextBuffers(int lines) { return (kContextRows + lines - 1) / lines; }

}  // namespace

std::optional<BufferPlan> planBuffers(const DiceParams& p) {
    if (p.recordSize != DICE_PARAMS_SIZE || p.bitsPerSample != 16) return std::nullopt;
    if (p.inputWidth <= 0 || p.inputHeight <= 0 || p.linesPerInputBuffer <= 0) return std::nullopt;
    if (p.outputWidth != p.inputWidth || p.outputHeight != p.inputHeight) return std::nullopt;

    // Widened so that a size beyond 32 bits can be compared with the limit below: 20000 lines of
    // 20000 pixels take 3.2e9 bytes and are refused.
    const std::int64_t width = p.inputWidth;
    const std::int64_t lines = p.linesPerInputBuffer;
    BufferPlan plan;
    // Four 16-bit samples per pixel going in; the output's factor of 6 is three samples, without
    // infrared.
    plan.bytesPerInput = lines * width * 8;
    if (p.placement == DICE_PLACEMENT_IN_PLACE) {
        // The whole image is one buffer that the kit corrects where it lies.
        if (lines < p.inputHeight) return std::nullopt;
        plan.inputCount = 1;
    } else {
        // Strip n of the input fills output buffer n, so both must hold the same number of lines.
        if (p.linesPerOutputBuffer != p.linesPerInputBuffer) return std::nullopt;
        plan.bytesPerOutput = lines * width * 6;
        if (lines >= p.inputHeight) {
            plan.inputCount = 1;
            plan.outputCount = 1;
        } else {
            // The strip and its context above and below, plus one being filled meanwhile.
            plan.inputCount = 2 * contextBuffers(p.linesPerInputBuffer) + 2;
            // contextBuffers() rounds 10 context rows up to whole buffers: 16 lines need 1 on each
            // side, so 4 inputs in all; 4 lines need 3, so 8 inputs.
            plan.outputCount = 2;
        }
    }
    constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int32_t>::max();
    if (plan.bytesPerInput > kMaxBytes || plan.bytesPerOutput > kMaxBytes) return std::nullopt;
    return plan;
}

// May be repeated until begin(); the last accepted parameters count, and a refused call leaves the
// earlier ones in place. The caller must set reply.recordSize beforehand.
int32_t DiceEngine::init(const DiceParams& params, DiceReply& reply) {
    if (running_) return DICE_ERR_STATE;
    if (reply.recordSize != DICE_REPLY_SIZE) return DICE_ERR_PARAMS;
    const auto plan = planBuffers(params);
    if (!plan) return DICE_ERR_PARAMS;
    params_ = params;
    plan_ = *plan;
    reply.inputBufferCount = static_cast<uint16_t>(plan->inputCount);
    reply.outputBufferCount = static_cast<uint16_t>(plan->outputCount);
    reply.bytesPerInputBuffer = static_cast<int32_t>(plan->bytesPerInput);
    reply.bytesPerOutputBuffer = static_cast<int32_t>(plan->bytesPerOutput);
    return 0;
}

// Needs an accepted init(). end() keeps the parameters, so another run can begin without a new
// init().
int32_t DiceEngine::begin(int32_t inputBuffers, int32_t outputBuffers) {
    if (running_ || !params_) return DICE_ERR_STATE;
    width_ = params_->inputWidth;
    height_ = params_->inputHeight;
    lines_ = std::min(params_->linesPerInputBuffer, height_);
    // Fewer buffers than the strip and its context would stall the run.
    const int minimumInputs =
        inPlace() || lines_ >= height_ ? 1 : 2 * contextBuffers(lines_) + 1;
    const int minimumOutputs = inPlace() ? 0 : 1;
    // The minimum is one input below the plan, giving up the spare that can be filled meanwhile: 3
    // instead of 4 for 16-line strips.
    if (inputBuffers < minimumInputs || outputBuffers < minimumOutputs) return DICE_ERR_PARAMS;
    inputLimit_ = inputBuffers;
    outputLimit_ = outputBuffers;
    // Silver images block infrared everywhere: only colour film is repaired.
    repairs_ = params_->inputKind == DICE_KIND_COLOUR_IN;
    setting_ = settingForLevel(params_->level);
    // Memory is reserved before running_ is set, so a failed allocation is reported as an error
    // code and leaves the engine stopped.
    try {
        repair_.reserve(width_, lines_);
        rows_.rows.reserve(static_cast<std::size_t>(inputLimit_) * static_cast<std::size_t>(lines_));
    } catch (...) {
        return DICE_ERR_MEMORY;
    }
    clearLevel_ = ClearFilmLevel();
    rowsQueued_ = 0;
    outputsQueued_ = 0;
    nextStrip_ = 0;
    running_ = true;
    return 0;
}

// Forgets all queued buffers, including filled outputs not yet dequeued, so take those first.
int32_t DiceEngine::end() {
    running_ = false;
    inputs_.clear();
    releasedInputs_.clear();
    emptyOutputs_.clear();
    filledOutputs_.clear();
    return 0;
}

bool DiceEngine::needInput() const {
    return running_ && rowsQueued_ < height_ && heldInputs() < inputLimit_;
}

// Asks only when no empty buffer is waiting, though queueOutput() accepts further ones up to the
// limit.
bool DiceEngine::needOutput() const {
    return running_ && !inPlace() && outputsQueued_ < strips() && emptyOutputs_.empty() &&
           heldOutputs() < outputLimit_;
}

bool DiceEngine::queueInput(uint16_t* red, uint16_t* green, uint16_t* blue, uint16_t* infrared) {
    if (!needInput() || red == nullptr) return false;
    // The kit reads pixels as four interleaved samples.
    if (green != red + 1 || blue != red + 2 || infrared != red + 3) return false;
    // The last buffer may be partly used: with 100 rows and 16 lines, the seventh contributes 4.
    const int lines = std::min(lines_, height_ - rowsQueued_);
    // The row position comes from the running count, so buffers must be queued from top to bottom.
    inputs_.push_back({{{red, green, blue, infrared}}, rowsQueued_, lines});
    // Infrared is read right here, so the buffer must be filled before it is queued. Later strips
    // therefore see a median over more rows.
    for (int r = 0; r < lines; ++r)
        clearLevel_.addRow(red + static_cast<std::size_t>(r) * width_ * kInterleavedIn, width_);
    rowsQueued_ += lines;
    return true;
}

bool DiceEngine::queueOutput(uint16_t* red, uint16_t* green, uint16_t* blue) {
    if (!running_ || inPlace() || outputsQueued_ >= strips() || heldOutputs() >= outputLimit_)
        return false;
    if (red == nullptr || green != red + 1 || blue != red + 2) return false;
    emptyOutputs_.push_back({{red, green, blue, nullptr}});
    ++outputsQueued_;
    return true;
}

// Stays false throughout an in-place run, since process() releases no inputs there; complete()
// signals the end instead.
bool DiceEngine::dequeueInput(DiceBufferDesc& out) {
    if (releasedInputs_.empty()) return false;
    out = releasedInputs_.front();
    releasedInputs_.pop_front();
    return true;
}

bool DiceEngine::dequeueOutput(DiceBufferDesc& out) {
    if (filledOutputs_.empty()) return false;
    out = filledOutputs_.front();
    filledOutputs_.pop_front();
    return true;
}

// Can be true while filled outputs still wait to be dequeued, and turns false again after end().
bool DiceEngine::complete() const { return running_ && nextStrip_ >= strips(); }

bool DiceEngine::stripReady(int strip) const {
    // With 16-line strips, strip 0 needs rows up to 26 and so waits for the second buffer. Near
    // the bottom the image height caps the demand.
    const int contextEnd = std::min(height_, (strip + 1) * lines_ + kContextRows);
    if (rowsQueued_ < contextEnd) return false;
    return inPlace() || !emptyOutputs_.empty();
}

// Repairs at most one strip per call and does nothing when rows or an output buffer are lacking,
// so it can be called repeatedly.
void DiceEngine::process() {
    if (!running_ || nextStrip_ >= strips() || !stripReady(nextStrip_)) return;
    repairStrip(nextStrip_);
    ++nextStrip_;
    // With 16 lines, nothing is released after strip 0 (16 - 10 = 6); after strip 1 the bound is
    // 22 and the buffer with rows 0..15 goes. After the last strip the image height releases the
    // rest.
    if (!inPlace()) {
        // Rows above the next strip's context are needed by nobody any more.
        releaseInputsBefore(nextStrip_ < strips() ? nextStrip_ * lines_ - kContextRows : height_);
    }
}

void DiceEngine::repairStrip(int strip) {
    const int begin = strip * lines_;
    const int end = std::min(height_, begin + lines_);
    const auto rowSamples = static_cast<std::size_t>(width_) * kInterleavedIn;

    // The held buffers are consecutive, so the first one's row number and the pointers in order
    // describe the whole range. clear() keeps the capacity reserved in begin().
    rows_.rows.clear();
    rows_.firstRow = inputs_.front().firstRow;
    rows_.width = width_;
    for (const auto& held : inputs_)
        for (int r = 0; r < held.lines; ++r)
            rows_.rows.push_back(held.buffer.channel[0] + static_cast<std::size_t>(r) * rowSamples);

    // For example 0.65 * 30000 = 19500. A threshold of 0, from other film kinds or a level still
    // at 0, disables the mask, and the colours pass through unchanged.
    const auto threshold = repairs_
        ? static_cast<std::uint16_t>(setting_.keepFraction * clearLevel_.level())
        : std::uint16_t{0};
    repair_.configure(threshold, setting_.dilation);

    // Here the buffer starts at image row 0, so y indexes it directly; a separate output starts at
    // the strip's first row, hence y - begin below.
    if (inPlace()) {
        uint16_t* image = inputs_.front().buffer.channel[0];
        repair_.repair(rows_, begin, end,
                       [&](int y) { return image + static_cast<std::size_t>(y) * rowSamples; },
                       kInterleavedIn);
        return;
    }
    uint16_t* target = emptyOutputs_.front().channel[0];
    const auto outRow = static_cast<std::size_t>(width_) * kInterleavedOut;
    repair_.repair(rows_, begin, end,
                   [&](int y) { return target + static_cast<std::size_t>(y - begin) * outRow; },
                   kInterleavedOut);
    filledOutputs_.push_back(emptyOutputs_.front());
    emptyOutputs_.pop_front();
}

void DiceEngine::releaseInputsBefore(int row) {
    // Only whole buffers leave: one with a single row at or below the bound stays held.
    while (!inputs_.empty() && inputs_.front().firstRow + inputs_.front().lines <= row) {
        releasedInputs_.push_back(inputs_.front().buffer);
        inputs_.pop_front();
    }
}

}  // namespace pexora::kits::ice
