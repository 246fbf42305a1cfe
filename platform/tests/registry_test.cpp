/*
 * Checks a registry kept as a text file: parsing, lookup, listing of keys, writing back and
 * saving, along with the environment variables that choose its place. Most lookups run on one
 * sample text that mixes good sections with malformed lines, so each expectation depends on how
 * that text is laid out. Later tests build a store with set(), turn it into text and parse it
 * again, which ties the writer to the parser. The last ones read a win.ini through profile
 * functions that fall back to the caller's default.
 */
#include "platform/registry.h"
#include "platform/user_folders.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace pexora::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// The sample writes this key once with the long root name, for 0000, and once with HKLM, for 0001,
// so lookups from here work only if both spellings mean the same root.
constexpr const char* kClassKey =
    "HKLM\\System\\CurrentControlSet\\Control\\Class\\{6bdd1fc6-810f-11d0-bec7-08002be2092f}";

// Begins with a byte-order mark, as some editors write.
const char* kSample = "\xEF\xBB\xBF" R"([HKLM\SOFTWARE\First]
"Value"="after the mark"
[]
"Orphan"="under an empty section header is ignored"
; registry of a test machine

[HKLM\SOFTWARE\TAVENOR\PexoraScan]
"HomePath"="/home/user/.local/share/PexoraScan"
PlatformVersion = 5.1
"CheckFirmVersion"=dword:00000001
# a comment
"Padded"="  two spaces  "
"Quote"="say "cheese""
"Empty"=""

[HKLM\SOFTWARE\TAVENOR\PexoraScan\Devices]
"\\.\Scanner0"="sim:model8?holder=strip&frames=6"

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Class\{6bdd1fc6-810f-11d0-bec7-08002be2092f}\0000]
"MatchingDeviceId"="scsi\tavenor_#7145___________"
"CreateFileName"="\\.\Scanner0"
[HKLM\System\CurrentControlSet\Control\Class\{6bdd1fc6-810f-11d0-bec7-08002be2092f}\0001\Settings]
"Port"=dword:0000000A

; malformed lines, each skipped
[HKLM\Broken
"Lost"="belongs to no key"
[HKLM\Bad values]
no equals sign here
"Unclosed=1
"Tail"="no closing quote
"TooLong"=dword:123456789
"NotHex"=dword:12g4
=nameless
"Good"=dword:ffffffff
)";

TEST(KeyStore, ReadsStringsAndDwordsCaseInsensitively) {
    KeyStore reg = KeyStore::parse(kSample);
    const std::string product(kProductKey);

    EXPECT_EQ(reg.string(product, "HomePath"), "/home/user/.local/share/PexoraScan");
    EXPECT_EQ(reg.string("hklm\\software\\tavenor\\pexorascan", "homepath"), "/home/user/.local/share/PexoraScan");
    // The long root name and the closing backslash are both reduced away, so this is the same key
    // as kProductKey.
    EXPECT_EQ(reg.string("HKEY_LOCAL_MACHINE\\SOFTWARE\\TAVENOR\\PexoraScan\\", "HomePath"),
              "/home/user/.local/share/PexoraScan");
    // The line has no quotes and has spaces around the equals sign; without quotes the name and
    // value are trimmed.
    EXPECT_EQ(reg.string(product, "PlatformVersion"), "5.1");
    EXPECT_EQ(reg.dword(product, "CHECKFIRMVERSION"), 1u);
    // Inside quotes the spaces belong to the value.
    EXPECT_EQ(reg.string(product, "Padded"), "  two spaces  ");
    // Just the outer pair of quotes is removed, so the value runs to the last quote on the line
    // and not to the next one.
    EXPECT_EQ(reg.string(product, "Quote"), "say \"cheese\"");
    EXPECT_EQ(reg.string(product, "Empty"), "");
    // Backslashes in quoted text are not escapes.
    EXPECT_EQ(reg.string(kDevicesKey, "\\\\.\\Scanner0"), "sim:model8?holder=strip&frames=6");
    EXPECT_EQ(reg.string(std::string(kClassKey) + "\\0000", "CreateFileName"), "\\\\.\\Scanner0");
    // The digits after dword: are hexadecimal, so 0000000A is 10.
    EXPECT_EQ(reg.dword(std::string(kClassKey) + "\\0001\\Settings", "Port"), 10u);
    // The byte-order mark stands right before this first header; if it were not skipped, the line
    // would not begin with a bracket and the section would be lost.
    EXPECT_EQ(reg.string("HKLM\\SOFTWARE\\First", "Value"), "after the mark");
}

