// One defect-correction engine: the run set up by the last DICEInit, the buffers the caller
// has lent it, and the strip-by-strip repair. The caller (one thread at a time) queues input
// buffers of interleaved red, green, blue, infrared rows and output buffers of red, green, blue
// rows; each DICEProcess repairs at most one strip.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "kits/ice/defect_repair.h"
#include "pexora/kit_records.h"

namespace pexora::kits::ice {

// Buffer needs of a run, as answered in the reply record.
struct BufferPlan {
    int inputCount = 0;
    int outputCount = 0;
    std::int64_t bytesPerInput = 0;
    std::int64_t bytesPerOutput = 0;
};

// Checks a parameter record and works out its buffers; nullopt for a record the kit cannot run.
std::optional<BufferPlan> planBuffers(const DiceParams& params);

class DiceEngine {
public:
    int32_t init(const DiceParams& params, DiceReply& reply);
    int32_t begin(int32_t inputBuffers, int32_t outputBuffers);
    int32_t end();

    bool needInput() const;
    bool needOutput() const;
    bool queueInput(uint16_t* red, uint16_t* green, uint16_t* blue, uint16_t* infrared);
    bool queueOutput(uint16_t* red, uint16_t* green, uint16_t* blue);
    bool dequeueInput(DiceBufferDesc& out);
    bool dequeueOutput(DiceBufferDesc& out);
    void process();
    bool complete() const;

private:
    struct HeldInput {
        DiceBufferDesc buffer;
        int firstRow;
        int lines;
    };

    bool inPlace() const { return params_ && params_->placement == DICE_PLACEMENT_IN_PLACE; }
    int strips() const { return (height_ + lines_ - 1) / lines_; }
    int heldInputs() const { return static_cast<int>(inputs_.size() + releasedInputs_.size()); }
    int heldOutputs() const {
        return static_cast<int>(emptyOutputs_.size() + filledOutputs_.size());
    }
    bool stripReady(int strip) const;
    void repairStrip(int strip);
    void releaseInputsBefore(int row);

    std::optional<DiceParams> params_;
    BufferPlan plan_{};
    bool running_ = false;
    int width_ = 0;
    int height_ = 0;
    int lines_ = 0;
    int inputLimit_ = 0;
    int outputLimit_ = 0;
    bool repairs_ = false;
    LevelSetting setting_{};

    std::deque<HeldInput> inputs_;
    std::deque<DiceBufferDesc> releasedInputs_;
    std::deque<DiceBufferDesc> emptyOutputs_;
    std::deque<DiceBufferDesc> filledOutputs_;
    int rowsQueued_ = 0;
    int outputsQueued_ = 0;
    int nextStrip_ = 0;
    ClearFilmLevel clearLevel_;
    RowSource rows_;
    DefectRepair repair_;
};

}  // namespace pexora::kits::ice
