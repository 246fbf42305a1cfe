// The transport interface every bus implements, and the identification of a listed device by
// INQUIRY that all of them share.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "pexora/transport_records.h"

namespace pexora::transport {

// Result of the transport operations: the command was carried out (whatever the device's
// status), or it was not.
inline constexpr int kCarriedOut = 0;
inline constexpr int kFailed = -1;

// One row of the identification table.
struct ModelIdentity {
    std::string_view inquiry;  // vendor (8) and product (16) identification, blank-padded
    ModelType modelType;
    std::string_view name;
    bool onAspiBus;            // kept by the ASPI bus scan
};

// The models this system drives, in the order they are matched.
std::span<const ModelIdentity> modelIdentities();

inline constexpr std::size_t kInquiryLength = 36;
inline constexpr std::size_t kInquiryIdOffset = 8;   // vendor identification
inline constexpr std::size_t kInquiryIdLength = 24;  // vendor and product identification
inline constexpr std::size_t kInquiryRevisionOffset = 32;
inline constexpr std::size_t kInquiryRevisionLength = 4;

// The row whose text equals the 24 identification bytes of an INQUIRY answer, byte for byte.
const ModelIdentity* matchInquiry(std::span<const std::uint8_t, kInquiryLength> inquiry);

// An INQUIRY request of 36 bytes with its own buffers. The data buffer starts zeroed, so an
// answer that never arrives cannot leave another device's identification behind.
class InquiryRequest {
public:
    InquiryRequest();
    InquiryRequest(const InquiryRequest&) = delete;
    InquiryRequest& operator=(const InquiryRequest&) = delete;

    ScsiRequest& request() { return request_; }
    std::span<const std::uint8_t, kInquiryLength> data() const { return data_; }

private:
    std::array<std::uint8_t, 6> cdb_{0x12, 0x00, 0x00, 0x00, kInquiryLength, 0x00};
    std::array<std::uint8_t, kInquiryLength> data_{};
    std::array<std::uint8_t, SCSI_SENSE_LENGTH> sense_{};
    ScsiRequest request_{};
};

class ScsiTransport {
public:
    virtual ~ScsiTransport() = default;

    // Builds or refreshes the device list; returns its count (0-8).
    virtual std::uint16_t Enumerate() = 0;
    // Runs one command on a listed device: kCarriedOut or kFailed.
    virtual int Execute(std::uint16_t deviceIndex, ScsiRequest& request) = 0;
    // INQUIRY and model match; fills `out` (cleared first). kCarriedOut or kFailed.
    int Identify(std::uint16_t deviceIndex, ScannerInfo& out);
    virtual std::int32_t DeviceAddress(std::uint16_t deviceIndex) = 0;
    virtual std::int32_t InterfaceKind(std::uint16_t deviceIndex) const = 0;

    std::uint16_t deviceCount() const { return deviceCount_; }

protected:
    std::uint16_t deviceCount_ = 0;
};

// A record of no scanner: zero codes and empty texts.
void clearScannerInfo(ScannerInfo& info);

} // namespace pexora::transport
