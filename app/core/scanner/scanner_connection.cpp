/*
 * Binds the scanner library, counts its devices and turns them into scanner objects that the
 * connection owns. One way of connecting lets the user choose a single device, the other opens the
 * devices of a given model. Either way the context receives a plain pointer to the current
 * scanner, valid only while the connection holds that object. Disconnecting deletes the scanners
 * first and then unloads the library.
 */
#include "app/core/scanner/scanner_connection.h"

#include <cstring>

#include "app/core/core_context.h"
#include "app/core/model/model_tables.h"
#include "app/core/scanner/library_scanner.h"
#include "app/core/scanner/scanner_errors.h"

namespace pexora::core {

std::string ScannerDisplayName(const char (&modelName)[64], const char (&revision)[8]) {
    // The lengths are bounded by the arrays because a name that fills its field may have no
    // terminating zero.
    return std::string(modelName, strnlen(modelName, sizeof modelName)) + "  " +
           std::string(revision, strnlen(revision, sizeof revision));
}

ScannerConnection::ScannerConnection(CoreContext& context, ScannerChooser& chooser, std::string moduleName)
    : context_(context), chooser_(chooser), moduleName_(std::move(moduleName)) {}

ScannerConnection::ScannerConnection(CoreContext& context, ScannerChooser& chooser, const ScannerLibraryApi& library)
    : context_(context), chooser_(chooser), inProcess_(true), standIn_(library) {}

ScannerConnection::~ScannerConnection() { DisconnectScanners(); }

bool ScannerConnection::LoadScannerLibrary() {
    if (inProcess_) {
        // A library supplied by the caller needs no module; its table is copied and then
        // initialised like a loaded one.
        library_ = standIn_;
    } else {
        module_ = platform::Module::load(moduleName_);
        if (!module_) {
            context_.ShowMessage(kLibraryNotFound);
            return false;
        }
        // A missing entry point leaves the module loaded until the library is unloaded.
        if (BindScannerLibraryApi([this](const char* name) { return module_.symbol(name); }, library_)) {
            context_.ShowMessage(kLibraryNotInitialised);
            return false;
        }
    }
    if (library_.QFSLibInit() != 0) {
        ShowStartupScannerError(context_, STATUS_FAILED, kBoxOk);
        return false;
    }
    return true;
}

bool ScannerConnection::UnloadScannerLibrary() {
    // The pointer is empty when nothing was bound. The call has to come before the module is
    // released, since the function lives in it, and emptying the table keeps a second unload from
    // ending the library twice.
    if (library_.QFSLibEnd) library_.QFSLibEnd();
    library_ = {};
    module_.reset();
    return true;
}

bool ScannerConnection::ConnectScanners() {
    if (!LoadScannerLibrary()) return false;
    std::int32_t count;
    // Only the low 16 bits are the count. While it is 0, OK asks the library again and any other
    // answer gives up.
    while ((count = library_.QFSGetTotalScanner() & 0xFFFF) == 0) {
        if (ShowStartupScannerError(context_, STATUS_NO_SCANNER, kBoxOkCancel) != kAnswerOk) return false;
    }

    std::vector<ScannerInfo> infos(static_cast<std::size_t>(count));
    std::vector<std::int16_t> indexOfLine;
    ScannerSelectModel model;
    for (std::int16_t i = 0; i < count; ++i) {
        if (library_.QFSGetScannerInfo(i, &infos[static_cast<std::size_t>(i)]) != 0) continue;
        const ScannerInfo& info = infos[static_cast<std::size_t>(i)];
        model.AddName(ScannerDisplayName(info.modelName, info.revision));
        indexOfLine.push_back(i);
    }

    std::int16_t index = 0;
    // A single device is taken without asking.
    if (count > 1) {
        if (chooser_.DoModal(model) != kIdOk) return false;
        const int line = model.chosen();
        if (line < 0 || line >= static_cast<int>(indexOfLine.size())) return false;
        index = indexOfLine[static_cast<std::size_t>(line)];
    }
    const ScannerInfo& info = infos[static_cast<std::size_t>(index)];

    // A model without per-model tables cannot be served: it is not taken for a scanner at all.
    if (!context_.profile().fixedModelTable && !FindModelTable(info.modelType)) {
        ShowStartupScannerError(context_, STATUS_NO_SCANNER, kBoxOk);
        return false;
    }

    try {
        auto scanner = std::make_unique<CLibraryScanner>(context_, library_, index, info, hostCallbacks);
        context_.currentModelType = scanner->GetModelType();
        // The plain pointer stays valid after the move below, which transfers ownership without
        // moving the scanner itself.
        context_.currentScanner = scanner.get();
        scanners_.push_back(std::move(scanner));
    } catch (...) {
        // The user gave the opening up, or its failure has been shown.
        return false;
    }
    return true;
}

// Opens each device of the model through the factory and makes the first one current. Once the
// library is loaded, every failure goes through giveUp, so no scanner and no library stay open
// after a false result.
bool ScannerConnection::ConnectScannersOfModel(std::int32_t modelType, const ScannerFactory& make) {
    if (!LoadScannerLibrary()) return false;
    const auto giveUp = [this] {
        DisconnectScanners();
        return false;
    };
    for (;;) {
        std::int32_t count;
        while ((count = library_.QFSGetTotalScanner() & 0xFFFF) == 0) {
            if (ShowStartupScannerError(context_, STATUS_NO_SCANNER, kBoxOkCancel) != kAnswerOk) return giveUp();
        }
        for (std::int16_t i = 0; i < count; ++i) {
            ScannerInfo info{};
            if (library_.QFSGetScannerInfo(i, &info) != 0 || info.modelType != modelType) continue;
            try {
                scanners_.push_back(make(context_, library_, i, info, hostCallbacks));
            } catch (...) {
                // The user gave the opening up, or its failure has been shown.
                return giveUp();
            }
        }
        if (!scanners_.empty()) break;
        // Devices were found but none could be used for this model. OK starts again from the
        // count, so a scanner switched on meanwhile is picked up.
        if (ShowStartupScannerError(context_, STATUS_NO_SCANNER, kBoxOkCancel) != kAnswerOk) return giveUp();
    }
    context_.currentModelType = scanners_.front()->GetModelType();
    context_.currentScanner = scanners_.front().get();
    return true;
}

bool ScannerConnection::DisconnectScanners() {
    // The scanners were built on the library, so they have to go while it is still loaded.
    DeleteScanners();
    UnloadScannerLibrary();
    return true;
}

void ScannerConnection::DeleteScanners() {
    // Cleared before the objects are destroyed, so that the context does not point to a deleted
    // scanner.
    context_.currentScanner = nullptr;
    scanners_.clear();
}

} // namespace pexora::core
