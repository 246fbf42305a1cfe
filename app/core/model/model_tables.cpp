/*
 * Expands constant per-model tables into the ModelConfig that the context holds, and answers
 * lookups on such a config by format slot and film type index. SetupModelTables picks the table,
 * either the profile's fixed one or the row for the model type, configFrom expands it, and the
 * preferences are then brought into line with the result. A format's position in its table becomes
 * its slot number and a film type's position in its list becomes its type index, so reordering
 * entries changes what a stored index means.
 */
#include "app/core/model/model_tables.h"

#include <algorithm>

#include "app/core/core_context.h"

namespace pexora::core {

using namespace film;

namespace {

constexpr FilmTypeId kFourTypes[] = {kIdColourNegative, kIdColourPositive, kIdMonoNegative, kIdMonoPositive};
// The place of kIdAuto shifts the other types: kIdColourPositive is index 1 in kFourTypes and
// kAutoLast but 2 here. A type index therefore has a meaning only together with its format slot.
constexpr FilmTypeId kAutoFirst[] = {kIdAuto, kIdColourNegative, kIdColourPositive, kIdMonoNegative, kIdMonoPositive};
constexpr FilmTypeId kAutoLast[] = {kIdColourNegative, kIdColourPositive, kIdMonoNegative, kIdMonoPositive, kIdAuto};
constexpr FilmTypeId kUniversal[] = {kIdColourNegative, kIdColourPositive, kIdMonoNegative,
                                     kIdMonoPositive,   kIdColourExtra,    kIdMonoExtra};

constexpr FormatTable kModel3Formats[] = {
    {k35mm, kFourTypes, kIdColourPositive}, {kAps, kAutoFirst, kIdAuto},
    {kB645, kFourTypes, kIdColourPositive}, {kB660, kFourTypes, kIdColourPositive},
    {kB670, kFourTypes, kIdColourPositive}, {kB680, kFourTypes, kIdColourPositive},
    {kB690, kFourTypes, kIdColourPositive}, {kSlideFeeder, kFourTypes, kIdColourPositive},
    {kUniA, kUniversal, kIdColourPositive}, {kUniB, kUniversal, kIdColourPositive},
};
// Two formats are listed, while the rows for models 6 and 7 declare 8 formats and 6 types. Slots 2
// to 7 stay kNone and the unused type places stay 0, so code that walks by the counts has to test
// for empty entries.
constexpr FormatTable kModel6And7Formats[] = {
    {k35mm, kFourTypes, kIdColourPositive}, {kAps, kAutoLast, kIdAuto},
};
constexpr FormatTable kModel8Formats[] = {
    {k35mm, kFourTypes, kIdColourPositive}, {kB645, kFourTypes, kIdColourPositive},
    {kB660, kFourTypes, kIdColourPositive}, {kB670, kFourTypes, kIdColourPositive},
    {kB680, kFourTypes, kIdColourPositive}, {kB690, kFourTypes, kIdColourPositive},
    {kUniA, kUniversal, kIdColourPositive}, {kUniB, kUniversal, kIdColourPositive},
};
constexpr FormatTable kModel9Formats[] = {
    {k35mm, kFourTypes, kIdColourPositive}, {kAps, kAutoFirst, kIdAuto},
};

//                                    model sc.type fmts types frames strip resA resB ice crop cm usm
constexpr ModelTable kModelTables[] = {
    {3, 4, 10, 6, 40, 1, 1, 0, 0, 1, 0, 2, kModel3Formats},
    {4, 4, 10, 6, 40, 1, 1, 0, 0, 1, 0, 2, kModel3Formats},
    {6, 6, 8, 6, 6, 1, 1, 0, 1, 0, 0, 2, kModel6And7Formats},
    {7, 7, 8, 6, 6, 1, 1, 0, 1, 0, 0, 2, kModel6And7Formats},
    {8, 8, 8, 6, 6, 1, 0, 1, 1, 0, 0, 2, kModel8Formats},
    {9, 9, 2, 5, 40, 1, 1, 0, 1, 0, 0, 2, kModel9Formats},
};

// The easy program: one model, two formats, six type slots each (0: an empty slot).
constexpr FilmTypeId kEasy35mmTypes[] = {kIdColourNegative, kIdColourPositive, kIdMonoNegative, kIdMonoPositive, 0, 0};
constexpr FilmTypeId kEasyApsTypes[] = {kIdAuto, kIdColourNegative, kIdColourPositive, kIdMonoNegative, kIdMonoPositive, 0};
constexpr FormatTable kEasyFormats[] = {
    {k35mm, kEasy35mmTypes, kIdColourPositive}, {kAps, kEasyApsTypes, kIdAuto},
};
// Equal to the row for model 9 but for a type count of 6 instead of 5, which matches the padded
// lists above.
constexpr ModelTable kEasyTable{9, 9, 2, 6, 40, 1, 1, 0, 1, 0, 0, 2, kEasyFormats};

// Model folder names by model type, as string ids.
constexpr std::pair<std::int32_t, int> kModelFolderNameIds[] = {
    {3, 205}, {4, 205}, {6, 203}, {7, 204}, {8, 202}, {9, 201},
};

bool validSlot(std::int32_t slot) { return slot >= 0 && slot < kFormatSlots; }
bool validTypeIndex(std::int32_t index) { return index >= 0 && index < kTypeSlots; }
// Keeps the searches within a slot's kTypeSlots entries whatever count the config carries.
std::int32_t searchedTypes(const ModelConfig& config) { return std::clamp(config.typeCount, 0, kTypeSlots); }

ModelConfig configFrom(const ModelTable& table) {
    ModelConfig config;
    config.ScannerType = table.scannerType;
    // A fresh ModelConfig holds zeros; the fill makes the slots beyond the table's formats read as
    // kNone, which ApplyModelTables takes for no format.
    config.filmFormats.fill(kNone);
    for (std::size_t slot = 0; slot < table.formats.size() && slot < kFormatSlots; ++slot) {
        const FormatTable& format = table.formats[slot];
        config.filmFormats[slot] = format.format;
        // Places after the copied types keep id 0, the mark of an empty entry; types beyond
        // kTypeSlots would be dropped.
        std::copy_n(format.types.begin(), std::min<std::size_t>(format.types.size(), kTypeSlots),
                    config.filmTypeIds[slot].begin());
        config.defaultTypeIds[slot] = format.defaultType;
    }
    // The counts come from the table's own fields, not from the lengths of its lists, and may be
    // larger than those.
    config.formatCount = table.formatCount;
    config.typeCount = table.typeCount;
    config.maxFrameCount = table.maxFrameCount;
    config.stripFormat35 = table.stripFormat35;
    config.resolutionSetA = table.resolutionSetA;
    config.resolutionSetB = table.resolutionSetB;
    config.iceAvailable = table.iceAvailable;
    config.croppedPreviews = table.croppedPreviews;
    config.colorMatchingDefault = table.colorMatchingDefault;
    config.usmThresholdDefault = table.usmThresholdDefault;
    // From here on the values are the same for every table, so they are set here and have no
    // column in ModelTable.
    config.exportersFromHomeFolder = 1;
    config.selectiveColourInBatch = 1;
    config.unsharpMaskInBatch = 1;
    config.customWizard = 1;
    config.mainWindowFeatureB = 1;
    config.indexPageFeature = 1;
    config.rewindAtQuit = 0;
    return config;
}

} // namespace

// The result points into the constant table and stays valid for the whole run; null means that no
// row has this type.
const ModelTable* FindModelTable(std::int32_t modelType) {
    for (const auto& table : kModelTables)
        if (table.modelType == modelType) return &table;
    return nullptr;
}

const ModelTable& EasyProgramModelTable() { return kEasyTable; }

bool SetupModelTables(CoreContext& context, std::int32_t modelType) {
    // Recorded before the lookup, so the type is current even when the call returns false. The raw
    // value is kept: for model 3 this is 3, while ScannerType becomes 4.
    context.currentModelType = modelType;
    // A fixed table in the profile wins, and modelType then has no part in the choice of tables.
    const ModelTable* table = context.profile().fixedModelTable;
    if (!table) table = FindModelTable(modelType);
    if (!table) {
        context.modelConfig = ModelConfig{};
        return false;
    }
    context.modelConfig = configFrom(*table);
    // Needs the new config in place, since stored indexes are checked against its formats and
    // types. The failure path above leaves the preferences as they were.
    context.GetPreferences().ApplyModelTables(context.modelConfig);
    return true;
}

// A nonzero fixed id in the profile answers for every model type; otherwise the type is searched,
// and 3 and 4 share one name.
std::string ModelNameString(const CoreContext& context, std::int32_t modelType) {
    if (int fixed = context.profile().fixedModelFolderNameId) return context.LoadString(fixed);
    for (const auto& [type, id] : kModelFolderNameIds)
        if (type == modelType) return context.LoadString(id);
    return {};
}

std::string ModelNameString(const CoreContext& context) { return ModelNameString(context, context.currentModelType); }

FilmFormatCode GetFilmFormatCode(const ModelConfig& config, std::int32_t slot) {
    return validSlot(slot) ? config.filmFormats[static_cast<std::size_t>(slot)] : kNone;
}

FilmTypeId GetFilmTypeId(const ModelConfig& config, std::int32_t slot, std::int32_t typeIndex) {
    if (!validSlot(slot) || !validTypeIndex(typeIndex)) return 0;
    return config.filmTypeIds[static_cast<std::size_t>(slot)][static_cast<std::size_t>(typeIndex)];
}

FilmTypeCode GetFilmTypeCode(const ModelConfig& config, std::int32_t slot, std::int32_t typeIndex) {
    return FilmTypeFromId(GetFilmTypeId(config, slot, typeIndex));
}

// The 0 at the end is also a valid index, so a caller that must tell a miss from a match at the
// first place has to ask OffersFilmType.
std::int32_t FindFilmTypeIndex(const ModelConfig& config, std::int32_t slot, FilmTypeCode type) {
    const FilmTypeId wanted = FilmTypeIdFromType(type);
    for (std::int32_t i = 0; i < searchedTypes(config); ++i)
        if (GetFilmTypeId(config, slot, i) == wanted) return i;
    return 0;
}

bool OffersFilmType(const ModelConfig& config, std::int32_t slot, FilmTypeCode type) {
    const FilmTypeId wanted = FilmTypeIdFromType(type);
    // Without the test for 0, a format with four types under a type count of 6 would match its
    // empty places 4 and 5 and claim to offer the type.
    if (!validSlot(slot) || wanted == 0) return false;   // 0: an empty entry of the table
    for (std::int32_t i = 0; i < searchedTypes(config); ++i)
        if (GetFilmTypeId(config, slot, i) == wanted) return true;
    return false;
}

// The default is stored as an id and its index is found by search: kIdAuto for kAps gives 0 on
// model 9 but 4 on models 6 and 7. An empty slot has default id 0, which matches its first empty
// place and gives 0.
std::int32_t GetDefaultFilmTypeIndex(const ModelConfig& config, std::int32_t slot) {
    if (!validSlot(slot)) return 0;
    const FilmTypeId wanted = config.defaultTypeIds[static_cast<std::size_t>(slot)];
    for (std::int32_t i = 0; i < searchedTypes(config); ++i)
        if (GetFilmTypeId(config, slot, i) == wanted) return i;
    return 0;
}

} // namespace pexora::core
