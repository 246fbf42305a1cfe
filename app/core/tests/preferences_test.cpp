#include "app/core/core_context.h"
#include "app/core/home/home_folder.h"
#include "app/core/prefs/preferences.h"
#include "app/core/tests/core_fixtures.h"

#include "platform/registry.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace pexora::core {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

const fs::path kGolden = fs::path(PEXORA_CORE_TEST_DATA) / "preference-golden.dat";
constexpr const char* kMonitorPath = "/usr/share/color/icc/モニタ.icc";
constexpr const char* kReserved = "予約";

bool isTextWord(int n) { return (n >= 14 && n <= 78) || (n >= 83 && n <= 147); }
std::int32_t goldenValue(int n) { return n * 65537 * (n % 2 ? 1 : -1); }

CPreferences goldenRecord() {
    CPreferences prefs;
    for (int n = 1; n <= pref::kWordCount; ++n)
        if (!isTextWord(n)) prefs.Word(n) = goldenValue(n);
    prefs.SetMonitorProfilePath(kMonitorPath);
    prefs.SetReservedText(kReserved);
    return prefs;
}

// A home folder with a model-8 folder, named in a registry file of the test's own.
class PreferencesFileTest : public ::testing::Test {
protected:
    TempDir root;
    fs::path home = root / "home";
    fs::path registryFile = root / "registry.ini";
    ScopedEnv registryEnv{"PEXORA_REGISTRY", registryFile.c_str()};
    CoreContext context;

    void SetUp() override {
        platform::KeyStore registry;
        registry.set(platform::kProductKey, "HomePath", home.string());
        ASSERT_TRUE(registry.save(registryFile));
        fixtures::prepareContext(context, root / "program", 8);
    }
    fs::path file() const { return home / "PQ_BrindlePRO/Prefs/Standard/preference.dat"; }
};

