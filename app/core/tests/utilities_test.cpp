/*
 * Checks the core's small helpers against tables of literal inputs and results: text splitting,
 * number formatting, file names, directory listing, a minimum-duration wait, the program version
 * and the string table. The document tests then start child processes: they write shell scripts
 * into a temporary directory, put it on PATH, and compare the arguments a script recorded, or the
 * status and message the call gave. PATH and the argument-file variable belong to the whole
 * process, so the fixture sets them through ScopedEnv members.
 */
#include "app/core/core_context.h"
#include "app/core/util/documents.h"
#include "app/core/util/minimum_duration.h"
#include "app/core/util/text_utils.h"
#include "app/core/util/version.h"

#include "resources/resource_data.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

namespace pexora::core {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using Pieces = std::vector<std::string>;

TEST(TextUtilities, SplitString) {
    // An empty piece before or between separators is kept, but a separator at the end adds none:
    // "a,,b," gives three pieces, "," gives one empty piece and an empty text gives no piece.
    const std::pair<const char*, Pieces> cases[] = {
        {"a,,b,", {"a", "", "b"}}, {"", {}}, {",", {""}}, {"a", {"a"}}, {",a", {"", "a"}}, {"あ,い", {"あ", "い"}},
    };
    for (const auto& [text, pieces] : cases) EXPECT_EQ(SplitString(text, ','), pieces) << text;
}

TEST(TextUtilities, FormatDecimalShowsOneDecimalOfTheExposureRange) {
    // Beyond the exposure range the fraction is rounded away: 12.3 gives "12.0" and 99.6 gives
    // "100.0". 0.25 is exact in binary and so a true tie, and the expected text is the lower
    // "0.2".
    const std::pair<double, const char*> cases[] = {
        {-0.7, "-0.7"}, {0.0, "0.0"}, {2.0, "2.0"}, {-2.0, "-2.0"}, {1.5, "1.5"}, {0.1, "0.1"},
        {-0.1, "-0.1"}, {0.25, "0.2"}, {0.04, "0.0"}, {12.3, "12.0"}, {99.6, "100.0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatDecimal(value), text) << value;
    // Every value the exposure controls show.
    for (int tenths = -20; tenths <= 20; ++tenths) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%.1f", tenths / 10.0);
        EXPECT_EQ(FormatDecimal(tenths / 10.0), tenths == 0 ? "0.0" : expected) << tenths;
    }
}

TEST(TextUtilities, ClampExposureValueLimitsAndTruncatesTowardZero) {
    // Truncation is toward zero, so -0.77 gives -0.7 where rounding down would give -0.8. NaN
    // compares false with every limit and is expected to come out as the lower one, -2.0.
    const std::pair<double, double> cases[] = {
        {3.7, 2.0}, {-0.77, -0.7}, {0.77, 0.7}, {-5.0, -2.0}, {std::nan(""), -2.0}, {1.99, 1.9}, {-1.99, -1.9}, {0.0, 0.0},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ClampExposureValue(in), out) << in;
    // Every tenth the controls offer stays itself: 0.3 is stored a little below 0.3, and
    // truncating its product with 10 in extended precision would give 0.2.
    for (int tenths = -20; tenths <= 20; ++tenths)
        EXPECT_EQ(ClampExposureValue(tenths / 10.0), tenths / 10.0) << tenths;
    EXPECT_EQ(ClampExposureValue(0.3), 0.3);
    EXPECT_EQ(ClampExposureValue(0.6), 0.6);
}

TEST(TextUtilities, InvalidNameCharacters) {
    for (const char* bad : {"a,b", "a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"})
        EXPECT_TRUE(HasInvalidNameChars(bad)) << bad;
    // In Shift_JIS the second byte of 表 and of ソ is 0x5C, the code of a backslash, so a bytewise
    // check in that encoding would reject these names.
    for (const char* good : {"scan 01", "表示", "ソ", "a;b", "a.b"}) EXPECT_FALSE(HasInvalidNameChars(good)) << good;
}

TEST(PathUtilities, TitlesAndExtensions) {
    // A dot in a folder name does not count: the extension is looked for after the last separator,
    // and both kinds of slash separate. The flag says whether the dot is returned as well; for
    // GetFileTitle it says whether the extension stays.
    EXPECT_EQ(GetFileExtension("C:\\a.b\\image", false), "");
    EXPECT_EQ(GetFileExtension("/a.b/image", true), "");
    EXPECT_EQ(GetFileExtension("image.tif", false), "tif");
    EXPECT_EQ(GetFileExtension("image.tif", true), ".tif");
    EXPECT_EQ(GetFileExtension("/x/archive.tar.gz", false), "gz");
    EXPECT_EQ(GetFileTitle("C:\\x\\scan01.tif", false), "scan01");
    EXPECT_EQ(GetFileTitle("/x/scan01.tif", true), "scan01.tif");
    EXPECT_EQ(GetFileTitle("写真.jpg", false), "写真");
    EXPECT_EQ(GetFileTitle("/x/", false), "");
}

TEST(PathUtilities, ListFilesWithExtension) {
    TempDir dir;
    for (const char* name : {"b.icj", "a.ICJ", "c.txt", "noext", "d.icj.bak"}) testing::writeFile(dir / name, "x");
    fs::create_directories(dir / "folder.icj");
    // The extension matches in either case and is cut from the result. b.icj is written first, yet
    // "a" is expected first, so the order is by name. folder.icj has the right ending but is a
    // directory and is left out.
    EXPECT_EQ(ListFilesWithExtension(dir.path(), "icj", false), (Pieces{"a", "b"}));
    const fs::path missing = dir / "missing";
    EXPECT_TRUE(ListFilesWithExtension(missing, "icj", false).empty());
    EXPECT_FALSE(fs::exists(missing));
    // The last argument asks for a missing directory to be created. The list is empty either way,
    // so the check on the disk tells the two calls apart.
    EXPECT_TRUE(ListFilesWithExtension(missing, "icj", true).empty());
    EXPECT_TRUE(fs::is_directory(missing));
}

TEST(MinimumDuration, SleepsForTheRestOnTheManualClock) {
    // The start is 296 below 2^32, so the first case's advance of 300 crosses the 32-bit limit,
    // and the elapsed time must still count as 300.
    platform::ManualClock clock(4294967000u);   // close to wrapping
    // Each pair is the time already used and the sleep still due out of 1000. With 1500 used the
    // rest must be 0; a plain unsigned 1000 - 1500 would wrap to a huge sleep.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{300, 700}, {0, 1000}, {1000, 0}, {1500, 0}};
    for (const auto& [elapsed, sleep] : cases) {
        // The clock is shared by the cases and adds up its sleeps, so each case compares the
        // difference.
        const auto before = clock.sleptMilliseconds();
        CMinimumDuration duration(clock, 1000);
        clock.advance(elapsed);
        duration.Wait();
        EXPECT_EQ(clock.sleptMilliseconds() - before, sleep) << elapsed;
    }
}

TEST(ProgramVersion, ComesFromTheBuildsProjectVersion) {
    EXPECT_EQ(GetProgramVersion(), (ProgramVersion{1, 0, 0, 0}));
}

TEST(StringTables, TheShippedTableParsesWhole) {
    std::vector<std::string> errors;
    const StringTable table = StringTable::parse(resources::PexoraScanStringSource(), &errors);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(table.Load(10), "SOFTWARE\\TAVENOR\\PexoraScan");
    EXPECT_EQ(table.Load(27), "JP");
    EXPECT_EQ(table.Load(9067), "スキャナの接続が確認できませんでした\nスキャナの接続を確認して下さい");
    EXPECT_EQ(table.Load(206), "preference.dat");
    EXPECT_EQ(table.Load(9223), "Standard");
    EXPECT_EQ(table.Load(12345), "");   // an id without a string
    EXPECT_EQ(table.Load(1), "TWAIN");
    // Every film format and film type has its name.
    for (int id : {101, 102, 103, 104, 105, 106, 107, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 220, 221, 222, 223, 224})
        EXPECT_FALSE(table.Load(id).empty()) << id;
}

TEST(StringTables, MalformedLinesAreReportedAndSkipped) {
    std::vector<std::string> errors;
    // The four errors are "2 two" without a tab, the id "x", the unknown escape \q and the second
    // text for id 1, where the first one stays. The comment line and the carriage return are
    // accepted, and id 4 counts as an entry though its text is empty, so two entries remain.
    const StringTable table = StringTable::parse("# c\n1\tone\r\n2 two\nx\tbad\n3\tbad \\q\n1\tagain\n4\t\n", &errors);
    EXPECT_EQ(errors.size(), 4u);
    EXPECT_EQ(table.Load(1), "one");
    EXPECT_TRUE(table.has(4));
    EXPECT_EQ(table.size(), 2u);
    // The inserted text is not scanned again: a %s inside the argument stays as it is.
    EXPECT_EQ(FormatText("ファイル\"%s\"が見つかりません", "a%sb"), "ファイル\"a%sb\"が見つかりません");
}

// Stand-in programs on PATH: each writes its arguments, one per line after their count, into
// $PEXORA_TEST_ARGS, through a temporary file so that the test never reads half of it.
class DocumentTest : public ::testing::Test {
protected:
    // The order of these members matters: bin and argsFile are built from root, and argsEnv from
    // argsFile. messages comes before context and so outlives it.
    TempDir root;
    fs::path bin = root / "bin";
    fs::path argsFile = root / "args.txt";
    ScopedEnv argsEnv{"PEXORA_TEST_ARGS", argsFile.c_str()};
    std::unique_ptr<ScopedEnv> path;
    ScriptedMessages messages;
    CoreContext context;

    void SetUp() override {
        fs::create_directories(bin);
        context.setMessageService(&messages);
    }
    void install(const std::string& name) {
        // mv is called by its full path because some tests put nothing but the bin directory on
        // PATH.
        testing::writeFile(bin / name,
                           "#!/bin/sh\n{ echo $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$PEXORA_TEST_ARGS.tmp\"\n"
                           "/bin/mv \"$PEXORA_TEST_ARGS.tmp\" \"$PEXORA_TEST_ARGS\"\n");
        fs::permissions(bin / name, fs::perms::owner_all);
    }
    void usePath(const std::string& value) { path = std::make_unique<ScopedEnv>("PATH", value.c_str()); }
    std::string receivedArguments() {
        // The started program may still be running when the launch returns, so this polls for up
        // to 500 x 10 ms, five seconds, before it reads the file.
        for (int i = 0; i < 500 && !fs::exists(argsFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return testing::readFile(argsFile);
    }
};

TEST_F(DocumentTest, TheOpenerReceivesAHostileNameAsOneArgument) {
    install("xdg-open");
    usePath(bin.string() + ":/usr/bin:/bin");
    // A shell that parsed this name would split it at the spaces, the semicolon and the ampersand
    // and expand $HOME. The script must record a count of 1 and then the path unchanged.
    const fs::path document = root / "it's \"a\"; touch pwned & echo $HOME.tif";
    testing::writeFile(document, "x");
    int status = -1;
    ASSERT_TRUE(OpenDocument(context, document, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(receivedArguments(), "1\n" + document.string() + "\n");
    EXPECT_FALSE(fs::exists(root / "pwned"));
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(DocumentTest, OpeningFailuresAreShownAndAMissingOpenerSetsStatus) {
    usePath(bin.string());   // no opener anywhere on PATH
    int status = -1;
    EXPECT_FALSE(OpenDocument(context, root / "missing.tif", &status));
    const fs::path document = root / "present.tif";
    testing::writeFile(document, "x");
    EXPECT_FALSE(OpenDocument(context, document, &status));
    EXPECT_EQ(status, 1);
    // An empty path fails without a message, which is why two messages and not three are expected
    // below. It also shows that the status pointer may be null.
    EXPECT_FALSE(OpenDocument(context, "", nullptr));
    const auto shown = messages.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].stringId, text::kFileNotFound);
    EXPECT_EQ(shown[0].text, "ファイル\"" + (root / "missing.tif").string() + "\"が見つかりません");
    EXPECT_EQ(shown[0].boxType, kBoxOk);
    EXPECT_EQ(shown[1].stringId, text::kNoApplication);
}

// The opener is waited for and its exit status decides: 0 opened; 2 the document is missing;
// 3 nothing can open it (status 1); any other failure cannot open it.
TEST_F(DocumentTest, TheOpenersExitStatusIsTheAnswer) {
    usePath(bin.string() + ":/usr/bin:/bin");
    const fs::path document = root / "present.tif";
    testing::writeFile(document, "x");
    const struct {
        int exitCode;
        bool opened;
        int status;
        int message;   // 0: none
    } cases[] = {
        {0, true, 0, 0},
        {2, false, 0, text::kFileNotFound},
        {3, false, 1, text::kNoApplication},
        {4, false, 0, text::kCannotOpen},
        {1, false, 0, text::kCannotOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        testing::writeFile(bin / "xdg-open", "#!/bin/sh\nexit " + std::to_string(c.exitCode) + "\n");
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        ScriptedMessages shown;
        context.setMessageService(&shown);
        // Starting from -1 proves that the call writes the status on success and on every failure
        // here; only exit code 3 turns it into 1.
        int status = -1;
        EXPECT_EQ(OpenDocument(context, document, &status), c.opened);
        EXPECT_EQ(status, c.status);
        ASSERT_EQ(shown.shown().size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(shown.shown()[0].stringId, c.message);
        }
    }
}

TEST_F(DocumentTest, LaunchTriesTheFullPathThenTheNameOnPath) {
    install("viewer");
    usePath(bin.string());
    const std::string document = "/data/a b;c\"d'.tif";
    int status = -1;
    ASSERT_TRUE(LaunchWithDocument(context, bin / "viewer", document, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(receivedArguments(), "1\n" + document + "\n");
    // Without this the next receivedArguments() would find the first launch's file and return at
    // once, whatever the second launch did.
    fs::remove(argsFile);

    // The folder does not exist, so the last part of the path, "viewer", is looked up on PATH and
    // found in bin.
    ASSERT_TRUE(LaunchWithDocument(context, "/no/such/folder/viewer", document, &status));
    EXPECT_EQ(receivedArguments(), "1\n" + document + "\n");

    EXPECT_FALSE(LaunchWithDocument(context, "/no/such/folder/other", document, &status));
    EXPECT_EQ(status, 1);
    const auto shown = messages.shown();
    ASSERT_EQ(shown.size(), 1u);
    // The message names the full path that was asked for, not the bare name tried last. That it is
    // the only one shows that falling back to PATH is silent.
    EXPECT_EQ(shown[0].text, "ファイルを開くアプリケーション(/no/such/folder/other)が見つかりません。");
}

} // namespace
} // namespace pexora::core
