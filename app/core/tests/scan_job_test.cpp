// Scan jobs: the text job file against a golden file and a table of hand-written files, the
// reduced-scale trimming values, damaged files, and the job store in a model folder of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <locale>
#include <regex>
#include <sstream>

#include "app/core/area/scan_area.h"
#include "app/core/area/scan_job_store.h"
#include "app/core/area/scan_job_text.h"
#include "app/core/core_context.h"
#include "app/core/home/home_folder.h"
#include "app/core/tests/core_fixtures.h"
#include "tests/support/temp_dir.h"

namespace pexora::core {
namespace {

namespace fs = std::filesystem;

// The file is taken as raw bytes, so a comparison with it covers line ends and encoding as well as
// the text.
std::string GoldenText() {
    const auto bytes = testing::readBytes(fs::path(PEXORA_CORE_TEST_DATA) / "scan-job-golden.690");
    return std::string(bytes.begin(), bytes.end());
}

// An area the calculator can work with; the job fields hold the golden file's values.
CScanArea JobArea() {
    CScanArea a;
    a.guiResolution = 100;
    a.guiWidth = 400, a.guiHeight = 600;
    a.inputLock = 1;
    a.outputLock = 0;
    a.inputRes = 300;
    a.outputRes = 350;
    a.times = 100;
    a.unit = unit::kMillimetre;
    a.inputSizeW = 36, a.inputSizeH = 24;
    // The output sizes are the input sizes times 2.54 (36 gives 91.44, 24 gives 60.96). Their
    // fractions make a locale's decimal separator show up in the written text.
    a.outputSizeW = 91.44, a.outputSizeH = 60.96;
    a.trimmingSizeW = 1200, a.trimmingSizeH = 800;
    a.trimLeft = 10, a.trimTop = 20;
    // Four digits each, so a locale that groups thousands would change the written text.
    a.xLength = 2000, a.yLength = 3000;
    return a;
}

// The same area with other job values, to read into.
CScanArea OtherJobArea() {
    // The gui fields keep JobArea's values and every job field gets a different one. An area read
    // into this one equals JobArea() only if the file supplied all the job fields, so a field
    // added to JobArea() needs a differing value here too.
    CScanArea a = JobArea();
    a.inputLock = 0, a.outputLock = 1;
    a.inputRes = 600, a.outputRes = 72, a.times = 50, a.unit = unit::kInch;
    a.inputSizeW = a.inputSizeH = a.outputSizeW = a.outputSizeH = 1;
    a.trimmingSizeW = a.trimmingSizeH = a.trimLeft = a.trimTop = 1;
    a.xLength = a.yLength = 1;
    return a;
}

StringTable StringsWithLanguage(std::string code) {
    StringTable strings = MainProgramStrings();
    strings.set(text::kLanguageCode, std::move(code));
    return strings;
}

std::string Written(const CScanArea& area, std::string_view name, bool reduced, const CoreContext& context) {
    // A stream takes the global locale when it is constructed, so a test that changes the locale
    // must do so before calling this function.
    std::ostringstream out;
    // This has to be EXPECT: the ASSERT macros return without a value and do not compile in a
    // function that returns a string.
    EXPECT_TRUE(area.WriteJob(out, name, reduced, context));
    return out.str();
}

// A decimal comma in every C++ stream made from here on.
struct CommaNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    // Groups of three digits. With the inherited comma as separator, a plain stream would print
    // 2000 as "2,000" and 91.44 as "91,44".
    std::string do_grouping() const override { return "\3"; }
};

TEST(ScanJobText, WritesTheGoldenFileWhateverTheLocaleAndReadsItBack) {
    CoreContext context;
    // The new locale owns the facet and deletes it, so there is no delete here. The call returns
    // the previous global locale, which is kept for restoring.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
    const std::string text = Written(JobArea(), "テスト 1", false, context);
    // Restored before any check, so neither the rest of this test nor later tests run with decimal
    // commas.
    std::locale::global(old);
    EXPECT_EQ(text, GoldenText());

    CScanArea read = OtherJobArea();
    std::string name;
    std::istringstream in(GoldenText());
    ASSERT_TRUE(read.ReadJob(in, name, false, context));
    EXPECT_EQ(read, JobArea());
    EXPECT_EQ(name, "テスト 1");
    // The first read has consumed its stream, so the name-only reader gets a fresh one.
    std::istringstream again(GoldenText());
    EXPECT_EQ(ReadJobName(again, context), "テスト 1");
}

// Whatever a name holds (tags, entities, blanks at its ends, a line break, bytes that are no
// UTF-8) it reads back as written, the settings with it; a name that is no UTF-8 reads back as
// valid UTF-8 that stays the same through every further save and load.
TEST(ScanJobText, NamesRoundTripWhateverTheyHold) {
    CoreContext context;
    const struct {
        std::string name, read;
    } cases[] = {
        {"<ScanSetting><times>", "<ScanSetting><times>"},
        {"</Japanese>x", "</Japanese>x"},
        {"<!-- a", "<!-- a"},
        {"a&amp;b &lt; &#32;", "a&amp;b &lt; &#32;"},
        {"  blanks at both ends \t", "  blanks at both ends \t"},
        {"two\nlines", "two\nlines"},
        {"a\xff\xc4", "a\uFFFD\uFFFD"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = c.name;
        // The second round saves the name that the first one read. For "a\xff\xc4", round 0 turns
        // the two bad bytes into two U+FFFD characters, and round 1 must return exactly those
        // again.
        for (int round = 0; round < 2; ++round) {
            // The text is complete before ReadJob overwrites name, so the same variable can serve
            // as input and output.
            std::istringstream in(Written(JobArea(), name, false, context));
            CScanArea read = OtherJobArea();
            ASSERT_TRUE(read.ReadJob(in, name, false, context));
            EXPECT_EQ(read, JobArea());
            EXPECT_EQ(name, c.read) << "round " << round;
        }
    }
}

TEST(ScanJobText, NameElementFollowsTheLanguageAndUnknownUnitsAreLeftOut) {
    for (const auto& [code, tag] : std::vector<std::pair<std::string, std::string>>{
             {"US", "English"}, {"FR", "Francais"}, {"DE", "Deutsch"}, {"ES", "Espanol"}, {"XX", ""}}) {
        const StringTable strings = StringsWithLanguage(code);
        CoreContext context(MainProgramProfile(), strings);
        const std::string text = Written(JobArea(), "Job", false, context);
        // A language code without an element of its own has an empty tag. The search is then for
        // "<>Job</>", which must not be found: the name is left out, not written under an empty
        // tag.
        EXPECT_EQ(text.find("<" + tag + ">Job</" + tag + ">\n") != std::string::npos, !tag.empty()) << code;
        std::istringstream in(text);
        EXPECT_EQ(ReadJobName(in, context), tag.empty() ? "" : "Job") << code;
    }
    CoreContext context;
    CScanArea odd = JobArea();
    // A value the writer has no unit name for. Only the unit element is dropped; the file stays
    // readable, and the area being read keeps the unit it had, here the inch of OtherJobArea().
    odd.unit = 7;
    const std::string text = Written(odd, "Job", false, context);
    EXPECT_EQ(text.find("<unit>"), std::string::npos);
    CScanArea read = OtherJobArea();
    std::string name;
    std::istringstream in(text);
    ASSERT_TRUE(read.ReadJob(in, name, false, context));
    EXPECT_EQ(read.unit, unit::kInch);
}

// Hand-written files read into OtherJobArea(): what must change, and the name found.
struct ParseCase {
    const char* what;
    std::string text;
    // Edits a fresh OtherJobArea() into the expected result, so an empty function means that the
    // file must change nothing.
    std::function<void(CScanArea&)> expect;
    std::string name;
};

std::string Settings(std::string_view body) { return "<ScanSetting>" + std::string(body) + "</ScanSetting>"; }

TEST(ScanJobText, LenientReaderTable) {
    // Some rows expect less than their text suggests. With blanks inside the brackets, inputRes is
    // no known tag and stays 600. A trimLeft element is ignored, because that field is stored as
    // GUIyOffset, while GUIxOffset goes to trimTop: 7 and 8 in the file become trimTop 7 and
    // trimLeft 8. An empty number element reads as 0 and does not keep the old value. After an
    // unterminated comment the reader goes on, so the inputRes behind it still counts.
    const std::vector<ParseCase> cases = {
        {"only OFF unlocks", Settings("<inputLock>on</inputLock><outputLock>OFF</outputLock>"),
         [](CScanArea& a) { a.inputLock = 1, a.outputLock = 0; }, ""},
        {"blanks and blank lines between elements", "\n\n  <ScanSetting>\n\n   <inputRes> 400 </inputRes>\n\n\t<times>200</times>  \n</ScanSetting>\n",
         [](CScanArea& a) { a.inputRes = 400, a.times = 200; }, ""},
        {"blanks inside the brackets", Settings("< inputRes >400</ inputRes ><times>200</times>"),
         [](CScanArea& a) { a.times = 200; }, ""},
        {"comment between elements", Settings("<inputRes>400</inputRes><!-- <times>9</times> --><times>200</times>"),
         [](CScanArea& a) { a.inputRes = 400, a.times = 200; }, ""},
        {"unterminated comment loses only <!", Settings("<!-- x <inputRes>400</inputRes>"),
         [](CScanArea& a) { a.inputRes = 400; }, ""},
        {"numbers stop at the first non-digit", Settings("<inputRes>400dpi</inputRes><trimmingSizeW></trimmingSizeW><outputSizeW>2.5mm</outputSizeW><trimLeft>5</trimLeft>"),
         [](CScanArea& a) { a.inputRes = 400, a.trimmingSizeW = 0, a.outputSizeW = 2.5; }, ""},
        {"decimal comma stops the number", Settings("<inputSizeW>3,75</inputSizeW>"), [](CScanArea& a) { a.inputSizeW = 3; }, ""},
        {"unit names, unknown ones keep the unit", Settings("<unit>point</unit>"), [](CScanArea& a) { a.unit = unit::kPoint; }, ""},
        {"unknown unit", Settings("<unit>furlong</unit>"), [](CScanArea&) {}, ""},
        {"tags compare with case", Settings("<InputRes>400</InputRes>"), [](CScanArea&) {}, ""},
        {"later blocks override", Settings("<inputRes>400</inputRes><times>200</times>") + Settings("<inputRes>500</inputRes>"),
         [](CScanArea& a) { a.inputRes = 500, a.times = 200; }, ""},
        {"settings outside a block are ignored", "<inputRes>400</inputRes>", [](CScanArea&) {}, ""},
        {"name of another language", "<JobName><English>Job</English></JobName>" + Settings("<times>200</times>"),
         [](CScanArea& a) { a.times = 200; }, ""},
        {"name of this language among others", "<JobName>\n<English>E</English>\n<Japanese> 写真 </Japanese></JobName>",
         [](CScanArea&) {}, "写真"},
        {"first JobName counts", "<JobName><Japanese>A</Japanese></JobName><JobName><Japanese>B</Japanese></JobName>",
         [](CScanArea&) {}, "A"},
        {"trimming keys", Settings("<GUIxOffset>7</GUIxOffset><GUIyOffset>8</GUIyOffset><xLength>9</xLength><yLength>11</yLength><trimmingSizeH>12</trimmingSizeH>"),
         [](CScanArea& a) { a.trimTop = 7, a.trimLeft = 8, a.xLength = 9, a.yLength = 11, a.trimmingSizeH = 12; }, ""},
        {"empty file", "", [](CScanArea&) {}, ""},
    };
    // With the default context the name is looked up in the Japanese element, which the rows with
    // names rely on.
    CoreContext context;
    for (const ParseCase& c : cases) {
        CScanArea read = OtherJobArea();
        // A successful read must clear the name when the file has none for this language, so the
        // old text may not survive.
        std::string name = "stale";
        std::istringstream in(c.text);
        // Even the empty file counts as read: absent settings are no error, they leave the area's
        // values in place.
        ASSERT_TRUE(read.ReadJob(in, name, false, context)) << c.what;
        CScanArea expected = OtherJobArea();
        c.expect(expected);
        EXPECT_EQ(read, expected) << c.what;
        EXPECT_EQ(name, c.name) << c.what;
    }
}

TEST(ScanJobText, ReducedScaleTrimmingIsStoredAtFullScale) {
    CoreContext context;
    context.modelConfig.ScannerType = 8;
    CScanArea area = JobArea();
    // The values are at half scale, and the file must hold their doubles: 300 becomes 600 and 200
    // becomes 400. The offsets also cross over, so trimTop 21 is written as GUIxOffset 42 and
    // trimLeft 11 as GUIyOffset 22.
    area.trimmingSizeW = 300, area.trimmingSizeH = 200, area.trimLeft = 11, area.trimTop = 21;
    const std::string text = Written(area, "Job", true, context);
    for (const char* line : {"<trimmingSizeW>600</trimmingSizeW>\n", "<trimmingSizeH>400</trimmingSizeH>\n",
                             "<GUIxOffset>42</GUIxOffset>\n", "<GUIyOffset>22</GUIyOffset>\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    CScanArea read = OtherJobArea();
    std::string name;
    std::istringstream in(text);
    // Reading with the reduced flag halves the stored values again, so the area comes back as it
    // was before saving.
    ASSERT_TRUE(read.ReadJob(in, name, true, context));
    EXPECT_EQ(read, area);

    context.modelConfig.ScannerType = 7;  // other scanners keep their previews at full size
    // The flag alone does not scale: with this scanner type the same call writes 300 unchanged.
    EXPECT_NE(Written(area, "Job", true, context).find("<trimmingSizeW>300</trimmingSizeW>"), std::string::npos);
}

// Damaged files never crash the reader; what it accepts is usable, what it refuses leaves the
// area alone.
TEST(ScanJobText, TruncatedAndGarbageFiles) {
    CoreContext context;
    const std::string golden = GoldenText();
    std::vector<std::string> files;
    // Every proper prefix of the golden file, from the empty one to the one lacking just the last
    // byte, so each possible cut inside a tag, a number or a multi-byte character occurs.
    for (std::size_t length = 0; length < golden.size(); ++length) files.push_back(golden.substr(0, length));
    // The length is given because the text holds a NUL, at which a plain C string would end. It
    // counts 39 characters and the literal's closing NUL, so it must change with the text. The
    // blank after \0 keeps the zeros behind it out of the octal escape.
    files.push_back(std::string("<ScanSetting><inputRes>4\0 00</inputRes>", 40));
    files.push_back("<<<<>>>><ScanSetting><><</><//></ScanSetting");
    files.push_back("<JobName><Japanese>");
    files.push_back("<!--<!--<!---->-->-->");
    std::string noise;
    // A fixed formula in place of random numbers, so a failure repeats on every run. The bytes run
    // through all values from 0 to 250, including NUL and sequences that are no UTF-8.
    for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) % 251);
    files.push_back(noise);
    for (const std::string& file : files) {
        CScanArea read = OtherJobArea();
        std::string name;
        std::istringstream in(file);
        // Either answer is acceptable for a damaged file; what counts is the state of the area
        // afterwards.
        if (read.ReadJob(in, name, false, context)) EXPECT_TRUE(read.HasUsableValues());
        else EXPECT_EQ(read, OtherJobArea());
        std::istringstream again(file);
        // The result is not checked; the call only has to return.
        ReadJobName(again, context);
    }
}

// A file whose values the calculator cannot use is refused as a whole.
TEST(ScanJobText, RefusedValuesLeaveTheAreaUnchanged) {
    CoreContext context;
    for (const char* body : {"<outputRes>0</outputRes>", "<times>0</times>", "<times></times>",
                             "<inputRes>0</inputRes>", "<inputSizeW>inf</inputSizeW>", "<outputSizeH>nan</outputSizeH>",
                             "<outputRes>65536</outputRes>"}) {
        CScanArea read = OtherJobArea();
        std::string name = "kept";
        // A valid name and a valid inputRes come before the bad value. A reader that stored each
        // value as it met it would fail here, so the values must be checked before any of them
        // reaches the caller.
        std::istringstream in("<JobName><Japanese>J</Japanese></JobName>" + Settings(std::string("<inputRes>400</inputRes>") + body));
        EXPECT_FALSE(read.ReadJob(in, name, false, context)) << body;
        EXPECT_EQ(read, OtherJobArea()) << body;
        EXPECT_EQ(name, "kept") << body;
    }
}

// The store in a model folder of a test's own.
class JobStoreTest : public ::testing::Test {
protected:
    // The folders lie under the model folder, so prepareContext has to run before CreateFolders.
    // The store itself is built earlier, on the context as yet unprepared.
    JobStoreTest() : store_(context_) {
        fixtures::prepareContext(context_, dir_.path(), 8);
        store_.CreateFolders();
    }
    fs::path Category(const char* folder = "Custom") const { return store_.JobFolder() / folder; }
    // Members are built in the order of declaration and destroyed in reverse. The folder must come
    // first, since registry_ takes its path from it, and it then outlives the context and the
    // store.
    testing::TempDir dir_;
    // No registry of the machine's: the home folder is the program folder.
    testing::ScopedEnv registry_{"PEXORA_REGISTRY", (dir_.path() / "registry.ini").c_str()};
    CoreContext context_;
    CJobStore store_;
};

TEST_F(JobStoreTest, CategoriesAreCreatedInOrder) {
    EXPECT_EQ(store_.JobFolder(), GetModelFolder(context_) / "Job");
    ASSERT_EQ(store_.categoryFolders.size(), 10u);
    for (const std::string& folder : store_.categoryFolders) EXPECT_TRUE(fs::is_directory(store_.JobFolder() / folder)) << folder;
    EXPECT_EQ(store_.GetCategoryFolder(3), "Ink-Jet&Dye-SubPrinter");
    EXPECT_EQ(store_.GetCategoryName(4), "PhotoCD");
    // Valid indexes run from 0 to 9. Those outside, on either side, give an empty string.
    EXPECT_EQ(store_.GetCategoryName(10), "");
    EXPECT_EQ(store_.GetCategoryFolder(-1), "");
    // The search goes by the displayed name, which can differ from the folder's name on disk.
    EXPECT_EQ(store_.FindCategory("画面で見る"), 6);
    // An unknown name yields the last index, so the result alone does not tell it from a match
    // there.
    EXPECT_EQ(store_.FindCategory("nothing"), 9);
    // This store has not had CreateFolders called, so it has no categories to fall back on and
    // answers -1, although the folders exist on disk.
    EXPECT_EQ(CJobStore(context_).FindCategory("Custom"), -1);
}

TEST_F(JobStoreTest, JobsAreSavedFoundByStoredNameListedAndDeleted) {
    CScanArea area = JobArea();
    ASSERT_TRUE(store_.WriteJob(film::kB690, "Custom", "A", area, false));
    area.inputRes = 400;
    ASSERT_TRUE(store_.WriteJob(film::kB690, "Custom", "A", area, false));  // over the first
    // Counts every entry in the folder, so it would also notice a second numbered file or a
    // leftover of the save.
    EXPECT_EQ(std::distance(fs::directory_iterator(Category()), fs::directory_iterator()), 1);
    CScanArea read = OtherJobArea();
    ASSERT_TRUE(store_.ReadJob(film::kB690, "Custom", "A", read));
    EXPECT_EQ(read, area);
    EXPECT_FALSE(store_.ReadJob(film::kB690, "Custom", "missing", read));
    EXPECT_FALSE(store_.ReadJob(film::k35mm, "Custom", "A", read));

    // Formats sharing an extension share their jobs.
    ASSERT_TRUE(store_.WriteJob(film::k35mm, "Custom", "S", area, false));
    const std::vector<std::pair<FilmFormatCode, std::string>> sharing = {
        {film::kB690, "A"}, {film::kUniB, "A"}, {film::kMicro, "A"},
        {film::k35mm, "S"}, {film::kPreparation, "S"}, {film::kSlideFeeder, "S"}};
    for (const auto& [format, name] : sharing) {
        std::vector<std::string> names;
        ASSERT_TRUE(store_.ListJobs(format, "Custom", names, true)) << FourCCText(format);
        // Each list holds exactly one name, so the two groups share within themselves and do not
        // see each other's jobs.
        EXPECT_EQ(names, std::vector<std::string>{name}) << FourCCText(format);
        EXPECT_TRUE(store_.JobExists(format, "Custom", name)) << FourCCText(format);
    }
    std::vector<std::string> names{"stale"};
    EXPECT_FALSE(store_.ListJobs(film::kB645, "Custom", names, true));
    // A failed listing must empty the list, so a caller never shows names from an earlier one.
    EXPECT_TRUE(names.empty());

    // A file name taken by a job of another stored name.
    std::ofstream(Category() / "Foo.690") << "<JobName><Japanese>Other</Japanese></JobName>" << Settings("<inputRes>300</inputRes>");
    // The name stored in the file identifies a job, not the file name. Foo.690 holds "Other", so a
    // job "Foo" has to move on to Foo_1.690.
    EXPECT_EQ(store_.MakeJobPath(film::kB690, "Custom", "Foo"), Category() / "Foo_1.690");
    ASSERT_TRUE(store_.WriteJob(film::kB690, "Custom", "Foo", area, false));
    EXPECT_TRUE(fs::exists(Category() / "Foo_1.690"));
    // Once saved, "Foo" is found in its own file again, so the next save overwrites it and does
    // not go on to a further number.
    EXPECT_EQ(store_.MakeJobPath(film::kB690, "Custom", "Foo"), Category() / "Foo_1.690");
    EXPECT_EQ(store_.MakeJobPath(film::kB690, "Custom", "Other"), Category() / "Foo.690");

    std::string date, time;
    ASSERT_TRUE(store_.GetJobTime(film::kB690, "Custom", "A", date, time));
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}/\d\d/\d\d)"))) << date;
    // The hour is padded with a blank, not a zero, as in " 9:05:07".
    EXPECT_TRUE(std::regex_match(time, std::regex(R"([ 12]\d:\d\d:\d\d)"))) << time;
    EXPECT_FALSE(store_.GetJobTime(film::kB690, "Custom", "missing", date, time));
    // Both strings held a valid date and time from the call before, so this shows that a failure
    // clears them.
    EXPECT_EQ(date + time, "");

