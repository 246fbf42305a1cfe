/*
 * Keeps one owned list of frames per film format and a raw pointer to the current frame, which
 * points into one of those lists or at the default frame. Init supplies the scanner that frames
 * are built from, and Free writes the scan information before it drops them. Most methods turn a
 * format into a list by its position in the model table, then act on one frame or on all of them.
 * The correction methods work on the current frame alone: a check-out copies a history entry into
 * the working record, a commit appends that record to the history, and undo and redo move the
 * history index. Whatever removes a frame has to move the current pointer off it first.
 */
#include "app/core/frames/frame_store.h"

#include <algorithm>
#include <utility>

#include "app/core/core_context.h"
#include "app/core/scanner/scanner.h"

namespace pexora::core {

namespace {
// String table ids for AddFrame: the default category and name are tried as a pair, and the
// untitled string replaces both when no such job exists.
constexpr int kDefaultJobCategoryString = 9157;   // "Default"
constexpr int kDefaultJobNameString = 9017;
constexpr int kUntitledJobString = 9108;

// Serves the frame lists and the snapshot vectors alike. Negative indexes fail before the cast to
// an unsigned size, and an empty list has no index in range.
template <typename List>
bool InRange(const List& list, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}
} // namespace

// The context is held by reference here and handed on to the job store, so it must outlive this
// object.
CFrameStore::CFrameStore(CoreContext& context) : context_(context), jobs_(context) {}

// Destroys the frames without saving anything; the scan information is written only if Free ran
// before.
CFrameStore::~CFrameStore() = default;

void CFrameStore::Init(CScanner& scanner, MainWindowCommands* mainWindow) {
    scanner_ = &scanner;
    mainWindow_ = mainWindow;
    jobs_.CreateFolders();
    defaultFrame_ = std::make_unique<CFilmFrame>(scanner, 0, film::k35mm, film::kWithoutGlass, film::kMonoPositive);
    // Has to follow the creation of the default frame, because with an empty 35mm list that frame
    // is what becomes current.
    SetCurrentFrame(film::k35mm, 0);
}

void CFrameStore::Free() {
    // Without a scanner Init never ran, so there is nothing to write or release.
    if (!scanner_) return;
    // Must come before the lists are cleared, since the frames hold what is to be saved.
    SaveAllScanInfo();
    for (FrameList& list : lists_) list.clear();
    // The pointer does not own its frame; after the clearing it would dangle. Methods that test it
    // then treat the store as having no current frame.
    current_ = nullptr;
    defaultFrame_.reset();
}

// ---- lists ----

std::int32_t CFrameStore::FindFilmFormatIndex(FilmFormatCode format) const {
    const ModelConfig& config = context_.modelConfig;
    // The position found here also indexes lists_, so a format count from the model above
    // kFormatSlots must not lead past the array.
    const std::int32_t count = std::clamp(config.formatCount, 0, kFormatSlots);
    for (std::int32_t i = 0; i < count; ++i)
        if (config.filmFormats[static_cast<std::size_t>(i)] == format) return i;
    return -1;
}

// Turns the -1 of a failed format search into null. Only the lower bound is tested, as
// FindFilmFormatIndex already keeps the upper one.
FrameList* CFrameStore::listAt(std::int32_t position) {
    return position >= 0 ? &lists_[static_cast<std::size_t>(position)] : nullptr;
}

FrameList* CFrameStore::GetFrameList(FilmFormatCode format) { return listAt(FindFilmFormatIndex(format)); }

const FrameList* CFrameStore::GetFrameList(FilmFormatCode format) const {
    const std::int32_t position = FindFilmFormatIndex(format);
    return position >= 0 ? &lists_[static_cast<std::size_t>(position)] : nullptr;
}

std::int32_t CFrameStore::GetFrameCount(FilmFormatCode format) const {
    const FrameList* list = GetFrameList(format);
    return list ? static_cast<std::int32_t>(list->size()) : 0;
}

// Number and list index are separate things: in a reversed list of 6 frames, number 6 sits at
// index 0. Hence the search instead of number - 1.
std::int32_t CFrameStore::FindFrameByNumber(FilmFormatCode format, std::int32_t number) const {
    const FrameList* list = GetFrameList(format);
    if (!list) return -1;
    for (std::size_t i = 0; i < list->size(); ++i)
        if ((*list)[i]->Number() == number) return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t CFrameStore::DefaultFrameCount(FilmFormatCode format) {
    // Before Init there is no holder to ask, so one frame is assumed.
    if (!scanner_) return 1;
    if (format == film::k35mm) {
        const std::int32_t holder = scanner_->GetHolderKind();
        if (holder == HOLDER_STRIP || holder == HOLDER_SLIDE) return scanner_->GetFrameCount();
        // The holder kind last seen, where the program remembers it.
        const CPreferences& prefs = context_.GetPreferences();
        // With neither a strip nor a slide holder loaded, the remembered kind decides: 4 frames
        // for a slide holder, 6 for anything else or when nothing is remembered.
        return prefs.Has(pref::kHolderType) && prefs.Word(pref::kHolderType) == HOLDER_SLIDE ? 4 : 6;
    }
    // The frame count of the scanner is used only while an APS holder is loaded; otherwise 40
    // frames are assumed.
    if (format == film::kAps) return scanner_->GetHolderKind() == HOLDER_APS ? scanner_->GetFrameCount() : 40;
    return 1;
}

CFilmFrame* CFrameStore::AddFrame(std::int32_t index, FilmFormatCode format, std::int32_t glassFlag,
                                  FilmTypeCode type) {
    FrameList* list = GetFrameList(format);
    if (!list || !scanner_) return nullptr;
    auto frame = std::make_unique<CFilmFrame>(*scanner_, index + 1, format, glassFlag, type);
    std::string category = context_.LoadString(kDefaultJobCategoryString);
    std::string name = context_.LoadString(kDefaultJobNameString);
    // Category and name are replaced together, so the frame never gets the default category with
    // an untitled name or the reverse.
    if (!jobs_.JobExists(format, category, name)) category = name = context_.LoadString(kUntitledJobString);
    frame->SetJob(jobs_.FindCategory(category), name);
    const Size thumbnail = scanner_->GetIndexThumbnailSize(format);
    frame->thumbWidth = thumbnail.cx;
    frame->thumbHeight = thumbnail.cy;
    // The list takes ownership here. The returned pointer stays good while the list grows, because
    // only the owning pointers move, and ends with the deletion of the frame.
    list->push_back(std::move(frame));
    return list->back().get();
}

void CFrameStore::RebuildFrameList(FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type,
                                   std::int32_t count) {
    if (count == -1) count = DefaultFrameCount(format);
    // Done before the list is cleared, as the current frame may be one of those about to be
    // deleted. It happens even when the format has no list.
    current_ = defaultFrame_.get();
    FrameList* list = GetFrameList(format);
    if (!list) return;
    deleteCaches(format, -1, {CacheKind::Index, CacheKind::SmallIndex, CacheKind::Preview, CacheKind::SmallPreview,
                              CacheKind::Cropped, CacheKind::SmallCropped});
    list->clear();
    for (std::int32_t i = 0; i < count; ++i) AddFrame(i, format, glassFlag, type);
}

void CFrameStore::RebuildFramesKeepJobs(FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type,
                                        std::int32_t count) {
    // Names and categories are copied out first because the rebuild destroys the frames that hold
    // them.
    std::vector<std::pair<std::string, std::int32_t>> jobs;
    if (const FrameList* list = GetFrameList(format))
        for (const auto& frame : *list) jobs.emplace_back(frame->GetJobName(), frame->jobCategory);
    RebuildFrameList(format, glassFlag, type, count);
    FrameList* list = GetFrameList(format);
    if (!list) return;
    // Jobs go back by list position up to the shorter length. From 6 old frames to 4 new ones the
    // last two jobs are dropped; from 4 to 6 the last two frames keep the default job.
    for (std::size_t i = 0; i < jobs.size() && i < list->size(); ++i) {
        (*list)[i]->SetJob(jobs[i].second, jobs[i].first);
        (*list)[i]->ApplyJob(jobs_);
    }
}

void CFrameStore::AdjustFrameCount(FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type) {
    if (!GetFrameList(format)) return;
    const std::int32_t target = DefaultFrameCount(format);
    while (GetFrameCount(format) > target) DeleteFrame(format, GetFrameCount(format) - 1);
    // The current count serves as the next index, so growing from 4 to 6 adds numbers 5 and 6. A
    // failed AddFrame ends the loop, which would otherwise never reach its target.
    while (GetFrameCount(format) < target)
        if (!AddFrame(GetFrameCount(format), format, glassFlag, type)) break;
}

void CFrameStore::DeleteFrame(FilmFormatCode format, std::int32_t index) {
    FrameList* list = GetFrameList(format);
    if (!list || !InRange(*list, index)) return;
    deleteCaches(format, index, {CacheKind::Index, CacheKind::SmallIndex, CacheKind::Preview, CacheKind::SmallPreview,
                                 CacheKind::Cropped, CacheKind::SmallCropped});
    const auto at = list->begin() + index;
    // The check has to precede the erase, which destroys the frame. The stored current index is
    // left alone, and later frames move down one index but keep their numbers.
    if (at->get() == current_) current_ = defaultFrame_.get();
    list->erase(at);
}

// Only the owning pointers change places, so the current pointer still refers to the same frame,
// now at another index.
void CFrameStore::ReverseFrameOrder(FilmFormatCode format) {
    if (FrameList* list = GetFrameList(format)) std::reverse(list->begin(), list->end());
}

bool CFrameStore::IsFrameOrderReversed(FilmFormatCode format) const {
    const FrameList* list = GetFrameList(format);
    // Order is read from the first frame alone: 1 to 6 starts with 1, its reverse with 6. An empty
    // list counts as not reversed.
    return list && !list->empty() && list->front()->Number() != 1;
}

// ---- current frame ----

void CFrameStore::SetCurrentFrame(FilmFormatCode format, std::int32_t index) {
    FrameList* list = GetFrameList(format);
    if (!list || list->empty() || index < 0) {
        current_ = defaultFrame_.get();
        currentIndex_ = index;
        return;
    }
    // Past the end falls back to the first frame: with 6 frames, index 6 becomes 0, and 0 is also
    // what gets stored.
    if (!InRange(*list, index)) index = 0;
    current_ = (*list)[static_cast<std::size_t>(index)].get();
    currentIndex_ = index;
}

CFilmFrame* CFrameStore::GetFrame(FilmFormatCode format, std::int32_t index) {
    FrameList* list = GetFrameList(format);
    if (!list) return defaultFrame_.get();
    if (index == -1) {
        // The format test keeps a current frame of one format from being returned for a question
        // about another.
        if (current_ && current_->filmFormat == format) return current_;
        // An empty list has no frame 0 to give.
        return list->empty() ? defaultFrame_.get() : list->front().get();
    }
    return InRange(*list, index) ? (*list)[static_cast<std::size_t>(index)].get() : defaultFrame_.get();
}

CCorrectParam* CFrameStore::GetWorkingCorrection(FilmFormatCode format, std::int32_t index) {
    FrameList* list = GetFrameList(format);
    // The fallback ignores the format, so the current frame may belong to a different one. Nothing
    // is checked out here: the record is returned as it stands, without a fresh copy from the
    // history.
    CFilmFrame* frame = list && InRange(*list, index) ? (*list)[static_cast<std::size_t>(index)].get() : current_;
    return frame ? &frame->working : nullptr;
}

// ---- film and scanner questions ----

FilmFormatCode CFrameStore::GetFilmFormatCode(std::int32_t position) const {
    return core::GetFilmFormatCode(context_.modelConfig, position);
}

FilmTypeCode CFrameStore::GetFilmTypeCode(std::int32_t position, std::int32_t typeIndex) const {
    return core::GetFilmTypeCode(context_.modelConfig, position, typeIndex);
}

std::int32_t CFrameStore::FindFilmTypeIndex(FilmFormatCode format, FilmTypeCode type) const {
    return core::FindFilmTypeIndex(context_.modelConfig, FindFilmFormatIndex(format), type);
}

std::int32_t CFrameStore::GetOutputBitDepth() const { return context_.GetPreferences().OutputBitDepth(); }

// These questions go to the scanner and answer false as long as Init has not supplied one.
bool CFrameStore::IsStripHolder() { return scanner_ && scanner_->IsStripHolder(); }
bool CFrameStore::IsStripFormat(FilmFormatCode format) { return scanner_ && scanner_->IsStripFormat(format); }
bool CFrameStore::HasNumberedFrames() { return scanner_ && scanner_->HasNumberedFrames(); }
bool CFrameStore::IsColorFilm(FilmTypeCode type) const { return IsColorFilmType(type, scanner_); }

void CFrameStore::SetFilmForFormat(std::int32_t position, std::int32_t holderIndex, std::int32_t typeIndex) {
    const FilmFormatCode format = GetFilmFormatCode(position);
    const std::int32_t glassFlag = GlassFlagFromHolderIndex(holderIndex);
    const FilmTypeCode type = GetFilmTypeCode(position, typeIndex);
    if (FrameList* list = GetFrameList(format))
        for (auto& frame : *list) frame->SetFilm(format, glassFlag, type);
    // Makes a frame of this format current even if another format was current before; an index
    // past the end of this list becomes 0.
    SetCurrentFrame(format, currentIndex_);
}

bool CFrameStore::CheckHolderTypeChanged() {
    if (!scanner_ || !context_.GetPreferences().Has(pref::kHolderType)) return false;
    // The holder kind is read only after the wait, so that it is not taken while the scanner is
    // still busy.
    scanner_->WaitUntilIdle(true);
    const std::int32_t kind = scanner_->GetHolderKind();
    // A reference into the preferences, so the assignment below updates the stored value itself.
    std::int32_t& holderType = context_.GetPreferences().Word(pref::kHolderType);
    const auto stripOrSlide = [](std::int32_t k) { return k == HOLDER_STRIP || k == HOLDER_SLIDE; };
    // Any other kind leaves the remembered one untouched. If strip is remembered and an APS holder
    // is loaded, the result is false and strip stays; a slide holder loaded after that still
    // counts as a change.
    if (!stripOrSlide(holderType) || !stripOrSlide(kind) || holderType == kind) return false;
    holderType = kind;
    return true;
}

// ---- measurement flags ----

CFilmFrame* CFrameStore::frameWithNumber(FilmFormatCode format, std::int32_t number) {
    // Negative numbers skip the search and find nothing. An index of 0 or more also proves that
    // the format has a list, which the next line relies on.
    const std::int32_t index = number < 0 ? -1 : FindFrameByNumber(format, number);
    return index < 0 ? nullptr : (*GetFrameList(format))[static_cast<std::size_t>(index)].get();
}

void CFrameStore::MarkExposureMeasured(FilmFormatCode format, std::int32_t number) {
    if (CFilmFrame* frame = frameWithNumber(format, number)) frame->setting.exposureMeasured = 1;
}

void CFrameStore::MarkFocusMeasured(FilmFormatCode format, std::int32_t number) {
    if (CFilmFrame* frame = frameWithNumber(format, number)) frame->setting.focusMeasured = 1;
}

bool CFrameStore::AnyExposureMeasured(FilmFormatCode format) const {
    const FrameList* list = GetFrameList(format);
    return list && std::any_of(list->begin(), list->end(), [](const auto& f) { return f->setting.exposureMeasured != 0; });
}

void CFrameStore::ClearExposureMeasured(FilmFormatCode format) {
    if (FrameList* list = GetFrameList(format))
        for (auto& frame : *list) frame->setting.exposureMeasured = 0;
}

// Clears the focus flags here and leaves the exposure flags to ClearExposureMeasured; the exposure
// lock is not touched.
void CFrameStore::ClearMeasurements(FilmFormatCode format) {
    if (FrameList* list = GetFrameList(format))
        for (auto& frame : *list) frame->setting.focusMeasured = 0;
    ClearExposureMeasured(format);
}

void CFrameStore::SetExposureLock(FilmFormatCode format, bool on) {
    // A lock needs at least one measured frame. Asking for it without one writes 0 to every frame
    // and so also removes a lock that was set.
    const std::int32_t mode = on && AnyExposureMeasured(format) ? 1 : 0;
    if (FrameList* list = GetFrameList(format))
        for (auto& frame : *list) frame->setting.aeMode = mode;
}

bool CFrameStore::IsExposureLocked(FilmFormatCode format) const {
    const FrameList* list = GetFrameList(format);
    return list && std::any_of(list->begin(), list->end(), [](const auto& f) { return f->setting.aeMode != 0; });
}

void CFrameStore::ResetCorrections(FilmFormatCode format) {
    if (FrameList* list = GetFrameList(format))
        for (auto& frame : *list) frame->ResetCorrectionHistory();
}

void CFrameStore::ResetGeometry(FilmFormatCode format) {
    if (FrameList* list = GetFrameList(format))
        for (auto& frame : *list) frame->ResetGeometry();
}

void CFrameStore::ResetAllGeometry() {
    for (FrameList& list : lists_)
        for (auto& frame : list) frame->ResetGeometry();
}

void CFrameStore::RescaleFrameAreas() {
    // The preference must already hold its new value, since it selects the direction. Each call
    // scales the stored areas again, so it belongs exactly once after each change.
    const bool small = context_.GetPreferences().Word(pref::kSmallPreviews) == 1;
    const auto scale = [&](std::int32_t v) { return small ? ToGuiScale(context_, v) : FromGuiScale(context_, v); };
    for (FrameList& list : lists_) {
        for (auto& frame : list) {
            Rect& g = frame->gemArea;
            g = {scale(g.left), scale(g.top), scale(g.right), scale(g.bottom)};
            frame->setting.ConvertCoordinates();
        }
    }
}

// ---- correction history ----

void CFrameStore::sendCheckOut() {
    if (mainWindow_) mainWindow_->Send(command::kCorrectionCheckOut);
}

CCorrectParam* CFrameStore::CheckOutCorrection() {
    CFilmFrame* frame = current_;
    if (!frame) return nullptr;
    // Copying only on the first call protects edits already made in the working record; a second
    // copy would overwrite them with the history entry.
    if (!frame->checkedOut) {
        frame->checkedOut = 1;
        frame->working = frame->CurrentHistoryEntry();
        sendCheckOut();
    }
    return &frame->working;
}

void CFrameStore::CommitCorrection() {
    CFilmFrame* frame = current_;
    if (!frame || !frame->checkedOut) return;
    frame->CurrentHistoryEntry();
    // Cuts off everything after the current entry, so a new edit ends the redo path. With history
    // A, B, C at index 0, committing W leaves A, W at index 1.
    frame->history.resize(static_cast<std::size_t>(frame->historyIndex) + 1);
    frame->history.push_back(frame->working);
    ++frame->historyIndex;
    // The next CheckOutCorrection copies from the history again, starting from the entry just
    // added.
    frame->checkedOut = 0;
    frame->changed = 0;
}

void CFrameStore::MarkCorrectionChanged(std::int32_t dialogId, bool commitFirst) {
    // Must run before the flag is set, because a commit clears it. It also closes the running
    // edit, so the next one gets a history entry of its own.
    if (commitFirst) CommitCorrection();
    if (!current_) return;
    current_->changed = 1;
    current_->changedBy = dialogId;
}

bool CFrameStore::IsCorrectionChanged() const { return current_ && current_->changed != 0; }

void CFrameStore::ClearCorrectionChanged() {
    if (current_) current_->changed = 0;
}

std::int32_t CFrameStore::GetCorrectionChangedBy() const { return current_ ? current_->changedBy : 0; }

bool CFrameStore::CanUndo() const {
    return current_ && current_->historyIndex > 0 && !current_->history.empty();
}

bool CFrameStore::CanRedo() const {
    // Redo needs an entry after the current one: with 3 entries, index 1 passes (2 < 3) and index
    // 2 does not.
    return current_ && current_->historyIndex >= 0 &&
           static_cast<std::size_t>(current_->historyIndex) + 1 < current_->history.size();
}

bool CFrameStore::UndoCorrection() {
    if (!CanUndo()) return false;
    // Saves an open edit as an entry of its own, so that redo can bring it back. With A, B at
    // index 1 and W checked out, the commit gives A, B, W at index 2, and the step back lands on
    // B.
    CommitCorrection();
    CFilmFrame& frame = *current_;
    --frame.historyIndex;
    frame.working = frame.CurrentHistoryEntry();
    // The record was replaced without a check-out, so the window is told here. The frame stays
    // checked in, and the next edit copies the same entry again.
    sendCheckOut();
    return true;
}

// With nothing checked out the commit does nothing and the index moves one entry forward: A, B at
// index 0 becomes index 1, and B is copied into the working record.
bool CFrameStore::RedoCorrection() {
    if (!CanRedo()) return false;
    CommitCorrection();
    CFilmFrame& frame = *current_;
    ++frame.historyIndex;
    frame.working = frame.CurrentHistoryEntry();
    sendCheckOut();
    return true;
}

std::int32_t CFrameStore::GetSnapshotCount() const {
    return current_ ? static_cast<std::int32_t>(current_->snapshots.size()) : 0;
}

// The counter belongs to the frame and only rises here; deleting a snapshot does not give its
// number back.
std::int32_t CFrameStore::NextSnapshotNumber() { return current_ ? current_->nextSnapshotNumber++ : 0; }

const CCorrectParam* CFrameStore::GetSnapshot(std::int32_t index, std::string* name) const {
    if (!current_ || !InRange(current_->snapshots, index)) return nullptr;
    if (name) *name = current_->snapshotNames[static_cast<std::size_t>(index)];
    // Points into the frame's own storage, so do not keep it across adding or deleting snapshots.
    return &current_->snapshots[static_cast<std::size_t>(index)];
}

void CFrameStore::AddSnapshot(std::unique_ptr<CCorrectParam> snapshot, std::string_view name) {
    if (!snapshot || !current_) return;
    // Snapshots and their names are two parallel lists matched by index, so every addition or
    // removal must touch both. The content is moved out, and the emptied object is freed on
    // return.
    current_->snapshots.push_back(std::move(*snapshot));
    current_->snapshotNames.emplace_back(name);
}

void CFrameStore::RenameSnapshot(std::int32_t index, std::string_view name) {
    if (current_ && InRange(current_->snapshotNames, index))
        current_->snapshotNames[static_cast<std::size_t>(index)] = name;
}

void CFrameStore::DeleteSnapshot(std::int32_t index) {
    if (!current_ || !InRange(current_->snapshots, index)) return;
    // Both erases use the same index, which keeps each later snapshot paired with its name as they
    // move down one place.
    current_->snapshots.erase(current_->snapshots.begin() + index);
    current_->snapshotNames.erase(current_->snapshotNames.begin() + index);
}

} // namespace pexora::core