TEST(KeyStore, MissingOrMistypedValuesAndMalformedLinesGiveNothing) {
    KeyStore reg = KeyStore::parse(kSample);
    const std::string product(kProductKey);

    EXPECT_EQ(reg.string(product, "NoSuchValue"), std::nullopt);
    EXPECT_EQ(reg.string("HKLM\\SOFTWARE\\Nobody", "HomePath"), std::nullopt);
    // Types are not converted in either direction: text asked for as a number gives nothing, and
    // so does a number asked for as text.
    EXPECT_EQ(reg.dword(product, "HomePath"), std::nullopt);  // a string is not a dword
    EXPECT_EQ(reg.string(product, "CheckFirmVersion"), std::nullopt);
    EXPECT_EQ(reg.string("HKLM\\SOFTWARE\\First", "Orphan"), std::nullopt); // not a value line
    // The header without a name closes the First section, and the line below it goes neither to
    // that section nor to the product section that follows.
    EXPECT_EQ(reg.string(product, "Orphan"), std::nullopt);
    // A header without its closing bracket creates no key.
    EXPECT_FALSE(reg.hasKey("HKLM\\Broken"));
    // Of the seven lines under this header one survives. The others lack an equals sign, a closing
    // quote or a name, or have a bad number: nine hex digits do not fit in 32 bits, and g is not a
    // hex digit. A bad line is dropped alone and parsing goes on.
    EXPECT_EQ(reg.valueNames("HKLM\\Bad values"), std::vector<std::string>{"Good"});
    // The largest value is an ordinary one, so absence has to be told by the optional and not by a
    // reserved number.
    EXPECT_EQ(reg.dword("HKLM\\Bad values", "Good"), 0xFFFFFFFFu);
    // Names come in the order of the file and in its spelling, not sorted.
    EXPECT_EQ(reg.valueNames(product),
              (std::vector<std::string>{"HomePath", "PlatformVersion", "CheckFirmVersion", "Padded", "Quote", "Empty"}));
}

TEST(KeyStore, EnumeratesDirectSubkeysIncludingImplicitOnes) {
    KeyStore reg = KeyStore::parse(kSample);

    // No section is headed 0001 itself; it is found through 0001\Settings.
    EXPECT_EQ(reg.subkeys(kClassKey), (std::vector<std::string>{"0000", "0001"}));
    EXPECT_EQ(reg.subkeys(std::string(kClassKey) + "\\0001"), std::vector<std::string>{"Settings"});
    // The search ignores case, but the name returned keeps the spelling of the file.
    EXPECT_EQ(reg.subkeys("hklm\\software\\tavenor"), std::vector<std::string>{"PexoraScan"});
    EXPECT_EQ(reg.subkeys("HKLM\\SOFTWARE"), (std::vector<std::string>{"First", "TAVENOR"}));
    // SOFTWARE heads several sections and is listed once, at its first appearance. Broken is not
    // listed because its header was malformed.
    EXPECT_EQ(reg.subkeys("HKLM"), (std::vector<std::string>{"SOFTWARE", "System", "Bad values"}));
    // The key exists and has values, but no section lies below it.
    EXPECT_TRUE(reg.subkeys(std::string(kClassKey) + "\\0000").empty());
    // A key that only exists as a parent of a section is still a key.
    EXPECT_TRUE(reg.hasKey(std::string(kClassKey) + "\\0001"));
    EXPECT_TRUE(reg.hasKey("HKLM\\SYSTEM\\CurrentControlSet"));
    // A key matches by whole path parts, so the beginning of CurrentControlSet is not a key.
    EXPECT_FALSE(reg.hasKey("HKLM\\SYSTEM\\CurrentControl"));
}

