/*
 * Turns textual device paths into open ports on simulated scanners. DeviceResolver::open parses
 * the path, looks up its endpoint in the key store, loads the simulator library on first need and
 * wraps the handle it gets in a SimPort. From then on each port call goes straight through the
 * function pointers in SimBinding, and the simulator's codes are translated into the error enums
 * of the port interface. The resolver and its ports share ownership of one binding, so a port can
 * outlive the resolver that opened it. Only the loading of that binding is guarded by a mutex.
 */
#include "platform/devices/device_port.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

#include "pexora/sim_api.h"
#include "platform/module.h"

namespace pexora::platform::devices {
namespace {

// The casts to unsigned char are needed because std::tolower is undefined for negative values,
// which a plain char can hold. An empty prefix matches any text.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// With equal lengths the prefix test covers the whole text, so it amounts to full equality.
bool equalNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && startsWithNoCase(a, b); }

// Accepts digits only and must consume the whole text: "12" gives 12, while "", "-1", "+1" and
// "12x" give nullopt. Leading zeros are allowed, so "007" gives 7. The limit of nine digits keeps
// the largest value, 999999999, within 32 bits and within a signed int, which platformVersion
// relies on when it casts.
std::optional<std::uint32_t> decimal(std::string_view s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// The simulator's entry points, bound by name from lib/libpexorasim.so.
struct SimBinding {
    // Owns the loaded library. The pointers below point into it, so they may be called only while
    // this object lives.
    Module module;
    decltype(&pexsim_open) open = nullptr;
    decltype(&pexsim_close) close = nullptr;
    decltype(&pexsim_scsi_execute) scsiExecute = nullptr;
    decltype(&pexsim_target_id) targetId = nullptr;
    decltype(&pexsim_usb_descriptor) usbDescriptor = nullptr;
    decltype(&pexsim_usb_bulk_write) usbBulkWrite = nullptr;
    decltype(&pexsim_usb_bulk_read) usbBulkRead = nullptr;
    decltype(&pexsim_usb_wait_event) usbWaitEvent = nullptr;

    // Binding is all or nothing, so callers never need to test a single pointer before use. After
    // a false return some pointers may still be set although the module was reset; the object must
    // then be dropped, as simulator() does.
    bool bind() {
        module = Module::load("pexorasim");
        if (!module) return false;
        open = module.bind<decltype(open)>("pexsim_open");
        close = module.bind<decltype(close)>("pexsim_close");
        scsiExecute = module.bind<decltype(scsiExecute)>("pexsim_scsi_execute");
        targetId = module.bind<decltype(targetId)>("pexsim_target_id");
        usbDescriptor = module.bind<decltype(usbDescriptor)>("pexsim_usb_descriptor");
        usbBulkWrite = module.bind<decltype(usbBulkWrite)>("pexsim_usb_bulk_write");
        usbBulkRead = module.bind<decltype(usbBulkRead)>("pexsim_usb_bulk_read");
        usbWaitEvent = module.bind<decltype(usbWaitEvent)>("pexsim_usb_wait_event");
        const bool complete = open && close && scsiExecute && targetId && usbDescriptor && usbBulkWrite &&
                              usbBulkRead && usbWaitEvent;
        if (!complete) module.reset();
        return complete;
    }
};

// Codes outside the three named ones become Failed, so an unexpected result is never taken for
// success.
UsbError usbError(int code) {
    switch (code) {
    case PEXSIM_USB_OK: return UsbError::None;
    case PEXSIM_USB_TIMEOUT: return UsbError::Timeout;
    case PEXSIM_USB_GONE: return UsbError::DeviceNotConnected;
    default: return UsbError::Failed;
    }
}

// A port on a simulated device. Keeps the binding alive as long as the port lives.
class SimPort final : public DevicePort {
public:
    SimPort(std::shared_ptr<const SimBinding> sim, PexSimHandle* handle, std::string path, DevicePath where)
        : sim_(std::move(sim)), handle_(handle), path_(std::move(path)), where_(where) {}
    // The body runs before the members are destroyed, so sim_ still holds the library while the
    // handle is closed.
    ~SimPort() override { sim_->close(handle_); }
    SimPort(const SimPort&) = delete;
    SimPort& operator=(const SimPort&) = delete;

    Bus bus() const override { return where_.bus; }
    const std::string& path() const override { return path_; }

    ScsiResult execute(const ScsiCommand& command) override {
        ScsiResult result;
        // Requests the simulator cannot take are refused before any call: a USB port has no SCSI
        // face, and a command block holds 1 to 16 bytes. GenFailure tells the transport that the
        // device never saw the command.
        if (where_.bus == Bus::Usb || command.cdb.empty() || command.cdb.size() > 16) {
            result.hostError = HostError::GenFailure;
            return result;
        }
        std::vector<std::uint8_t> sense(command.senseCapacity);
        // The direction decides whether there is a data phase. With None, a null pointer and
        // length 0 are passed even if command.data is not empty.
        const bool hasData = command.direction != Direction::None;
        PexSimScsiResult r{};
        int rc = sim_->scsiExecute(handle_, command.cdb.data(), static_cast<std::uint32_t>(command.cdb.size()),
                                   static_cast<int>(command.direction), hasData ? command.data.data() : nullptr,
                                   hasData ? static_cast<std::uint32_t>(command.data.size()) : 0,
                                   sense.empty() ? nullptr : sense.data(),
                                   static_cast<std::uint32_t>(sense.size()), &r);
        // A nonzero return means the call itself failed, so r is not read. A command the device
        // rejected is reported through the fields of r instead.
        if (rc != 0) {
            result.hostError = HostError::GenFailure;
            return result;
        }
        // The number is cast unchecked, so the simulator has to use the same Win32 numbering as
        // HostError.
        result.hostError = static_cast<HostError>(r.hostError);
        result.srbStatus = r.srbStatus;
        result.adapterStatus = r.adapterStatus;
        result.targetStatus = r.targetStatus;
        result.bytesTransferred = r.bytesTransferred;
        // Cuts the buffer to the bytes really delivered and never beyond what was allocated: with
        // a capacity of 18 and a reported length of 14, 14 bytes remain; a reported 32 would leave
        // 18.
        sense.resize(std::min<std::size_t>(r.senseLength, sense.size()));
        result.sense = std::move(sense);
        return result;
    }

    std::optional<std::uint8_t> targetId() const override {
        // On ASPI the target is part of the path, so it is answered without asking the simulator.
        if (where_.bus == Bus::Aspi) return where_.aspiTarget;
        int id = sim_->targetId(handle_);
        if (id < 0) return std::nullopt;
        return static_cast<std::uint8_t>(id);
    }

    std::optional<UsbDeviceDescriptor> deviceDescriptor() override {
        std::uint8_t d[8];
        if (sim_->usbDescriptor(handle_, d) != 0) return std::nullopt;
        // Joins two bytes, low byte first, whatever the byte order of the host: 0x34 followed by
        // 0x12 gives 0x1234.
        auto word = [&](int at) { return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8)); };
        return UsbDeviceDescriptor{word(0), word(2), word(4), word(6)};
    }

