// Test bench for the transport library: a registry of the test's own (PEXORA_REGISTRY), the
// library loaded by name as the device layer loads it, and the simulated scanners' control
// entry points for fault injection and the transaction log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pexora/sim_control.h"
#include "pexora/transport_records.h"
#include "platform/devices/device_port.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/utf8.h"
#include "tests/support/simulated_devices.h"
#include "tests/support/temp_dir.h"

namespace pexora::transport::test {

namespace dev = platform::devices;

using testing::k9xImageClass;
using testing::kNtImageClass;

// The registry a test builds: configured device endpoints, the image device class, the version.
class RegistryFixture {
public:
    RegistryFixture& platformVersion(const std::string& version) {
        store_.set(platform::kProductKey, dev::kPlatformVersionValue, version);
        return *this;
    }
    RegistryFixture& device(const std::string& path, const std::string& endpoint) {
        store_.set(dev::kDevicesKey, path, endpoint);
        return *this;
    }
    RegistryFixture& imageDevice(const std::string& classKey, const std::string& subkey, const std::string& deviceId,
                                 const std::string& path) {
        testing::addImageDevice(store_, classKey, subkey, deviceId, path);
        return *this;
    }
    const platform::KeyStore& store() const { return store_; }

private:
    platform::KeyStore store_;
};

// Models 8 and 3 on the still-image path: \\.\Scanner0 (target 1) and \\.\Scanner1 (target 3).
inline RegistryFixture twoStillImageScanners() {
    RegistryFixture r;
    r.platformVersion("5.1")
        .device("\\\\.\\Scanner0", "sim:model8?target=1")
        .device("\\\\.\\Scanner1", "sim:model3?target=3")
        .imageDevice(kNtImageClass, "0000", testing::scsiDeviceId(8), "\\\\.\\Scanner0")
        .imageDevice(kNtImageClass, "0001", testing::scsiDeviceId(3), "\\\\.\\Scanner1");
    return r;
}

struct ScannerRow {
    ModelType modelType;
    std::int32_t interfaceKind;
    std::int32_t scsiAddress;
    std::string modelName;
    std::string revision;  // the four INQUIRY characters

    bool operator==(const ScannerRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ScannerRow& r) {
    return os << "{model " << r.modelType << ", kind " << r.interfaceKind << ", address " << r.scsiAddress << ", \""
              << r.modelName << "\", \"" << r.revision << "\"}";
}

class TransportBench : public ::testing::Test {
public:
    using InitFn = int (*)();
    using EndFn = void (*)();
    using ExecFn = int (*)(int, ScsiRequest*);
    using TotalFn = int (*)();
    using InfoFn = int (*)(int, ScannerInfo*);

    void SetUp() override {
        ASSERT_TRUE(sim_) << sim_.error();
        simReset();

        library_ = platform::Module::load("QFSIFLib.dll");
        ASSERT_TRUE(library_) << library_.error();
        init = library_.bind<InitFn>("QFSScsiLibInit");
        end = library_.bind<EndFn>("QFSScsiLibEnd");
        exec = library_.bind<ExecFn>("QFSScsiExecCommand");
        total = library_.bind<TotalFn>("QFSScsiGetTotalScanner");
        info = library_.bind<InfoFn>("QFSScsiGetScannerInfo");
        ASSERT_TRUE(init && end && exec && total && info);
        registryEnv_ = std::make_unique<testing::ScopedEnv>("PEXORA_REGISTRY", (dir_ / "registry.ini").c_str());
    }

    void TearDown() override {
        if (end) end();
        simReset();
    }

    void writeRegistry(const RegistryFixture& fixture) {
        ASSERT_TRUE(fixture.store().save(dir_ / "registry.ini"));
    }

    // Forgets every simulated device and starts the library afresh on the given registry.
    void start(const RegistryFixture& fixture) {
        if (end) end();
        simReset();
        writeRegistry(fixture);
        ASSERT_EQ(init(), 0);
    }

    ScannerRow row(int index) const {
        ScannerInfo record{};
        EXPECT_EQ(info(index, &record), 0) << "index " << index;
        return toRow(record);
    }

    std::vector<ScannerRow> listScanners() const {
        std::vector<ScannerRow> rows;
        const int count = total();
        for (int i = 0; i < count; ++i) rows.push_back(row(i));
        return rows;
    }

    static ScannerRow toRow(const ScannerInfo& record) {
        return {record.modelType, record.interfaceKind, record.scsiAddress,
                utf8::fromField(record.modelName, sizeof record.modelName),
                std::string(record.revision, record.revision + 4)};
    }

    std::string log(const std::string& path) const { return sim_.log(path); }
    void inject(const std::string& path, const std::string& rule) const { ASSERT_TRUE(sim_.injectFault(path, rule)) << rule; }
    void simReset() const { sim_.reset(); }

    // A second program's handle on a device, held for as long as the port lives.
    static std::unique_ptr<dev::DevicePort> holdExclusively(const std::string& path) {
        dev::DeviceResolver resolver;
        return resolver.open(path, dev::OpenMode::Exclusive).port;
    }

    InitFn init = nullptr;
    EndFn end = nullptr;
    ExecFn exec = nullptr;
    TotalFn total = nullptr;
    InfoFn info = nullptr;

private:
    testing::TempDir dir_;
    std::unique_ptr<testing::ScopedEnv> registryEnv_;
    sim::SimControl sim_;
    platform::Module library_;
};

// One command as the device layer builds it, with its buffers.
struct Command {
    std::vector<std::uint8_t> cdb;
    std::int32_t direction = SCSI_DIRECTION_NONE;
    std::vector<std::uint8_t> data = {};  // data-out bytes, or a data-in buffer of the wanted length
    std::uint8_t autoSense = 1;
    std::int32_t presetStatus = 0x55;     // shows whether the transport wrote the status
    std::vector<std::uint8_t> sense = std::vector<std::uint8_t>(SCSI_SENSE_LENGTH, 0xEE);
    ScsiRequest request{};

    ScsiRequest& build() {
        request = ScsiRequest{};
        request.cdb = cdb.data();
        request.cdbLength = static_cast<std::int32_t>(cdb.size());
        request.data = data.empty() ? nullptr : data.data();
        request.dataLength = static_cast<std::uint32_t>(data.size());
        request.direction = direction;
        request.status = presetStatus;
        request.valid = 1;
        request.autoSense = autoSense;
        request.sense = sense.data();
        request.senseLength = static_cast<std::int32_t>(sense.size());
        return request;
    }
    // Sense key, ASC and ASCQ as 0xKKAAQQ.
    std::uint32_t senseCode() const {
        return (std::uint32_t{sense[2] & 0x0Fu} << 16) | (std::uint32_t{sense[12]} << 8) | sense[13];
    }
};

inline Command testUnitReady() { return Command{{0x00, 0, 0, 0, 0, 0}}; }
inline Command inquiry(std::uint8_t length = 36) {
    return Command{{0x12, 0, 0, 0, length, 0}, SCSI_DIRECTION_IN, std::vector<std::uint8_t>(length, 0xCC)};
}

} // namespace pexora::transport::test
