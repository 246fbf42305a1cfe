#include "sim/src/models.h"

namespace pexora::sim {
namespace {

// Sensor layout: model 3 sends green, red, blue planes and its blue row leads by 16 lines;
// model 8 sends red, green, blue (and infrared) and its red and infrared rows lead by 16 lines.
// Model 8 holds the film turned round: the picture's top faces the far end of the carriage
// travel, and film rows count back from a line beyond the end of every holder's frames.
// Both read across the film from its far edge: their windows are placed from that edge and their
// lines arrive mirrored. The 35-mm and medium-format frames lie symmetric about one axis in the
// units of either optics, so film x = 2 x 80 + 2688 - 1 - device x (model 3), 2 x 1267 + 4728 - 1
// - device x (model 8) puts each such frame on itself.
constexpr ModelSpec kModels[] = {
    {"model3", 3, Family::Scsi, "Tavenor #7141           ", "1.42", 6, 0, 0, 0,
     3, 86, 6, 15, 1, 2688, 2496, {3, 7, 0, 1, 3}, true, true, false, {1, 0, 2}, {0, 1, 2, 0}, 685, true, 0, 2847},
    {"model5", 5, Family::IdentityOnly, "Tavenor #7142           ", "1.10", 6, 0, 0, 0,
     3, 0, 6, 15, 1, 0, 0, {0, 0, 0, 0, 0}, false, true, false, {0, 1, 2}, {0, 0, 0, 0}, 600, false, 0, 0},
    {"model6", 6, Family::IdentityOnly, "Tavenor #7143           ", "1.20", 6, 0, 0, 0,
     3, 0, 6, 15, 1, 0, 0, {0, 0, 0, 0, 0}, false, true, false, {0, 1, 2}, {0, 0, 0, 0}, 600, false, 0, 0},
    {"model8", 8, Family::Scsi, "Tavenor #7145           ", "2.07", 6, 0, 0, 0,
     4, 100, 2, 3, 2, 4728, 7128, {4, 9, 0, 1, 4}, false, false, true, {0, 1, 2}, {2, 1, 0, 2}, 430, false, 20000, 7261},
    {"model9", 9, Family::UsbFilm, "TAVENOR RQ-V2           ", "1.05", 6, 0x0E4B, 0x5D21, 0x0105,
     4, 0, 2, 2, 2, 0, 0, {0, 0, 0, 0, 0}, false, false, false, {0, 1, 2}, {0, 0, 0, 0}, 500, true, 0, 0},
    {"foreign", 0, Family::IdentityOnly, "OTHERCO FLATBED 9000    ", "0.01", 6, 0x04B0, 0x0001, 0x0100,
     3, 0, 1, 1, 1, 0, 0, {0, 0, 0, 0, 0}, false, true, false, {0, 1, 2}, {0, 0, 0, 0}, 0, false, 0, 0},
};

} // namespace

const ModelSpec* findModel(std::string_view key) {
    for (const auto& m : kModels)
        if (m.key == key) return &m;
    return nullptr;
}

const ModelSpec* findModelType(int modelType) {
    for (const auto& m : kModels)
        if (m.modelType == modelType && modelType != 0) return &m;
    return nullptr;
}

} // namespace pexora::sim
