// Jobs whose whole image is already in memory (an index scan or prescan whose exposure pass read
// the frame at the job's size, a preview kept from the previous identical preview) start no
// pipeline: the image is processed in one go with the line stages' steps and handed to the host
// as one block of 8-bit samples, through the host's callback directly.
#pragma once

#include <array>
#include <cstdint>

#include "pexora/device_records.h"
#include "pexora/scanlib_records.h"
#include "scanlib/core/jobs/job_tables.h"

namespace pexora::scanlib {

class JobBuffers;
struct ColourEngine;
struct LastJobRecord;
struct IceStage;

struct WholeImageJob {
    ActionCode action = ACTION_PRESCAN;
    const ScanJobParams* params = nullptr;   // the job as its gains see it
    const JobBuffers* buffers = nullptr;
    const JobTables* tables = nullptr;
    const JobFacts* facts = nullptr;
    const LastJobRecord* lastJob = nullptr;
    std::int16_t frameCount = 0;             // of the holder, as the job read it
    const ColourEngine* colourEngine = nullptr;  // colour matching's conversion
    ActionCallback callback = nullptr;
    intptr_t user = 0;
    const IceStage* defect = nullptr;        // a prescan with defect correction: the kit's one pass
};

// 0; 21 when the preview raw file cannot be read or written; 8 when the host answers nonzero;
// the defect-correction pass's failure.
StatusCode deliverWholeImage(const WholeImageJob& job);

// The exposure pass scanned with the base exposure; the job wants deviceExposure. Gains the
// pixels of image (16-bit, cropWidth x cropHeight) by the difference.
void applyResidualGain(const JobFacts& facts, const ScanJobParams& params, const std::array<double, 4>& deviceExposure,
                       std::uint8_t* image);

} // namespace pexora::scanlib
