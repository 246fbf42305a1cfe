/*
 * Picks a kit library and engine variant for a scanner model from fixed tables, then brings the
 * kit up in a strict order: load the library, bind the entry points, call the kit's load, check
 * its version, create the engine. Both bind functions first release whatever the binding held. A
 * step that fails returns at once and leaves the partial state in the binding, where release()
 * takes it down in the opposite order.
 */
#include "scanlib/core/kits/kit_bindings.h"

#include <array>

namespace pexora::scanlib {

namespace {

struct KitRow {
    std::int32_t modelType;
    const char* moduleName;  // null: the model needs no kit
    std::int32_t variant;
};

constexpr std::array<KitRow, 3> kIceKits{{
    {3, nullptr, 0},
    {8, "DICETVN003.dll", DICE_VARIANT_MODEL8},
    {9, "DICETVN003.dll", DICE_VARIANT_MODEL9},
}};

constexpr std::array<KitRow, 3> kRocGemKits{{
    {3, "DRAGLib.dll", DRAG_VARIANT_MODEL3},
    {8, "DRAGTVN002.dll", DRAG_VARIANT_MODEL8},
    {9, "DRAGTVN002.dll", DRAG_VARIANT_MODEL9},
}};

// A listed model without a kit and an unlisted model come out differently: model 3 in kIceKits
// returns true with an empty moduleName, while model 5 is in neither table, returns false and
// leaves choice as it was.
template <std::size_t N>
bool choose(const std::array<KitRow, N>& table, std::int32_t modelType, KitChoice& choice) {
    for (const KitRow& row : table) {
        if (row.modelType != modelType) continue;
        choice.moduleName = row.moduleName ? row.moduleName : "";
        choice.variant = row.variant;
        return true;
    }
    return false;
}

// Binds one entry point; a missing one fails the whole binding.
template <typename Function>
bool bindEntry(const platform::Module& module, const char* name, Function& out) {
    // Function is deduced from the Api field passed as out, so the field's declared type must
    // match the signature the library exports under that name.
    out = module.bind<Function>(name);
    return out != nullptr;
}

} // namespace

// The engine goes first, then the kit, then the library, because destroy and unload are code
// inside that library. The pointers are cleared before the module is dropped, and a second call
// finds nothing left to undo.
template <typename Api>
void KitBinding<Api>::release() {
    if (api_.engine && api_.destroy) api_.destroy(api_.engine);
    // A bound unload is not enough: binding can succeed and load still fail, and then there is
    // nothing to stop.
    if (started_ && api_.unload) api_.unload();
    api_ = Api{};
    started_ = false;
    noKit_ = false;
    module_.reset();
}

// release() is defined in this source file, so the two Api types in use are instantiated here for
// other sources to link against.
template class KitBinding<IceKitApi>;
template class KitBinding<RocGemKitApi>;

bool iceKitFor(std::int32_t modelType, KitChoice& choice) { return choose(kIceKits, modelType, choice); }
bool rocGemKitFor(std::int32_t modelType, KitChoice& choice) { return choose(kRocGemKits, modelType, choice); }

bool bindIceKit(std::int32_t modelType, IceKitBinding& binding, const std::string& moduleOverride) {
    binding.release();
    KitChoice choice;
    if (!iceKitFor(modelType, choice)) return false;
    // Tested before moduleOverride is looked at, so an override loads nothing for model 3. The
    // result is true, yet bound() stays false; callers tell the cases apart with needsNoKit().
    if (choice.moduleName.empty()) {
        binding.noKit_ = true;
        return true;
    }
    binding.module_ = platform::Module::load(moduleOverride.empty() ? choice.moduleName : moduleOverride);
    const platform::Module& m = binding.module_;
    IceKitApi& a = binding.api_;
    if (!m) return false;
    // The chain stops at the first missing name and leaves the later pointers null. No kit
    // function runs until the whole set is bound.
    const bool complete =
        bindEntry(m, "DICELoad", a.load) && bindEntry(m, "DICEUnload", a.unload) &&
        bindEntry(m, "DICEVersion", a.version) && bindEntry(m, "DICENew", a.create) &&
        bindEntry(m, "DICEDelete", a.destroy) && bindEntry(m, "DICEInit", a.init) &&
        bindEntry(m, "DICEBegin", a.begin) && bindEntry(m, "DICEEnd", a.end) &&
        bindEntry(m, "DICEAbort", a.abort) && bindEntry(m, "DICEProcess", a.process) &&
        bindEntry(m, "DICEComplete", a.complete) &&
        bindEntry(m, "DICEQueueInputBuff", a.queueInputBuff) &&
        bindEntry(m, "DICEQueueOutputBuff", a.queueOutputBuff) &&
        bindEntry(m, "DICEDequeueInputBuff", a.dequeueInputBuff) &&
        bindEntry(m, "DICEDequeueOutputBuff", a.dequeueOutputBuff) &&
        bindEntry(m, "DICENeedInputBuff", a.needInputBuff) &&
        bindEntry(m, "DICENeedOutputBuff", a.needOutputBuff);
    if (!complete) return false;
    if (a.load() != 0) return false;
    // Set before the version check, so that a refused version or a null engine still gets its
    // unload from release().
    binding.started_ = true;
    if (a.version() == 0) return false;
    a.engine = a.create(choice.variant);
    return a.engine != nullptr;
}

// Follows bindIceKit without the no-kit branch, since each row of kRocGemKits names a library.
bool bindRocGemKit(std::int32_t modelType, RocGemKitBinding& binding, const std::string& moduleOverride) {
    binding.release();
    KitChoice choice;
    if (!rocGemKitFor(modelType, choice)) return false;
    binding.module_ = platform::Module::load(moduleOverride.empty() ? choice.moduleName : moduleOverride);
    const platform::Module& m = binding.module_;
    RocGemKitApi& a = binding.api_;
    if (!m) return false;
    const bool complete =
        bindEntry(m, "DRAGLoad", a.load) && bindEntry(m, "DRAGUnload", a.unload) &&
        bindEntry(m, "DRAGVersion", a.version) && bindEntry(m, "DRAGNew", a.create) &&
        bindEntry(m, "DRAGDelete", a.destroy) && bindEntry(m, "DRAGInit", a.init) &&
        bindEntry(m, "DRAGSetStatisticsImageInfo", a.setStatisticsImageInfo) &&
        bindEntry(m, "DRAGBegin", a.begin) && bindEntry(m, "DRAGEnd", a.end) &&
        bindEntry(m, "DRAGAbort", a.abort) && bindEntry(m, "DRAGProcess", a.process) &&
        bindEntry(m, "DRAGComplete", a.complete) &&
        bindEntry(m, "DRAGSetAvailableInputRow", a.setAvailableInputRow);
    if (!complete) return false;
    if (a.load() != 0) return false;
    binding.started_ = true;
    // Negative versions are refused here as well as zero; the defect-correction kit is refused on
    // zero alone.
    if (a.version() <= 0) return false;
    a.engine = a.create(choice.variant, 0, 0);
    return a.engine != nullptr;
}

} // namespace pexora::scanlib
