// The procedural driver of the USB film scanner (model 9): the one routine that sends a command
// block, the command builders, the driver states, the waits, the device-status operations and the
// firmware download. One object holds all of the core's state; the device layer owns it, and
// tests make their own. It reaches the transport through the device layer's UsbCoreBinding and
// waits on the injectable clock.
//
// Operations answer 1 for success and 0 for failure; the reason of a failure is the recorded
// driver state, which GetLastDriverState hands out once.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "devicelayer/lib/transport_binding.h"
#include "devicelayer/usb/scanner_ability.h"
#include "platform/clock.h"

namespace pexora::devicelayer::usb {

// Driver states the core records itself; any other value is a status byte as delivered.
namespace state {
inline constexpr std::int32_t None = 0;
inline constexpr std::int32_t LampFailure = 115;
inline constexpr std::int32_t Unknown = 123;
inline constexpr std::int32_t OutOfRange = 151;
inline constexpr std::int32_t NoMemory = 152;
inline constexpr std::int32_t SenseFailed = 154;
inline constexpr std::int32_t Busy = 162;
inline constexpr std::int32_t FirmwareFile = 166;
inline constexpr std::int32_t NoFirmwareNeeded = 168;
inline constexpr std::int32_t NoSuchFrame = 204;
inline constexpr std::int32_t SystemFailure = 250;
} // namespace state

// Data types of READ(10) and SEND(10).
namespace datatype {
inline constexpr std::uint8_t Image = 0x00, DeviceInfo = 0x60, NonVolatile = 0x69, MotorSlope = 0x6C,
                              Gamma = 0x81, Shading = 0x82, Holder = 0x87, Focus = 0x88, Firmware = 0x90,
                              InfraredExposure = 0x91, LampMode = 0x92, LightStatus = 0xA0;
} // namespace datatype

inline constexpr std::size_t kDeviceInfoLength = 34, kNonVolatileLength = 128, kHolderStatusLength = 8,
                             kInquiryLength = 96, kSenseDataLength = 22;
inline constexpr std::uint32_t kReadyLimitMs = 6000, kFocusReadyLimitMs = 10000;
inline constexpr std::int16_t kFocusAtLoad = -150;
inline constexpr std::uint8_t kUnloadFrame = 255;

enum class Direction : std::int32_t { None = 0, In = 1, Out = 2 };

class UsbDriverCore {
public:
    UsbDriverCore(const UsbCoreBinding& binding, platform::ClockSlot& clock) : binding_(binding), clock_(clock) {}
    UsbDriverCore(const UsbDriverCore&) = delete;
    UsbDriverCore& operator=(const UsbDriverCore&) = delete;

    // Command layer: 1 when the status byte is 0, else 0 with the driver state set.
    int TestUnitReady(std::int32_t index);
    int RequestSense(std::int32_t index, std::span<std::uint8_t, kSenseDataLength> buffer);
    int Inquiry(std::int32_t index, std::span<std::uint8_t, kInquiryLength> buffer);
    int ReserveUnit(std::int32_t index);
    int ReleaseUnit(std::int32_t index);
    int ScanCommand(std::int32_t index, std::uint8_t control);
    int SetWindowCommand(std::int32_t index, std::span<const std::uint8_t> window);
    int ReadData(std::int32_t index, std::uint8_t type, std::span<std::uint8_t> buffer);
    int SendData(std::int32_t index, std::uint8_t type, std::uint16_t qualifier, std::span<const std::uint8_t> data);
    // Codes 0, 1, 2, 4, 5 and 8 only; any other returns 0 without sending anything.
    int ObjectPosition(std::int32_t index, std::uint8_t code);

    // Device operations.
    int GetLastDriverState(std::uint8_t* out1, std::uint8_t* out2, std::uint8_t* out3, std::int32_t* state);
    int WaitUntilReady(std::int32_t index, std::uint32_t limitMs);
    int InitializeDriver();
    int SetScanSpeedFlag(std::int32_t flag);
    int FindScanner(std::int32_t index);
    int ReadDeviceInfo(std::int32_t index, std::span<std::uint8_t, kDeviceInfoLength> buffer);
    int GetScannerAbilityEx(std::int32_t index, ScannerAbility& ability);
    int ReadNVMData(std::int32_t index, std::span<std::uint8_t, kNonVolatileLength> record);
    int ReadHolderStatus(std::int32_t index, std::span<std::uint8_t, kHolderStatusLength> buffer);
    int SetFramePosition(std::int32_t index, std::int32_t frame);
    int MoveHome(std::int32_t index);
    int SetFocusPosition(std::int32_t index, std::int16_t position);
    int SetLampMode(std::int32_t index, std::int32_t mode);
    int GetLightStatus(std::int32_t index, std::int32_t* status);
    // The trace hook every step hands its label to; it records nothing.
    int TraceStep(std::string_view label);

