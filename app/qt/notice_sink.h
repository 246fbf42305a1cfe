// Where a toolkit-free control model reports to its owner: a notice code (1025 and up, as the
// control's parent receives it) and an int32 value. The Qt view of the control forwards these
// to its parent as typed notifications; tests record them.
#pragma once

#include <cstdint>

namespace pexora::qt {

class NoticeSink {
public:
    virtual ~NoticeSink() = default;
    virtual void Notify(int code, std::int32_t value) = 0;
};

} // namespace pexora::qt
