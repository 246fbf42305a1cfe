// A device layer for the benchmarks whose base scan hands out one prepared line per call, at
// memory speed, as a model-8 scanner with a 35 mm strip of six frames (with infrared when asked).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scanlib/core/controller/scan_job_controller.h"
#include "scanlib/core/session/device_layer_api.h"
#include "scanlib/core/session/scanner_library.h"
#include "tests/support/host_services.h"

namespace pexora::scanlib {

// A device layer whose base scan hands out one prepared line per call, numbered from the top.
struct MemoryDevice {
    static inline std::vector<std::uint8_t> line;
    // Samples that vary along the line (a seeded grain about a mid grey) instead of one value, for
    // stages whose work depends on what they see.
    static inline bool grainy = false;
    static DeviceLayerApi api() {
        DeviceLayerApi a;
        a.libInit = []() noexcept { return 0; };
        a.libEnd = []() noexcept {};
        a.newScanner = [](std::int32_t, const HostCallbacks*) noexcept { return 0; };
        a.deleteScanner = [](std::int32_t) noexcept { return 0; };
        a.action = [](std::int32_t, const ActionRequest* r) noexcept -> std::int32_t {
            if (r->action != ACTION_BASE_SCAN) return 0;
            const auto& p = *static_cast<const BaseScanParams*>(r->params);
            // Passes with infrared carry a fourth sample per pixel.
            const std::uint8_t channels = p.scanKind == SCAN_KIND_COLOUR_INFRARED ? 4 : 3;
            line.assign(static_cast<std::size_t>(p.pixelsPerLine) * channels * 2, 0x5A);
            if (grainy) {
                std::uint32_t seed = 12345;
                for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
                    seed = seed * 1664525u + 1013904223u;
                    const std::uint16_t v = static_cast<std::uint16_t>(30000 + (seed >> 22));  // 30000 + 0..1023
                    line[i] = static_cast<std::uint8_t>(v & 0xFF);
                    line[i + 1] = static_cast<std::uint8_t>(v >> 8);
                }
            }
            ProgressInfo info{};
            info.phase = PHASE_SCANNING;
            info.hasData = 1;
            info.data = line.data();
            info.pixelsPerLine = p.pixelsPerLine;
            info.lineCount = 1;
            info.bytesPerSample = 2;
            info.channels = channels;
            for (std::int32_t n = 1; n <= p.lineCount; ++n) {
                info.firstLine = n - 1;
                info.lastBlock = n == p.lineCount;
                if (const std::int32_t answer = r->callback(0, &info, r->user)) return answer;
            }
            return 0;
        };
        a.getAvailableFilmFormat = [](std::int32_t, std::int32_t* mask) noexcept { *mask = 1; return 0; };
        a.getImageAbility = [](std::int32_t, std::int32_t, ImageAbility* out) noexcept {
            *out = ImageAbility{{4728, 7008, 4800, {}}, {591, 876, 600, {}}, {295, 438, 300, {}}, {1182, 1752, 1200, {}}};
            return 0;
        };
        a.getState = [](std::int32_t, ScannerState* s) noexcept {
            s->deviceState = DEVICE_STATE_READY;
            s->holderKind = HOLDER_STRIP;
            s->frameCount = 6;
            return 0;
        };
        a.getTotalScanner = []() noexcept { return 1; };
        a.getScannerInfo = [](std::int32_t, ScannerInfo* info) noexcept { info->modelType = 8; return 0; };
        a.getScannerExtInfo = [](std::int32_t, ScannerExtInfo* out) noexcept { *out = ScannerExtInfo{}; return 0; };
        a.colourVersion = []() noexcept { return 0x01030101; };
        return a;
    }
};

// A home folder of its own, named by a registry file there, for the session's model files.
class BenchHome {
public:
    BenchHome() {
        std::string folder = (std::filesystem::temp_directory_path() / "scanlib-bench-XXXXXX").string();
        if (!::mkdtemp(folder.data())) return;
        folder_ = folder;
        std::ofstream(folder_ / "registry.ini") << "[HKLM\\SOFTWARE\\TAVENOR\\PexoraScan]\n\"HomePath\"=\"" << folder
                                                 << "\"\n";
        ::setenv("PEXORA_REGISTRY", (folder_ / "registry.ini").c_str(), 1);
    }
    ~BenchHome() {
        std::error_code error;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
    }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;
    explicit operator bool() const { return !folder_.empty(); }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

// A scanner session over a device layer at memory speed, with a home and a host ledger of its own.
class MemorySession {
public:
    explicit MemorySession(const DeviceLayerApi& api = MemoryDevice::api()) : library_(api) {
        ScanJobController::install(library_);
        if (!home_ || library_.libInit() != 0) return;
        const HostCallbacks host = pexora::test::hostCallbacks();
        open_ = library_.newScanner(0, &host) == STATUS_OK;
    }
    ~MemorySession() {
        if (open_) library_.deleteScanner(0);
    }
    MemorySession(const MemorySession&) = delete;
    MemorySession& operator=(const MemorySession&) = delete;
    explicit operator bool() const { return open_; }
    ScannerLibrary& library() { return library_; }

private:
    BenchHome home_;
    pexora::test::MemoryLedger ledger_;
    pexora::test::LedgerScope scope_{ledger_};
    ScannerLibrary library_;
    bool open_ = false;
};

} // namespace pexora::scanlib
