// The real device layer built into the test instead of loaded by name, with its entry points bound
// into a DeviceLayerApi, so that its waits run on a manual clock. Model 9 warms its lamp up for ten
// seconds and more and settles for three after opening; on the manual clock those waits pass at
// once. The transport is still loaded by name and drives the simulated scanners. One at a time.
#pragma once

#include <optional>

#include "colour/qcmlpq.h"
#include "devicelayer/lib/device_layer.h"
#include "devicelayer/lib/scanner_factory.h"
#include "platform/clock.h"
#include "real_device_layer.h"
#include "scanlib/core/session/device_layer_api.h"

namespace pexora::scanlib::fixtures {

class BuiltInDeviceLayer {
public:
    BuiltInDeviceLayer()
        : layer_(devicelayer::kTransportModule, devicelayer::MakeScanner,
                 [this](std::int32_t index) { return layer_.usbDriver().DownloadFirmwareIfNeeded(index) == 1; }) {
        layer_.clock().put(clock_);
        current() = this;
    }
    ~BuiltInDeviceLayer() { current() = nullptr; }
    BuiltInDeviceLayer(const BuiltInDeviceLayer&) = delete;
    BuiltInDeviceLayer& operator=(const BuiltInDeviceLayer&) = delete;

    platform::ManualClock& clock() { return clock_; }

    static DeviceLayerApi api() {
        DeviceLayerApi a;
        a.libInit = []() noexcept { return layer().LibInit(); };
        a.libEnd = []() noexcept { layer().LibEnd(); };
        a.newScanner = [](std::int32_t i, const HostCallbacks* h) noexcept { return layer().NewScanner(i, h); };
        a.deleteScanner = [](std::int32_t i) noexcept { return layer().DeleteScanner(i); };
        a.action = [](std::int32_t i, const ActionRequest* r) noexcept { return layer().Action(i, r); };
        a.getAvailableFilmFormat = [](std::int32_t i, std::int32_t* m) noexcept { return layer().GetAvailableFilmFormat(i, m); };
        a.getImageAbility = [](std::int32_t i, std::int32_t f, ImageAbility* out) noexcept {
            return layer().GetImageAbility(i, f, out);
        };
        a.getState = [](std::int32_t i, ScannerState* s) noexcept { return layer().GetState(i, s); };
        a.getTotalScanner = []() noexcept { return layer().GetTotalScanner(); };
        a.getScannerInfo = [](std::int32_t i, ScannerInfo* info) noexcept { return layer().GetScannerInfo(i, info); };
        a.getScannerExtInfo = [](std::int32_t i, ScannerExtInfo* info) noexcept { return layer().GetExtInfo(i, info); };
        a.colourVersion = []() noexcept { return 0x01030101; };
        return a;
    }
    // The same with the colour library the test links, for colour matching as the loaded library does it.
    static DeviceLayerApi apiWithLinkedColour() {
        DeviceLayerApi a = api();
        a.colourVersion = QCMVersion;
        a.colourInit = QCMInit;
        a.colourExec = QCMExec;
        a.colourEnd = QCMEnd;
        a.colourInputChannels = QCMInputChannels;
        a.colourOutputChannels = QCMOutputChannels;
        return a;
    }

private:
    static BuiltInDeviceLayer*& current() {
        static BuiltInDeviceLayer* instance = nullptr;
        return instance;
    }
    static devicelayer::DeviceLayer& layer() { return current()->layer_; }

    platform::ManualClock clock_;
    devicelayer::DeviceLayer layer_;
};

// A session over the real transport and simulator with the device layer built in on its manual
// clock instead of loaded by name.
class BuiltInSimulatedSession : protected SimulatedSession {
protected:
    // Kits, when given, replace the kit files the library would load.
    void openBuiltInSession(const std::optional<KitFiles>& kits = std::nullopt) {
        ASSERT_NO_FATAL_FAILURE(loadRealStack(sim_, api_));
        builtIn_.emplace();
        ASSERT_NO_FATAL_FAILURE(openSession(BuiltInDeviceLayer::api(), library_, kits));
    }
    void closeBuiltInSession() {
        closeSimulatedSession();
        builtIn_.reset();
    }

    std::optional<BuiltInDeviceLayer> builtIn_;
};

} // namespace pexora::scanlib::fixtures
