// The easy program's preference.dat: 129 little-endian words in Prefs/Velto of its fixed model
// folder, read back by Python's struct, loaded with its own normalisations, the Digital GEM level
// that is written but never taken over, short files, the longest path and a failed save.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/core/core_context.h"
#include "app/core/film/film_codes.h"
#include "app/core/prefs/preferences.h"
#include "app/core/tests/core_fixtures.h"
#include "platform/registry.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace pexora::core {
namespace {

namespace fs = std::filesystem;
using pexora::testing::ScopedEnv;
using pexora::testing::TempDir;

bool isPathWord(int n) { return n >= 13 && n <= 77; }
std::int32_t distinctValue(int n) { return n * 1000003 * (n % 2 ? 1 : -1); }

// The bytes of a file whose word n holds value.
void put(std::vector<std::uint8_t>& bytes, int word, std::int32_t value) {
    for (int b = 0; b < 4; ++b)
        bytes[static_cast<std::size_t>(4 * (word - 1) + b)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * b));
}
std::int32_t wordIn(const std::vector<std::uint8_t>& bytes, int word) {
    std::uint32_t value = 0;
    for (int b = 0; b < 4; ++b) value |= static_cast<std::uint32_t>(bytes[static_cast<std::size_t>(4 * (word - 1) + b)]) << (8 * b);
    return static_cast<std::int32_t>(value);
}

// A home folder named in a registry of the test's own; the easy program's context on it.
class EasyPreferencesFile : public ::testing::Test {
protected:
    TempDir root;
    fs::path home = root / "home";
    ScopedEnv registryEnv{"PEXORA_REGISTRY", (root / "registry.ini").c_str()};
    CoreContext context{EasyProgramProfile()};

    void SetUp() override {
        platform::KeyStore registry;
        registry.set(platform::kProductKey, "HomePath", home.string());
        ASSERT_TRUE(registry.save(root / "registry.ini"));
        fixtures::prepareContext(context, root / "program", 9);
    }
    fs::path file() const { return home / "PQ_Kestrel2" / "Prefs" / "Velto" / "preference.dat"; }
    // A file of the defaults with the given words changed.
    void writeFileWith(std::initializer_list<std::pair<int, std::int32_t>> words, std::size_t size = 516) {
        auto bytes = EasyPreferences().Write();
        for (const auto& [word, value] : words) put(bytes, word, value);
        bytes.resize(size, 0x5A);
        fs::create_directories(file().parent_path());
        pexora::testing::writeBytes(file(), bytes);
    }
    // What a fresh start of the program loads.
    CPreferences loadedAfresh() {
        CoreContext later(EasyProgramProfile());
        fixtures::prepareContext(later, context.programFolder, 9);
        LoadPreferences(later);
        return later.GetPreferences();
    }
};