    UsbTransfer bulkWrite(std::span<const std::uint8_t> data) override {
        std::uint32_t moved = 0;
        int rc = sim_->usbBulkWrite(handle_, data.data(), static_cast<std::uint32_t>(data.size()), &moved);
        // The count is passed on even when the transfer failed, so a caller can see how much moved
        // before the error.
        return UsbTransfer{usbError(rc), moved};
    }

    UsbTransfer bulkRead(std::span<std::uint8_t> data) override {
        std::uint32_t moved = 0;
        int rc = sim_->usbBulkRead(handle_, data.data(), static_cast<std::uint32_t>(data.size()), &moved);
        return UsbTransfer{usbError(rc), moved};
    }

    UsbStatusEvent waitStatusEvent(std::uint32_t /*timeoutMs*/) override {
        UsbStatusEvent event;
        event.error = usbError(sim_->usbWaitEvent(handle_, event.data.data()));
        return event;
    }

private:
    std::shared_ptr<const SimBinding> sim_;
    PexSimHandle* handle_;
    std::string path_;
    DevicePath where_;
};

} // namespace

// The first matching prefix settles the result: a bad number after it ends the search with
// nullopt. For example "\\.\scanner12" gives Bus::Scsi and 12, while "\\.\Scanner" without a
// number is refused.
std::optional<DevicePath> parseDevicePath(std::string_view path) {
    struct Prefix { std::string_view text; Bus bus; };
    static constexpr Prefix prefixes[] = {
        {"\\\\.\\Scanner", Bus::Scsi}, {"\\\\.\\Sbp2Scan", Bus::Ieee1394}, {"\\\\.\\UsbScan", Bus::Usb}};
    for (const auto& p : prefixes) {
        if (!startsWithNoCase(path, p.text)) continue;
        auto number = decimal(path.substr(p.text.size()));
        if (!number) return std::nullopt;
        return DevicePath{p.bus, *number, 0};
    }
    constexpr std::string_view aspi = "aspi:";
    if (!startsWithNoCase(path, aspi)) return std::nullopt;
    std::string_view rest = path.substr(aspi.size());
    // Splits at the first colon: "aspi:1:6" gives adapter 1 and target 6. In "aspi:1:2:3" the
    // target text would be "2:3", which decimal() rejects.
    auto colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto adapter = decimal(rest.substr(0, colon));
    auto target = decimal(rest.substr(colon + 1));
    if (!adapter || !target || *adapter > 255 || *target > 7) return std::nullopt;
    return DevicePath{Bus::Aspi, *adapter, static_cast<std::uint8_t>(*target)};
}