TEST(KeyStore, WhatItWritesReadsBackTheSame) {
    KeyStore reg;
    // The semicolon and the brackets would mean a comment or a header at the start of a line;
    // inside a quoted value they are plain text.
    ASSERT_TRUE(reg.set(kProductKey, "HomePath", std::string("/data/Pexora Scan; [1]")));
    // The value ends in a backslash, right before the closing quote. Reading it back works only
    // because backslashes are not escapes.
    ASSERT_TRUE(reg.set(kProductKey, "Quoted", std::string("\"a\" = \\b\\")));
    ASSERT_TRUE(reg.set(kProductKey, "Zero", std::uint32_t{0}));
    ASSERT_TRUE(reg.set(kDevicesKey, "\\\\.\\Scanner0", std::string("sim:model8?holder=strip&frames=6")));
    // Replaces the value of HomePath instead of adding a second one, which the count of 4 at the
    // end confirms.
    ASSERT_TRUE(reg.set(kProductKey, "homepath", std::string("/replaced"))); // same name, other case
    // When this is read back, the name must end at its closing quote and not at the first equals
    // sign.
    ASSERT_TRUE(reg.set(kProductKey, "Name=With=Equals", std::string("x")));

    KeyStore back = KeyStore::parse(reg.serialise());
    // Comparing the whole text also covers the order of keys and values, which the single lookups
    // below do not.
    EXPECT_EQ(back.serialise(), reg.serialise());
    EXPECT_EQ(back.string(kProductKey, "HomePath"), "/replaced");
    EXPECT_EQ(back.string(kProductKey, "Quoted"), "\"a\" = \\b\\");
    EXPECT_EQ(back.dword(kProductKey, "Zero"), 0u);
    EXPECT_EQ(back.string(kProductKey, "Name=With=Equals"), "x");
    EXPECT_EQ(back.string(kDevicesKey, "\\\\.\\Scanner0"), "sim:model8?holder=strip&frames=6");
    EXPECT_EQ(back.valueNames(kProductKey).size(), 4u);
}

TEST(KeyStore, RefusesWhatTheFileCouldNotGiveBack) {
    KeyStore reg;
    // Taken before the refused calls, to show at the end that none of them left even an empty
    // section behind.
    const std::string before = reg.serialise();
    // The format has one value per line and no escapes, so a line break could not be read back.
    EXPECT_FALSE(reg.set(kProductKey, "Name", std::string("two\nlines")));
    EXPECT_FALSE(reg.set(kProductKey, "Two\nLines", std::string("x")));
    // A quote is allowed in a value, as the test above shows, but in a name it would be confused
    // with the closing quote.
    EXPECT_FALSE(reg.set(kProductKey, "Has\"Quote", std::string("x")));
    // Spaces at the edge are refused in a name although quoted values keep theirs.
    EXPECT_FALSE(reg.set(kProductKey, " Padded", std::string("x")));
    // Brackets in a key would clash with those that enclose the section header.
    EXPECT_FALSE(reg.set("HKLM\\[Odd]", "Name", std::string("x")));
    EXPECT_FALSE(reg.set("", "Name", std::string("x")));
    EXPECT_FALSE(reg.set(kProductKey, "", std::string("x")));
    EXPECT_EQ(reg.serialise(), before);
}

TEST(KeyStore, SaveReplacesTheFileAtomicallyAndKeepsItOnFailure) {
    TempDir dir;
    const auto file = dir / "config/PexoraScan/registry.ini"; // folders are created
    KeyStore reg;
    reg.set(kProductKey, "HomePath", std::string("/first"));
    ASSERT_TRUE(reg.save(file));
    // The second save meets an existing file, so both creating and replacing are covered; the load
    // below reads the file afresh and must see the later value.
    reg.set(kProductKey, "HomePath", std::string("/second"));
    ASSERT_TRUE(reg.save(file));
    EXPECT_EQ(KeyStore::load(file).string(kProductKey, "HomePath"), "/second");
    // Nothing but the file itself is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1);

    // A target that cannot be replaced stays as it was and no temporary file is left behind.
    std::filesystem::create_directory(dir / "occupied");
    // A file cannot be renamed over a folder, so saving to this path has to fail, and what the
    // folder holds must survive.
    testing::writeFile(dir / "occupied/keep.txt", "keep");
    EXPECT_FALSE(reg.save(dir / "occupied"));
    EXPECT_EQ(testing::readFile(dir / "occupied/keep.txt"), "keep");
    entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2); // config and occupied
}

TEST(KeyStore, MissingFileIsAnEmptyStore) {
    TempDir dir;
    // A missing file is not reported as an error; the caller simply gets a store in which lookups
    // find nothing.
    KeyStore reg = KeyStore::load(dir / "absent.ini");
    EXPECT_FALSE(reg.hasKey(kProductKey));
    EXPECT_TRUE(reg.subkeys("HKLM").empty());
}

