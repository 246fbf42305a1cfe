// The kit bindings against the real kit libraries in lib/, and against a kit that lacks an
// entry point.
#include <gtest/gtest.h>

#include "platform/module.h"
#include "scanlib/core/kits/kit_bindings.h"

namespace pexora::scanlib {
namespace {

// Checks which kit libraries each model number gets, that releasing a binding empties it, and how
// a failed bind leaves it. A bind call reports success separately from bound(), because a model
// may need no defect-correction library at all. The tests inspect module() and api() before
// release(), since both belong to the loaded library.
TEST(KitBindings, EachModelBindsItsKitsAndGetsAnEngine) {
    struct Case { std::int32_t model; bool iceLibrary; const char* rocGemFile; };
    for (const Case c : {Case{3, false, "libDRAGLib.so"}, Case{8, true, "libDRAGTVN002.so"},
                         Case{9, true, "libDRAGTVN002.so"}}) {
        SCOPED_TRACE(c.model);
        IceKitBinding ice;
        ASSERT_TRUE(bindIceKit(c.model, ice));
        EXPECT_EQ(ice.bound(), c.iceLibrary);
        // Model 3 binds successfully yet has no library, so callers have to tell this case from a
        // failure by needsNoKit().
        EXPECT_EQ(ice.needsNoKit(), !c.iceLibrary);
        if (c.iceLibrary) {
            EXPECT_EQ(ice.module().path().filename(), "libDICETVN003.so");
            EXPECT_NE(ice.api().needOutputBuff, nullptr);
        }
        RocGemKitBinding rocGem;
        ASSERT_TRUE(bindRocGemKit(c.model, rocGem));
        EXPECT_TRUE(rocGem.bound());
        EXPECT_EQ(rocGem.module().path().filename(), c.rocGemFile);
        EXPECT_NE(rocGem.api().setAvailableInputRow, nullptr);

        rocGem.release();
        EXPECT_FALSE(rocGem.bound());
        EXPECT_FALSE(static_cast<bool>(rocGem.module()));
    }
}

TEST(KitBindings, ModelsWithoutKitsFail) {
    for (const std::int32_t model : {0, 4, 5, 6, 7}) {
        IceKitBinding ice;
        RocGemKitBinding rocGem;
        EXPECT_FALSE(bindIceKit(model, ice)) << model;
        EXPECT_FALSE(bindRocGemKit(model, rocGem)) << model;
        // With no kit for the model no library is opened, unlike the incomplete kit below, whose
        // module stays loaded after the failed bind.
        EXPECT_FALSE(static_cast<bool>(rocGem.module()));
    }
}

TEST(KitBindings, AKitWithoutOneEntryPointIsNeverStartedAndIsFreed) {
    IceKitBinding ice;
    EXPECT_FALSE(bindIceKit(8, ice, "PxScanlibIncompleteDice"));
    ASSERT_TRUE(static_cast<bool>(ice.module())) << "the file itself was found";
    using Counter = std::int32_t (*)();
    // The counter lives inside the kit, so it has to be looked up and called before release()
    // unloads the library.
    const auto loads = ice.module().bind<Counter>("PxIncompleteKitLoads");
    ASSERT_NE(loads, nullptr);
    EXPECT_EQ(loads(), 0) << "an incomplete kit is not started";
    ice.release();
    EXPECT_FALSE(static_cast<bool>(ice.module()));
    EXPECT_FALSE(ice.bound());

    // The released binding is used again here, this time with a name for which there is no file.
    EXPECT_FALSE(bindIceKit(9, ice, "PxScanlibNoSuchKit"));
}

} // namespace
} // namespace pexora::scanlib
