// The large buffers of one scan job, all in the host's heap: 21 slots sized from the job and
// the film format's image sizes, allocated through the session's HostCallbacks and freed on
// every exit of the job (the JobBuffers object frees what it holds when it goes).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "pexora/device_records.h"
#include "pexora/host_records.h"
#include "pexora/scanlib_records.h"

namespace pexora::scanlib {

struct ModelData;

enum JobBufferSlot : int {
    kSlotToneTable0 = 0,        // 1, 2: the other two channels
    kSlotPreTable0 = 3,         // 4, 5
    kSlotFocusStrips = 6,
    kSlotMeasureLine0 = 7,      // 8
    kSlotExposureImage = 9,
    kSlotColourMatchingLine = 10,
    kSlotRestorationPool = 11,
    kSlotRestorationStaging = 12,
    kSlotRestorationOutput = 13,
    kSlotRestorationSquare = 14,
    kSlotRestorationRows = 15,
    kSlotIceOutput = 17,
    kSlotIceMasks = 18,
    kSlotSharpeningRing = 19,
    kSlotBlocks = 20,
    kJobBufferSlotCount = 21,
};

inline constexpr std::uint32_t kToneTableBytes = 0x20000;
inline constexpr std::uint32_t kFocusBufferBytes = 1536;
inline constexpr std::uint32_t kRestorationPoolExtra = 0x500000;

// The defect-correction kit's answer to a buffer question.
struct IceBufferNeeds {
    std::int32_t inputCount = 0;
    std::int32_t bytesPerInput = 0;
    std::int32_t outputCount = 0;
    std::int32_t bytesPerOutput = 0;
};

// Modes of the defect-correction kit's buffer question.
enum IceQuestionMode : std::int32_t { kIceModeStrips = 0, kIceModeWholeImage = 1, kIceModeRestoration = 2 };

// What the buffer planners ask of the kit stages.
struct KitBufferQuestions {
    // The defect-correction kit's needs for a mode and strip height (0, or the stage's status).
    std::function<StatusCode(std::int32_t mode, std::int32_t stripHeight, IceBufferNeeds& needs)> defectCorrection;
    // Prepares the restoration stage for the frame and answers its pool size (0, or a status).
    std::function<StatusCode(std::uint32_t& poolBytes)> restorationPool;
    // The defect-correction pass runs before the restoration stage.
    bool defectCorrectionPass = false;
};

// The block layout settled on by the defect-correction planner.
struct JobPlan {
    std::int32_t linesPerBuffer = 0;
    std::uint16_t inputCount = 0;
    std::uint16_t outputCount = 0;
    std::int32_t bytesPerInput = 0;
    MemBlock input{};    // slot 20
    MemBlock output{};   // slot 17
    MemBlock masks{};    // slot 18
};

struct JobBufferRequest {
    ActionCode action;
    const ScanJobParams& params;
    const ImageAbility& ability;   // of the job's film format
    const ModelData& modelData;
    bool sharpening = false;       // the line stage sharpens this job
    const KitBufferQuestions* kits = nullptr;
    // The widest line the device reads with its sensor in any film format, in pixels: a reference
    // readout of the job's format may be wider than the format's own lines.
    std::int32_t widestDeviceLine = 0;
};

class JobBuffers {
public:
    explicit JobBuffers(const HostCallbacks& host) : host_(host) {}
    ~JobBuffers() { freeAll(); }
    JobBuffers(const JobBuffers&) = delete;
    JobBuffers& operator=(const JobBuffers&) = delete;

    // Plans and allocates the job's slots: 0, 2 for an action without buffers, 7 when memory
    // runs short (nothing stays allocated then), or a kit stage's status.
    StatusCode allocate(const JobBufferRequest& request, JobPlan& plan);
    // Frees every allocated slot once (slots may share a block).
    void freeAll();

    const MemBlock& slot(int index) const { return slots_[static_cast<std::size_t>(index)]; }
    const std::array<MemBlock, kJobBufferSlotCount>& slots() const { return slots_; }

private:
    bool allocateSlot(int index, std::uint64_t size);
    void freeSlot(int index);
    StatusCode planDefectCorrection(const JobBufferRequest& request, JobPlan& plan);
    StatusCode planRestoration(const JobBufferRequest& request, JobPlan& plan);

    HostCallbacks host_;
    std::array<MemBlock, kJobBufferSlotCount> slots_{};
};

// Width of the job's lines: the crop (or the full width for a whole-frame final scan), the
// prescan width or the index width.
std::int32_t jobWidth(ActionCode action, const ScanJobParams& params, const ImageAbility& ability);
// Bytes of the defect-correction mask tables (slot 18).
std::uint64_t defectCorrectionWorkSize(const JobBufferRequest& request);

// The focus check's one buffer.
class FocusBuffer {
public:
    explicit FocusBuffer(const HostCallbacks& host) : host_(host) {}
    ~FocusBuffer();
    FocusBuffer(const FocusBuffer&) = delete;
    FocusBuffer& operator=(const FocusBuffer&) = delete;
    StatusCode allocate();
    const MemBlock& block() const { return block_; }

private:
    HostCallbacks host_;
    MemBlock block_{};
};

} // namespace pexora::scanlib