TEST(RegistryLocation, EnvironmentChoosesTheFiles) {
    TempDir dir;
    // Fallback paths are built from HOME, so pointing it at the temporary folder keeps the save at
    // the end out of the user's real configuration.
    ScopedEnv home("HOME", dir.path().c_str());
    {
        // These two variables name the complete file, so nothing is appended to them.
        ScopedEnv reg("PEXORA_REGISTRY", "/etc/pexora/reg.ini");
        ScopedEnv ini("PEXORA_WININI", "/etc/pexora/win.ini");
        EXPECT_EQ(registryFile(), "/etc/pexora/reg.ini");
        EXPECT_EQ(winIniFile(), "/etc/pexora/win.ini");
    }
    // Null takes both overrides out of play for the rest of the test, so the folder rules below
    // can be seen.
    ScopedEnv reg("PEXORA_REGISTRY", nullptr);
    ScopedEnv ini("PEXORA_WININI", nullptr);
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/xdg/config");
        EXPECT_EQ(registryFile(), "/xdg/config/PexoraScan/registry.ini");
        EXPECT_EQ(winIniFile(), "/xdg/config/PexoraScan/win.ini");
    }
    {
        // The XDG base directory rules call for absolute paths, so a relative one is ignored and
        // the place under HOME is used.
        ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
        EXPECT_EQ(registryFile(), dir.path() / ".config/PexoraScan/registry.ini");
    }
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(winIniFile(), dir.path() / ".config/PexoraScan/win.ini");
    {
        ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
        EXPECT_EQ(userDataFolder(), "/xdg/data");
    }
    ScopedEnv data("XDG_DATA_HOME", "");
    EXPECT_EQ(userDataFolder(), dir.path() / ".local/share");

    KeyStore written;
    written.set(kProductKey, "HomePath", std::string("/from/default/place"));
    // With the overrides gone this path lies under dir. openRegistry() must find the same file by
    // itself, which ties the default location to both saving and loading.
    ASSERT_TRUE(written.save(registryFile()));
    EXPECT_EQ(openRegistry().string(kProductKey, "HomePath"), "/from/default/place");
}

TEST(ProfileReads, WindowsMeaningOfNumbersAndDefaults) {
    TempDir dir;
    ScopedEnv ini("PEXORA_WININI", (dir / "win.ini").c_str());
    testing::writeFile(dir / "win.ini",
                       "[CALI_INFO]\n"
                       "CheckFirmVersion=0\n"
                       "Spaced=  12 apples\n"
                       "Negative=-3\n"
                       "Word=abc\n"
                       "Dword=dword:00000005\n"
                       "Huge=99999999999\n"
                       "HugeNegative=-99999999999\n"
                       "Plus=+8\n"
                       "TwoSigns=+-5\n"
                       "OtherTwoSigns=-+5\n"
                       "SignAlone=-\n"
                       "Text=hello\n");
    // The default passed for each key is 7, a value that no readable entry has, so a 7 shows that
    // the default was used.
    struct Case { const char* key; int expected; };
    // Leading spaces are skipped and reading stops at the first character that is not a digit, so
    // "  12 apples" gives 12. Numbers too big for an int are held at its limits. The lowest one is
    // written as -2147483647 - 1 because 2147483648 does not fit in an int.
    const Case cases[] = {
        {"CheckFirmVersion", 0}, {"checkfirmversion", 0}, {"Spaced", 12}, {"Negative", -3},
        {"Word", 7}, {"Dword", 5}, {"Huge", 2147483647}, {"HugeNegative", -2147483647 - 1}, {"Missing", 7},
        // One optional sign, then digits; anything else is no number.
        {"Plus", 8}, {"TwoSigns", 7}, {"OtherTwoSigns", 7}, {"SignAlone", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(getProfileInt("CALI_INFO", c.key, 7), c.expected) << c.key;
    // The default of 1 differs from the stored 0, so the section was found in spite of the other
    // case; the next line gets 1 because its section does not exist.
    EXPECT_EQ(getProfileInt("cali_info", "CheckFirmVersion", 1), 0);
    EXPECT_EQ(getProfileInt("NO_SECTION", "CheckFirmVersion", 1), 1);

    EXPECT_EQ(getProfileString("CALI_INFO", "Text", "dflt"), "hello");
    // Here a dword does come back as text, in decimal, unlike KeyStore::string(), which gives
    // nothing for one.
    EXPECT_EQ(getProfileString("CALI_INFO", "Dword", "dflt"), "5");
    EXPECT_EQ(getProfileString("CALI_INFO", "Missing", "dflt"), "dflt");

    // No file at all: every read gives its default.
    ScopedEnv none("PEXORA_WININI", (dir / "absent.ini").c_str());
    // The file was chosen anew from the variable for this call; a path or content remembered from
    // the reads above would give 0.
    EXPECT_EQ(getProfileInt("CALI_INFO", "CheckFirmVersion", 1), 1);
}

} // namespace
} // namespace pexora::platform
