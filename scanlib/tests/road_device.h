// A device layer for the tests of the scan road: a film whose samples are a function of the
// frame, line, pixel and channel, delivered line by line from the top or from the bottom (each
// line numbered from the top), with faults that
// a device could show (a line of another size, a line too many, a window that ends early with or
// without its last line marked), and a
// record of the moves and scans it was asked for.
#pragma once

#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "pexora/scanlib_records.h"
#include "scanlib/core/session/device_layer_api.h"

namespace pexora::scanlib::fixtures {

class RoadDevice {
public:
    enum class Fault { None, WrongLineSize, ExtraLine, EndsEarly, StopsShort };

    RoadDevice() { current() = this; }
    ~RoadDevice() { current() = nullptr; }
    RoadDevice(const RoadDevice&) = delete;
    RoadDevice& operator=(const RoadDevice&) = delete;

    std::int32_t modelType = 8;
    HolderKind holder = HOLDER_STRIP;
    std::uint16_t frameCount = 6;
    bool bottomUp = false;
    Fault fault = Fault::None;
    ScannerExtInfo ext{};
    ImageAbility ability{{64, 40, 4000, {}}, {32, 20, 2000, {}}, {16, 10, 1000, {}}, {16, 10, 1000, {}}};

    // The film: a 16-bit sample of a frame at full-size coordinates.
    static std::uint16_t film(std::int32_t frame, std::int32_t x, std::int32_t y, int c) {
        return static_cast<std::uint16_t>(frame * 4096 + c * 1024 + y * 64 + x * 4 + 3);
    }

    struct Scan {
        BaseScanParams params;
    };
    std::vector<std::int16_t> moves() const { std::lock_guard l(mutex_); return moves_; }
    std::vector<Scan> scans() const { std::lock_guard l(mutex_); return scans_; }
    int homes() const { std::lock_guard l(mutex_); return homes_; }

    DeviceLayerApi api() const {
        DeviceLayerApi a;
        a.libInit = []() noexcept { return 0; };
        a.libEnd = []() noexcept {};
        a.newScanner = [](std::int32_t, const HostCallbacks*) noexcept { return 0; };
        a.deleteScanner = [](std::int32_t) noexcept { return 0; };
        a.action = [](std::int32_t, const ActionRequest* r) noexcept { return current()->act(*r); };
        a.getAvailableFilmFormat = [](std::int32_t, std::int32_t* mask) noexcept { *mask = 1; return 0; };
        a.getImageAbility = [](std::int32_t, std::int32_t format, ImageAbility* out) noexcept {
            if (format != FILM_FORMAT_35MM) return 2;
            *out = current()->ability;
            return 0;
        };
        a.getState = [](std::int32_t, ScannerState* s) noexcept {
            s->deviceState = DEVICE_STATE_READY;
            s->holderKind = current()->holder;
            s->frameCount = current()->frameCount;
            s->detectedFilmType = FILM_MODE_COLOUR_NEGATIVE;
            return 0;
        };
        a.getTotalScanner = []() noexcept { return 1; };
        a.getScannerInfo = [](std::int32_t, ScannerInfo* info) noexcept { info->modelType = current()->modelType; return 0; };
        a.getScannerExtInfo = [](std::int32_t, ScannerExtInfo* out) noexcept { *out = current()->ext; return 0; };
        a.colourVersion = []() noexcept { return 0x01030101; };
        return a;
    }

private:
    static RoadDevice*& current() {
        static RoadDevice* instance = nullptr;
        return instance;
    }

    std::int32_t act(const ActionRequest& r) {
        {
            std::lock_guard l(mutex_);
            if (r.action == ACTION_MOVE_TO_FRAME) { moves_.push_back(*static_cast<std::int16_t*>(r.params)); frame_ = moves_.back(); }
            if (r.action == ACTION_HOME) ++homes_;
            if (r.action == ACTION_BASE_SCAN) scans_.push_back({*static_cast<BaseScanParams*>(r.params)});
        }
        if (r.action != ACTION_BASE_SCAN) return 0;
        const BaseScanParams& p = *static_cast<BaseScanParams*>(r.params);
        const int channels = p.scanKind == SCAN_KIND_COLOUR ? 3 : p.scanKind == SCAN_KIND_COLOUR_INFRARED ? 4 : 1;
        const int bps = p.bytesPerSample == 1 ? 1 : 2;
        const int step = ability.fullSize.resolution / p.resolution;
        std::int32_t lines = p.lineCount;
        if (fault == Fault::ExtraLine) lines += 1;
        if (fault == Fault::EndsEarly || fault == Fault::StopsShort) lines -= 1;
        for (std::int32_t n = 1; n <= lines; ++n) {
            // Bottom-up: the last line of the window comes first, numbered from the top.
            const std::int32_t y = bottomUp ? p.lineCount - n : n - 1;
            const std::int32_t number = y;
            std::int32_t pixels = p.pixelsPerLine;
            if (fault == Fault::WrongLineSize && n == 2) pixels += 1;
            std::vector<std::uint8_t> line(static_cast<std::size_t>(pixels) * channels * bps);
            for (std::int32_t x = 0; x < pixels; ++x)
                for (int c = 0; c < channels; ++c) {
                    const std::uint16_t v = film(frame_, (p.windowX + x) * step, (p.windowY + y) * step, c);
                    const std::size_t i = (static_cast<std::size_t>(x) * channels + c) * bps;
                    if (bps == 1) line[i] = static_cast<std::uint8_t>(v >> 8);
                    else line[i] = static_cast<std::uint8_t>(v & 0xFF), line[i + 1] = static_cast<std::uint8_t>(v >> 8);
                }
            ProgressInfo info{};
            info.phase = PHASE_SCANNING;
            info.hasData = 1;
            info.firstLine = number;
            info.data = line.data();
            info.pixelsPerLine = pixels;
            info.lineCount = 1;
            info.bytesPerSample = static_cast<std::uint8_t>(bps);
            info.channels = static_cast<std::uint8_t>(channels);
            info.lastBlock = n == p.lineCount || (fault == Fault::EndsEarly && n == lines) ? 1 : 0;
            if (const std::int32_t answer = r.callback(0, &info, r.user); answer != 0) return answer == 8 ? 8 : 1;
        }
        return 0;
    }

    mutable std::mutex mutex_;
    std::vector<std::int16_t> moves_;
    std::vector<Scan> scans_;
    int homes_ = 0;
    std::int16_t frame_ = 0;
};

} // namespace pexora::scanlib::fixtures
