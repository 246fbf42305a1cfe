/*
 * Checks the film tables that SetupModelTables fills into a context's modelConfig, and the
 * first-run defaults it writes into the same context's preferences. A list of expected values, one
 * entry per model type, drives the main test, and the other tests cover a second start, lookups
 * outside the tables, a model type without tables and the easy program's profile. The tests build
 * their own CoreContext and call SetupModelTables before any lookup, because the lookups read the
 * ModelConfig that this call fills.
 */
#include "app/core/core_context.h"
#include "app/core/model/model_tables.h"

#include <gtest/gtest.h>

namespace pexora::core {
namespace {

using namespace film;
using Types = std::vector<FilmTypeId>;

// The expected content of one format slot. The order of types matters, because defaultIndex is a
// position in that list and not a film type id: {102, 103, 104, 105} with index 1 means type 103.
struct SlotExpectation {
    FilmFormatCode format;
    Types types;
    std::int32_t defaultIndex;
};

// What SetupModelTables must produce for one model type. formatCount is kept apart from
// slots.size() because the two can differ: model 6 counts 8 formats but lists only two slots.
struct ModelExpectation {
    std::int32_t modelType;
    std::int32_t scannerType;
    std::int32_t formatCount;
    std::int32_t typeCount;
    std::int32_t maxFrameCount;
    std::int32_t resolutionSetA;
    std::int32_t resolutionSetB;
    std::int32_t iceAvailable;
    std::int32_t croppedPreviews;
    std::vector<SlotExpectation> slots;   // every later slot is 'N/A ' without types
};

const Types kFour{102, 103, 104, 105};
// 107 stands before 106 on purpose. The lists are compared element by element, so sorting this one
// would make the test fail.
const Types kUni{102, 103, 104, 105, 107, 106};

std::vector<ModelExpectation> expectations() {
    const std::vector<SlotExpectation> medium{
        {kB645, kFour, 1}, {kB660, kFour, 1}, {kB670, kFour, 1}, {kB680, kFour, 1}, {kB690, kFour, 1}};
    // The slots are put together in table order, since a slot's position is its index in the
    // tables: 35mm and APS, the five medium formats, the slide feeder and the two Uni formats give
    // the 10 that model 3 expects. Model 8 has neither APS nor the slide feeder, which leaves 8.
    std::vector<SlotExpectation> model3{{k35mm, kFour, 1}, {kAps, {101, 102, 103, 104, 105}, 0}};
    model3.insert(model3.end(), medium.begin(), medium.end());
    model3.push_back({kSlideFeeder, kFour, 1});
    model3.push_back({kUniA, kUni, 1});
    model3.push_back({kUniB, kUni, 1});
    std::vector<SlotExpectation> model8{{k35mm, kFour, 1}};
    model8.insert(model8.end(), medium.begin(), medium.end());
    model8.push_back({kUniA, kUni, 1});
    model8.push_back({kUniB, kUni, 1});
    // The APS default is type 101 for both model 6 and model 9, but it is last in one list and
    // first in the other, hence index 4 here and 0 below.
    const std::vector<SlotExpectation> model6{{k35mm, kFour, 1}, {kAps, {102, 103, 104, 105, 101}, 4}};
    const std::vector<SlotExpectation> model9{{k35mm, kFour, 1}, {kAps, {101, 102, 103, 104, 105}, 0}};
    return {
        {3, 4, 10, 6, 40, 1, 0, 0, 1, model3},
        {4, 4, 10, 6, 40, 1, 0, 0, 1, model3},
        {6, 6, 8, 6, 6, 1, 0, 1, 0, model6},
        {7, 7, 8, 6, 6, 1, 0, 1, 0, model6},
        {8, 8, 8, 6, 6, 0, 1, 1, 0, model8},
        {9, 9, 2, 5, 40, 1, 0, 1, 0, model9},
    };
}

TEST(ModelTables, EachModelsFormatsTypesDefaultsAndOptions) {
    for (const auto& m : expectations()) {
        SCOPED_TRACE("model type " + std::to_string(m.modelType));
        // A new context for each model makes every pass a first run. With a shared one, the word
        // for slot 1 would still hold model 3's 0 when model 6 expects 4.
        CoreContext context;
        ASSERT_TRUE(SetupModelTables(context, m.modelType));
        const ModelConfig& config = context.modelConfig;
        EXPECT_EQ(config.ScannerType, m.scannerType);
        EXPECT_EQ(config.formatCount, m.formatCount);
        EXPECT_EQ(config.typeCount, m.typeCount);
        EXPECT_EQ(config.maxFrameCount, m.maxFrameCount);
        EXPECT_EQ(config.stripFormat35, 1);
        EXPECT_EQ(config.resolutionSetA, m.resolutionSetA);
        EXPECT_EQ(config.resolutionSetB, m.resolutionSetB);
        EXPECT_EQ(config.iceAvailable, m.iceAvailable);
        EXPECT_EQ(config.croppedPreviews, m.croppedPreviews);
        EXPECT_EQ(config.colorMatchingDefault, 0);
        EXPECT_EQ(config.usmThresholdDefault, 2);
        EXPECT_EQ(config.rewindAtQuit, 0);
        for (std::int32_t slot = 0; slot < kFormatSlots; ++slot) {
            const bool listed = slot < static_cast<std::int32_t>(m.slots.size());
            // Slots past the listed ones are checked as well, so model 6 must answer kNone with no
            // types for slots 2 to 7, although its formatCount is 8.
            const auto& expected = listed ? m.slots[static_cast<std::size_t>(slot)] : SlotExpectation{kNone, {}, 0};
            EXPECT_EQ(FourCCText(GetFilmFormatCode(config, slot)), FourCCText(expected.format)) << slot;
            Types types;
            // An id of zero marks an empty type position, so only the filled positions are
            // gathered, in table order.
            for (std::int32_t i = 0; i < kTypeSlots; ++i)
                if (auto id = GetFilmTypeId(config, slot, i)) types.push_back(id);
            EXPECT_EQ(types, expected.types) << slot;
            EXPECT_EQ(GetDefaultFilmTypeIndex(config, slot), expected.defaultIndex) << slot;
            // First run: each slot's preference word holds its default type index.
            EXPECT_EQ(context.GetPreferences().Word(pref::kFilmTypeIndex + slot), expected.defaultIndex) << slot;
        }
        EXPECT_EQ(context.GetPreferences().Word(pref::kFirstRunPending), 0);
    }
}

TEST(ModelTables, FirstRunDefaultsAreWrittenOnlyOnce) {
    CoreContext context;
    ASSERT_TRUE(SetupModelTables(context, 6));
    EXPECT_EQ(context.GetPreferences().Word(pref::kFilmTypeIndex + 1), 4);   // 'Auto' last for APS
    context.GetPreferences().Word(pref::kFilmTypeIndex + 1) = 2;              // the user's choice
    context.GetPreferences().Word(pref::kFilmTypeIndex) = 3;
    // The first call cleared the first-run word, so this one must leave the stored choices alone.
    // Both choices name filled type positions (2 of five in slot 1, 3 of four in slot 0); a word
    // naming an empty position would be put back to its default.
    ASSERT_TRUE(SetupModelTables(context, 6));                               // a later start
    EXPECT_EQ(context.GetPreferences().Word(pref::kFilmTypeIndex + 1), 2);
    EXPECT_EQ(context.GetPreferences().Word(pref::kFilmTypeIndex), 3);
}

TEST(ModelTables, LookupsOutsideTheTablesAnswerTheEmptyEntry) {
    CoreContext context;
    ASSERT_TRUE(SetupModelTables(context, 9));
    const ModelConfig& config = context.modelConfig;
    for (std::int32_t slot : {-1, 16, 1000, INT32_MIN}) {
        EXPECT_EQ(GetFilmFormatCode(config, slot), kNone) << slot;
        EXPECT_EQ(GetFilmTypeId(config, slot, 0), 0) << slot;
        EXPECT_EQ(GetDefaultFilmTypeIndex(config, slot), 0) << slot;
        EXPECT_EQ(FindFilmTypeIndex(config, slot, kColourPositive), 0) << slot;
    }
    for (std::int32_t index : {-1, 8, 100000}) EXPECT_EQ(GetFilmTypeId(config, 0, index), 0) << index;
    EXPECT_EQ(GetFilmTypeCode(config, 1, 0), kAuto);
    EXPECT_EQ(GetFilmTypeCode(config, 1, 4), kMonoPositive);
    EXPECT_EQ(FindFilmTypeIndex(config, 1, kMonoNegative), 3);
    // An absent type gives 0, which is also a valid position: in slot 1 type kAuto really is at 0.
    // A caller can't tell the two apart from the result alone.
    EXPECT_EQ(FindFilmTypeIndex(config, 0, kAuto), 0);          // '35mm' offers no 'Auto'
    EXPECT_EQ(FindFilmTypeIndex(config, 0, kColourExtra), 0);
}

TEST(ModelTables, AModelWithoutTablesIsReportedAndLeavesTheRecordZero) {
    CoreContext context;
    // A copy of the whole record, so the comparison below shows that the failed set-up changed no
    // preference word.
    const CPreferences before = context.GetPreferences();
    EXPECT_FALSE(SetupModelTables(context, 5));
    EXPECT_EQ(context.modelConfig.ScannerType, 0);
    EXPECT_EQ(context.modelConfig.formatCount, 0);
    EXPECT_EQ(context.GetPreferences(), before);
    EXPECT_EQ(ModelNameString(context), "");
}

// With the easy program's profile, model 9 expects a typeCount of 6, where the main program's
// tables give 5. The name comes from the string set under 10001, even when model type 8 is asked
// for.
TEST(ModelTables, TheEasyProgramsFixedTablesAreData) {
    StringTable easyStrings = MainProgramStrings();
    easyStrings.set(10001, "PQ_Kestrel2");
    CoreContext context(EasyProgramProfile(), easyStrings);
    ASSERT_TRUE(SetupModelTables(context, 9));
    const ModelConfig& config = context.modelConfig;
    EXPECT_EQ(config.formatCount, 2);
    EXPECT_EQ(config.typeCount, 6);
    EXPECT_EQ(GetFilmFormatCode(config, 0), k35mm);
    EXPECT_EQ(GetFilmFormatCode(config, 1), kAps);
    EXPECT_EQ(GetDefaultFilmTypeIndex(config, 0), 1);
    EXPECT_EQ(GetDefaultFilmTypeIndex(config, 1), 0);
    EXPECT_EQ(ModelNameString(context, 8), "PQ_Kestrel2");   // fixed whatever the model
}

} // namespace
} // namespace pexora::core
