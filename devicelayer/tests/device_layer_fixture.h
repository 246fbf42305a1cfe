// A device layer over the stub transport, with a host ledger, a registry stand-in of its own and
// a temporary current folder, so nothing a test does reaches the real configuration.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "devicelayer/lib/device_layer.h"
#include "devicelayer/lib/scanner_factory.h"
#include "tests/support/temp_dir.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "tests/support/host_services.h"

namespace pexora::devicelayer::test {

inline constexpr const char* kStubTransport = "devicelayer_stub_transport.dll";

class DeviceLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stub_) << "the stub transport is not built: " << stub_.error();
        registryFile_ = folder_.path() / "registry.ini";
        ::setenv("PEXORA_REGISTRY", registryFile_.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("PEXORA_REGISTRY"); }

    // The transport's scanners, by model type in index order.
    void scanners(const std::vector<std::int32_t>& models, std::int32_t initResult = 0) {
        auto configure = stub_.bind<void (*)(const std::int32_t*, std::int32_t, std::int32_t)>("StubTransportConfigure");
        ASSERT_TRUE(configure);
        configure(models.data(), static_cast<std::int32_t>(models.size()), initResult);
    }
    struct Calls { std::int32_t init, end, total, info; };
    Calls calls() const {
        Calls c{};
        stub_.bind<void (*)(std::int32_t*, std::int32_t*, std::int32_t*, std::int32_t*)>("StubTransportCalls")(
            &c.init, &c.end, &c.total, &c.info);
        return c;
    }
    // A HomePath in the registry stand-in, with the model folders laid out.
    std::filesystem::path homeWithModelFolders() {
        const auto home = folder_.path() / "home";
        for (const char* model : {"PQ_Brindle", "PQ_BrindlePRO"}) std::filesystem::create_directories(home / model);
        platform::KeyStore registry;
        registry.set(platform::kProductKey, "HomePath", home.string());
        EXPECT_TRUE(registry.save(registryFile_));
        return home;
    }

    pexora::testing::TempDir folder_;
    pexora::testing::CurrentFolder cwd_{folder_.path()};
    std::filesystem::path registryFile_;
    platform::Module stub_ = platform::Module::load("devicelayer_stub_transport");
    pexora::test::MemoryLedger ledger_;
    pexora::test::LedgerScope ledgerScope_{ledger_};
    HostCallbacks host_ = pexora::test::hostCallbacks();
};

} // namespace pexora::devicelayer::test
