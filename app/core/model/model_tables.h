// The per-model tables of the programs: which film formats a scanner model offers and in which
// order, the film types of each format with its default, and the option words that switch
// resolutions and features. One ModelConfig in the core context, filled once at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "app/core/film/film_codes.h"

namespace pexora::core {

class CoreContext;

inline constexpr int kFormatSlots = 16;
inline constexpr int kTypeSlots = 8;

struct ModelConfig {
    std::int32_t ScannerType = 0;                 // 4, 6, 7, 8 or 9; 0 without tables
    std::array<FilmFormatCode, kFormatSlots> filmFormats{};
    std::int32_t formatCount = 0;
    std::array<std::array<FilmTypeId, kTypeSlots>, kFormatSlots> filmTypeIds{};
    std::int32_t typeCount = 0;
    std::array<FilmTypeId, kFormatSlots> defaultTypeIds{};
    std::int32_t maxFrameCount = 0;
    std::int32_t stripFormat35 = 0;
    std::int32_t resolutionSetA = 0;              // default input resolutions 705 and 282
    std::int32_t resolutionSetB = 0;              // default input resolutions 1200 and 800
    std::int32_t iceAvailable = 0;
    std::int32_t croppedPreviews = 0;
    std::int32_t colorMatchingDefault = 0;
    std::int32_t usmThresholdDefault = 0;
    // Switches that are on for every model of this program.
    std::int32_t exportersFromHomeFolder = 0;
    std::int32_t selectiveColourInBatch = 0;
    std::int32_t unsharpMaskInBatch = 0;
    std::int32_t customWizard = 0;                 // the main window's custom scan wizard
    std::int32_t mainWindowFeatureB = 0;
    std::int32_t indexPageFeature = 0;
    std::int32_t rewindAtQuit = 0;                 // no model sets it
};

// One film format of a model's tables, its film types in display order and its default.
struct FormatTable {
    FilmFormatCode format;
    std::span<const FilmTypeId> types;
    FilmTypeId defaultType;
};

// The tables of one model type, as data.
struct ModelTable {
    std::int32_t modelType;      // the type the scanner reports (3 runs as 4)
    std::int32_t scannerType;
    std::int32_t formatCount;
    std::int32_t typeCount;
    std::int32_t maxFrameCount;
    std::int32_t stripFormat35;
    std::int32_t resolutionSetA;
    std::int32_t resolutionSetB;
    std::int32_t iceAvailable;
    std::int32_t croppedPreviews;
    std::int32_t colorMatchingDefault;
    std::int32_t usmThresholdDefault;
    std::span<const FormatTable> formats;
};

// The main program's tables by model type; none for a type without tables (5, for one).
const ModelTable* FindModelTable(std::int32_t modelType);
// The easy program's fixed tables: '35mm' and 'APS ', six type slots each.
const ModelTable& EasyProgramModelTable();

// Fills the context's ModelConfig for the model type and records the type as the current one
// (model 3 runs as type 4). False, leaving the record zero, for a type without tables. Then
// writes the first-run default film types into the preferences once, and resets the per-format
// preference words that the tables cannot address to their defaults.
bool SetupModelTables(CoreContext& context, std::int32_t modelType);

// The model folder name of a model type ("PQ_BrindlePRO" for 8); empty for other types.
std::string ModelNameString(const CoreContext& context, std::int32_t modelType);
std::string ModelNameString(const CoreContext& context);   // of the current model type

// Lookups of the scanner object. A slot or type index outside the tables answers the empty
// entry ('N/A ', id 0, index 0).
FilmFormatCode GetFilmFormatCode(const ModelConfig& config, std::int32_t slot);
FilmTypeId GetFilmTypeId(const ModelConfig& config, std::int32_t slot, std::int32_t typeIndex);
FilmTypeCode GetFilmTypeCode(const ModelConfig& config, std::int32_t slot, std::int32_t typeIndex);
std::int32_t FindFilmTypeIndex(const ModelConfig& config, std::int32_t slot, FilmTypeCode type);
// Whether the format at slot offers the film type at all (FindFilmTypeIndex answers 0 either way).
bool OffersFilmType(const ModelConfig& config, std::int32_t slot, FilmTypeCode type);
std::int32_t GetDefaultFilmTypeIndex(const ModelConfig& config, std::int32_t slot);

} // namespace pexora::core
