// The module-wide state of the scanning core in one object: the current film, the current model
// type with its per-model tables, the preferences, the registry reader's root and base key, the
// program folder, the clock, the string table, the threads that share image rows and the services
// the core calls out to. A program makes one at start-up; tests make their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "app/core/correction/row_parallel.h"
#include "app/core/film/film_codes.h"
#include "app/core/model/model_tables.h"
#include "app/core/prefs/preferences.h"
#include "app/core/scanner/scanner_errors.h"
#include "app/core/text/message_service.h"
#include "app/core/text/string_table.h"
#include "app/core/util/file_dialogs.h"
#include "app/core/util/modifier_keys.h"
#include "platform/clock.h"

namespace pexora::core {

class CFrameStore;

// A scale of a preview size: value × numerator / denominator.
struct GuiScale {
    std::int32_t numerator;
    std::int32_t denominator;
};

// What a program stores of each frame in the scan-info caches.
struct FrameRecordForm {
    bool exposure;   // the frame settings' four exposure values and the frame's exposure block
    bool readable;   // the caches are read back at start-up
};

// What a program's build changes in the shared core, as data. The main program serves every
// model with per-model tables; the easy program serves one model with fixed tables, keeps its
// files in a fixed model folder and its own preferences record, and holds small previews at
// three quarters of the scan's preview size.
struct ProgramProfile {
    std::string_view name;
    const StringTable& (*strings)();
    int preferencesFileNameId;     // string id of the preferences file name
    int fixedModelFolderNameId;    // string id of a fixed model folder name; 0: by model type
    const ModelTable* fixedModelTable;  // tables used whatever the model; null: by model type
    const PreferenceLayout* preferences;
    GuiScale smallPreviewScale;    // of every model but 8, whose small previews are always half size
    std::span<const StatusMessages> scannerErrors;   // the messages of the statuses the table names
    FrameRecordForm frameRecord;
};

const ProgramProfile& MainProgramProfile();
const ProgramProfile& EasyProgramProfile();

// The film the user has chosen: format, glass flag and film type.
struct CurrentFilm {
    FilmFormatCode format = film::k35mm;
    std::int32_t glass = film::kWithoutGlass;
    FilmTypeCode type = film::kColourPositive;
};

// Where the registry reader looks: a root ("HKLM") and a base key path below it.
struct RegistryReaderState {
    std::string root;
    std::string baseKey;
};

class CoreContext {
public:
    // The profile's own string table, or one given.
    explicit CoreContext(const ProgramProfile& profile = MainProgramProfile());
    CoreContext(const ProgramProfile& profile, const StringTable& strings);
    ~CoreContext();
    CoreContext(const CoreContext&) = delete;
    CoreContext& operator=(const CoreContext&) = delete;

    const ProgramProfile& profile() const { return *profile_; }
    const StringTable& strings() const { return *strings_; }
    std::string LoadString(int id) const { return strings_->Load(id); }

    void SetCurrentFilm(FilmFormatCode format, std::int32_t glass, FilmTypeCode type) { film_ = {format, glass, type}; }
    FilmFormatCode GetCurrentFilmFormat() const { return film_.format; }
    std::int32_t GetCurrentGlass() const { return film_.glass; }
    FilmTypeCode GetCurrentFilmType() const { return film_.type; }

    // The model type of the connected scanner (4 for a scanner that reports model 3, which runs
    // as type 4; 6, 7, 8 or 9 otherwise); 0 before a scanner is connected. It names the model
    // folder.
    std::int32_t currentModelType = 0;
    ModelConfig modelConfig;

    CPreferences& GetPreferences() { return preferences_; }
    const CPreferences& GetPreferences() const { return preferences_; }
    void SetPreferences(const CPreferences& prefs) { preferences_ = prefs; }

    RegistryReaderState registry;
    // The folder of the running program, the fall-back of the home and model folders.
    std::filesystem::path programFolder;
    platform::ClockSlot clock;

    // Messages go here; without a service of the program's they are recorded and answered OK.
    MessageService& messages() { return messages_ ? *messages_ : fallbackMessages_; }
    void setMessageService(MessageService* service) { messages_ = service; }
    // Shows a string-table message.
    int ShowMessage(int stringId, int boxType = kBoxOk);

    // Open and save dialogs; without the program's they are recorded and cancelled.
    FileDialogs& fileDialogs() { return fileDialogs_ ? *fileDialogs_ : fallbackFileDialogs_; }
    void setFileDialogs(FileDialogs* dialogs) { fileDialogs_ = dialogs; }
    // Shift and Ctrl; without the program's keyboard none is held.
    const ModifierKeys& modifierKeys() const { return modifierKeys_ ? *modifierKeys_ : fallbackModifierKeys_; }
    void setModifierKeys(const ModifierKeys* keys) { modifierKeys_ = keys; }

    // The current scanner as the film-type tests see it (borrowed; null before one is connected).
    FilmTypeDetector* currentScanner = nullptr;

    // The frames of the loaded holder; used on the user-interface thread only.
    CFrameStore& frames() { return *frames_; }
    const CFrameStore& frames() const { return *frames_; }

    // The one pool of threads that image rows are shared among; in force for the core's row
    // helpers while this context lives.
    RowThreadPool& rowPool() { return rowPool_; }

private:
    const ProgramProfile* profile_;
    const StringTable* strings_;
    CurrentFilm film_;
    CPreferences preferences_;
    MessageService* messages_ = nullptr;
    ScriptedMessages fallbackMessages_;
    FileDialogs* fileDialogs_ = nullptr;
    ScriptedFileDialogs fallbackFileDialogs_;
    const ModifierKeys* modifierKeys_ = nullptr;
    ScriptedModifierKeys fallbackModifierKeys_;
    std::unique_ptr<CFrameStore> frames_;
    RowThreadPool rowPool_;
    ScopedRowPool rowPoolInForce_{rowPool_};
};

} // namespace pexora::core