    // Firmware: sends the model folder's image to a device that waits for one.
    int DownloadFirmwareIfNeeded(std::int32_t index);
    int downloadFirmware(std::int32_t index, std::string_view fileName);

    // State the later stages (calibration, scan set-up, reading) work with.
    std::int32_t driverState() const { return driverState_; }
    void setDriverState(std::int32_t s) { driverState_ = s; }
    bool driverInitialised() const { return driverInitialised_; }
    bool releasePending() const { return releasePending_; }
    void setReleasePending(bool pending) { releasePending_ = pending; }
    std::int16_t lastFocusPosition() const { return lastFocusPosition_; }
    std::uint32_t deviceOptions() const { return deviceOptions_; }
    void setDeviceOptions(std::uint32_t options) { deviceOptions_ = options; }
    bool abilityRead() const { return abilityRead_; }
    void clearAbilityRead() { abilityRead_ = false; }
    bool scanFlag40() const { return scanFlag40_; }
    void setScanFlag40(bool set) { scanFlag40_ = set; }
    bool scanFlag80() const { return scanFlag80_; }
    std::int16_t channelModel() const { return channelModel_; }
    const ScannerAbility& abilityCopy() const { return abilityCopy_; }
    ScannerAbility& abilityCopy() { return abilityCopy_; }
    std::uint16_t lineGapEntries() const { return lineGapEntries_; }
    std::uint16_t lineGapDivisor() const { return lineGapDivisor_; }
    std::int32_t deviceVariant() const { return deviceVariant_; }
    std::uint16_t maxResolution() const { return maxResolution_; }
    std::uint8_t calibrationStatus() const { return calibrationStatus_; }
    void setCalibrationStatus(std::uint8_t s) { calibrationStatus_ = s; }
    bool calibrationReload() const { return calibrationReload_; }
    void setCalibrationReload(bool reload) { calibrationReload_ = reload; }
    bool infraredFlag() const { return infraredFlag_; }
    void setInfraredFlag(bool set) { infraredFlag_ = set; }
    std::uint32_t horizontalStart() const { return horizontalStart_; }
    void setHorizontalStart(std::uint32_t pixels) { horizontalStart_ = pixels; }
    std::uint32_t resolutionDivisor() const { return resolutionDivisor_; }
    void setResolutionDivisor(std::uint32_t divisor) { resolutionDivisor_ = divisor; }
    const UsbCoreBinding& binding() const { return binding_; }
    platform::Clock& clock() const { return clock_.get(); }

    // The model folder below HomePath, created when missing ("." without a HomePath); false when
    // it cannot be created.
    static bool ModelHomeFolder(std::string& path);
    // The model folder's Firmware folder, created when missing; false when that fails.
    static bool FirmwareFolder(std::string& path);

private:
    struct Block {
        std::array<std::uint8_t, 10> bytes{};
    };
    int SendCommand(std::int32_t index, const Block& block, Direction direction, void* data, std::uint32_t length);
    // Pauses on the clock; the elapsed time of every wait is counted in 64 bits.
    void BusyWait(std::uint32_t ms);
    void FillAbility(std::span<const std::uint8_t, kInquiryLength> inquiry, ScannerAbility& ability);

    const UsbCoreBinding& binding_;
    platform::ClockSlot& clock_;

    std::int16_t lastFocusPosition_ = kFocusAtLoad;
    std::int32_t reservedWord_ = 0;
    bool releasePending_ = false;
    bool driverInitialised_ = false;
    std::int32_t driverState_ = state::None;
    std::uint32_t deviceOptions_ = 0;
    bool abilityRead_ = false;
    bool scanFlag40_ = false, scanFlag80_ = false;
    std::int16_t channelModel_ = 0;
    ScannerAbility abilityCopy_;
    std::uint16_t lineGapEntries_ = 0;
    std::int32_t deviceVariant_ = 0;
    std::uint16_t lineGapDivisor_ = 0;
    std::uint16_t maxResolution_ = 0;
    std::uint8_t calibrationStatus_ = 0;
    bool calibrationReload_ = false;
    bool infraredFlag_ = false;
    std::uint32_t horizontalStart_ = 0;
    std::uint32_t resolutionDivisor_ = 1;
};

} // namespace pexora::devicelayer::usb
