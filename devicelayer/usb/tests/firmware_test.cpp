// The firmware download to a simulated model 9 that starts in its boot loader: the version
// check, the transfer with its byte sum, the re-enumeration, and every way it can end.
#include <cstdio>
#include <fstream>

#include "devicelayer/qfs_base_lib.h"
#include "devicelayer/usb/tests/usb_bench.h"
#include "platform/module.h"

namespace pexora::devicelayer::usb::test {
namespace {

namespace fs = std::filesystem;

// An image of `size` bytes with the marker at `markerAt` and the version (as "2.00") behind it,
// as far as the image reaches.
std::vector<std::uint8_t> image(const std::string& version, std::size_t size = 256, std::size_t markerAt = 40) {
    std::vector<std::uint8_t> bytes(size);
    // Each filler byte is 7 more than the one before, modulo 256 (3, 10, 17, ...), while the
    // marker starts with "RQ", which falls by one. So the filler never forms a marker, and an
    // image has one only where it is placed.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::string marker = "RQ-V2";
    for (std::size_t i = 0; i < marker.size() && markerAt + i < size; ++i) bytes[markerAt + i] = static_cast<std::uint8_t>(marker[i]);
    // The version starts 16 bytes after the start of the marker: at the default 40, "2.00" fills
    // bytes 56 to 59. Digits past the end are dropped, so a small image can hold part of a
    // version.
    for (std::size_t i = 0; i < version.size() && markerAt + 16 + i < size; ++i)
        bytes[markerAt + 16 + i] = static_cast<std::uint8_t>(version[i]);
    return bytes;
}

class Firmware : public UsbBench {
protected:
    fs::path file() const { return home() / "PQ_Kestrel2" / "Firmware" / "PQ_Kestrel2.BIN"; }
    // Replaces an image left by an earlier case. The temporary stream closes at the end of the
    // statement, so the whole file is written before the download opens it.
    void put(const std::vector<std::uint8_t>& bytes) {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
    }
    // Takes exactly four characters, so it needs no terminator, and the versions compared with it
    // must be four characters long. It talks to the device layer itself, so tests collect their
    // log lines before calling it.
    std::string revision() {
        layer_->GetTotalScanner();
        ScannerInfo info{};
        EXPECT_EQ(layer_->GetScannerInfo(0, &info), 0);
        return std::string(info.revision, 4);
    }
    // The match ends after the 90, leaving out the length bytes, so images of every size are found
    // while SENDs of other data types are not.
    static std::vector<std::string> firmwareSends(const std::vector<std::string>& lines) {
        std::vector<std::string> sends;
        for (const auto& l : lines)
            if (l.find("SEND [2A 00 90") != std::string::npos) sends.push_back(l);
        return sends;
    }
};

TEST_F(Firmware, TheVersionCheckDecidesWhetherTheImageGoes) {
    struct Case { const char* device; const char* image; const char* check; bool sent; };
    // An equal version is sent, only an older one is held back. 1.99 against 2.00 has the larger
    // minor number on the device, so the major number has to count first.
    const Case cases[] = {
        {"1.10", "1.02", "1", false},
        {"1.10", "1.10", "1", true},
        {"1.99", "2.00", "1", true},
        {"1.10", "1.02", "0", true},  // the comparison switched off
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.image) + " on " + c.device + ", check " + c.check;
        ASSERT_NO_FATAL_FAILURE(start(kUsb, std::string("sim:model9?firmware=boot&revision=") + c.device));
        ASSERT_NO_FATAL_FAILURE(winIni(c.check));
        put(image(c.image));
        const auto from = mark();
        const std::uint64_t slept = clock_.sleptMilliseconds();
        // Holding back an older image also counts as success: the result is 1, with the same wait
        // and closing TEST UNIT READY as after a transfer.
        EXPECT_EQ(core().DownloadFirmwareIfNeeded(0), 1) << what;
        const auto lines = since(from);
        EXPECT_EQ(firmwareSends(lines).size(), c.sent ? 1u : 0u) << what;
        EXPECT_EQ(commands(lines).back(), "TEST_UNIT_READY") << what;
        EXPECT_GE(clock_.sleptMilliseconds() - slept, 3000u) << what;
        EXPECT_EQ(revision(), c.sent ? c.image : c.device) << what;
    }
}

TEST_F(Firmware, ImageOfTheLimitGoesWithItsSumOneByteMoreIsRefused) {
    ASSERT_NO_FATAL_FAILURE(start(kUsb, "sim:model9?firmware=boot"));
    // 0x80001 is 524,289 bytes, one above the largest image accepted; the refusal comes before any
    // SEND.
    put(image("9.99", 0x80001));
    auto from = mark();
    EXPECT_EQ(core().DownloadFirmwareIfNeeded(0), 0);
    EXPECT_EQ(lastState(), 166);
    EXPECT_TRUE(firmwareSends(since(from)).empty());

    put(image("9.99", 0x80000));
    from = mark();
    EXPECT_EQ(core().DownloadFirmwareIfNeeded(0), 1);
    const auto sends = firmwareSends(since(from));
    ASSERT_EQ(sends.size(), 1u);
    // The length field 08 00 04 is 524,292: the 524,288 image bytes and the four bytes of the sum.
    EXPECT_NE(sends[0].find("[2A 00 90 00 00 00 08 00 04 00] out 524292 -> GOOD"), std::string::npos) << sends[0];
    EXPECT_EQ(revision(), "9.99");
}

TEST_F(Firmware, ByteSumIsAppendedAndAnImageWithoutAWholeVersionGoesUncompared) {
    struct Case { const char* what; std::vector<std::uint8_t> bytes; const char* tail; };
    // The marker fills bytes 59 to 63, which leaves no room for a version.
    auto atEnd = image("", 64, 64 - 5);        // the marker ends the image
    // The marker starts at 45 and the version at 61, so bytes 61 to 63 hold "2.0" and the final 0
    // is lost.
    auto cut = image("2.00", 64, 64 - 19);     // the last minor digit lies past the end
    // For the three bytes the sum is 0x61 + 0x62 + 0x63 = 0x126, appended low byte first as 26 01
    // 00 00. The log shortens longer data to its start and end, so those cases look for the gap
    // here and for the sum below.
    const Case cases[] = {
        {"three bytes", {0x61, 0x62, 0x63}, "data [61 62 63 26 01 00 00]"},
        {"marker at the end", atEnd, "] ... ["},
        {"version cut off", cut, "] ... ["},
    };
    for (const Case& c : cases) {
        // A device version above any image: only an uncompared image goes.
        ASSERT_NO_FATAL_FAILURE(start(kUsb, "sim:model9?firmware=boot&revision=9.99"));
        put(c.bytes);
        const auto from = mark();
        EXPECT_EQ(core().DownloadFirmwareIfNeeded(0), 0) << c.what << ": the device refuses it";
        const auto sends = firmwareSends(since(from));
        ASSERT_EQ(sends.size(), 1u) << c.what;
        EXPECT_NE(sends[0].find(c.tail), std::string::npos) << sends[0];
        std::uint32_t sum = 0;
        for (auto b : c.bytes) sum += b;
        char tail[16];
        // The closing bracket ties the match to the end of the logged data, where the sum must
        // stand.
        std::snprintf(tail, sizeof tail, "%02X %02X %02X %02X]", sum & 0xFF, sum >> 8 & 0xFF, sum >> 16 & 0xFF, sum >> 24);
        EXPECT_NE(sends[0].rfind(tail), std::string::npos) << c.what << ": " << sends[0];
    }
}

TEST_F(Firmware, AFailedTransferAnswersWithItsStateWithoutWaiting) {
    ASSERT_NO_FATAL_FAILURE(start(kUsb, "sim:model9?firmware=boot"));
    put(image("2.00"));
    // The fault hits only the SEND of type 0x90, so the steps before the transfer still succeed.
    ASSERT_TRUE(inject("SEND 0x90 -> sense=film-jam"));
    const auto from = mark();
    const std::uint64_t slept = clock_.sleptMilliseconds();
    EXPECT_EQ(core().DownloadFirmwareIfNeeded(0), 0);
    EXPECT_EQ(lastState(), 208);
    EXPECT_EQ(commands(since(from)).back(), "REQUEST_SENSE");  // no TEST UNIT READY after it
    EXPECT_LT(clock_.sleptMilliseconds() - slept, 3000u);
}

TEST_F(Firmware, MissingFileOrRunningDevice) {
    ASSERT_NO_FATAL_FAILURE(start(kUsb, "sim:model9?firmware=boot"));
    // Only the home folder is made, so both the image and the folders above it are missing. That
    // still ends in success, after the usual wait and without a SEND.
    fs::create_directories(home());
    auto from = mark();
    std::uint64_t slept = clock_.sleptMilliseconds();
    EXPECT_EQ(core().DownloadFirmwareIfNeeded(0), 1);
    EXPECT_EQ(commands(since(from)), (std::vector<std::string>{"READ", "INQUIRY", "TEST_UNIT_READY"}));
    EXPECT_GE(clock_.sleptMilliseconds() - slept, 3000u);
    EXPECT_TRUE(fs::is_directory(file().parent_path()));  // the model and Firmware folders are made

    // Without firmware=boot the first READ is enough to end the download: the image is there but
    // stays unsent, and the result is 1 with state 168.
    ASSERT_NO_FATAL_FAILURE(start(kUsb, "sim:model9"));
    put(image("2.00"));
    from = mark();
    EXPECT_EQ(core().DownloadFirmwareIfNeeded(0), 1);
    EXPECT_EQ(lastState(), 168);
    EXPECT_EQ(commands(since(from)), std::vector<std::string>{"READ"});
}

TEST_F(Firmware, FirstScannerInfoOfABootingDeviceSendsTheImageAndListsTheNewRevision) {
    // Through the device layer's exports, loaded by name as the scanner library loads them (their
    // clock is the real one: the download pauses 3 s).
    platform::KeyStore store;
    store.set(platform::kProductKey, "HomePath", home().string());
    store.set(platform::kProductKey, platform::devices::kPlatformVersionValue, std::string("5.1"));
    store.set(platform::kDevicesKey, kUsb.path, "sim:model9?firmware=boot&revision=1.10");
    ASSERT_TRUE(store.save(dir_.path() / "registry.ini"));
    // This test does not go through start(), so it sets up the registry file and the interface
    // itself, before the library is initialised.
    face_ = kUsb;
    put(image("2.00"));

    auto lib = platform::Module::load("QFSBaseLib.dll");
    ASSERT_TRUE(lib) << lib.error();
    // The pointer types come from the header's declarations, so a changed signature there carries
    // over to these calls.
    auto init = lib.bind<decltype(&QFSBaseLibInit)>("QFSBaseLibInit");
    auto end = lib.bind<decltype(&QFSBaseLibEnd)>("QFSBaseLibEnd");
    auto total = lib.bind<decltype(&QFSBaseGetTotalScanner)>("QFSBaseGetTotalScanner");
    auto info = lib.bind<decltype(&QFSBaseGetScannerInfo)>("QFSBaseGetScannerInfo");
    ASSERT_TRUE(init && end && total && info);
    ASSERT_EQ(init(), 0);
    ASSERT_EQ(total(), 1);
    // The first call must already report the new revision. The second must report it again without
    // another transfer, which the single SEND in the whole log confirms.
    for (int call = 0; call < 2; ++call) {
        ScannerInfo record{};
        EXPECT_EQ(info(0, &record), 0);
        EXPECT_EQ(record.modelType, MODEL_KESTREL2);
        EXPECT_EQ(std::string(record.revision, 4), "2.00") << "call " << call;
    }
    EXPECT_EQ(firmwareSends(logLines()).size(), 1u);
    end();
}

} // namespace
} // namespace pexora::devicelayer::usb::test
