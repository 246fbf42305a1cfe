// Entry points of a kit never let an exception out: a failure inside becomes the entry
// point's failure value.
#pragma once

#include <utility>

namespace pexora::kits {

template <class Result, class Body>
Result guarded(Result onFailure, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return onFailure;
    }
}

}  // namespace pexora::kits
