/*
 * Recognises scanners by the identification text in their INQUIRY answer and describes them in a
 * ScannerInfo. InquiryRequest holds the command together with its buffers; Identify sends it
 * through the concrete transport's Execute, looks the answer up with matchInquiry, and takes
 * address and interface kind from that same transport. The model table is shared with the ASPI bus
 * scan, so an entry changed here affects both.
 */
#include "transport/src/scsi_transport.h"

#include <algorithm>

#include "platform/utf8.h"

namespace pexora::transport {
namespace {

// The blanks count: the full kInquiryIdLength bytes are compared, case included, and the
// static_assert rejects an entry of another length.
constexpr ModelIdentity kModels[] = {
    {"Tavenor #7141           ", MODEL_BRINDLE, "PQ Brindle", true},
    {"Tavenor #7142           ", MODEL_ORVALE, "PQ Orvale", true},
    {"Tavenor #7143           ", MODEL_KESTREL, "PQ Kestrel", true},
    {"Tavenor #7145           ", MODEL_BRINDLE_PRO, "PQ BrindlePRO", true},
    {"TAVENOR RQ-V2           ", MODEL_KESTREL2, "PQ Kestrel2", false},
};
static_assert(std::all_of(std::begin(kModels), std::end(kModels),
                          [](const ModelIdentity& m) { return m.inquiry.size() == kInquiryIdLength; }));

} // namespace

std::span<const ModelIdentity> modelIdentities() { return kModels; }

// The result points into the constant table, so it stays valid and must not be freed; null means
// no model matched.
const ModelIdentity* matchInquiry(std::span<const std::uint8_t, kInquiryLength> inquiry) {
    const auto id = inquiry.subspan<kInquiryIdOffset, kInquiryIdLength>();
    for (const auto& model : kModels)
        if (std::equal(id.begin(), id.end(), model.inquiry.begin(),
                       [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
            return &model;
    return nullptr;
}

// request_ points at cdb_, data_ and sense_ of this same object, which must therefore outlive any
// Execute that uses it.
InquiryRequest::InquiryRequest() {
    request_.cdb = cdb_.data();
    request_.cdbLength = static_cast<std::int32_t>(cdb_.size());
    request_.data = data_.data();
    request_.dataLength = kInquiryLength;
    request_.direction = SCSI_DIRECTION_IN;
    request_.status = SCSI_STATUS_GOOD;
    request_.valid = 1;
    request_.autoSense = 0;
    request_.sense = sense_.data();
    request_.senseLength = SCSI_SENSE_LENGTH;
    request_.reserved = 0;
}

void clearScannerInfo(ScannerInfo& info) { info = ScannerInfo{}; }

int ScsiTransport::Identify(std::uint16_t deviceIndex, ScannerInfo& out) {
    // Cleared before the first check, so a failed call hands back an empty record.
    clearScannerInfo(out);
    if (deviceIndex >= deviceCount_) return kFailed;
    InquiryRequest inquiry;
    if (Execute(deviceIndex, inquiry.request()) != kCarriedOut) return kFailed;
    // The status is not examined: what the buffer holds is matched, and a fresh zeroed buffer
    // holds nothing that matches when no answer came.
    const ModelIdentity* model = matchInquiry(inquiry.data());
    if (!model) return kFailed;
    out.modelType = model->modelType;
    utf8::copyToField(model->name, out.modelName, sizeof out.modelName);
    // The revision bytes are copied as the device sent them, and the rest of the field is filled
    // with NULs.
    const auto revision = inquiry.data().subspan<kInquiryRevisionOffset, kInquiryRevisionLength>();
    std::copy(revision.begin(), revision.end(), out.revision);
    std::fill(out.revision + kInquiryRevisionLength, std::end(out.revision), '\0');
    out.scsiAddress = DeviceAddress(deviceIndex);
    out.interfaceKind = InterfaceKind(deviceIndex);
    return kCarriedOut;
}

} // namespace pexora::transport
