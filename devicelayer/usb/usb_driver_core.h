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
#include "devicelayer/usb/usb_scan_state.h"
#include "platform/clock.h"

namespace pexora::devicelayer::usb {

// Driver states the core records itself; any other value is a status byte as delivered.
namespace state {
inline constexpr std::int32_t None = 0;
inline constexpr std::int32_t DeviceCondition1 = 103;
inline constexpr std::int32_t LampFailure = 115;
inline constexpr std::int32_t ImageType = 117;
inline constexpr std::int32_t Unknown = 123;
inline constexpr std::int32_t CalibrationMemory = 127;
inline constexpr std::int32_t OutOfRange = 151;
inline constexpr std::int32_t NoMemory = 152;
inline constexpr std::int32_t SenseFailed = 154;
inline constexpr std::int32_t NotScanning = 159;
inline constexpr std::int32_t Busy = 162;
inline constexpr std::int32_t FirmwareFile = 166;
inline constexpr std::int32_t NoFirmwareNeeded = 168;
inline constexpr std::int32_t NoSuchFrame = 204;
inline constexpr std::int32_t SystemFailure = 250;
} // namespace state

// Data types of READ(10) and SEND(10).
namespace datatype {
inline constexpr std::uint8_t Image = 0x00, DeviceInfo = 0x60, GreyWhite = 0x61, ColourWhite = 0x62,
                              DarkReference = 0x66, LampGeometry = 0x70, LampLine = 0x71, NonVolatile = 0x69, MotorSlope = 0x6C,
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

    // Calibration.
    int CalibrationStatus(std::int32_t index, std::int32_t mode, std::int32_t& value);
    int InitializeScanner(std::int32_t index);
    int DoCalibration(std::int32_t index);
    int CalibrateInfraredPass(std::int32_t index, double red, double green, double blue, std::uint8_t e1,
                              std::uint8_t e2, std::uint8_t e3);
    int GetFocusShadingRows(std::span<std::uint16_t> darkOut, std::span<std::uint16_t> gainOut,
                            std::uint32_t pixelCount, std::int16_t focus, std::int32_t mode) const;
    int GetInfraredShadingRows(std::span<std::uint16_t> out, std::uint32_t pixelCount) const;
    int SendShadingTables(std::int32_t index, const ScanWindow& window);
    int WarmUpCheck(std::int32_t index);
    // The calibration folder below the model folder, created when missing; false when that fails.
    static bool CalibrationFolder(std::string& path);
    // Writes a whole calibration file (a temporary file, then renamed over the old one).
    static bool WriteCalibrationFile(std::string_view name, std::span<const std::uint16_t> entries);
    // Reads a calibration file that has exactly the size of entries; false for any other size.
    static bool ReadCalibrationFile(std::string_view name, std::span<std::uint16_t> entries);

    // Scan set-up.
    int SetScanParameter(std::int32_t index, const ScanWindow& window);
    int SetGammaTable(std::int32_t index, std::span<const std::uint8_t> table, std::int32_t channel);
    int StartScan(std::int32_t index);
    int StopScan(std::int32_t index);

    // Reading and line assembly.
    int ReadScanLines(std::int32_t index, std::int32_t reserved, std::span<std::uint8_t> buffer);
    int ReadAveragedLines(std::int32_t index, std::span<std::uint8_t> buffer, std::int32_t passes,
                          std::span<std::uint32_t> sums, std::int32_t bytesPerSample);
    int AllocScanBuffers();
    // Turns one chunk of raw lines as read into assembled lines, which become the carry; the
    // byte count of the carry.
    std::size_t AssembleRawChunk(std::span<std::uint8_t> source);
    void FreeScanBuffers();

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
    const ScanGeometry& geometry() const { return geo_; }
    const CalibrationData& calibration() const { return cal_; }
    std::int16_t calibrationStage() const { return stage_; }
    std::uint32_t referenceSampleCount() const { return referenceCount_; }
    // The last SET WINDOW data as sent.
    std::span<const std::uint8_t> lastWindowData() const { return {windowData_.data(), windowLength_}; }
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

    // Calibration steps.
    int CalibrateAll(std::int32_t index);
    int RunReferencePasses(std::int32_t index);
    int CalibrateAtFocus(std::int32_t index, std::int16_t focus, const std::uint16_t* exposures = nullptr);
    int ReadCalibrationData(std::int32_t index);
    bool ReadReferenceBlock(std::int32_t index, std::uint8_t type, std::span<const std::uint8_t> info,
                            std::vector<std::uint16_t>& line);
    int ComputeShading(std::int32_t index, std::span<const std::uint8_t> info, std::vector<std::uint16_t>* dark,
                       std::vector<std::uint16_t>& white);
    void SubtractDarkLevels(std::span<const std::uint8_t> info, std::vector<std::uint16_t>& dark) const;
    bool MeasureLampRed(std::int32_t index, std::uint32_t& mean);
    std::uint64_t elapsedSince(std::uint32_t& last, std::uint64_t& total);

    // Scan set-up steps.
    int SendScanWindow(std::int32_t index, const ScanWindow& window, std::uint32_t windowLines);

    // Reading steps.
    int FetchImageBlock(std::int32_t index, std::uint8_t* out, std::uint32_t requested, std::uint32_t& produced);
    int AssembleImageBlock(std::int32_t index, std::uint8_t* out, std::uint32_t requested, std::uint32_t& produced);
    int ResampleAlignedLines(std::int32_t index, std::uint8_t* out, std::uint32_t requested, std::uint32_t& produced);
    const std::uint8_t* ReadNextRawLine(std::int32_t index);
    // Vertical resampling of one line; true when it completed an output line in out.
    bool VerticalStep(const std::uint8_t* line, std::uint8_t* out, std::uint32_t samples, bool wide);
    void MirrorLine(std::uint8_t* line) const;
    // Bytes of one line as the caller receives it.
    std::uint32_t callerLineBytes() const;
    // Pixels at the start of a raw line that a copy to the output skips: those that widen a
    // mirrored line, which the device reads right to left.
    std::uint32_t widenedPixelsFirst() const;
    // 0 red or 2 blue: the channel whose sensor row sees a film line first.
    std::uint32_t leadingChannel() const;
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

    // Calibration state.
    CalibrationData cal_;
    std::int16_t stage_ = kCalibrationIdle;
    std::uint32_t referenceCount_ = 0;
    bool infraredPassRunning_ = false;

    // Scan state.
    ScanGeometry geo_;
    std::array<std::uint8_t, 71> windowData_{};
    std::size_t windowLength_ = 0;
    std::uint32_t savedOutBytesPerLine_ = 0, savedRawBytesPerLine_ = 0;
    std::vector<std::uint8_t> raw_, infrared_, carry_, assembled_, horizontal_;
    std::size_t carryPos_ = 0;
    std::vector<std::uint64_t> accumulator_;
    std::uint64_t position_ = 0, weightSum_ = 0;
    // Line-gap compensation: the ring of partly filled lines and its cursors.
    struct RingEntry {
        bool filled[3] = {false, false, false};
        std::vector<std::uint8_t> line;
    };
    std::vector<RingEntry> ring_;
    std::uint32_t cursor_[3] = {0, 0, 0}, outCursor_ = 0;
    std::uint32_t channelLines_[3] = {0, 0, 0};
    std::int32_t failedState_ = 0;
    bool readFailedInGap_ = false;
    std::uint32_t rawLinePos_ = 0xFFFF, rawLinesInBuffer_ = 0, alignedLines_ = 0, emittedLines_ = 0;
};

} // namespace pexora::devicelayer::usb