TEST_F(EasyPreferencesFile, TheFileIs129LittleEndianWordsAsPythonsStructReadsThem) {
    CPreferences& prefs = context.GetPreferences();
    for (int n = 1; n <= easypref::kWordCount; ++n)
        if (!isPathWord(n)) prefs.Word(n) = distinctValue(n);
    const std::string path = "/usr/share/color/icc/モニタ.icc";
    prefs.SetMonitorProfilePath(path);
    ASSERT_TRUE(SavePreferences(context));
    ASSERT_EQ(PreferencesFile(context), file());

    const std::string script =
        "import struct,sys\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "assert len(d)==516,len(d)\n"
        "w=struct.unpack('<129i',d)\n"
        "bad=[n for n in range(1,130) if not 13<=n<=77 and w[n-1]!=n*1000003*(1 if n%2 else -1)]\n"
        "assert not bad,bad\n"
        "p=d[48:308]\n"
        "t=p.split(b'\\0')[0].decode()\n"
        "assert t==sys.argv[2],t\n"
        "assert p[len(t.encode()):]==bytes(260-len(t.encode()))\n"
        "print(w[5],w[80],w[127],w[128])\n";
    pexora::testing::writeFile(root / "check.py", script);
    const auto run = pexora::testing::runCommand("/usr/bin/python3 '" + (root / "check.py").string() + "' '" +
                                                 file().string() + "' '" + path + "' 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // Word 6 (the GEM level) is written as it stands; words 81, 128 and 129 sit where the shared
    // code's small-preview and frame-order options put them.
    EXPECT_EQ(run.out, std::to_string(distinctValue(6)) + " " + std::to_string(distinctValue(81)) + " " +
                           std::to_string(distinctValue(128)) + " " + std::to_string(distinctValue(129)) + "\n");
    EXPECT_EQ(prefs.Word(pref::kSmallPreviews), distinctValue(81));
    EXPECT_EQ(prefs.Word(pref::kReverseAps), distinctValue(129));
}

TEST_F(EasyPreferencesFile, FlagsLoadAsZeroOrOneAndEveryOtherWordAsStored) {
    struct Case {
        int word;
        std::int32_t stored, loaded;
    };
    const Case cases[] = {
        {1, 7, 1},   {2, -3, 1},  {3, 2, 1},  {4, 9, 1},   {5, 5, 1},   {10, 2, 1},   {11, 3, 1},
        {79, 4, 1},  {80, 6, 1},  {81, 0, 0}, {7, 7, 7},   {8, 2, 2},   {9, 3, 3},    {12, 8, 8},
        {78, 5, 5},  {82, FourCC("APS "), FourCC("APS ")}, {83, FourCC("CNeg"), FourCC("CNeg")},
        {84, 0, 0},  {85, 0, 0},  {124, 3, 3}, {125, 4, 4}, {126, 0, 0}, {127, 9, 9}, {128, 1, 1}, {129, 7, 7},
    };
    auto bytes = EasyPreferences().Write();
    for (const Case& c : cases) put(bytes, c.word, c.stored);
    fs::create_directories(file().parent_path());
    pexora::testing::writeBytes(file(), bytes);

    LoadPreferences(context);
    for (const Case& c : cases) EXPECT_EQ(context.GetPreferences().Word(c.word), c.loaded) << "word " << c.word;
}

TEST_F(EasyPreferencesFile, TheGemLevelIsWrittenButNotTakenOver) {
    writeFileWith({{6, 30}});
    LoadPreferences(context);
    EXPECT_EQ(context.GetPreferences().Word(pref::kGemLevel), 50);
    ASSERT_TRUE(SavePreferences(context));
    EXPECT_EQ(wordIn(pexora::testing::readBytes(file()), 6), 50);
}

TEST_F(EasyPreferencesFile, NoFileOrAShortOneGivesEveryDefaultAndALongOneItsFirst516Bytes) {
    const EasyPreferences defaults;
    LoadPreferences(context);
    EXPECT_EQ(context.GetPreferences(), defaults) << "no file";
    // The wizard starts on 35 mm colour positive film with an index scan, frame 1 and purpose 0.
    const std::pair<int, std::int32_t> wizard[] = {{82, FourCC("35mm")}, {83, FourCC("CPos")}, {84, 1}, {85, 1},
                                                   {86, 0}, {124, 0}, {125, 0}, {6, 50}, {81, 1}};
    for (const auto& [word, value] : wizard) EXPECT_EQ(defaults.Word(word), value) << "word " << word;

    writeFileWith({{84, 0}, {125, 3}, {8, 1}}, 515);
    LoadPreferences(context);
    EXPECT_EQ(context.GetPreferences(), defaults) << "515 bytes";

    writeFileWith({{84, 0}, {125, 3}, {8, 1}}, 600);
    LoadPreferences(context);
    EXPECT_EQ(context.GetPreferences().Word(easypref::kWizardIndexScan), 0);
    EXPECT_EQ(context.GetPreferences().Word(easypref::kWizardPurpose), 3);
    EXPECT_EQ(context.GetPreferences().Word(pref::kIceOn), 1);
}

TEST_F(EasyPreferencesFile, APathOf259CharactersSurvivesASaveAndALoad) {
    const std::string path = "/" + std::string(257, 'p') + "c";
    ASSERT_EQ(path.size(), 259u);
    context.GetPreferences().SetMonitorProfilePath(path);
    ASSERT_TRUE(SavePreferences(context));
    const auto bytes = pexora::testing::readBytes(file());
    ASSERT_EQ(bytes.size(), 516u);
    EXPECT_EQ(std::string(bytes.begin() + 48, bytes.begin() + 48 + 259), path);
    EXPECT_EQ(bytes[48 + 259], 0) << "the terminating zero";
    EXPECT_EQ(loadedAfresh().MonitorProfilePath(), path);
}

// A save that fails half-way leaves the earlier file, so the next start keeps every setting
// instead of reading a short file as all defaults.
TEST_F(EasyPreferencesFile, AFailedSaveKeepsTheEarlierFile) {
    context.GetPreferences().Word(easypref::kWizardPurpose) = 6;
    context.GetPreferences().Word(easypref::kWizardFilmFormat) = FourCC("APS ");
    ASSERT_TRUE(SavePreferences(context));
    const auto before = pexora::testing::readBytes(file());

    context.GetPreferences().Word(easypref::kWizardPurpose) = 2;
    {
        pexora::testing::FileSizeLimit limit(100);   // the disk fills up after 100 bytes
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(SavePreferences(context));
    }
    EXPECT_EQ(pexora::testing::readBytes(file()), before);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file().parent_path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
    const CPreferences later = loadedAfresh();
    EXPECT_EQ(later.Word(easypref::kWizardPurpose), 6);
    EXPECT_EQ(later.Word(easypref::kWizardFilmFormat), FourCC("APS "));
}

} // namespace
} // namespace pexora::core
