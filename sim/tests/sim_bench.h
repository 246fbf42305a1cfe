// Test bench for the simulated scanners: device paths mapped in a registry of the test's own,
// opened through the device-port layer, and the simulator's control entry points bound from the
// same library the ports use.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pexora/sim_control.h"
#include "platform/devices/device_port.h"

namespace pexora::sim::test {

namespace dev = pexora::platform::devices;

// What one command gave back. After a data-in command `data` holds only the bytes that arrived;
// otherwise it is the buffer as the command left it.
struct Reply {
    dev::ScsiResult result;
    std::vector<std::uint8_t> data;

    // Both layers must agree: a command the host could not deliver is not good, whatever target
    // status stands beside it.
    bool good() const { return result.hostError == dev::HostError::None && result.targetStatus == dev::target::Good; }
    // Sense key / ASC / ASCQ as one number 0xKKAAQQ, 0 without sense.
    std::uint32_t senseCode() const {
        // Byte 13 is the last one read below, so shorter sense counts as none.
        if (result.sense.size() < 14) return 0;
        // The mask drops the flag bits that share byte 2 with the sense key. Key 2 with ASC 0x04
        // and ASCQ 0x01 gives 0x020401.
        return (std::uint32_t{result.sense[2] & 0x0Fu} << 16) | (std::uint32_t{result.sense[12]} << 8) | result.sense[13];
    }
    // Bytes 12 34 read as 0x1234 here and as 0x3412 in le16. Both go through at(), so a reply that
    // came back too short throws std::out_of_range instead of yielding a stray value.
    std::uint16_t be16(std::size_t at) const { return static_cast<std::uint16_t>(data.at(at) << 8 | data.at(at + 1)); }
    std::uint16_t le16(std::size_t at) const { return static_cast<std::uint16_t>(data.at(at) | data.at(at + 1) << 8); }
};

class SimBench : public ::testing::Test {
public:
    void SetUp() override {
        // A fatal check, so a library that did not bind stops the test here with its error text.
        ASSERT_TRUE(control_) << control_.error();
        control_.reset();
    }
    void TearDown() override { control_.reset(); }

    // Short names for the control calls the tests make.
    void resetDevices() const { control_.reset(); }
    int inject(const char* path, const char* rule) const { return control_.injectFault(path, rule) ? 0 : -1; }
    int world(const char* path, const char* event) const { return control_.worldEvent(path, event) ? 0 : -1; }
    std::string log(const std::string& path) const { return control_.log(path); }

    // A resolver whose registry maps each path to its endpoint.
    static dev::DeviceResolver resolver(std::initializer_list<std::pair<std::string, std::string>> devices,
                                        std::string platformVersion = {}) {
        platform::KeyStore store;
        for (const auto& [path, endpoint] : devices) store.set(dev::kDevicesKey, path, endpoint);
        // Without a version the value stays absent from the registry, which is different from
        // storing an empty one.
        if (!platformVersion.empty()) store.set(platform::kProductKey, dev::kPlatformVersionValue, platformVersion);
        return dev::DeviceResolver(std::move(store));
    }

    // The resolver is kept in the fixture, so it outlives a port held in the test body. Another
    // call replaces both resolver_ and path_.
    std::unique_ptr<dev::DevicePort> open(const std::string& endpoint, const std::string& path = "\\\\.\\Scanner0") {
        path_ = path;
        resolver_ = std::make_unique<dev::DeviceResolver>(resolver({{path, endpoint}}));
        auto opened = resolver_->open(path, dev::OpenMode::Exclusive);
        // EXPECT rather than ASSERT, because gtest's fatal checks cannot return from a function
        // with a result. After a failure the caller still gets whatever port the open produced.
        EXPECT_EQ(opened.error, dev::OpenError::None) << endpoint;
        return std::move(opened.port);
    }

    // For data-in the caller sizes `data` beforehand, since that buffer receives the reply.
    static Reply run(dev::DevicePort& port, std::vector<std::uint8_t> cdb, dev::Direction dir = dev::Direction::None,
                     std::vector<std::uint8_t> data = {}) {
        Reply reply;
        reply.data = std::move(data);
        dev::ScsiCommand command{cdb, dir, reply.data, 24};
        reply.result = port.execute(command);
        // Cuts the buffer to what was transferred: if 20 of 36 bytes arrive, size() is 20 and
        // be16(19) throws.
        if (dir == dev::Direction::In) reply.data.resize(reply.result.bytesTransferred);
        return reply;
    }
    static Reply in(dev::DevicePort& port, std::vector<std::uint8_t> cdb, std::size_t length) {
        return run(port, std::move(cdb), dev::Direction::In, std::vector<std::uint8_t>(length));
    }
    static Reply out(dev::DevicePort& port, std::vector<std::uint8_t> cdb, std::vector<std::uint8_t> data) {
        return run(port, std::move(cdb), dev::Direction::Out, std::move(data));
    }

    // Common command blocks.
    static Reply testUnitReady(dev::DevicePort& p) { return run(p, {0x00, 0, 0, 0, 0, 0}); }
    static Reply inquiry(dev::DevicePort& p) { return in(p, {0x12, 0, 0, 0, 36, 0}, 36); }
    static Reply modeSense(dev::DevicePort& p, std::uint8_t page, std::uint8_t length) {
        return in(p, {0x1A, 0x10, page, 0, length, 0}, length);
    }
    static Reply modeSelect(dev::DevicePort& p, std::uint8_t page, std::vector<std::uint8_t> bytes) {
        // A four-byte header, then page code and page length. Four parameter bytes make a list of
        // 10; more than 249 would overflow the one-byte list length.
        std::vector<std::uint8_t> list = {0, 0, 6, 0, page, static_cast<std::uint8_t>(bytes.size())};
        list.insert(list.end(), bytes.begin(), bytes.end());
        // Taken before the call, as the list is moved away among the same arguments.
        const auto length = static_cast<std::uint8_t>(list.size());
        return out(p, {0x15, 0x10, 0, 0, length, 0}, std::move(list));
    }
    static Reply read10(dev::DevicePort& p, std::uint8_t type, std::uint16_t qualifier, std::uint32_t length) {
        // Qualifier and length go most significant byte first. The length has 24 bits, so 0x012345
        // is sent as 01 23 45.
        return in(p, {0x28, 0, type, 0, static_cast<std::uint8_t>(qualifier >> 8), static_cast<std::uint8_t>(qualifier),
                      static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
                      static_cast<std::uint8_t>(length), 0},
                  length);
    }
    // Polls TEST UNIT READY until it answers GOOD (at most `limit` polls); returns the polls used.
    static int settle(dev::DevicePort& p, int limit = 50) {
        // Polls follow each other without a pause, and any failure, host errors included, just
        // leads to the next one. A device ready at once returns 1.
        for (int polls = 1; polls <= limit; ++polls)
            if (testUnitReady(p).good()) return polls;
        return -1;
    }

    // Declared first and so destroyed last, after the resolver.
    SimControl control_;
    std::unique_ptr<dev::DeviceResolver> resolver_;
    std::string path_;
};

} // namespace pexora::sim::test
