/*
 * Checks loading shared libraries by module name or by path, binding their functions and reading
 * their resources. It relies on two small test modules in the library folder: both answer with
 * their own name, and only alpha has PxAdd and resources. The name each module returns tells which
 * file was really loaded, which matters where a decoy lies in the current folder. Failures give an
 * empty Module with an error text, and lookups on it give null.
 */
#include "platform/module.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace pexora::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using NameFn = const char* (*)();
using AddFn = int (*)(int, int);

// Runs the test body with another current folder and restores the old one.
class InFolder {
public:
    // The old folder is saved before the switch, since old_ is initialised before the body runs.
    // The current folder belongs to the whole process, so the destructor must put it back even
    // when an ASSERT leaves the test early.
    explicit InFolder(const fs::path& folder) : old_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

TEST(ModuleName, MapsToTheSharedLibraryFileName) {
    // The .dll ending is dropped in either case and "lib" and ".so" are put around the rest. A
    // name with a slash or backslash, or with nothing left before the ending, gives no file name,
    // so a module name cannot lead out of the library folder.
    struct Case { const char* name; const char* file; };
    const Case cases[] = {
        {"QFSLib.dll", "libQFSLib.so"}, {"DICETVN003.DLL", "libDICETVN003.so"}, {"QCMLPQ", "libQCMLPQ.so"},
        {"sub/QFSLib.dll", ""},         {"..\\QFSLib.dll", ""},                {".dll", ""},
        {"", ""},                        {"..", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(sharedLibraryFileName(c.name), c.file) << c.name;
}

TEST(Module, LibraryFolderIsBesideTheProgramFolder) {
    // Holds only when the test program itself is placed in a folder called bin, with the modules
    // in lib next to it.
    EXPECT_EQ(executableFolder().filename(), "bin");
    EXPECT_EQ(libraryFolder(), (executableFolder().parent_path() / "lib"));
}

TEST(Module, LoadsByNameAndBindsByName) {
    // Both spellings must end at the same file, with or without the ending.
    for (const char* name : {"PxTestAlpha.dll", "PxTestAlpha"}) {
        Module alpha = Module::load(name);
        ASSERT_TRUE(alpha) << alpha.error();
        EXPECT_EQ(alpha.path(), libraryFolder() / "libPxTestAlpha.so");
        auto moduleName = alpha.bind<NameFn>("PxModuleName");
        auto add = alpha.bind<AddFn>("PxAdd");
        ASSERT_TRUE(moduleName && add);
        EXPECT_STREQ(moduleName(), "alpha");
        EXPECT_EQ(add(2, 40), 42);
    }
    Module beta = Module::load("PxTestBeta.dll");
    ASSERT_TRUE(beta);
    EXPECT_STREQ(beta.bind<NameFn>("PxModuleName")(), "beta");
}

TEST(Module, MissingModulesAndEntryPointsGiveNull) {
    Module none = Module::load("NoSuchModule.dll");
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.error().empty());
    EXPECT_EQ(none.symbol("PxModuleName"), nullptr);

    Module beta = Module::load("PxTestBeta.dll");
    ASSERT_TRUE(beta);
    // Beta is loaded properly but has no PxAdd, so a missing function gives null without making
    // the module invalid.
    EXPECT_EQ(beta.symbol("PxAdd"), nullptr);
    EXPECT_EQ(beta.symbol(nullptr), nullptr);

}

TEST(Module, IgnoresTheCurrentFolder) {
    TempDir dir;
    // The current folder holds beta under alpha's name and a module found nowhere else.
    fs::copy_file(libraryFolder() / "libPxTestBeta.so", dir / "libPxTestAlpha.so");
    fs::copy_file(libraryFolder() / "libPxTestBeta.so", dir / "libPxOnlyHere.so");
    // Declared after dir and therefore destroyed first, so the process has left the folder before
    // dir goes away.
    InFolder inDir(dir.path());

    EXPECT_FALSE(Module::load("PxOnlyHere.dll"));
    Module alpha = Module::load("PxTestAlpha.dll");
    ASSERT_TRUE(alpha);
    // The decoy would answer "beta" here.
    EXPECT_STREQ(alpha.bind<NameFn>("PxModuleName")(), "alpha");
    // An explicit relative path means that very file, not a search.
    Module here = Module::loadFile("libPxOnlyHere.so");
    ASSERT_TRUE(here) << here.error();
    // The path is reported resolved against the current folder, so it still names the right file
    // after the folder is switched back.
    EXPECT_EQ(here.path(), dir / "libPxOnlyHere.so");
    EXPECT_FALSE(Module::loadFile("libPxTestBeta.so")); // in lib/, but not here
    EXPECT_FALSE(Module::loadFile(""));
}

TEST(Module, LoadsPlugInsByPathAndMovesOwnership) {
    TempDir dir;
    // loadFile takes the path as it stands: the .gex ending is kept and no "lib" or ".so" is
    // added.
    fs::copy_file(libraryFolder() / "libPxTestAlpha.so", dir / "ALPHA.gex");
    Module plugIn = Module::loadFile(dir / "ALPHA.gex");
    ASSERT_TRUE(plugIn) << plugIn.error();

    Module moved = std::move(plugIn);
    EXPECT_FALSE(plugIn); // NOLINT(bugprone-use-after-move): the moved-from handle is empty
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved.bind<AddFn>("PxAdd")(1, 2), 3);
    Module other = Module::load("PxTestBeta.dll");
    other = std::move(moved); // beta is unloaded, alpha taken over
    EXPECT_EQ(other.path(), dir / "ALPHA.gex");
    other.reset();
    EXPECT_FALSE(other);
    EXPECT_EQ(other.symbol("PxAdd"), nullptr);
}

TEST(ModuleResources, FoundMissingAndAbsent) {
    Module alpha = Module::load("PxTestAlpha.dll");
    ASSERT_TRUE(alpha);
    auto info = findResource(alpha, "EXPORTINFO", 1000);
    ASSERT_EQ(info.size(), 7u);
    EXPECT_EQ(info[0], 'J');
    EXPECT_EQ(info[6], 3);
    // A null data() is the sign that nothing was found, both for an unknown id and for an unknown
    // type.
    EXPECT_EQ(findResource(alpha, "EXPORTINFO", 1001).data(), nullptr);
    EXPECT_EQ(findResource(alpha, "OTHER", 1000).data(), nullptr);
    EXPECT_EQ(loadString(alpha, 2000), "Alpha module");
    // A string longer than the first buffer comes back whole.
    std::string longText = loadString(alpha, 2001);
    // Four rows of 70 digits plus "end" make 283; checking the tail from 280 shows that nothing
    // was cut off.
    EXPECT_EQ(longText.size(), 283u);
    EXPECT_EQ(longText.substr(280), "end");
    EXPECT_EQ(loadString(alpha, 2002), "");

    // A module without the lookup functions has no resources; neither has an empty handle.
    Module beta = Module::load("PxTestBeta.dll");
    EXPECT_EQ(findResource(beta, "EXPORTINFO", 1000).data(), nullptr);
    EXPECT_EQ(loadString(beta, 2000), "");
    EXPECT_EQ(loadString(Module{}, 2000), "");
}

} // namespace
} // namespace pexora::platform
