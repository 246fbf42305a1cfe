// Exported entry points never let an exception out: a failure inside becomes the entry point's
// failure value.
#pragma once

#include <type_traits>
#include <utility>

namespace pexora::platform {

template <class Body>
std::invoke_result_t<Body> guarded(std::type_identity_t<std::invoke_result_t<Body>> onFailure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return onFailure;
    }
}

} // namespace pexora::platform
