// The two correction kits a session binds by its scanner's model: the defect-correction kit
// and the grain/colour-restoration kit. Each binding loads the kit's library by file name, binds
// its entry points by name, starts the kit and creates one engine; release undoes exactly what
// the binding did, whether it completed or failed halfway.
#pragma once

#include <cstdint>
#include <string>

#include "pexora/kit_records.h"
#include "platform/module.h"

namespace pexora::scanlib {

struct IceKitApi {
    DiceLoadProc load = nullptr;
    DiceUnloadProc unload = nullptr;
    DiceVersionProc version = nullptr;
    DiceNewProc create = nullptr;
    DiceDeleteProc destroy = nullptr;
    DiceInitProc init = nullptr;
    DiceBeginProc begin = nullptr;
    DiceEndProc end = nullptr;
    DiceAbortProc abort = nullptr;
    DiceProcessProc process = nullptr;
    DiceCompleteProc complete = nullptr;
    DiceQueueInputBuffProc queueInputBuff = nullptr;
    DiceQueueOutputBuffProc queueOutputBuff = nullptr;
    DiceDequeueBuffProc dequeueInputBuff = nullptr;
    DiceDequeueBuffProc dequeueOutputBuff = nullptr;
    DiceNeedBuffProc needInputBuff = nullptr;
    DiceNeedBuffProc needOutputBuff = nullptr;
    DiceHandle engine = nullptr;
};

struct RocGemKitApi {
    DragLoadProc load = nullptr;
    DragUnloadProc unload = nullptr;
    DragVersionProc version = nullptr;
    DragNewProc create = nullptr;
    DragDeleteProc destroy = nullptr;
    DragInitProc init = nullptr;
    DragSetStatisticsImageInfoProc setStatisticsImageInfo = nullptr;
    DragBeginProc begin = nullptr;
    DragEndProc end = nullptr;
    DragAbortProc abort = nullptr;
    DragProcessProc process = nullptr;
    DragCompleteProc complete = nullptr;
    DragSetAvailableInputRowProc setAvailableInputRow = nullptr;
    DragHandle engine = nullptr;
};

// One kit of a session: the loaded library, its entry points and its engine.
template <typename Api>
class KitBinding {
public:
    KitBinding() = default;
    ~KitBinding() { release(); }
    KitBinding(const KitBinding&) = delete;
    KitBinding& operator=(const KitBinding&) = delete;

    // Deletes the engine, stops the kit and frees its library, as far as each was done.
    void release();
    bool bound() const { return api_.engine != nullptr; }
    // True without a library when the model has no such kit.
    bool needsNoKit() const { return noKit_; }
    const Api& api() const { return api_; }
    const platform::Module& module() const { return module_; }

private:
    friend bool bindIceKit(std::int32_t, KitBinding<IceKitApi>&, const std::string&);
    friend bool bindRocGemKit(std::int32_t, KitBinding<RocGemKitApi>&, const std::string&);

    Api api_{};
    platform::Module module_;
    bool started_ = false;  // the kit's load call succeeded
    bool noKit_ = false;
};

using IceKitBinding = KitBinding<IceKitApi>;
using RocGemKitBinding = KitBinding<RocGemKitApi>;

// Kit file and engine variant of a model; an empty file for a model without the kit.
struct KitChoice {
    std::string moduleName;
    std::int32_t variant = 0;
};
// Defect-correction kit: none for type 3 (which needs none), "DICETVN003.dll" for 8 and 9.
bool iceKitFor(std::int32_t modelType, KitChoice& choice);
// Grain/colour-restoration kit: "DRAGLib.dll" for 3, "DRAGTVN002.dll" for 8 and 9.
bool rocGemKitFor(std::int32_t modelType, KitChoice& choice);

// Binds the model's kit; moduleOverride (tests) loads another file in its place. False when the
// model has no kit choice, the file is missing, an entry point is missing or the kit refuses to
// start; what was done is left for release().
bool bindIceKit(std::int32_t modelType, IceKitBinding& binding, const std::string& moduleOverride = {});
bool bindRocGemKit(std::int32_t modelType, RocGemKitBinding& binding, const std::string& moduleOverride = {});

} // namespace pexora::scanlib
