/*
 * Runs the built set-up program as a separate process and checks what it leaves on disk and
 * prints. Each test gets a temporary folder, and the environment points the program's home, data
 * and configuration folders into it, so the real ones stay out of play. The tests prepare files or
 * a registry first, run the program, then read the registry back through KeyStore. Running it
 * twice and comparing contents and modification times shows that a repeated set-up rewrites
 * nothing.
 */
#include "platform/registry.h"

#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace pexora {
namespace {

namespace fs = std::filesystem;
using platform::KeyStore;
using testing::ScopedEnv;
using testing::TempDir;

// On an empty registry the first free subkey is 0000, so the default device must appear there.
constexpr const char* kClassEntry =
    "HKLM\\System\\CurrentControlSet\\Control\\Class\\{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\0000";

struct ProgramRun {
    // Stays -1 until a run fills it in, so it cannot pass for a success.
    int status = -1;
    std::string output;
};

// Runs the real set-up program with the environment of the test.
ProgramRun runSetup(const std::string& arguments) {
    // 2>&1 joins the error stream to the output, so that tests can search messages and usage text
    // in one string.
    const auto run = testing::runCommand(std::string(PEXORA_SETUP_PROGRAM) + " " + arguments + " 2>&1");
    return {run.exitCode, run.out};
}

// A machine of its own: data, configuration and home folders in a temporary folder.
class SetupTest : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in order of declaration, and those below
    // take their paths from root.
    TempDir root;
    ScopedEnv home{"HOME", root.path().c_str()};
    ScopedEnv data{"XDG_DATA_HOME", (root / "data").c_str()};
    ScopedEnv config{"XDG_CONFIG_HOME", (root / "config").c_str()};
    // A PEXORA_REGISTRY inherited from the shell would send the program to another file than the
    // registryFile read by the tests.
    ScopedEnv registry{"PEXORA_REGISTRY", nullptr};
    fs::path registryFile = root / "config/PexoraScan/registry.ini";
    fs::path plugIns = root / "built-plugins";

    void SetUp() override {
        fs::create_directories(plugIns);
        testing::writeFile(plugIns / "JPEG.gex", "jpeg plug-in");
        // The upper-case extension checks that plug-ins are recognised whatever their case;
        // notes.txt checks that other files are left out.
        testing::writeFile(plugIns / "TIFF.GEX", "tiff plug-in");
        testing::writeFile(plugIns / "notes.txt", "not a plug-in");
    }
};

TEST_F(SetupTest, FreshMachineGetsTheLayoutAndTheEmbeddedDefaultAndASecondRunChangesNothing) {
    ProgramRun first = runSetup("--plugins " + plugIns.string());
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string written = testing::readFile(registryFile);
    // Both text and time are kept, since a rewrite with the same text would show only in the time.
    const auto stamp = fs::last_write_time(registryFile);

    const fs::path home = root / "data/PexoraScan";
    KeyStore reg = KeyStore::load(registryFile);
    EXPECT_EQ(reg.string(platform::kProductKey, "HomePath"), home.string());
    EXPECT_EQ(reg.string(platform::kProductKey, "PlatformVersion"), "5.1");
    // Compares the whole list, so an additional device would fail too.
    EXPECT_EQ(reg.valueNames(platform::kDevicesKey), std::vector<std::string>{"\\\\.\\Scanner0"});
    EXPECT_EQ(reg.string(platform::kDevicesKey, "\\\\.\\Scanner0"), "sim:model8?holder=strip&frames=6");
    EXPECT_EQ(reg.string(kClassEntry, "MatchingDeviceId"), "scsi\\tavenor_#7145___________");
    EXPECT_EQ(reg.string(kClassEntry, "CreateFileName"), "\\\\.\\Scanner0");

    // A sample of the layout that touches each of the six model folders at least once, along with
    // the two folders directly under home.
    for (const char* folder : {"Exporter", "Help", "PQ_Brindle/Prefs", "PQ_Orvale/Profile", "PQ_Kestrel/Job/Default",
                               "PQ_Sorrel2/Job/Custom", "PQ_BrindlePRO/Job/Ink-Jet&Dye-SubPrinter",
                               "PQ_BrindlePRO/Profile", "PQ_Kestrel2/Prefs/Velto", "PQ_Kestrel2/Job/Velto"})
        EXPECT_TRUE(fs::is_directory(home / folder)) << folder;
    EXPECT_EQ(testing::readFile(home / "Exporter/JPEG.gex"), "jpeg plug-in");
    EXPECT_EQ(testing::readFile(home / "Exporter/TIFF.GEX"), "tiff plug-in");
    EXPECT_FALSE(fs::exists(home / "Exporter/notes.txt"));

    ProgramRun second = runSetup("--plugins " + plugIns.string());
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(testing::readFile(registryFile), written);
    EXPECT_EQ(fs::last_write_time(registryFile), stamp); // not even rewritten
}

