// The set of simulated devices of a process, one per device path, and the handles opened on them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/src/device.h"

namespace pexora::sim {

struct Handle {
    std::shared_ptr<Device> device;
    std::uint32_t generation = 0;
    BusKind bus = BusKind::Scsi;
    bool exclusive = true;

    bool gone() const { return device->generation() != generation; }
};

enum class OpenStatus { Ok = 0, BadEndpoint = 1, InUse = 2 };

class Lab {
public:
    // Opens a handle on the device of `path`, creating it from `endpoint` when needed.
    OpenStatus open(std::string_view path, std::string_view endpoint, BusKind bus, bool exclusive,
                    std::unique_ptr<Handle>& out);
    void close(std::unique_ptr<Handle> handle);
    std::shared_ptr<Device> find(std::string_view path) const;
    // Adds a fault rule to the device of `path`, or keeps it for the device's creation.
    bool injectFault(std::string_view path, std::string_view rule);
    void reset();

private:
    std::map<std::string, std::vector<std::string>> pendingFaults_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Device>> devices_;  // by lower-case path
};

// The process's devices, as the exported entry points see them. Each open handle keeps a share of
// the lab, so a handle closed while the process exits (by a library state torn down after this
// library's statics) still closes on a live lab.
Lab& processLab();
const std::shared_ptr<Lab>& sharedProcessLab();

} // namespace pexora::sim
