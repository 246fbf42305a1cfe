// The device layer's exports behind the object table: binding the transport, creating and
// deleting scanner objects with host buffers, dispatch, and the answers for empty slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "devicelayer/core/base_data_file.h"
#include "devicelayer/core/film_predicates.h"
#include "devicelayer/qfs_base_lib.h"
#include "devicelayer/tests/device_layer_fixture.h"
#include "pexora/status_codes.h"
#include "tests/support/programs.h"

namespace pexora::devicelayer {
namespace {

namespace fs = std::filesystem;
using test::DeviceLayerTest;

// Sizes of the outstanding host blocks, counted.
std::map<std::uint32_t, int> blockSizes(const pexora::test::MemoryLedger& ledger) {
    std::map<std::uint32_t, int> sizes;
    for (const auto& b : ledger.outstanding()) ++sizes[b.size];
    return sizes;
}

TEST_F(DeviceLayerTest, BindingTheTransport) {
    scanners({3, 8}, 0);
    {
        DeviceLayer missing("NoSuchTransport.dll", MakeScanner);
        EXPECT_EQ(missing.LibInit(), -1);
        EXPECT_EQ(missing.GetTotalScanner(), 0);
    }
    {
        // The enumeration entry point is missing: binding stops there.
        DeviceLayer partial("devicelayer_stub_transport_partial.dll", MakeScanner);
        EXPECT_EQ(partial.LibInit(), -1);
    }
    EXPECT_EQ(calls().init, 0);

    scanners({3, 8}, 7);
    {
        DeviceLayer layer(test::kStubTransport, MakeScanner);
        EXPECT_EQ(layer.LibInit(), 7);   // the transport's own answer
        EXPECT_EQ(layer.GetTotalScanner(), 2);
        ScannerInfo info{};
        EXPECT_EQ(layer.GetScannerInfo(1, &info), 0);
        EXPECT_EQ(info.modelType, 8);
        EXPECT_EQ(layer.GetScannerInfo(2, &info), -1);
        layer.LibEnd();
        EXPECT_EQ(calls().end, 1);
        EXPECT_EQ(layer.GetTotalScanner(), 0);
    }
    EXPECT_EQ(calls().init, 1);
}

TEST_F(DeviceLayerTest, NewAndDeletePerIndex) {
    scanners({3, 8, 5, 6, 9, 4, 7, 0});
    DeviceLayer layer(test::kStubTransport, MakeScanner);
    ASSERT_EQ(layer.LibInit(), 0);

    // Model 3: six line blocks (block 5 has no size), 43 work blocks, the base data.
    ASSERT_EQ(layer.NewScanner(0, &host_), STATUS_OK);
    EXPECT_EQ(blockSizes(ledger_), (std::map<std::uint32_t, int>{
        {37'440, 2}, {37'121, 1}, {99'840, 1}, {299'520, 1}, {2'388'960, 1}, {16'134, 43}, {128'788, 1}}));
    // Model 8, addressed with a high half that is ignored.
    ASSERT_EQ(layer.NewScanner(0x70001, &host_), STATUS_OK);
    EXPECT_EQ(ledger_.outstanding().size(), 50u + 50u);

    // Model 9 gets the USB class: its profile answers, and opening fails on a transport without
    // the USB driver's entry points; deleting gives its blocks back.
    {
        EXPECT_EQ(layer.NewScanner(4, &host_), STATUS_FAILED);
        std::int32_t mask = 0;
        EXPECT_EQ(layer.GetAvailableFilmFormat(4, &mask), 0);
        EXPECT_EQ(mask, 65);
        EXPECT_EQ(layer.DeleteScanner(4), STATUS_OK);
    }
    // Models without a driver class here, unknown models, no model and indexes outside the table.
    for (std::int32_t index : {2, 3, 5, 6, 7, 8, 0xFFFF, -1}) {
        EXPECT_EQ(layer.NewScanner(index, &host_), STATUS_NO_SCANNER) << index;
        std::int32_t mask = 0;
        EXPECT_EQ(layer.GetAvailableFilmFormat(index, &mask), -1) << index;
        EXPECT_EQ(layer.DeleteScanner(index), STATUS_OK);
    }
    EXPECT_EQ(ledger_.outstanding().size(), 100u);
    EXPECT_EQ(layer.NewScanner(0, nullptr), STATUS_BAD_PARAMETER);

    std::int32_t mask = 0;
    EXPECT_EQ(layer.GetAvailableFilmFormat(0, &mask), 0);
    EXPECT_EQ(mask, 511);
    EXPECT_EQ(layer.GetAvailableFilmFormat(1, &mask), 0);
    EXPECT_EQ(mask, 447);
    ImageAbility ability{};
    EXPECT_EQ(layer.GetImageAbility(1, FORMAT_APS, &ability), -1);
    EXPECT_EQ(layer.GetImageAbility(0, FORMAT_APS, &ability), 0);
    EXPECT_EQ(ability.fullSize.width, 1920);
    ScannerExtInfo ext{};
    EXPECT_EQ(layer.GetExtInfo(1, &ext), 0);
    EXPECT_EQ(ext.geometryFormatMask, 447u);

    layer.DeleteScanner(0);
    EXPECT_EQ(ledger_.outstanding().size(), 50u);
    layer.DeleteScanner(1);
    layer.DeleteScanner(1);
    EXPECT_TRUE(ledger_.clean()) << ledger_.report();
    EXPECT_EQ(layer.GetExtInfo(1, &ext), -1);
}

TEST_F(DeviceLayerTest, AllocatorFailingAtTheThirdWorkBlock) {
    scanners({3});
    DeviceLayer layer(test::kStubTransport, MakeScanner);
    ASSERT_EQ(layer.LibInit(), 0);
    // Six line blocks come first; the third work block is the ninth allocation.
    ledger_.failAllocation(9);
    EXPECT_EQ(layer.NewScanner(0, &host_), STATUS_NO_MEMORY);
    EXPECT_EQ(ledger_.allocationCount(), 9u);
    EXPECT_EQ(ledger_.freeCount(), 8u);
    EXPECT_TRUE(ledger_.outstanding().empty()) << ledger_.report();

    // The object stays in its slot; deleting it frees nothing a second time.
    std::int32_t mask = 0;
    EXPECT_EQ(layer.GetAvailableFilmFormat(0, &mask), 0);
    layer.DeleteScanner(0);
    EXPECT_EQ(ledger_.freeCount(), 8u);
    EXPECT_TRUE(ledger_.clean()) << ledger_.report();
    EXPECT_EQ(layer.GetAvailableFilmFormat(0, &mask), -1);
}

TEST_F(DeviceLayerTest, CreatingOverAnOccupiedSlotGivesTheOldBuffersBack) {
    scanners({3});
    DeviceLayer layer(test::kStubTransport, MakeScanner);
    ASSERT_EQ(layer.LibInit(), 0);
    ASSERT_EQ(layer.NewScanner(0, &host_), STATUS_OK);
    ASSERT_EQ(layer.NewScanner(0, &host_), STATUS_OK);
    EXPECT_EQ(ledger_.outstanding().size(), 50u);
    layer.DeleteScanner(0);
    EXPECT_TRUE(ledger_.clean()) << ledger_.report();
}

TEST_F(DeviceLayerTest, ActionsAndStateOfEmptySlotsAndUnknownCodes) {
    scanners({3});
    DeviceLayer layer(test::kStubTransport, MakeScanner);
    ASSERT_EQ(layer.LibInit(), 0);
    ActionRequest request{};
    ScannerState state{};
    request.action = ACTION_INITIALIZE;
    EXPECT_EQ(layer.Action(0, &request), STATUS_BAD_PARAMETER);   // no object yet
    EXPECT_EQ(layer.GetState(0, &state), STATUS_BAD_PARAMETER);

    ASSERT_EQ(layer.NewScanner(0, &host_), STATUS_OK);
    for (std::int32_t code : std::initializer_list<std::int32_t>{ACTION_SCAN, ACTION_PRESCAN, ACTION_FOCUS_CHECK, 5, 0xFFF, -1}) {
        request.action = code;
        EXPECT_EQ(layer.Action(0, &request), STATUS_BAD_PARAMETER) << code;
    }
    EXPECT_EQ(layer.Action(0, nullptr), STATUS_BAD_PARAMETER);
    EXPECT_EQ(layer.GetState(0, nullptr), STATUS_BAD_PARAMETER);
    layer.DeleteScanner(0);
}

TEST_F(DeviceLayerTest, BaseDataIsLoadedOnNewAndSavedOnDeleteOnlyWhenItWasLoaded) {
    const fs::path home = homeWithModelFolders();
    const fs::path file3 = home / "PQ_Brindle" / "Prefs" / "PQ_Brindle_Base.dat";
    const fs::path file8 = home / "PQ_BrindlePRO" / "Prefs" / "PQ_BrindlePRO_Base.dat";
    // Model 3 has a short file of 100 bytes; model 8 none.
    fs::create_directories(file3.parent_path());
    std::vector<std::uint8_t> head(100);
    for (std::size_t i = 0; i < head.size(); ++i) head[i] = static_cast<std::uint8_t>(i + 1);
    pexora::testing::writeBytes(file3, head);

    scanners({3, 8});
    DeviceLayer layer(test::kStubTransport, MakeScanner);
    ASSERT_EQ(layer.LibInit(), 0);
    ASSERT_EQ(layer.NewScanner(0, &host_), STATUS_OK);
    ASSERT_EQ(layer.NewScanner(1, &host_), STATUS_OK);

    // A cut-off file counts as none: the blocks are zero (fresh host memory is not).
    ScannerExtInfo ext{};
    ASSERT_EQ(layer.GetExtInfo(0, &ext), 0);
    EXPECT_EQ(ext.channelValues[0], 0);
    EXPECT_EQ(ext.channelValues[1], 0);
    ASSERT_EQ(layer.GetExtInfo(1, &ext), 0);
    EXPECT_EQ(ext.channelValues[0], 0);

    layer.DeleteScanner(0);
    layer.DeleteScanner(1);
    // Neither block was loaded: model 3's short file stays as it was, and model 8 gets none.
    EXPECT_EQ(pexora::testing::readBytes(file3), head);
    EXPECT_FALSE(fs::exists(file8));
    EXPECT_TRUE(ledger_.clean()) << ledger_.report();
}

TEST_F(DeviceLayerTest, FirmwareStepRunsOncePerIndexAfterEachInit) {
    scanners({9, 3, 9});
    std::vector<std::int32_t> steps;
    bool sent = true;
    DeviceLayer layer(test::kStubTransport, MakeScanner, [&](std::int32_t index) {
        steps.push_back(index);
        return sent;
    });
    ASSERT_EQ(layer.LibInit(), 0);
    ScannerInfo info{};
    const std::int32_t totalBefore = calls().total;
    EXPECT_EQ(layer.GetScannerInfo(0, &info), 0);
    EXPECT_EQ(calls().total, totalBefore + 1);   // firmware sent: enumerated afresh
    sent = false;
    EXPECT_EQ(layer.GetScannerInfo(0, &info), 0);
    EXPECT_EQ(layer.GetScannerInfo(1, &info), 0);
    EXPECT_EQ(layer.GetScannerInfo(2, &info), 0);
    EXPECT_EQ(layer.GetScannerInfo(2, &info), 0);
    EXPECT_EQ(calls().total, totalBefore + 1);
    EXPECT_EQ(steps, (std::vector<std::int32_t>{0, 2}));
    ASSERT_EQ(layer.LibInit(), 0);
    layer.GetScannerInfo(2, &info);
    EXPECT_EQ(steps, (std::vector<std::int32_t>{0, 2, 2}));
    // The model-9 scanner's class cannot open on a transport without the USB driver.
    EXPECT_EQ(layer.NewScanner(0, &host_), STATUS_FAILED);
}

// The shared library exports exactly its eleven entry points, each bound by name.
TEST(QFSBaseLibExports, ExactlyTheElevenEntryPoints) {
    const std::set<std::string> expected{
        "QFSBaseLibInit", "QFSBaseLibEnd", "QFSBaseNewScanner", "QFSBaseDeleteScanner", "QFSBaseAction",
        "QFSBaseGetAvailableFilmFormat", "QFSBaseGetImageAbility", "QFSBaseGetState", "QFSBaseGetTotalScanner",
        "QFSBaseGetScannerInfo", "QFSGetScannerExtInfo"};
    const platform::Module lib = platform::Module::load("QFSBaseLib.dll");
    ASSERT_TRUE(lib) << lib.error();
    for (const auto& name : expected) EXPECT_TRUE(lib.symbol(name.c_str())) << name;

    EXPECT_EQ(pexora::testing::exportedSymbols(lib.path()), expected);

    // Before any scanner exists every index answers as an empty slot.
    auto action = lib.bind<decltype(&QFSBaseAction)>("QFSBaseAction");
    auto state = lib.bind<decltype(&QFSBaseGetState)>("QFSBaseGetState");
    auto formats = lib.bind<decltype(&QFSBaseGetAvailableFilmFormat)>("QFSBaseGetAvailableFilmFormat");
    auto ext = lib.bind<decltype(&QFSGetScannerExtInfo)>("QFSGetScannerExtInfo");
    ActionRequest request{};
    ScannerState s{};
    std::int32_t mask = 0;
    ScannerExtInfo e{};
    EXPECT_EQ(action(0, &request), STATUS_BAD_PARAMETER);
    EXPECT_EQ(state(3, &s), STATUS_BAD_PARAMETER);
    EXPECT_EQ(formats(7, &mask), -1);
    EXPECT_EQ(ext(9, &e), -1);
}

} // namespace
} // namespace pexora::devicelayer