TEST_F(PreferencesFileTest, TheFileIsTheGoldenImageAndAnIndependentReaderAgrees) {
    context.SetPreferences(goldenRecord());
    ASSERT_TRUE(SavePreferences(context));
    ASSERT_EQ(PreferencesFile(context), file());
    EXPECT_EQ(testing::readBytes(file()), testing::readBytes(kGolden));

    // Python's struct module reads words 1-267 as little-endian int32 and the two texts up to
    // their zeros, and checks each against the value the test gave it.
    const std::string script =
        "import struct,sys\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "assert len(d)==1068,len(d)\n"
        "w=struct.unpack('<267i',d)\n"
        "bad=[n for n in range(1,268) if not(14<=n<=78 or 83<=n<=147) and w[n-1]!=n*65537*(1 if n%2 else -1)]\n"
        "assert not bad,bad\n"
        "t1=d[52:312].split(b'\\0')[0].decode(); t2=d[328:588].split(b'\\0')[0].decode()\n"
        "assert t1==sys.argv[2],t1\n"
        "assert t2==sys.argv[3],t2\n"
        "assert d[52+len(t1.encode()):312]==bytes(260-len(t1.encode()))\n"
        "print('ok')\n";
    testing::writeFile(root / "check.py", script);
    const auto run = testing::runCommand("/usr/bin/python3 '" + (root / "check.py").string() + "' '" + file().string() +
                                         "' '" + kMonitorPath + "' '" + kReserved + "' 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out, "ok\n");
}

TEST_F(PreferencesFileTest, ShortFilesLoadAsDefaultsAndLongOnesTheirFirst1068Bytes) {
    const auto golden = testing::readBytes(kGolden);
    fs::create_directories(file().parent_path());

    auto shortFile = golden;
    shortFile.pop_back();
    testing::writeBytes(file(), shortFile);
    LoadPreferences(context);
    EXPECT_EQ(context.GetPreferences(), CPreferences());

    auto longFile = golden;
    longFile.push_back(0x7F);
    testing::writeBytes(file(), longFile);
    LoadPreferences(context);
    CPreferences expected = goldenRecord();
    for (int flag : {1, 3, 4, 5, 6, 11, 12, 80, 81, 82}) expected.Word(flag) = 1;
    EXPECT_EQ(context.GetPreferences(), expected);
    // Words read as stored: the capture mode and the other non-flag words keep odd values.
    EXPECT_EQ(context.GetPreferences().Word(pref::kCaptureMode), goldenValue(8));
    EXPECT_EQ(context.GetPreferences().Word(pref::kNegativeExposureManual), goldenValue(2));
    EXPECT_EQ(context.GetPreferences().MonitorProfilePath(), kMonitorPath);
}

TEST_F(PreferencesFileTest, AHandCorruptedFileLoadsSanitised) {
    auto bytes = testing::readBytes(kGolden);
    // Both texts without a terminating zero, a flag stored as 5, indexes far out of range.
    for (std::size_t i = 52; i < 312; ++i) bytes[i] = 'a';
    for (std::size_t i = 328; i < 588; ++i) bytes[i] = 0xE3;   // a lead byte that never completes
    auto put = [&bytes](int word, std::int32_t v) {
        for (int b = 0; b < 4; ++b) bytes[static_cast<std::size_t>(4 * (word - 1) + b)] = static_cast<std::uint8_t>(v >> (8 * b));
    };
    put(MainPreferencesLayout().WordOf(pref::kAutoFocus), 5);
    put(MainPreferencesLayout().WordOf(pref::kCaptureMode), 5);
    put(pref::kFilmTypeIndex, 1000000);
    put(pref::kFilmTypeIndex + 15, -3);
    put(pref::kSelectedFormat, 99);
    put(pref::kHolderIndex + 2, 7);
    put(pref::kFirstRunPending, 0);
    fs::create_directories(file().parent_path());
    testing::writeBytes(file(), bytes);

    LoadPreferences(context);
    ASSERT_TRUE(SetupModelTables(context, 8));
    const CPreferences& prefs = context.GetPreferences();
    EXPECT_EQ(prefs.MonitorProfilePath(), std::string(259, 'a'));
    EXPECT_EQ(prefs.ReservedText(), std::string(259, '\xE3'));
    EXPECT_EQ(prefs.Word(pref::kAutoFocus), 1);
    EXPECT_EQ(prefs.Word(pref::kCaptureMode), 5);
    EXPECT_EQ(prefs.Word(pref::kFilmTypeIndex), 1);
    EXPECT_EQ(prefs.Word(pref::kFilmTypeIndex + 15), 1);
    EXPECT_EQ(prefs.Word(pref::kSelectedFormat), 0);
    EXPECT_EQ(prefs.Word(pref::kHolderIndex + 2), 0);
    // The golden file's own per-format words are out of range too; every one now addresses the tables.
    for (int i = 0; i < 16; ++i) {
        EXPECT_GE(prefs.Word(pref::kFilmTypeIndex + i), 0);
        EXPECT_LT(prefs.Word(pref::kFilmTypeIndex + i), context.modelConfig.typeCount);
        EXPECT_TRUE(prefs.Word(pref::kHolderIndex + i) == 0 || prefs.Word(pref::kHolderIndex + i) == 1);
    }
    // Saved again, each text ends with its zero and the rest of its field is zeros.
    ASSERT_TRUE(SavePreferences(context));
    const auto saved = testing::readBytes(file());
    ASSERT_EQ(saved.size(), 1068u);
    EXPECT_EQ(saved[52 + 259], 0);
    EXPECT_EQ(saved[328 + 259], 0);
}

TEST_F(PreferencesFileTest, InRangeChoicesSurviveTheTables) {
    CPreferences prefs;
    prefs.Word(pref::kFirstRunPending) = 0;
    prefs.Word(pref::kFilmTypeIndex + 6) = 5;   // 'UniA' of model 8 has six types
    prefs.Word(pref::kSelectedFormat) = 7;
    prefs.Word(pref::kHolderIndex + 7) = 1;
    context.SetPreferences(prefs);
    ASSERT_TRUE(SetupModelTables(context, 8));
    EXPECT_EQ(context.GetPreferences().Word(pref::kFilmTypeIndex + 6), 5);
    EXPECT_EQ(context.GetPreferences().Word(pref::kSelectedFormat), 7);
    EXPECT_EQ(context.GetPreferences().Word(pref::kHolderIndex + 7), 1);
}

// Words inside the tables' sizes may still name an empty entry: models 6 and 7 count eight format
// positions with two formats in them, and a format of four types leaves its other type slots
// empty. Such a word goes back to its default like one outside the tables.
TEST_F(PreferencesFileTest, WordsNamingAnEmptyEntryOfTheTablesGoBackToTheirDefaults) {
    const struct {
        std::int32_t model;
        int word;
        std::int32_t stored;
        std::int32_t kept;
    } cases[] = {
        {6, pref::kSelectedFormat, 1, 1},             // 'APS '
        {6, pref::kSelectedFormat, 2, 0},             // 'N/A ', within the eight positions
        {6, pref::kSelectedFormat, 7, 0},
        {7, pref::kSelectedFormat, 5, 0},
        {8, pref::kSelectedFormat, 7, 7},             // 'UniB'
        {8, pref::kFilmTypeIndex + 0, 3, 3},          // '35mm': four types
        {8, pref::kFilmTypeIndex + 0, 4, 1},          // an empty type slot: the record's default
        {8, pref::kFilmTypeIndex + 1, 5, 1},
        {8, pref::kFilmTypeIndex + 7, 5, 5},          // 'UniB': six types
        {6, pref::kFilmTypeIndex + 1, 4, 4},          // 'APS ' of model 6: five types
        {6, pref::kFilmTypeIndex + 0, 4, 1},
    };
    for (const auto& c : cases) {
        CPreferences prefs;
        prefs.Word(pref::kFirstRunPending) = 0;
        prefs.Word(c.word) = c.stored;
        context.SetPreferences(prefs);
        ASSERT_TRUE(SetupModelTables(context, c.model));
        EXPECT_EQ(context.GetPreferences().Word(c.word), c.kept) << "model " << c.model << " word " << c.word;
    }
}

// Lets writes of the process grow no file beyond limit bytes while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        old_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_);
    }

