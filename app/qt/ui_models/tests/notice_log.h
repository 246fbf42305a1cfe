// A notice sink for tests: keeps every notice, and can answer a refusable one.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/util/geometry.h"
#include "app/qt/ui_models/control_notice.h"

namespace pexora::ui::testing {

// A copy that outlives the notice: a rectangle is kept by value, and an accept flag leaves no
// trace here.
struct LoggedNotice {
    std::int32_t code = 0;
    std::int32_t value = 0;
    std::optional<core::Rect> rect;
    friend bool operator==(const LoggedNotice&, const LoggedNotice&) = default;
};

class NoticeLog final : public ControlNoticeSink {
public:
    void OnControlNotice(const ControlNotice& notice) override {
        LoggedNotice logged{notice.code, notice.value, std::nullopt};
        if (const auto* rect = std::get_if<core::Rect>(&notice.payload)) logged.rect = *rect;
        // The answer goes through the sender's own flag before this call returns; the pointer is
        // not stored.
        if (auto* const* accept = std::get_if<AcceptFlag*>(&notice.payload)) (*accept)->accepted = accept_;
        notices.push_back(logged);
    }
    std::vector<std::int32_t> Codes() const {
        std::vector<std::int32_t> codes;
        for (const auto& n : notices) codes.push_back(n.code);
        return codes;
    }
    // Stays in force for later refusable notices; Clear empties the list but does not restore
    // acceptance.
    void Refuse() { accept_ = false; }
    void Clear() { notices.clear(); }

    // In order of arrival, so tests can compare whole sequences.
    std::vector<LoggedNotice> notices;

private:
    bool accept_ = true;
};

} // namespace pexora::ui::testing
