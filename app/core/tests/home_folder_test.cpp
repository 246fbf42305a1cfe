/*
 * Exercises how the home folder, the model folder and plain registry strings are looked up. The
 * fixture points the registry at a file inside a temporary directory through an environment
 * variable, and the tests write that file with a KeyStore before calling the lookup functions on a
 * prepared context. Several tests rewrite the file between calls on one context, so their
 * expectations hold only if a lookup sees the current contents and what exists on disk at that
 * moment.
 */
#include "app/core/core_context.h"
#include "app/core/home/home_folder.h"
#include "app/core/tests/core_fixtures.h"

#include "platform/registry.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace pexora::core {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

class HomeFolderTest : public ::testing::Test {
protected:
    // Must stay ahead of registryFile, which is built from it, and of registryEnv, which takes the
    // file's name: members are initialised in declaration order.
    TempDir root;
    fs::path registryFile = root / "registry.ini";
    ScopedEnv registryEnv{"PEXORA_REGISTRY", registryFile.c_str()};
    CoreContext context;

    void SetUp() override {
        fixtures::prepareContext(context, root / "program", 0);
    }
    // No homePath leaves the value out of the registry, while an empty string stores it as empty;
    // the tests tell the two apart. The ASSERT leaves only this helper, so a test goes on after a
    // failed save.
    void writeRegistry(const std::optional<std::string>& homePath) {
        platform::KeyStore registry;
        registry.set(platform::kProductKey, "PlatformVersion", std::string("5.1"));
        if (homePath) registry.set(platform::kProductKey, "HomePath", *homePath);
        ASSERT_TRUE(registry.save(registryFile));
    }
};

TEST_F(HomeFolderTest, HomeAndModelFolderFollowTheRegistryAndWhatExists) {
    const fs::path home = root / "home";
    struct Case {
        const char* what;
        std::optional<std::string> homePath;
        bool makeHome;
        bool makeModel;
        fs::path expectedHome;
        fs::path expectedModel;
    };
    const fs::path program = root / "program";
    // A home that is unnamed or missing sends both lookups to the program folder. An existing home
    // without the model's folder sends only the model lookup there, not to the home itself.
    const Case cases[] = {
        {"no value", std::nullopt, true, true, program, program},
        {"empty value", std::string(), true, true, program, program},
        {"home named but missing", home.string(), false, false, program, program},
        {"home only", home.string(), true, false, home, program},
        {"home and model folder", home.string(), true, true, home, home / "PQ_BrindlePRO"},
        {"trailing separator", home.string() + "/", true, true, home, home / "PQ_BrindlePRO"},
    };
    context.currentModelType = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's folders, or "home named but missing" could find a leftover.
        fs::remove_all(home);
        if (c.makeHome) fs::create_directories(home);
        if (c.makeModel) fs::create_directories(home / "PQ_BrindlePRO");
        writeRegistry(c.homePath);
        // Normalising keeps a trailing separator, and "home/" differs from "home" as a path, so
        // the last case passes only if GetHomeFolder drops it.
        EXPECT_EQ(GetHomeFolder(context).lexically_normal(), c.expectedHome.lexically_normal());
        EXPECT_EQ(GetModelFolder(context).lexically_normal(), c.expectedModel.lexically_normal());
    }
}

TEST_F(HomeFolderTest, ModelFolderNamesByModelType) {
    const fs::path home = root / "home";
    writeRegistry(home.string());
    const std::pair<std::int32_t, const char*> models[] = {
        {3, "PQ_Brindle"}, {4, "PQ_Brindle"}, {6, "PQ_Kestrel"}, {7, "PQ_Sorrel2"}, {8, "PQ_BrindlePRO"}, {9, "PQ_Kestrel2"},
    };
    for (const auto& [type, name] : models) {
        fs::create_directories(home / name);
        context.currentModelType = type;
        EXPECT_EQ(ModelNameString(context), name);
        EXPECT_EQ(GetModelFolder(context), home / name) << type;
    }
    // The type passed in wins over the context's, which is still 9 here; a type with no folder
    // name gives an empty string.
    EXPECT_EQ(ModelNameString(context, 5), "");
}

TEST_F(HomeFolderTest, MakeHomeFolderCreatesOnlyANamedMissingHome) {
    const fs::path home = root / "made-at-start";
    writeRegistry(home.string());
    MakeHomeFolder(context);
    EXPECT_TRUE(fs::is_directory(home));
    writeRegistry(std::string());
    MakeHomeFolder(context);   // nothing named, nothing made, no failure
    EXPECT_EQ(GetHomeFolder(context), context.programFolder);
}

TEST_F(HomeFolderTest, RegistryReaderTakesOnlyStringsThatFit260Bytes) {
    platform::KeyStore registry;
    const std::string key(platform::kProductKey);
    // 259 characters and the terminating zero fill exactly 260 bytes; one more character no longer
    // fits and reads as empty.
    registry.set(key, "Fits", std::string(259, 'x'));
    registry.set(key, "TooLong", std::string(260, 'x'));
    registry.set(key, "Number", std::uint32_t{7});
    registry.set(key + "\\Section", "Inner", std::string("deep"));
    ASSERT_TRUE(registry.save(registryFile));

    EXPECT_EQ(MakeRegistryKeyPath(context), "SOFTWARE\\TAVENOR\\PexoraScan");
    EXPECT_EQ(ReadRegistryString(context, 0, "Fits"), std::string(259, 'x'));
    EXPECT_EQ(ReadRegistryString(context, 0, "TooLong"), "");
    EXPECT_EQ(ReadRegistryString(context, 0, "Number"), "");
    EXPECT_EQ(ReadRegistryString(context, 0, "Missing"), "");
    // Starts non-empty to show that a failed read clears the output.
    std::string out = "stale";
    EXPECT_FALSE(ReadRegistryValue("HKLM", "SOFTWARE\\Nowhere", "Fits", out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(ReadRegistryValue("HKEY_LOCAL_MACHINE", key.substr(5) + "\\Section", "Inner", out));
    EXPECT_EQ(out, "deep");

    // A section id is appended as "<base>\<section>"; test with a table that names a section.
    StringTable strings = MainProgramStrings();
    strings.set(60000, "Section");
    CoreContext withSection(MainProgramProfile(), strings);
    // Reads the same registry file as the fixture's context; only the string table differs.
    fixtures::prepareContext(withSection, root / "program", 0);
    EXPECT_EQ(MakeRegistryKeyPath(withSection, 60000), "SOFTWARE\\TAVENOR\\PexoraScan\\Section");
    EXPECT_EQ(ReadRegistryString(withSection, 60000, "Inner"), "deep");
}

} // namespace
} // namespace pexora::core
