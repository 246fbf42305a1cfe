// Everything the exposure of a job's image needs before its image pass: the device exposure, the
// three output tone tables the line stages (or the device) apply and the three pre-tables of
// colour matching, from the job's exposure values, its exposure result, the film's curves, the
// host's tone tables and the base gains of film and model.
#pragma once

#include <array>
#include <cstdint>

#include "pexora/device_records.h"
#include "pexora/scanlib_records.h"
#include "scanlib/core/exposure/exposure_record.h"
#include "scanlib/core/jobs/image_pass.h"

namespace pexora::scanlib {

class JobBuffers;
struct ModelData;

// What PrepareJobTables leaves for the image pass and the line stages.
struct JobTables {
    std::array<double, 4> deviceExposure{1.0, 1.0, 1.0, 1.0};
    std::array<ChannelTable, 3> toneTables{};   // descriptors of JobBuffers slots 0-2
    std::array<ChannelTable, 3> preTables{};    // slots 3-5
    ToneLuts lineLuts{};                         // the tone tables as the line stages see them
};

struct JobTableRequest {
    const JobFacts& facts;
    ActionCode action;
    const ScanJobParams& params;
    const JobBuffers& buffers;
    const ModelData& modelData;
    const ExposureRecord& exposure;  // the exposure result; factors are per-channel exposures
    // The exposure comes from a measurement (made now or cached). Without one the job asked for
    // auto exposure in vain: its gains and curves are those of a job without it.
    bool measured = false;
};

// True when the job's gains and curves are those of a measured exposure.
inline bool measuredExposure(const ScanJobParams& p, bool measured) {
    return (p.options & SCAN_OPTION_AE_AREA) != 0 && measured;
}

// 0, or 1 when a film has no curve or a table cannot be built.
StatusCode prepareJobTables(const JobTableRequest& request, JobTables& out);

// The film's curves, the host's tables and their composition into the job's tables; the
// composition's gains go to deviceFactors (1.0 where there is none). 0 or 1.
StatusCode buildJobLuts(const JobTableRequest& request, const std::array<ChannelTable, 3>& preTables,
                        const std::array<ChannelTable, 3>& toneTables, std::array<double, 3>& deviceFactors);

} // namespace pexora::scanlib
