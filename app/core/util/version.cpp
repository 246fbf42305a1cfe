/*
 * Gathers the four version constants of the build into one comparable value.
 */
#include "app/core/util/version.h"

#include "app/core/version_info.h"

namespace pexora::core {

ProgramVersion GetProgramVersion() {
    return {kVersionMajor, kVersionMinor, kVersionBuild, kVersionRevision};
}

} // namespace pexora::core
