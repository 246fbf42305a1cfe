// The per-model data file: its place, its size and regions (checked by an independent reader),
// the load and save rules and the two clears.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "scanlib/core/model/model_data.h"
#include "scanlib/core/model/model_paths.h"
#include "scanlib_test_home.h"

namespace pexora::scanlib {
namespace {

using fixtures::TestHome;

// Each test builds a ModelData block on the heap, loads or saves it by model number, and then
// checks the block and the file on disk against each other. A TestHome made first in the test
// gives the path functions a folder of their own, so tests that touch the disk must construct it
// before the first load. Regions are checked twice: an outside reader picks single values at fixed
// byte offsets, and a second load compares whole serialised images. The cache-clearing test works
// on memory alone and needs no home.
constexpr std::int32_t kModel8 = 8;

// Built by hand rather than through prefsFolder, so that a wrong folder in the library shows up as
// a mismatch here.
std::filesystem::path model8File(const std::filesystem::path& home) {
    return home / "PQ_BrindlePRO" / "Prefs" / "PQ_BrindlePRO.dat";
}

// Each field is name=type@offset, and the reader prints the file size followed by one line per
// field in the order asked. The result is its whole standard output as one string.
std::string runRegionReader(const std::filesystem::path& file, const std::string& fields) {
    const std::string command = std::string(PEXORA_PYTHON) + " " + SCANLIB_TOOLS_DIR +
                                "/model_data_regions.py " + file.string() + " " + fields;
    // The unique_ptr closes the pipe with pclose on every return, and does not call it when popen
    // gave null.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    // An empty string can't match the expected text, so a reader that fails to start fails the
    // test.
    if (!pipe) return out;
    // A line longer than 255 characters comes in pieces, which the loop joins again.
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
    return out;
}

TEST(ModelData, AFirstSessionCreatesTheFolderAndAZeroFileOfTheFullSize) {
    TestHome home;
    auto data = std::make_unique<ModelData>();
    data->focusPositions[3] = 99;  // whatever the host's fresh block held
    EXPECT_EQ(loadModelData(kModel8, *data), STATUS_OK);
    const auto bytes = fixtures::readFile(model8File(home.home()));
    ASSERT_EQ(bytes.size(), kModelDataFileSize);
    // As many zero bytes as the file has bytes means that no other value is in it.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(kModelDataFileSize));
    EXPECT_EQ(data->focusPositions[3], 0);
}

// With no home path the model's own folder level drops out too: Prefs sits directly in the current
// folder, which the second check confirms.
TEST(ModelData, WithoutAHomePathTheCurrentFolderHoldsPrefs) {
    TestHome home(TestHome::HomePath::Missing);
    auto data = std::make_unique<ModelData>();
    EXPECT_EQ(loadModelData(kModel8, *data), STATUS_OK);
    EXPECT_TRUE(std::filesystem::exists(home.currentFolder() / "Prefs" / "PQ_BrindlePRO.dat"));
    EXPECT_FALSE(std::filesystem::exists(home.currentFolder() / "PQ_BrindlePRO"));
}

// Writes one marker into each region, often in its last element, so that a wrong element size or
// count in an earlier region shifts the later offsets. Changing a field's size or order in the
// file breaks the offsets below and also makes files already on disk unreadable.
TEST(ModelData, RegionsSitAtTheirOffsetsAndRoundTrip) {
    TestHome home;
    auto data = std::make_unique<ModelData>();
    const int slot = *frameSlotIndex(FILM_FORMAT_UNIVERSAL_A, FILM_MODE_COLOUR_RAW, 1);
    // Position entries are two bytes from the start of the file, so slot 5201 is read at 5201 * 2
    // = 10402.
    ASSERT_EQ(slot, 5201);
    data->focusPositions[static_cast<std::size_t>(slot)] = -1234;
    // The flags follow 6000 two-byte positions: 12000 + 5999 = 17999, the last flag.
    data->focusValid[5999] = 1;
    data->frameExposureRecords[17][135] = 0xCD;
    // The last byte of the last film record: 834000 + 149 * 120 + 119 = 851999.
    data->filmExposureRecords[149][119] = 0xEF;
    // Entry 409 is the last of 410 four-byte entries: 852000 + 409 * 4 = 853636. The value reads
    // back as 65542, which is 65536 + 6, so it needs the full 32 bits.
    data->iceFilmTable[409] = FILM_MODE_COLOUR_NEGATIVE_NO_GLASS;
    data->frameBorderTable[1][0] = 0x42;
    RestorationState& r = data->restorationState;
    r.fullImage.filmType = FILM_MODE_COLOUR_NEGATIVE;
    r.fullImage.focusPosition = -300;
    r.fullImage.window = {1, 2, 3, 4};
    r.fullImage.defectCorrection = 1;
    r.statisticsFilmType[12] = FILM_MODE_COLOUR_POSITIVE;
    r.focusPosition[3] = -7;
    r.sampleCount[5] = 8;
    r.exposureRecords[2][0] = 0x99;
    r.defectCorrection[409] = 1;
    ScanJobParams job{};
    job.filmFormat = FILM_FORMAT_UNIVERSAL_A;
    job.filmType = FILM_MODE_COLOUR_RAW;
    job.frameNumber = 12;
    job.cropWidth = 4000;
    job.cropHeight = 2600;
    job.options = SCAN_OPTION_AE_AREA | SCAN_OPTION_ICE;
    rememberLastJob(*data, job, 1);
    ASSERT_EQ(saveModelData(kModel8, *data), STATUS_OK);

    const std::string out = runRegionReader(model8File(home.home()),
        "focus=h@10402 valid=B@17999 frameExp=B@20447 filmExp=B@851999 ice=i@853636 "
        "border=B@853736 fullType=i@893004 fullFocus=h@893012 window3=i@893028 fullIce=B@893032 "
        "statType=i@896364 statFocus=h@897962 samples=B@898781 restExp=B@899432 "
        "restIce=B@948801 jobValid=B@948808 jobAe=B@948809 jobFormat=i@948812 jobType=i@948816 "
        "jobFrame=h@948820 jobWidth=i@948824 jobHeight=i@948828");
    // Bytes come back in decimal, for example 0xCD as 205 and 0x99 as 153. The negative focus
    // values show that the two-byte fields keep their sign.
    EXPECT_EQ(out,
        "size 948832\nfocus -1234\nvalid 1\nframeExp 205\nfilmExp 239\nice 65542\nborder 66\n"
        "fullType 6\nfullFocus -300\nwindow3 4\nfullIce 1\nstatType 5\nstatFocus -7\nsamples 8\n"
        "restExp 153\nrestIce 1\njobValid 1\njobAe 1\njobFormat 256\njobType 1024\njobFrame 12\n"
        "jobWidth 4000\njobHeight 2600\n");

    auto back = std::make_unique<ModelData>();
    ASSERT_EQ(loadModelData(kModel8, *back), STATUS_OK);
    // Comparing the full images also covers the bytes that the reader was not asked for.
    EXPECT_EQ(serialiseModelData(*back), serialiseModelData(*data));
}

TEST(ModelData, AShortFileIsClearedAndRewrittenNeverReadAsCache) {
    TestHome home;
    auto data = std::make_unique<ModelData>();
    ASSERT_EQ(loadModelData(kModel8, *data), STATUS_OK);
    // An empty file, one cut within the positions, and one a single byte short, which is the
    // boundary of the size rule.
    for (const std::size_t length : {std::size_t{0}, std::size_t{1000}, kModelDataFileSize - 1}) {
        fixtures::writeFile(model8File(home.home()), std::vector<std::uint8_t>(length, 0x7F));
        // Set again in each round, because the load before it cleared the flag; a load that left
        // the block alone would be caught here.
        data->focusValid[0] = 1;
        EXPECT_EQ(loadModelData(kModel8, *data), STATUS_OK) << length;
        EXPECT_EQ(data->focusValid[0], 0) << length;
        // Had the 0x7F filler been taken over, position 0 would read 0x7F7F, which is 32639.
        EXPECT_EQ(data->focusPositions[0], 0) << "no cut-off record is taken as cache";
        const auto bytes = fixtures::readFile(model8File(home.home()));
        EXPECT_EQ(bytes.size(), kModelDataFileSize);
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(kModelDataFileSize));
    }
}

TEST(ModelData, ALongerFileLoadsItsImageAndKeepsItsTailOnSave) {
    TestHome home;
    auto data = std::make_unique<ModelData>();
    ASSERT_EQ(loadModelData(kModel8, *data), STATUS_OK);
    data->focusPositions[0] = 17;
    ASSERT_EQ(saveModelData(kModel8, *data), STATUS_OK);
    auto bytes = fixtures::readFile(model8File(home.home()));
    // Four bytes beyond the image, with values that can be told from zero padding.
    bytes.insert(bytes.end(), {1, 2, 3, 4});
    fixtures::writeFile(model8File(home.home()), bytes);

    auto loaded = std::make_unique<ModelData>();
    ASSERT_EQ(loadModelData(kModel8, *loaded), STATUS_OK);
    EXPECT_EQ(loaded->focusPositions[0], 17);
    // A second, different value proves that the save rewrote the image and did not merely leave
    // the file as it was.
    loaded->focusPositions[0] = 18;
    ASSERT_EQ(saveModelData(kModel8, *loaded), STATUS_OK);
    const auto after = fixtures::readFile(model8File(home.home()));
    ASSERT_EQ(after.size(), kModelDataFileSize + 4);
    // 18 fits in the low byte of position 0, which is stored first.
    EXPECT_EQ(after[0], 18);
    EXPECT_EQ(std::vector<std::uint8_t>(after.end() - 4, after.end()), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// Two causes give the same status: a model number with no folder of its own (4 and 7), and a
// folder that can't be created (model 9). Both load and save must report it.
TEST(ModelData, ModelsWithoutAFolderAndUnreachableFoldersAreFileErrors) {
    TestHome home;
    auto data = std::make_unique<ModelData>();
    EXPECT_EQ(loadModelData(4, *data), STATUS_FILE_ERROR);
    EXPECT_EQ(saveModelData(7, *data), STATUS_FILE_ERROR);
    // A plain file where the Prefs folder belongs.
    std::filesystem::create_directories(home.home() / "PQ_Kestrel2");
    fixtures::writeFile(home.home() / "PQ_Kestrel2" / "Prefs", {1});
    EXPECT_EQ(loadModelData(9, *data), STATUS_FILE_ERROR);
    EXPECT_EQ(saveModelData(9, *data), STATUS_FILE_ERROR);
}

// Sets one entry in each region and clears in memory only. The focus position survives while its
// valid flag goes, so the number remains but no longer counts as measured for the frame.
TEST(ModelData, AHolderChangeDropsTheFrameCachesButKeepsPositionsAndFilmRecords) {
    auto data = std::make_unique<ModelData>();
    data->focusPositions[10] = 321;
    data->focusValid[10] = 1;
    data->frameExposureRecords[10][0] = 1;
    data->filmExposureRecords[3][0] = 2;
    data->iceFilmTable[5] = 6;
    data->frameBorderTable[5][0] = 3;
    data->restorationState.statisticsFilmType[5] = 5;
    data->lastJob.valid = 1;
    dropFrameCaches(*data);
    EXPECT_EQ(data->focusPositions[10], 321);
    EXPECT_EQ(data->filmExposureRecords[3][0], 2);
    EXPECT_EQ(data->focusValid[10], 0);
    EXPECT_EQ(data->frameExposureRecords[10][0], 0);
    EXPECT_EQ(data->iceFilmTable[5], 0);
    EXPECT_EQ(data->frameBorderTable[5][0], 0);
    EXPECT_EQ(data->restorationState.statisticsFilmType[5], 0);
    EXPECT_EQ(data->lastJob.valid, 0);
}

TEST(ModelPaths, FoldersAndProfilesFollowTheModelTable) {
    TestHome home;
    EXPECT_EQ(prefsFolder(3), home.home() / "PQ_Brindle" / "Prefs");
    // prefsFolder creates the folder as well as naming it, since nothing else in this test makes
    // it.
    EXPECT_TRUE(std::filesystem::is_directory(home.home() / "PQ_Brindle" / "Prefs"));
    // The file name holds the model number in four digits and then N for negative or P for
    // positive film: model 8 negative gives TVNP0008N.
    EXPECT_EQ(scannerProfilePath(8, FILM_MODE_COLOUR_NEGATIVE),
              home.home() / "PQ_BrindlePRO" / "Profile" / "TVNP0008N.icc");
    EXPECT_EQ(scannerProfilePath(9, FILM_MODE_COLOUR_POSITIVE),
              home.home() / "PQ_Kestrel2" / "Profile" / "TVNP0009P.icc");
    // A model without a folder gives an empty result rather than a made-up path.
    EXPECT_FALSE(scannerProfilePath(7, FILM_MODE_COLOUR_POSITIVE));
    EXPECT_FALSE(homeModelPath(0));
}

} // namespace
} // namespace pexora::scanlib
