// Device ports: the stand-in for the ASPI manager, the still-image pass-through drivers and the
// USB scanner driver. A transport opens a device path through a DeviceResolver and talks to the
// DevicePort it gets back: SCSI-style devices through the SCSI face, the USB scanner through the
// USB face. The resolver maps device paths to endpoints through the registry stand-in; `sim:`
// endpoints are served by the in-process simulated scanners (lib/libpexorasim.so).
//
// Device paths (compared case-insensitively):
//   \\.\Scanner<n>      still-image SCSI scanner        (Bus::Scsi,     SCSI face)
//   \\.\Sbp2Scan<n>     still-image IEEE-1394 scanner   (Bus::Ieee1394, SCSI face)
//   \\.\UsbScan<n>      USB scanner device              (Bus::Usb,      USB face)
//   aspi:<adapter>:<target>  a target on an ASPI host adapter (Bus::Aspi, SCSI face)
// Endpoints are the string values under kDevicesKey, named by the device path, for example
//   "\\.\Scanner0"="sim:model8?holder=strip&frames=6"
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace pexora::platform::devices {

// Registry key whose values map device paths to endpoints.
using pexora::platform::kDevicesKey;  // device paths to endpoints
// Registry value (under kProductKey) standing for the Windows version, e.g. "5.1", "4.10", "4.90".
inline constexpr std::string_view kPlatformVersionValue = "PlatformVersion";
inline constexpr std::string_view kDefaultPlatformVersion = "5.1";

enum class Bus : std::uint8_t { Scsi, Ieee1394, Usb, Aspi };

// How a path is opened. Exclusive = read/write without sharing: fails while any other handle of
// the device is open. Shared = read/write sharing read and write: fails while an exclusive handle
// is open.
enum class OpenMode : std::uint8_t { Exclusive, Shared };

enum class OpenError : std::uint8_t {
    None,
    NotFound,      // no endpoint for the path, a malformed path, or an unknown endpoint scheme
    InUse,         // a sharing violation (see OpenMode)
    BadEndpoint,   // the endpoint text names no device this build can serve
    Unavailable,   // the serving library (e.g. libpexorasim.so) could not be loaded or bound
};

// Host-level outcome of a pass-through call, numbered as the Win32 error the driver's
// I/O control would leave (so a transport can apply its own rules to the numbers).
enum class HostError : std::uint32_t {
    None = 0,
    NotReady = 21,             // ERROR_NOT_READY: the command reached the device; SRB status tells more
    GenFailure = 31,           // ERROR_GEN_FAILURE: the request never reached the device
    IoDevice = 1117,           // ERROR_IO_DEVICE: the command reached the device; SRB status tells more
    DeviceNotConnected = 1167, // ERROR_DEVICE_NOT_CONNECTED: the device went away (re-enumerated); reopen it
    Timeout = 1460,            // ERROR_TIMEOUT
};

// SRB status byte as the still-image drivers and ASPI report it (low six bits: the status;
// bit 0x80: the sense buffer holds valid autosense data).
namespace srb {
inline constexpr std::uint8_t Pending = 0x00;
inline constexpr std::uint8_t Success = 0x01;
inline constexpr std::uint8_t Aborted = 0x02;
inline constexpr std::uint8_t Error = 0x04;
inline constexpr std::uint8_t Busy = 0x05;
inline constexpr std::uint8_t InvalidRequest = 0x06;
inline constexpr std::uint8_t NoDevice = 0x08;
inline constexpr std::uint8_t Timeout = 0x09;
inline constexpr std::uint8_t SelectionTimeout = 0x0A;
inline constexpr std::uint8_t CommandTimeout = 0x0B;
inline constexpr std::uint8_t DataOverrun = 0x12; // also reported for an underrun
inline constexpr std::uint8_t AutosenseValid = 0x80;
inline constexpr std::uint8_t statusOf(std::uint8_t srbStatus) { return srbStatus & 0x3F; }
} // namespace srb

// Host adapter status (ASPI SRB_HaStat).
namespace hastat {
inline constexpr std::uint8_t Ok = 0x00;
inline constexpr std::uint8_t Timeout = 0x09;
inline constexpr std::uint8_t SelectionTimeout = 0x11;
inline constexpr std::uint8_t DataOverrun = 0x12;
} // namespace hastat

// SCSI target status byte.
namespace target {
inline constexpr std::uint8_t Good = 0x00;
inline constexpr std::uint8_t CheckCondition = 0x02;
inline constexpr std::uint8_t Busy = 0x08;
} // namespace target

enum class Direction : std::uint8_t { None = 0, In = 1, Out = 2 };

struct ScsiCommand {
    std::span<const std::uint8_t> cdb;  // 6, 10, 12 or 16 bytes
    Direction direction = Direction::None;
    std::span<std::uint8_t> data;       // data-in buffer, or the data-out bytes; empty for None
    std::size_t senseCapacity = 18;     // bytes of sense data the caller can take (autosense length)
};

// How the two driver families report one command:
//  - still-image paths (Scsi, Ieee1394): the I/O control fails with HostError::IoDevice when the
//    target status is not GOOD; srbStatus is Success, Error (| AutosenseValid when sense came
//    back) or Busy;
//  - ASPI paths: hostError stays None (there is no I/O control); srbStatus is the ASPI SRB_Status,
//    Success (SS_COMP) or Error (SS_ERR), and a check condition brings its sense data along.
// Either way hostError GenFailure means the command never reached the device and
// DeviceNotConnected that the device went away (reopen it).
struct ScsiResult {
    HostError hostError = HostError::None;  // None: the I/O control succeeded
    std::uint8_t srbStatus = srb::Pending;  // SRB status incl. srb::AutosenseValid
    std::uint8_t adapterStatus = hastat::Ok;
    std::uint8_t targetStatus = target::Good;
    std::size_t bytesTransferred = 0;       // data bytes actually moved
    std::vector<std::uint8_t> sense;        // autosense data (at most senseCapacity bytes); empty when none
};

// Outcome of one USB transfer or wait.
enum class UsbError : std::uint8_t {
    None,
    Failed,             // the transfer failed (ReadFile/WriteFile/DeviceIoControl returned FALSE)
    Timeout,            // no status event arrived within the time limit
    DeviceNotConnected, // the device went away (re-enumerated); reopen it
};

struct UsbTransfer {
    UsbError error = UsbError::None;
    std::size_t bytesTransferred = 0;
};

// The 8 bytes of IOCTL_GET_DEVICE_DESCRIPTOR: vendor id, product id, release, language id (LE uint16).
struct UsbDeviceDescriptor {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t release = 0;
    std::uint16_t languageId = 0;
};

struct UsbStatusEvent {
    UsbError error = UsbError::None;
    std::array<std::uint8_t, 8> data{};  // byte 0: the device's status byte
};

// One open handle on a device. Closing (destroying) it releases the sharing claim; the device
// itself (and a simulated device's world) lives on for the next open.
class DevicePort {
public:
    virtual ~DevicePort() = default;

    virtual Bus bus() const = 0;
    virtual const std::string& path() const = 0;

    // --- SCSI face (Bus::Scsi, Bus::Ieee1394, Bus::Aspi) ---
    // Runs one command block with its data phase; the result carries SRB status, target status,
    // autosense data and the bytes moved. On a USB port: HostError::GenFailure.
    virtual ScsiResult execute(const ScsiCommand& command) = 0;
    // IOCTL_SCSISCAN_GET_INFO's TargetId (Bus::Scsi), the ASPI target id (Bus::Aspi); nullopt when
    // the port has no such information (IEEE-1394, USB) or the device went away.
    virtual std::optional<std::uint8_t> targetId() const = 0;

    // --- USB face (Bus::Usb) ---
    virtual std::optional<UsbDeviceDescriptor> deviceDescriptor() = 0;
    virtual UsbTransfer bulkWrite(std::span<const std::uint8_t> data) = 0;
    virtual UsbTransfer bulkRead(std::span<std::uint8_t> data) = 0;
    // IOCTL_WAIT_ON_DEVICE_EVENT. Simulated devices answer at once (they never become ready
    // later on their own), so a missing event is reported as UsbError::Timeout without waiting.
    virtual UsbStatusEvent waitStatusEvent(std::uint32_t timeoutMs) = 0;
};

struct OpenResult {
    std::unique_ptr<DevicePort> port;  // null on failure
    OpenError error = OpenError::NotFound;
};

// Parses a device path; nullopt for a path of none of the four forms.
struct DevicePath {
    Bus bus = Bus::Scsi;
    std::uint32_t number = 0;       // the <n> of \\.\Scanner<n> etc.; the adapter for aspi:
    std::uint8_t aspiTarget = 0;    // only for Bus::Aspi
};
std::optional<DevicePath> parseDevicePath(std::string_view path);

// Maps device paths to endpoints and opens them. Holds the loaded simulator binding; create one
// per transport library (or per test).
class DeviceResolver {
public:
    // Reads the mapping from the registry stand-in (openRegistry()) at each open.
    DeviceResolver();
    // Uses the given key store (tests).
    explicit DeviceResolver(KeyStore store);
    ~DeviceResolver();
    DeviceResolver(DeviceResolver&&) noexcept;
    DeviceResolver& operator=(DeviceResolver&&) noexcept;
    DeviceResolver(const DeviceResolver&) = delete;
    DeviceResolver& operator=(const DeviceResolver&) = delete;

    // Opens a device path (CreateFile with OPEN_EXISTING).
    OpenResult open(std::string_view path, OpenMode mode);
    // The endpoint text configured for a path, if any (case-insensitive path match).
    std::optional<std::string> endpointFor(std::string_view path) const;
    // Number of ASPI host adapters: one more than the highest adapter of a configured
    // aspi:<adapter>:<target> path; 0 when none is configured.
    std::uint8_t aspiAdapterCount() const;
    // The Windows version the registry stand-in stands for (major, minor); default 5.1.
    std::pair<int, int> platformVersion() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pexora::platform::devices
