// Test bench of the SCSI driver: a simulated scanner behind the transport's command entry
// point, a host that allocates from the heap, a HomePath and registry of the test's own, and a
// manual clock so that the minute-long ready waits take no time.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sstream>
#include <vector>

#include "devicelayer/scsi/scsi_scanner.h"
#include "pexora/sim_control.h"
#include "pexora/status_codes.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "tests/support/simulated_devices.h"
#include "tests/support/temp_dir.h"

namespace pexora::devicelayer::test {

// What the tests see of the commands on their way to the transport.
struct SimLink {
    ScsiExecCommandFn transportExec = nullptr;
    int commands = 0;
    // When set, the data of every image READ is kept here.
    std::vector<std::vector<std::uint8_t>>* imageReads = nullptr;
    // When set, called with each command block before it goes out (a test moves the world there).
    std::function<void(const std::uint8_t* cdb)> beforeCommand;
};
inline SimLink gLink;

// The transport's QFSScsiExecCommand with a counter in front of it.
inline std::int32_t ExecCommand(std::int32_t index, ScsiRequest* request) noexcept {
    if (gLink.transportExec == nullptr) return -1;
    ++gLink.commands;
    if (gLink.beforeCommand) gLink.beforeCommand(request->cdb);
    const std::int32_t result = gLink.transportExec(index, request);
    if (result == 0 && gLink.imageReads && request->cdb[0] == 0x28 && request->cdb[2] <= 1 &&
        request->status == SCSI_STATUS_GOOD) {
        const auto* data = static_cast<const std::uint8_t*>(request->data);
        gLink.imageReads->emplace_back(data, data + request->dataLength);
    }
    return result;
}

inline std::int32_t HeapAlloc(MemBlock* block) noexcept {
    block->ptr = std::calloc(block->size, 1);
    block->reserved = 0;
    return block->ptr ? 0 : -1;
}
inline void HeapFree(MemBlock* block) noexcept { std::free(block->ptr); }
inline std::uint32_t Budget() noexcept { return 0x400000; }

class ScsiBench : public ::testing::Test {
public:
    static constexpr const char* kPath = "\\\\.\\Scanner0";

    void SetUp() override {
        ASSERT_TRUE(sim_) << sim_.error();
        sim_.reset();
        ASSERT_FALSE(homeFolder_.path().empty());
        clock_.put(manual_);
    }
    void TearDown() override {
        scanner_.reset();
        gLink = {};
        if (transport_.libEnd) transport_.libEnd();
        transport_.Release();
        sim_.reset();
        ::unsetenv("PEXORA_REGISTRY");
    }

    // Configures the simulated scanner of an endpoint as the one image device of the registry,
    // starts the transport library on it and makes a scanner object of its model with its
    // buffers and a HomePath whose model folder exists.
    void Open(const std::string& endpoint, std::int32_t modelType) {
        platform::KeyStore store;
        store.set(platform::kProductKey, "HomePath", home_.string());
        pexora::testing::addStillImageDevice(store, 0, kPath, endpoint, pexora::testing::scsiDeviceId(modelType));
        const auto registry = home_ / "registry.ini";
        ASSERT_TRUE(store.save(registry));
        ::setenv("PEXORA_REGISTRY", registry.c_str(), 1);
        ASSERT_TRUE(transport_.Bind(kTransportModule));
        ASSERT_EQ(transport_.libInit(), 0);
        ASSERT_EQ(transport_.getTotalScanner(), 1);
        ScannerInfo info{};
        ASSERT_EQ(transport_.getScannerInfo(0, &info), 0);
        ASSERT_EQ(info.modelType, modelType);
        gLink = {transport_.execCommand, 0, nullptr, {}};
        // The scanner object sees the transport through the counter.
        binding_.execCommand = &ExecCommand;
        binding_.getScannerInfo = transport_.getScannerInfo;
        scanner_ = std::make_unique<ScsiScanner>(host_, 0, binding_, &clock_);
        ASSERT_EQ(scanner_->AllocBuffers(), 0);
        if (!ModelFolder(modelType).empty()) std::filesystem::create_directories(home_ / ModelFolder(modelType));
    }