TEST_F(SetupTest, AnExistingConfigurationIsKeptAndOnlyCompleted) {
    // Lies outside the default data folder, so that a set-up which ignored the configured HomePath
    // would be noticed below.
    const fs::path ownHome = root / "elsewhere/Scans";
    KeyStore existing;
    existing.set(platform::kProductKey, "HomePath", ownHome.string());
    existing.set(platform::kProductKey, "Owner", std::string("kept"));
    // Has another path and endpoint than the default device, so the two cannot be mistaken for
    // each other.
    existing.set(platform::kDevicesKey, "\\\\.\\UsbScan0", std::string("sim:model9?holder=strip"));
    ASSERT_TRUE(existing.save(registryFile));

    ProgramRun run = runSetup("--show --plugins " + plugIns.string());
    ASSERT_EQ(run.status, 0) << run.output;

    KeyStore reg = KeyStore::load(registryFile);
    EXPECT_EQ(reg.string(platform::kProductKey, "HomePath"), ownHome.string());
    EXPECT_EQ(reg.string(platform::kProductKey, "Owner"), "kept");
    EXPECT_EQ(reg.string(platform::kProductKey, "PlatformVersion"), "5.1"); // the missing value is added
    EXPECT_EQ(reg.valueNames(platform::kDevicesKey), std::vector<std::string>{"\\\\.\\UsbScan0"});
    EXPECT_FALSE(reg.hasKey(kClassEntry)); // no default device beside a configured one
    EXPECT_TRUE(fs::is_directory(ownHome / "PQ_Kestrel2/Job/Velto"));
    // The default data folder must not appear when HomePath leads elsewhere.
    EXPECT_FALSE(fs::exists(root / "data/PexoraScan"));

    // --show tells where things are and what is configured.
    EXPECT_NE(run.output.find("HomePath: " + ownHome.string()), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Registry: " + registryFile.string()), std::string::npos);
    // Checks nesting, indentation and sorting at once: Job sorts before Prefs and Profile, and
    // ColorLaserPrinter comes first among the categories.
    EXPECT_NE(run.output.find("  PQ_Kestrel2/\n    Job/\n      ColorLaserPrinter/\n"), std::string::npos);
    EXPECT_NE(run.output.find("\\\\.\\UsbScan0 = sim:model9?holder=strip"), std::string::npos);
}

TEST_F(SetupTest, RegistryLocationFromTheEnvironmentAndBadArguments) {
    const fs::path own = root / "own-registry.ini";
    ScopedEnv override("PEXORA_REGISTRY", own.c_str());
    // Without --plugins the program looks in the Exporter folder of its own build; the run
    // succeeds even if that folder does not exist.
    ASSERT_EQ(runSetup("").status, 0);
    EXPECT_TRUE(KeyStore::load(own).hasKey(platform::kDevicesKey));
    // The default location must stay unused when the environment names a file.
    EXPECT_FALSE(fs::exists(registryFile));

    ProgramRun bad = runSetup("--frobnicate");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.output.find("usage:"), std::string::npos);
}

// Each model's Profile folder gets a scanner profile for positive and one for negative film,
// ICC version 2 input profiles that iccdump reads without a complaint; a second run keeps them,
// and a profile the user put in place is never replaced.
TEST_F(SetupTest, EachModelGetsItsScannerProfilesOnce) {
    const fs::path home = root / "data/PexoraScan";
    // Planted before the first run, at the very path where the negative film profile of this model
    // would go.
    const fs::path own = home / "PQ_Orvale/Profile/TVNP0005N.icc";
    fs::create_directories(own.parent_path());
    testing::writeFile(own, "the user's own profile");
    ProgramRun first = runSetup("--plugins " + plugIns.string());
    ASSERT_EQ(first.status, 0) << first.output;
    // The code is the file name without film letter and extension: TVNP0005, N and .icc make
    // TVNP0005N.icc.
    const struct {
        const char* folder;
        const char* code;
    } models[] = {{"PQ_Brindle", "TVNP0003"}, {"PQ_Orvale", "TVNP0005"}, {"PQ_Kestrel", "TVNP0006"},
                  {"PQ_BrindlePRO", "TVNP0008"}, {"PQ_Kestrel2", "TVNP0009"}};
    std::vector<std::pair<fs::path, fs::file_time_type>> stamps;
    for (const auto& model : models)
        for (const char* film : {"P", "N"}) {
            const fs::path profile = home / model.folder / "Profile" / (std::string(model.code) + film + ".icc");
            ASSERT_TRUE(fs::is_regular_file(profile)) << profile;
            // Recorded before the skip below, so the last loop checks the time of the user's file
            // too.
            stamps.emplace_back(profile, fs::last_write_time(profile));
            // The planted file holds plain text, which iccdump could not read as a profile.
            if (profile == own) continue;
            // Needs iccdump on the search path; without it the exit code check fails.
            const auto dump = testing::runCommand("iccdump -v 3 '" + profile.string() + "' 2>&1");
            EXPECT_EQ(dump.exitCode, 0) << dump.out;
            for (const char* expected : {"Version      = 2.", "Device Class = Input", "Color Space  = RGB",
                                         "Conn. Space  = XYZ", "'rXYZ'", "'gXYZ'", "'bXYZ'", "'rTRC'", "'wtpt'"})
                EXPECT_NE(dump.out.find(expected), std::string::npos) << profile << " lacks " << expected;
            // Leaving off the first letter matches both "Error" and "error"; "arning" below works
            // the same way.
            EXPECT_EQ(dump.out.find("rror"), std::string::npos) << dump.out;
            EXPECT_EQ(dump.out.find("arning"), std::string::npos) << dump.out;
        }
    EXPECT_EQ(testing::readFile(own), "the user's own profile");
    ProgramRun second = runSetup("--plugins " + plugIns.string());
    ASSERT_EQ(second.status, 0) << second.output;
    for (const auto& [profile, stamp] : stamps) EXPECT_EQ(fs::last_write_time(profile), stamp) << profile;
}

} // namespace
} // namespace pexora