private:
    rlimit saved_{};
    void (*old_)(int) = nullptr;
};

TEST_F(PreferencesFileTest, AFailedWriteLeavesTheEarlierFileByteForByte) {
    context.SetPreferences(goldenRecord());
    ASSERT_TRUE(SavePreferences(context));
    const auto before = testing::readBytes(file());

    context.SetPreferences(CPreferences());
    {
        FileSizeLimit limit(100);   // the disk fills up after 100 bytes
        EXPECT_FALSE(SavePreferences(context));
    }
    EXPECT_EQ(testing::readBytes(file()), before);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file().parent_path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
}

TEST_F(PreferencesFileTest, WithTheHomeFolderOnlyTheWholeChainIsMade) {
    ASSERT_FALSE(fs::exists(home));
    EXPECT_EQ(GetModelFolder(context), context.programFolder);
    MakePrefsFolder(context);
    EXPECT_TRUE(fs::is_directory(home / "PQ_BrindlePRO/Prefs/Standard"));
    EXPECT_EQ(GetModelFolder(context), home / "PQ_BrindlePRO");
    EXPECT_FALSE(fs::exists(context.programFolder));
}

// The set-up command's registry leads to the simulated model-8 scanner's folder, and the
// preferences are saved and loaded there.
TEST(PreferencesOnTheEmbeddedDefault, SaveAndLoadInTheModel8Folder) {
    TempDir root;
    ScopedEnv homeEnv{"HOME", root.path().c_str()};
    ScopedEnv data{"XDG_DATA_HOME", (root / "data").c_str()};
    ScopedEnv config{"XDG_CONFIG_HOME", (root / "config").c_str()};
    ScopedEnv registry{"PEXORA_REGISTRY", nullptr};
    const auto run = testing::runCommand(std::string(PEXORA_SETUP_PROGRAM) + " 2>&1");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // The embedded default is a simulated model-8 scanner.
    const auto devices = platform::openRegistry();
    ASSERT_EQ(devices.string(platform::kDevicesKey, "\\\\.\\Scanner0").value_or("").rfind("sim:model8", 0), 0u);

    CoreContext context;
    fixtures::prepareContext(context, root / "program", 8);
    const fs::path modelFolder = root / "data/PexoraScan/PQ_BrindlePRO";
    EXPECT_EQ(GetModelFolder(context), modelFolder);

    LoadPreferences(context);
    ASSERT_TRUE(SetupModelTables(context, 8));
    context.GetPreferences().Word(pref::kCaptureMode) = 2;
    context.GetPreferences().SetMonitorProfilePath("/tmp/monitor.icc");
    ASSERT_TRUE(SavePreferences(context));
    EXPECT_TRUE(fs::exists(modelFolder / "Prefs/Standard/preference.dat"));

    CoreContext later;
    fixtures::prepareContext(later, context.programFolder, 8);
    LoadPreferences(later);
    EXPECT_EQ(later.GetPreferences(), context.GetPreferences());
    EXPECT_EQ(later.GetPreferences().Word(pref::kFirstRunPending), 0);
}

