#include "devicelayer/core/profiles/model_profile.h"

#include "devicelayer/core/profiles/brindle_pro_profile.h"
#include "devicelayer/core/profiles/brindle_profile.h"

namespace pexora::devicelayer {

std::unique_ptr<ModelProfile> CreateScsiModelProfile(std::int32_t modelType) {
    switch (modelType) {
    case 3: return std::make_unique<BrindleProfile>();
    case 8: return std::make_unique<BrindleProProfile>();
    default: return nullptr;   // models 5 and 6 are served by the SCSI class but have no profile
    }
}

} // namespace pexora::devicelayer