struct DeviceResolver::Impl {
    std::optional<KeyStore> fixed;  // given by a test; else the registry stand-in is read per open
    std::mutex mutex;
    std::shared_ptr<const SimBinding> sim;
    bool simTried = false;

    KeyStore store() const { return fixed ? *fixed : openRegistry(); }

    // Loads the library at most once per resolver. simTried is set before the attempt, so a
    // failure is remembered too and later opens get null without trying again. The lock is held
    // during loading, so a concurrent first open waits for the outcome.
    std::shared_ptr<const SimBinding> simulator() {
        std::lock_guard lock(mutex);
        if (!simTried) {
            simTried = true;
            auto binding = std::make_shared<SimBinding>();
            if (binding->bind()) sim = std::move(binding);
        }
        return sim;
    }
};

// The special members are defined here because Impl is complete only in this file. A moved-from
// resolver has no Impl and must be assigned to before it is used again.
DeviceResolver::DeviceResolver() : impl_(std::make_unique<Impl>()) {}
DeviceResolver::DeviceResolver(KeyStore store) : impl_(std::make_unique<Impl>()) { impl_->fixed = std::move(store); }
DeviceResolver::~DeviceResolver() = default;
DeviceResolver::DeviceResolver(DeviceResolver&&) noexcept = default;
DeviceResolver& DeviceResolver::operator=(DeviceResolver&&) noexcept = default;

std::optional<std::string> DeviceResolver::endpointFor(std::string_view path) const {
    const KeyStore store = impl_->store();
    // Names are compared as text, not as parsed paths: a value named "\\.\Scanner0" is not found
    // through "\\.\Scanner00", though both parse to number 0. The lookup uses the stored spelling,
    // not the caller's.
    for (const auto& name : store.valueNames(kDevicesKey))
        if (equalNoCase(name, path)) return store.string(kDevicesKey, name);
    return std::nullopt;
}

std::uint8_t DeviceResolver::aspiAdapterCount() const {
    const KeyStore store = impl_->store();
    int count = 0;
    for (const auto& name : store.valueNames(kDevicesKey)) {
        auto where = parseDevicePath(name);
        if (where && where->bus == Bus::Aspi) count = std::max(count, static_cast<int>(where->number) + 1);
    }
    // Adapter 255 would make the count 256, which wraps to 0 in a byte, so it is capped at 255.
    return static_cast<std::uint8_t>(std::min(count, 255));
}

std::pair<int, int> DeviceResolver::platformVersion() const {
    const KeyStore store = impl_->store();
    std::string text = store.string(kProductKey, kPlatformVersionValue).value_or(std::string(kDefaultPlatformVersion));
    auto dot = text.find('.');
    auto major = decimal(std::string_view(text).substr(0, dot));
    // A text without a dot has minor version 0, so "5" gives {5, 0}. "4.10" gives minor 10, not 1.
    // A second dot makes the minor part unreadable, and the whole version then falls back to {5,
    // 1}.
    auto minor = dot == std::string::npos ? std::optional<std::uint32_t>(0) : decimal(std::string_view(text).substr(dot + 1));
    if (!major || !minor) return {5, 1};
    return {static_cast<int>(*major), static_cast<int>(*minor)};
}

OpenResult DeviceResolver::open(std::string_view path, OpenMode mode) {
    OpenResult result;
    auto where = parseDevicePath(path);
    // The result starts out as NotFound with no port, so the two early returns need not set an
    // error.
    if (!where) return result;
    auto endpoint = endpointFor(path);
    if (!endpoint) return result;
    constexpr std::string_view simScheme = "sim:";
    if (!startsWithNoCase(*endpoint, simScheme)) {
        result.error = OpenError::BadEndpoint;  // real-device endpoints are not served by this build
        return result;
    }
    auto sim = impl_->simulator();
    if (!sim) {
        result.error = OpenError::Unavailable;
        return result;
    }
    PexSimHandle* handle = nullptr;
    // Provides the terminating null that a string_view may lack. The caller's spelling is kept,
    // letter case included, and becomes the port's path().
    const std::string canonical(path);
    int rc = sim->open(canonical.c_str(), endpoint->c_str(), static_cast<int>(where->bus),
                       mode == OpenMode::Exclusive ? PEXSIM_OPEN_EXCLUSIVE : PEXSIM_OPEN_SHARED, &handle);
    switch (rc) {
    case PEXSIM_OK:
        result.port = std::make_unique<SimPort>(sim, handle, canonical, *where);
        result.error = OpenError::None;
        break;
    case PEXSIM_IN_USE: result.error = OpenError::InUse; break;
    default: result.error = OpenError::BadEndpoint; break;
    }
    return result;
}

} // namespace pexora::platform::devices
