/*
 * Keeps one simulated device per path, ignoring letter case, and hands out handles that each hold
 * a claim on it. Opening creates or replaces the device, applies the faults queued for its path,
 * then claims it; closing returns the claim. One mutex guards both maps, while handles share
 * ownership of their device, so it outlives a reset.
 */
#include "sim/src/lab.h"

#include <cctype>

namespace pexora::sim {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

OpenStatus Lab::open(std::string_view path, std::string_view endpoint, BusKind bus, bool exclusive,
                     std::unique_ptr<Handle>& out) {
    std::lock_guard lock(mutex_);
    auto& slot = devices_[lower(path)];
    // A different endpoint replaces the device only while nobody holds a claim; otherwise the
    // existing device stays and the new endpoint goes unparsed.
    if (!slot || (slot->endpoint() != endpoint && !slot->hasClaims())) {
        auto scenario = parseEndpoint(endpoint);
        if (!scenario) {
            // The lookup above has already inserted a null entry, which reset() would dereference.
            if (!slot) devices_.erase(lower(path));
            return OpenStatus::BadEndpoint;
        }
        if (slot) slot->retire();
        slot = std::make_shared<Device>(std::move(*scenario), std::string(endpoint));
        if (auto pending = pendingFaults_.find(lower(path)); pending != pendingFaults_.end()) {
            for (const auto& rule : pending->second) slot->addFault(rule);
            pendingFaults_.erase(pending);
        }
    }
    const ModelSpec& model = *slot->scenario().model;
    if (bus == BusKind::Usb && model.usbVendor == 0) return OpenStatus::BadEndpoint;
    if (!slot->claim(exclusive)) return OpenStatus::InUse;
    out = std::make_unique<Handle>(Handle{slot, slot->generation(), bus, exclusive});
    return OpenStatus::Ok;
}

void Lab::close(std::unique_ptr<Handle> handle) {
    // The generation goes along because re-enumeration raises it and zeroes the claim counts,
    // leaving an older handle no claim to return.
    if (handle) handle->device->release(handle->exclusive, handle->generation);
}

std::shared_ptr<Device> Lab::find(std::string_view path) const {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(lower(path));
    return it == devices_.end() ? nullptr : it->second;
}

bool Lab::injectFault(std::string_view path, std::string_view rule) {
    // Checked before queuing, since open() ignores the result of addFault.
    if (!parseFaultRule(rule)) return false;
    std::lock_guard lock(mutex_);
    auto it = devices_.find(lower(path));
    if (it != devices_.end()) return it->second->addFault(rule);
    pendingFaults_[lower(path)].emplace_back(rule);
    return true;
}

void Lab::reset() {
    std::lock_guard lock(mutex_);
    pendingFaults_.clear();
    for (auto& [path, device] : devices_) device->retire();
    devices_.clear();
}

const std::shared_ptr<Lab>& sharedProcessLab() {
    static const std::shared_ptr<Lab> lab = std::make_shared<Lab>();
    return lab;
}

Lab& processLab() { return *sharedProcessLab(); }

} // namespace pexora::sim
