// Watches the base scans on their way to the device layer: the line number of each pass's first
// line tells a pass numbered from the top from one numbered from the far end. One at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "pexora/device_records.h"
#include "scanlib/core/session/device_layer_api.h"

namespace pexora::scanlib::fixtures {

struct PassSpy {
    static inline std::int32_t (*forward)(std::int32_t, const ActionRequest*) noexcept = nullptr;
    static inline std::vector<std::int32_t> firstLineOfPass;
    struct Hop {
        ActionCallback callback;
        intptr_t user;
        bool seen;
    };
    static std::int32_t watch(std::int32_t status, void* info, intptr_t user) noexcept {
        auto& hop = *reinterpret_cast<Hop*>(user);
        const auto* record = static_cast<const ProgressInfo*>(info);
        if (!hop.seen && record->hasData) {
            hop.seen = true;
            firstLineOfPass.push_back(record->firstLine);
        }
        return hop.callback(status, info, hop.user);
    }
    static std::int32_t action(std::int32_t index, const ActionRequest* request) noexcept {
        if (request->action != ACTION_BASE_SCAN || !request->callback) return forward(index, request);
        Hop hop{request->callback, request->user, false};
        ActionRequest watched = *request;
        watched.callback = watch;
        watched.user = reinterpret_cast<intptr_t>(&hop);
        return forward(index, &watched);
    }
};

} // namespace pexora::scanlib::fixtures