// A window and a display for the placement rules, without a toolkit.
struct FakeWindow : WindowPlacement {
    Rect rect{10, 10, 50, 50};
    bool moved = false;
    Rect GetWindowRect() const override { return rect; }
    void MoveWindow(const Rect& r) override { rect = r; moved = true; }
};
struct FakeDisplay : DisplayRectProvider {
    Rect PrimaryDisplayRect() const override { return {0, 0, 1024, 768}; }
};

TEST(WindowRects, RestoredOnlyWhenValidAndPartlyOnTheDisplayAndThenUnclipped) {
    struct Case { Rect stored; bool valid; bool restored; };
    const Case cases[] = {
        {{900, 600, 1300, 900}, true, true},     // partly on: restored whole
        {{1100, 100, 1300, 300}, true, false},   // wholly off to the right
        {{-500, -400, -10, -10}, true, false},   // wholly off to the top left
        {{100, 100, 100, 300}, true, false},     // empty
        {{100, 100, 300, 300}, false, false},    // never saved
    };
    for (const auto& c : cases) {
        CPreferences prefs;
        FakeWindow saved;
        saved.rect = c.stored;
        if (c.valid) SaveWindowRect(saved, prefs, pref::kSlotToneCurve);
        FakeWindow window;
        EXPECT_EQ(RestoreWindowRect(window, prefs, pref::kSlotToneCurve, FakeDisplay{}), c.restored);
        EXPECT_EQ(window.rect, (c.restored ? c.stored : Rect{10, 10, 50, 50}));
    }
    CPreferences prefs;
    EXPECT_EQ(prefs.WindowRect(pref::kSlotWizardSave), (Rect{100, 100, 200, 300}));
    EXPECT_EQ(prefs.Word(pref::kWindowRects + 4 * pref::kSlotWizardSave + 3), 300);
}

TEST(PreferencesRecord, DefaultsAndWordAddressing) {
    CPreferences prefs;
    EXPECT_EQ(prefs.Word(pref::kGemLevel), 50);
    EXPECT_EQ(prefs.Word(pref::kSmallPreviews), 1);
    EXPECT_EQ(prefs.Word(pref::kFilmTypeIndex + 15), 1);
    EXPECT_EQ(prefs.Word(pref::kHolderType), 1);
    EXPECT_EQ(prefs.Word(pref::kFirstRunPending), 1);
    EXPECT_EQ(prefs.Word(pref::kWindowValid + 13), 0);
    EXPECT_EQ(prefs.Word(pref::kColorMatching), 0);
    EXPECT_THROW(prefs.Word(0), std::out_of_range);
    EXPECT_THROW(prefs.Word(268), std::out_of_range);
    // A text longer than its field keeps 259 bytes, cut before a character that does not fit.
    prefs.SetMonitorProfilePath(std::string(258, 'x') + "あ");
    EXPECT_EQ(prefs.MonitorProfilePath(), std::string(258, 'x'));
}

} // namespace
} // namespace pexora::core
