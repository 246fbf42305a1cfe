// The firmware download: a device that starts in its boot loader gets the image of the model
// folder's Firmware folder, followed by the image's 32-bit byte sum.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <new>
#include <vector>

#include "devicelayer/usb/usb_driver_core.h"
#include "platform/registry.h"

namespace pexora::devicelayer::usb {

namespace fs = std::filesystem;

namespace {

constexpr const char* kModelFolder = "PQ_Kestrel2";
constexpr const char* kFirmwareFileName = "\\PQ_Kestrel2.BIN";
constexpr std::size_t kFirmwareLimit = 0x80000;
constexpr std::size_t kStatusLength = 34;
constexpr std::uint32_t kSettleMs = 3000;
constexpr std::string_view kMarker = "RQ-V2";
// The version stands 16 bytes after the marker: major digit, point, two minor digits.
constexpr std::size_t kVersionOffset = 16, kVersionEnd = 20;

bool ensureFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    return fs::create_directory(folder, ec) && !ec;
}

// A file name handed over with a leading separator, as "\NAME.BIN".
std::string_view bareName(std::string_view name) {
    while (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.remove_prefix(1);
    return name;
}

} // namespace

bool UsbDriverCore::ModelHomeFolder(std::string& path) {
    const auto home = platform::openRegistry().string(platform::kProductKey, "HomePath");
    if (!home || home->empty()) {
        path.assign(1, '.');   // the working folder (assigning the literal trips a false -Wrestrict in GCC 12)
        return true;
    }
    const fs::path folder = fs::path(*home) / kModelFolder;
    path = folder.string();
    return ensureFolder(folder);
}

bool UsbDriverCore::FirmwareFolder(std::string& path) {
    std::string model;
    const bool modelOk = ModelHomeFolder(model);
    const fs::path folder = fs::path(model) / "Firmware";
    path = folder.string();
    return modelOk && ensureFolder(folder);
}

int UsbDriverCore::DownloadFirmwareIfNeeded(std::int32_t index) {
    const int r = downloadFirmware(index, kFirmwareFileName);
    TraceStep(r ? "DownFirmware" : "DownFirmware failed");
    return r;
}

int UsbDriverCore::downloadFirmware(std::int32_t index, std::string_view fileName) {
    std::array<std::uint8_t, kStatusLength> status{};
    if (!ReadData(index, datatype::Firmware, status)) return 0;
    if (status[0] == 0) {
        driverState_ = state::NoFirmwareNeeded;
        return 1;
    }
    std::array<std::uint8_t, kInquiryLength> inquiry{};
    (void)Inquiry(index, inquiry);  // without it the image is compared with a version of zeros

    std::string folder;
    (void)FirmwareFolder(folder);  // a missing folder simply has no file
    const fs::path file = fs::path(folder) / std::string(bareName(fileName));
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        driverState_ = state::FirmwareFile;
        (void)TestUnitReady(index);
        BusyWait(kSettleMs);
        return 1;
    }
    std::vector<std::uint8_t> buffer;
    try {
        buffer.reserve(kFirmwareLimit + 4);
    } catch (const std::bad_alloc&) {
        driverState_ = state::NoMemory;
        return 0;
    }
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec || size > kFirmwareLimit) {
        driverState_ = ec ? state::SystemFailure : state::FirmwareFile;
        return 0;
    }
    buffer.resize(static_cast<std::size_t>(size));
    errno = 0;
    if (!in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()))) {
        driverState_ = state::SystemFailure;
        return 0;
    }
    in.close();

    if (platform::getProfileInt("CALI_INFO", "CheckFirmVersion", 1) != 0) {
        // Compared only when the whole version lies inside the image; an image without one is
        // sent as with the comparison switched off.
        const std::string_view image(reinterpret_cast<const char*>(buffer.data()), buffer.size());
        const auto at = image.find(kMarker);
        if (at != std::string_view::npos && at + kVersionEnd <= image.size()) {
            const std::array<std::uint8_t, 3> imageVersion{buffer[at + kVersionOffset], buffer[at + kVersionOffset + 2],
                                                           buffer[at + kVersionOffset + 3]};
            const std::array<std::uint8_t, 3> deviceVersion{inquiry[32], inquiry[34], inquiry[35]};
            if (imageVersion < deviceVersion) {
                (void)TestUnitReady(index);
                BusyWait(kSettleMs);
                return 1;
            }
        }
    }

    std::uint32_t sum = 0;
    for (std::uint8_t b : buffer) sum += b;
    for (int i = 0; i < 4; ++i) buffer.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
    // A device that did not take the image has not restarted: its state is the answer.
    if (!SendData(index, datatype::Firmware, 0, buffer)) return 0;
    const int ready = TestUnitReady(index);
    BusyWait(kSettleMs);
    return ready;
}

} // namespace pexora::devicelayer::usb