    static std::string ModelFolder(std::int32_t modelType) {
        auto profile = CreateScsiModelProfile(modelType);
        return profile ? std::string(profile->GetModelFolder()) : std::string();
    }

    std::string Log() const { return sim_.log(kPath); }
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::string text = Log();
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    bool Inject(const std::string& rule) { return sim_.injectFault(kPath, rule); }
    bool World(const std::string& event) { return sim_.worldEvent(kPath, event); }

    std::int32_t Action(ActionCode code, void* params = nullptr, ActionCallback callback = nullptr,
                        std::intptr_t user = 0) {
        if (!scanner_) return -1;
        ActionRequest request{code, params, callback, user};
        switch (code) {
        case ACTION_INITIALIZE: return scanner_->Initialize();
        case ACTION_HOME: return scanner_->Home();
        case ACTION_EJECT: return scanner_->Eject();
        case ACTION_MOVE_TO_FRAME: return scanner_->MoveToFrame(request);
        case ACTION_LOCK_OPTICS: return scanner_->LockOptics();
        case ACTION_BASE_SCAN: return scanner_->BaseScan(request);
        case ACTION_BASE_FINISH: return scanner_->BaseFinish();
        default: return -1;
        }
    }

    // Runs `event` just before the next read of the holder page goes out, once, so that what it
    // brings about (a holder pushed in, an injected answer) answers that read; `done` tells
    // whether it did.
    void BeforeNextHolderRead(std::function<bool()> event, bool& done) {
        done = false;
        gLink.beforeCommand = [event = std::move(event), &done](const std::uint8_t* cdb) {
            if (!done && cdb[0] == 0x1A && (cdb[2] & 0x3F) == scsi::PAGE_HOLDER) done = event();
        };
    }

    // The next state query that asks for holder changes hears of one, with the holder in place,
    // and the one after it does not.
    void ExpectOneHolderChangeReported(HolderKind holder) {
        ScannerState asking{};
        asking.holderKind = HOLDER_REPORT_CHANGE;
        EXPECT_EQ(scanner_->GetState(&asking), STATUS_HOLDER_CHANGED);
        EXPECT_EQ(asking.holderKind, holder);
        asking.holderKind = HOLDER_REPORT_CHANGE;
        EXPECT_EQ(scanner_->GetState(&asking), STATUS_OK);
    }

    // Initialises the scanner and waits until the state query reports it ready.
    void BringUp() {
        ASSERT_TRUE(scanner_);
        ASSERT_EQ(Action(ACTION_INITIALIZE), STATUS_OK);
        ScannerState state{};
        for (int i = 0; i < 50; ++i) {
            state = ScannerState{};
            if (scanner_->GetState(&state) == STATUS_OK && state.deviceState == DEVICE_STATE_READY) return;
        }
        FAIL() << "scanner never became ready";
    }

    sim::SimControl sim_;
    pexora::testing::TempDir homeFolder_;
    const std::filesystem::path& home_ = homeFolder_.path();
    platform::ManualClock manual_;
    platform::ClockSlot clock_;
    TransportBinding transport_;   // the real transport library
    TransportBinding binding_;     // what the scanner object is given
    HostCallbacks host_{&HeapAlloc, &HeapFree, &Budget};
    std::unique_ptr<ScsiScanner> scanner_;
};

} // namespace pexora::devicelayer::test

namespace pexora::devicelayer::test {

// A page as the device reports it now, read past the driver.
inline std::array<std::uint8_t, scsi::kModeBufferLength> DevicePage(std::uint8_t page) {
    std::array<std::uint8_t, scsi::kModeBufferLength> list{};
    scsi::ScsiCommands(&ExecCommand, 0).ModeSense(page, list);
    return list;
}

// Lines of the log naming a command, e.g. "MODE_SELECT".
inline std::vector<std::string> Only(const std::vector<std::string>& lines, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line.find(" " + name + " ") != std::string::npos) out.push_back(line);
    return out;
}

} // namespace pexora::devicelayer::test

namespace pexora::devicelayer::test {
using scsi::ModeData;
using scsi::ModeData16;
} // namespace pexora::devicelayer::test
