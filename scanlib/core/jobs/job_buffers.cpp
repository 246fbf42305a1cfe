/*
 * Works out how much memory a scan job needs and takes it from the host, one block per numbered
 * slot. JobBuffers::allocate first drops what an earlier job held, then fills the slots whose
 * sizes follow from the options, and last sizes the line blocks along one of three ways:
 * restoration, defect correction or a plain scan. Restoration can run the defect-correction
 * planning as a part of itself. Two slots may then share one block, which freeing has to respect.
 * When allocate fails, it leaves every slot empty.
 */
#include "scanlib/core/jobs/job_buffers.h"

#include <algorithm>
#include <limits>

#include "scanlib/core/jobs/job_records.h"
#include "scanlib/core/model/model_data.h"

namespace pexora::scanlib {

namespace {

// Tried from the tallest down in planDefectCorrection, so the job gets the largest strip the host
// has memory for.
constexpr std::int32_t kStripHeights[] = {50, 40, 30, 20, 10};

// Negative sizes become 0 here; a plain cast would turn them into huge unsigned values.
std::uint64_t u(std::int64_t v) { return v > 0 ? static_cast<std::uint64_t>(v) : 0; }

bool isWholeFrame(const ScanJobParams& p) {
    return p.cropX == 0 && p.cropY == 0 && p.cropWidth == 0 && p.cropHeight == 0 && p.resolution == 0;
}

JobView viewOf(const JobBufferRequest& r) { return {r.action, r.params}; }

// The frame's restoration statistics are valid for the job's film type.
bool restorationKeyValid(const JobBufferRequest& r) {
    // A frame without a key index counts as not valid, so callers take the path that needs no
    // stored statistics.
    const auto key = frameKeyIndex(r.params.filmFormat, r.params.frameNumber);
    return key && r.modelData.restorationState.statisticsFilmType[static_cast<std::size_t>(*key)] ==
                      r.params.filmType;
}

// The defect-correction pass of a restoration job corrects the whole frame, to be stored: the
// frame is not stored for the film type yet.
bool wholeFrameDefectPass(const JobBufferRequest& r) {
    return usesRestorationStage(viewOf(r)) && r.modelData.restorationState.fullImage.filmType != r.params.filmType;
}

// The frame's last successful defect-correction pass was for the job's film type.
bool iceCacheMatches(const JobBufferRequest& r) {
    const auto key = frameKeyIndex(r.params.filmFormat, r.params.frameNumber);
    return key && r.modelData.iceFilmTable[static_cast<std::size_t>(*key)] == r.params.filmType;
}

// Eight bytes for each pixel of one width and two heights: a 100 by 50 frame takes (100 + 100) * 8
// = 1600 bytes.
std::uint64_t frameMaskBytes(std::int64_t width, std::int64_t height) {
    return u(width + 2 * height) * 8;
}

} // namespace

std::int32_t jobWidth(ActionCode action, const ScanJobParams& p, const ImageAbility& a) {
    switch (action) {
    case ACTION_SCAN: return isWholeFrame(p) ? a.fullSize.width : p.cropWidth;
    case ACTION_PRESCAN: return a.prescanSize.width;
    case ACTION_INDEX_SCAN: return a.indexSize.width;
    default: return 0;
    }
}

// The size of the mask block. A restoration pass over the whole frame needs the full-size figure
// whatever the crop is.
std::uint64_t defectCorrectionWorkSize(const JobBufferRequest& r) {
    const ImageAbility& a = r.ability;
    if (wholeFrameDefectPass(r)) return frameMaskBytes(a.fullSize.width, a.fullSize.height);
    const std::uint64_t prescan = frameMaskBytes(a.prescanSize.width, a.prescanSize.height);
    if (r.action == ACTION_PRESCAN) return prescan;
    const std::uint64_t crop = frameMaskBytes(r.params.cropWidth, r.params.cropHeight);
    // Without a matching earlier pass the block must be able to hold the prescan's masks too. A
    // 100 by 50 crop needs 1600 bytes, but with a 300 by 200 prescan the block becomes 5600.
    return iceCacheMatches(r) ? crop : std::max(crop, prescan);
}

bool JobBuffers::allocateSlot(int index, std::uint64_t size) {
    // The old block goes first, so the host never has to hold both, and every failure below leaves
    // the slot empty.
    freeSlot(index);
    MemBlock& block = slots_[static_cast<std::size_t>(index)];
    // A size of 0 is a success with no block; allocate relies on this for the slots a job does not
    // use.
    if (size == 0) return true;
    // A size the host's descriptor cannot carry is memory the job cannot have.
    if (size > std::numeric_limits<std::uint32_t>::max()) return false;
    block.size = static_cast<std::uint32_t>(size);
    if (host_.alloc(&block) != 0 || block.ptr == nullptr) {
        block = MemBlock{};
        return false;
    }
    return true;
}

void JobBuffers::freeSlot(int index) {
    MemBlock& block = slots_[static_cast<std::size_t>(index)];
    if (block.ptr) {
        // Other slots that share this block are emptied before it is freed. Otherwise freeAll
        // would reach the same pointer again and free it twice.
        for (int later = 0; later < kJobBufferSlotCount; ++later)
            if (later != index && slots_[static_cast<std::size_t>(later)].ptr == block.ptr)
                slots_[static_cast<std::size_t>(later)] = MemBlock{};
        host_.free(&block);
    }
    block = MemBlock{};
}

void JobBuffers::freeAll() {
    for (int index = 0; index < kJobBufferSlotCount; ++index) freeSlot(index);
}

StatusCode JobBuffers::allocate(const JobBufferRequest& r, JobPlan& plan) {
    freeAll();
    plan = JobPlan{};
    if (r.action != ACTION_SCAN && r.action != ACTION_PRESCAN && r.action != ACTION_INDEX_SCAN)
        return STATUS_BAD_PARAMETER;

    const ScanJobParams& p = r.params;
    const ImageAbility& a = r.ability;
    const JobView job = viewOf(r);
    const std::uint64_t width = u(jobWidth(r.action, p, a));
    const std::uint64_t channels = static_cast<std::uint64_t>(jobChannelCount(job));
    const bool tone = (p.options & SCAN_OPTION_TONE_TABLES) != 0;
    const bool gemTables = gemWithoutRoc(job) && !isNegativeFilm(p.filmType);
    const bool restoration = usesRestorationStage(job);
    const bool measuring = (p.options & SCAN_OPTION_AE_AREA) != 0 || restoration;

    std::array<std::uint64_t, kJobBufferSlotCount> sizes{};
    if (tone || gemTables) sizes[0] = kToneTableBytes;
    // With tone tables a colour film fills slots 0 to 5 and other films 0, 3, 4 and 5; the GEM
    // case alone fills 0 to 2.
    if ((tone && isColourFilm(p.filmType)) || gemTables) sizes[1] = sizes[2] = kToneTableBytes;
    if (tone) sizes[3] = sizes[4] = sizes[5] = kToneTableBytes;
    if (p.options & SCAN_OPTION_FOCUS_POINT) sizes[kSlotFocusStrips] = kFocusBufferBytes;
    if (measuring) {
        // A reference line as the device delivers it: four 16-bit samples per pixel.
        const std::int64_t line = std::max({a.fullSize.width, a.measureSize.width, r.widestDeviceLine});
        sizes[7] = sizes[8] = u(line) * 8;
        // The prescan image is held whole, at eight bytes a pixel.
        sizes[kSlotExposureImage] = u(a.prescanSize.width) * u(a.prescanSize.height) * 8;
    }
    if (usesColourMatching(p.options, p.filmType, p)) sizes[kSlotColourMatchingLine] = width * 6;
    // Room for three lines of the job: 1000 pixels of three 2-byte channels take 18000 bytes.
    if (r.sharpening) sizes[kSlotSharpeningRing] = u(p.bytesPerSample) * channels * width * 3;

    // Slots that the planning below sizes are still 0 here and simply stay empty.
    for (int index = 0; index < kJobBufferSlotCount; ++index) {
        if (!allocateSlot(index, sizes[static_cast<std::size_t>(index)])) {
            freeAll();
            return STATUS_NO_MEMORY;
        }
    }

    // A cached preview skips both plans and gets the plain block below. Restoration is asked first
    // because its plan includes defect correction where the kit offers it.
    if (!isCachedPreview(job, r.modelData.lastJob) && (restoration || usesDefectCorrection(p.options, p.filmType))) {
        const StatusCode status = restoration ? planRestoration(r, plan) : planDefectCorrection(r, plan);
        if (status != STATUS_OK) freeAll();
        return status;
    }

    std::uint64_t lines = 0;
    if (r.action == ACTION_SCAN) {
        const std::uint64_t height = isWholeFrame(p) ? u(a.fullSize.height) : u(p.cropHeight);
        // A preview holds its whole crop at once and is not cut to the host's buffer limit.
        if (isPreviewJob(job)) {
            lines = u(p.cropHeight);
        } else {
            const std::uint64_t lineBytes = u(p.bytesPerSample) * channels * width;
            // A budget below one line is a failure, never a buffer of no lines.
            lines = lineBytes == 0 ? 0 : std::min<std::uint64_t>(host_.bufferLimit() / lineBytes, height);
            if (lines == 0) {
                freeAll();
                return STATUS_NO_MEMORY;
            }
        }
    } else {
        lines = u(r.action == ACTION_PRESCAN ? a.prescanSize.height : a.indexSize.height);
    }
    if (!allocateSlot(kSlotBlocks, channels * lines * width * 2)) {
        freeAll();
        return STATUS_NO_MEMORY;
    }
    return STATUS_OK;
}

// Also called from planRestoration. On failure it may leave slots filled; allocate clears them.
StatusCode JobBuffers::planDefectCorrection(const JobBufferRequest& r, JobPlan& plan) {
    if (!r.kits || !r.kits->defectCorrection) return STATUS_FAILED;
    const auto& ask = r.kits->defectCorrection;
    const ScanJobParams& p = r.params;
    if (!allocateSlot(kSlotIceMasks, defectCorrectionWorkSize(r))) return STATUS_NO_MEMORY;

    const bool restorationCase = wholeFrameDefectPass(r);
    IceBufferNeeds needs;
    std::int32_t strip = 0;
    // The products are formed in 64 bits, so that allocateSlot sees the true size and can refuse
    // one that is too large.
    auto inputBytes = [](const IceBufferNeeds& n) { return u(n.inputCount) * u(n.bytesPerInput); };
    auto outputBytes = [](const IceBufferNeeds& n) { return u(n.outputCount) * u(n.bytesPerOutput); };

    if (r.action == ACTION_PRESCAN && !restorationCase) {
        // The prescan goes through as a single strip, so cropHeight must already hold the
        // completed window's height.
        strip = p.cropHeight;
        if (const StatusCode s = ask(kIceModeStrips, strip, needs); s != STATUS_OK) return s;
        if (!allocateSlot(kSlotBlocks, inputBytes(needs)) || !allocateSlot(kSlotIceOutput, outputBytes(needs)))
            return STATUS_NO_MEMORY;
    } else {
        // If the frame has no matching earlier pass, the input block must also hold what the
        // whole-image mode asks for. That size is a floor under every strip height tried below.
        std::uint64_t minimum = 0;
        if (!iceCacheMatches(r)) {
            IceBufferNeeds whole;
            if (const StatusCode s = ask(kIceModeWholeImage, p.cropHeight, whole); s != STATUS_OK) return s;
            minimum = inputBytes(whole);
        }
        bool placed = false;
        // Only a shortage of memory moves on to the next height; an error from the kit ends the
        // search. If 50 and 40 do not fit but 30 does, linesPerBuffer becomes 30.
        for (const std::int32_t height : kStripHeights) {
            strip = height;
            needs = IceBufferNeeds{};
            const StatusCode s = ask(restorationCase ? kIceModeRestoration : kIceModeStrips, strip, needs);
            if (s != STATUS_OK) return s;
            if (allocateSlot(kSlotBlocks, std::max(inputBytes(needs), minimum)) &&
                allocateSlot(kSlotIceOutput, outputBytes(needs))) {
                placed = true;
                break;
            }
            // The input block may have been granted and only the output refused, so both are given
            // back before the smaller try.
            freeSlot(kSlotBlocks);
            freeSlot(kSlotIceOutput);
        }
        if (!placed) return STATUS_NO_MEMORY;
    }
    // The plan is filled in only once both blocks exist, with the needs reported for the strip
    // height that was placed.
    plan.linesPerBuffer = strip;
    plan.inputCount = static_cast<std::uint16_t>(needs.inputCount);
    plan.outputCount = static_cast<std::uint16_t>(needs.outputCount);
    plan.bytesPerInput = needs.bytesPerInput;
    plan.input = slot(kSlotBlocks);
    plan.output = slot(kSlotIceOutput);
    plan.masks = slot(kSlotIceMasks);
    return STATUS_OK;
}

StatusCode JobBuffers::planRestoration(const JobBufferRequest& r, JobPlan& plan) {
    if (!r.kits || !r.kits->restorationPool) return STATUS_FAILED;
    const ScanJobParams& p = r.params;
    const ImageAbility& a = r.ability;
    std::uint32_t pool = 0;
    if (const StatusCode s = r.kits->restorationPool(pool); s != STATUS_OK) return s;

    const std::uint64_t fullW = u(a.fullSize.width), fullH = u(a.fullSize.height);
    // The staging block takes the larger of two needs: a crop 1000 wide asks for 392 * 1048 =
    // 410816 bytes, well above the 32000 of a 4000-pixel full line.
    if (!allocateSlot(kSlotRestorationPool, std::uint64_t{pool} + kRestorationPoolExtra) ||
        !allocateSlot(kSlotRestorationStaging, std::max(392 * u(std::int64_t{p.cropWidth} + 48), 8 * fullW)) ||
        !allocateSlot(kSlotRestorationSquare, 8 * std::max(fullW, fullH)) ||
        !allocateSlot(kSlotRestorationRows, 24 * fullW))
        return STATUS_NO_MEMORY;

    if (r.kits->defectCorrectionPass) {
        // This has to come before the output slot, which takes its size or its very block from the
        // defect-correction output.
        if (const StatusCode s = planDefectCorrection(r, plan); s != STATUS_OK) return s;
        // With valid statistics the restoration output gets a block of its own, as large as the
        // defect-correction output.
        if (restorationKeyValid(r)) {
            if (!allocateSlot(kSlotRestorationOutput, slot(kSlotIceOutput).size)) return STATUS_NO_MEMORY;
        } else {
            slots_[kSlotRestorationOutput] = slot(kSlotIceOutput);  // shared, freed once
        }
        return STATUS_OK;
    }

    // If the stored full image is of this film type, the crop's lines are enough; otherwise the
    // buffers are laid out for full-frame lines. The plan keeps its defaults on this path.
    const bool imagesValid = r.modelData.restorationState.fullImage.filmType == p.filmType;
    const std::uint64_t lineBytes = (imagesValid ? u(p.cropWidth) : fullW) * 8;
    const std::uint64_t lines = imagesValid ? u(p.cropHeight) : fullH;
    // The limit is halved because two equal blocks follow. With 64000000 bytes and lines of 32000,
    // each block holds 1000 lines, or fewer if the image is shorter.
    const std::uint64_t n = lineBytes == 0 ? 0 : std::min<std::uint64_t>(host_.bufferLimit() / 2 / lineBytes, lines);
    if (n == 0) return STATUS_NO_MEMORY;
    if (!allocateSlot(kSlotRestorationOutput, n * lineBytes) || !allocateSlot(kSlotBlocks, n * lineBytes))
        return STATUS_NO_MEMORY;
    return STATUS_OK;
}

FocusBuffer::~FocusBuffer() {
    if (block_.ptr) host_.free(&block_);
}

StatusCode FocusBuffer::allocate() {
    // A repeated call keeps the block already held, so it can be made before each use; the
    // destructor frees it.
    if (block_.ptr) return STATUS_OK;
    block_ = MemBlock{};
    block_.size = kFocusBufferBytes;
    if (host_.alloc(&block_) != 0 || !block_.ptr) {
        block_ = MemBlock{};
        return STATUS_NO_MEMORY;
    }
    return STATUS_OK;
}

} // namespace pexora::scanlib