    EXPECT_FALSE(store_.DeleteJob(film::kB690, "Custom", "missing"));
    EXPECT_TRUE(store_.DeleteJob(film::kB690, "Custom", "A"));
    EXPECT_FALSE(store_.JobExists(film::kB690, "Custom", "A"));
    EXPECT_FALSE(store_.DeleteJob(film::kB690, "Custom", "A"));
}

TEST_F(JobStoreTest, ListsByDateNewestFirstOrByName) {
    const auto now = fs::file_time_type::clock::now();
    int age = 0;
    for (const char* name : {"B", "C", "A"}) {  // A newest, B oldest
        ASSERT_TRUE(store_.WriteJob(film::kB690, "Screen", name, JobArea(), false));
        // Sets the ages explicitly, since files written in quick succession could carry equal
        // times. B gets 10 hours, C 9 and A 8, so newest first is A, C, B, which differs from both
        // the saving order and the order by name.
        fs::last_write_time(store_.MakeJobPath(film::kB690, "Screen", name), now - std::chrono::hours(10 - age++));
    }
    std::vector<std::string> names;
    ASSERT_TRUE(store_.ListJobs(film::kB690, "Screen", names, true));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "C", "B"}));
    // The order is a setting of the store: the same ListJobs call now sorts by name.
    store_.SortByName();
    ASSERT_TRUE(store_.ListJobs(film::kB690, "Screen", names, true));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
    ASSERT_TRUE(store_.ListJobs(film::kB690, "Screen", names, false));
    // Without the sorting flag no order is promised, so the names are sorted here before
    // comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(JobStoreTest, JobNamesNeverLeaveTheCategoryFolder) {
    for (const char* bad : {"", ".", "..", "../escape", "sub/x", "a\\b"}) {
        EXPECT_FALSE(store_.WriteJob(film::kB690, "Custom", bad, JobArea(), false)) << bad;
        // An empty path is how a refused name is reported, so callers must test for it before
        // using the path.
        EXPECT_TRUE(store_.MakeJobPath(film::kB690, "Custom", bad).empty()) << bad;
    }
    EXPECT_FALSE(store_.WriteJob(film::kB690, "../Custom", "x", JobArea(), false));
    // The place where "../escape" would have landed, one level above the category.
    EXPECT_FALSE(fs::exists(store_.JobFolder() / "escape.690"));
    // Counts recursively: the ten category folders and nothing else, so no refused save left a
    // file behind.
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(store_.JobFolder()), fs::recursive_directory_iterator()), 10);
}

TEST_F(JobStoreTest, AFailedSaveKeepsTheEarlierJob) {
    ASSERT_TRUE(store_.WriteJob(film::kB690, "Custom", "keep", JobArea(), false));
    {
        // A job's text is longer than 100 bytes, so the save fails while writing. The limit ends
        // with this block, before the checks that follow.
        const testing::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.active());
        // Saves different values, so any damage to the earlier file would show when it is read
        // back.
        EXPECT_FALSE(store_.WriteJob(film::kB690, "Custom", "keep", OtherJobArea(), false));
    }
    CScanArea read = OtherJobArea();
    ASSERT_TRUE(store_.ReadJob(film::kB690, "Custom", "keep", read));
    EXPECT_EQ(read, JobArea());
    // The failed save must not leave a partial file beside the kept one.
    EXPECT_EQ(std::distance(fs::directory_iterator(Category()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace pexora::core
