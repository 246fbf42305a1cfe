/*
 * Runs queued frames one after the other through scan, correction and export. The front entry is
 * copied into working_, scanned into output_, stored back with what the scan changed, and removed
 * once its file is written, so a failed step leaves it at the front for another run. Each scan
 * puts the entry's own preferences into the context, and RunEntries restores the user's
 * afterwards. A slide feeder works differently: its entry stays queued and serves one slide after
 * another.
 */
#include "app/core/batch/batch_queue.h"

#include <algorithm>

#include "app/core/core_context.h"
#include "app/core/correction/luma_chroma.h"
#include "app/core/correction/preview_correction.h"
#include "app/core/correction/tone_table.h"
#include "app/core/correction/unsharp_mask.h"
#include "app/core/export/export_progress.h"
#include "app/core/film/film_codes.h"
#include "app/core/frames/film_frame.h"
#include "app/core/frames/frame_store.h"
#include "app/core/scanner/scanner.h"
#include "app/core/scanner/scanner_select.h"

namespace pexora::core {
CBatchFrame::CBatchFrame(const CFrameSetting& frameSetting, const CPreferences& prefs, const CCorrectParam& correct,
                         std::int32_t contrastPivot, bool colourFilm)
    : setting(frameSetting), correction(correct), preferences(prefs) {
    ToneTable table{};
    InitToneTable(table);
    // The tone part is settled here and reaches the image through the scan; ApplyCorrection later
    // handles just hue, saturation, lightness, selective colour and sharpening.
    BuildToneTable(colourFilm, table, contrastPivot, correction);
    ComposeToneTable(table, false);
    // Flattens the three channels one behind the other and keeps the low eight bits: entry 5 of
    // channel 2 lands at index 517.
    for (std::size_t channel = 0; channel < 3; ++channel)
        for (std::size_t i = 0; i < 256; ++i)
            setting.toneTables[channel * 256 + i] = static_cast<std::uint8_t>(table[channel][i] & 0xFF);
}

// The services are plain pointers that the queue does not own, so the objects behind them must
// outlive it.
CBatchQueue::CBatchQueue(CoreContext& context, CScanner& scanner, BatchServices services)
    : context_(context), scanner_(scanner), services_(std::move(services)) {}

// Leaves working_ and output_ with their last contents; working_ is refilled by LoadFirst before
// the next entry is processed.
void CBatchQueue::Clear() {
    entries_.clear();
    failed_ = false;
}

bool CBatchQueue::AddFrame(std::int32_t frameIndex, const CPreferences& preferences) {
    if (frameIndex < 0 || !services_.frames) return false;
    CFrameSetting setting(scanner_);
    CCorrectParam correction;
    if (!services_.frames->GetFrame(frameIndex, setting, correction)) return false;
    const bool colour = IsColorFilmType(context_.GetCurrentFilmType(), context_.currentScanner);
    // The luminance becomes the contrast pivot of the tone table. It is looked up by frame number,
    // not by the index passed in.
    entries_.emplace_back(setting, preferences, correction, services_.frames->MeanLuminance(setting.frameNumber), colour);
    return true;
}

bool CBatchQueue::IsSlideFeeder() const { return context_.GetCurrentFilmFormat() == film::kSlideFeeder; }

CBatchQueue::Numbering CBatchQueue::NumberingOfRun() const {
    // A feeder reuses one entry, so its frame number would repeat for each slide and give the same
    // file name; a running counter replaces it.
    if (IsSlideFeeder()) return Numbering::Counter;
    // Several entries without frame numbers on the holder still need a name each.
    return scanner_.HasNumberedFrames() || entries_.size() > 1 ? Numbering::ByFrame : Numbering::None;
}

bool CBatchQueue::Run() {
    scannedCount_ = 0;
    // An empty queue counts as success. Every exit goes through EndBusy, even before BeginBusy, so
    // Failed() matches the returned result.
    if (entries_.empty()) return EndBusy(true);
    std::string base, extension;
    std::int32_t quality = jpegout::kDefaultQuality;
    // The save dialog offers what the entries will be written as: 16-bit writers only when every
    // entry scans 16 bits.
    const bool all16 = std::all_of(entries_.begin(), entries_.end(),
                                   [](const CBatchFrame& e) { return e.preferences.OutputBitDepth() == 16; });
    if (!services_.outputDialog ||
        !ChooseOutputFile(context_, *services_.outputDialog, all16 ? 16 : 8, base, extension, quality))
        return EndBusy(false);
    // The names asked about are the names written: each entry scans with the preferences it was
    // queued with.
    const Numbering numbering = NumberingOfRun();
    std::vector<std::string> approved;
    bool go = true;
    if (numbering == Numbering::Counter) {
        go = ConfirmOverwriteNumbered(context_, base, extension, entries_.front().preferences.OutputBitDepth(), &approved);
    } else if (numbering == Numbering::ByFrame) {
        // Asked entry by entry because the bit depth may differ between them. One refusal ends the
        // run before anything is scanned.
        for (const CBatchFrame& entry : entries_) {
            go = ConfirmOverwriteFrames(context_, base, extension, entry.preferences.OutputBitDepth(),
                                        {entry.setting.frameNumber}, &approved);
            if (!go) break;
        }
    } else {
        go = ConfirmOverwrite(context_, base, extension, entries_.front().preferences.OutputBitDepth(), &approved);
    }
    if (!go) return EndBusy(false);
    BeginBusy();
    return EndBusy(RunEntries(base, extension, quality, numbering, std::move(approved)));
}

bool CBatchQueue::RunTo(const std::string& base, const std::string& extension, std::int32_t jpegQuality,
                        std::vector<std::string> approved) {
    BeginBusy();
    // The numbering is fixed before the first entry is written. Worked out again later, it could
    // change from ByFrame to None as the queue shrinks to one entry.
    return EndBusy(RunEntries(base, extension, jpegQuality, NumberingOfRun(), std::move(approved)));
}

bool CBatchQueue::RunEntries(const std::string& base, const std::string& extension, std::int32_t jpegQuality,
                             Numbering numbering, std::vector<std::string> approved) {
    // The preferences the user had before the run come back after it, whatever the entries held.
    const CPreferences userPreferences = context_.GetPreferences();
    // WriteEntries returns from several places; the separate call lets the preferences be restored
    // after each of them.
    const bool result = WriteEntries(base, extension, jpegQuality, numbering, approved);
    context_.SetPreferences(userPreferences);
    return result;
}

bool CBatchQueue::WriteEntries(const std::string& base, const std::string& extension, std::int32_t jpegQuality,
                               Numbering numbering, std::vector<std::string>& approved) {
    std::int32_t counter = 0;
    // HasFrames also loads the front entry into working_, which the next line relies on. With a
    // slide feeder the entry stays, so the loop ends when a step fails or a question is refused.
    while (HasFrames()) {
        // Taken before the scan, which receives the setting by mutable reference.
        const std::int32_t frameNumber = working_->setting.frameNumber;
        if (!ScanFirst()) return false;
        // Needed because ApplyCorrection returns true for an invalid image, which would otherwise
        // go on to the export.
        if (!output_.IsValid()) return false;
        if (!ApplyCorrection()) return false;
        // The counter rises after a successful scan and correction, so slides are numbered from 1
        // without gaps; -1 stands for a name without a number.
        const std::int32_t number = numbering == Numbering::Counter ? ++counter
                                    : numbering == Numbering::ByFrame ? frameNumber
                                                                      : -1;
        const std::string name = OutputName(base, extension, number, output_.GetBitsPerChannel());
        // No file is replaced unasked: one the user agreed to is replaced once, any other (one past
        // the numbers asked about, or one that appeared since) is asked about now.
        const auto agreed = std::find(approved.begin(), approved.end(), name);
        // With frame 3 queued twice and its name approved once, the first write uses up the
        // approval and the second goes to ConfirmReplace.
        if (agreed != approved.end()) approved.erase(agreed);
        else if (!ConfirmReplace(context_, name)) return false;
        // The exporter receives just the path and the image, so the quality has to travel with the
        // image.
        output_.SetExtra(jpegQuality);
        if (!services_.exporter || !services_.exporter->RunExport(name, output_)) return false;
        RemoveFirst();
    }
    return true;
}

bool CBatchQueue::LoadFirst() {
    if (entries_.empty()) return false;
    working_ = entries_.front();
    return true;
}

void CBatchQueue::StoreFirst() {
    // Keeps what the scan changed in the setting, so a retry after a failed correction or export
    // starts from it.
    if (!entries_.empty() && working_) entries_.front() = *working_;
}

bool CBatchQueue::ScanFirst() {
    if (!LoadFirst()) return false;
    // The scanner builds the job from the preferences of queuing time.
    context_.SetPreferences(working_->preferences);
    // A missing scan service counts as a failed scan. On failure the queued entry keeps its
    // earlier state, as StoreFirst is not reached.
    if (!services_.scan || services_.scan->RunScan(working_->setting, output_) != kIdOk) return false;
    StoreFirst();
    // Counts scans, not files: a scan whose correction or export fails afterwards is included.
    ++scannedCount_;
    return true;
}

void CBatchQueue::RemoveFirst() {
    if (!IsSlideFeeder()) {
        // Needs a non-empty queue, which WriteEntries ensures by loading the entry first.
        entries_.erase(entries_.begin());
    } else {
        // The entry stays for the next slide, which is measured afresh.
        if (services_.frames) services_.frames->ClearMeasurements();
        // StoreFirst has put the last slide's setting back into the queue, so its measured marks
        // must be cleared here as well as in the frame store.
        entries_.front().setting.exposureMeasured = 0;
        entries_.front().setting.focusMeasured = 0;
    }
    output_.Free();
}

bool CBatchQueue::ApplyCorrection() {
    if (!output_.IsValid() || !working_) return true;
    const CCorrectParam& c = working_->correction;
    // Images without three channels skip the colour steps and are just sharpened. The steps stop
    // at the first failure.
    const bool colour = output_.GetChannels() == 3;
    // A half-corrected image is not written: the entry stays queued.
    const bool corrected =
        (!colour || (ApplyHslToImage(&output_, &output_, c.hue, c.saturation, c.lightness, false) &&
                     ApplySelectiveColorToImage(&output_, c))) &&
        ApplySharpenToImage(&output_, &output_, c.usmAmount, c.usmRadius, c.usmThreshold, c.usmShadow);
    if (!corrected) context_.ShowMessage(text::kOutOfMemory);
    return corrected;
}

void CBatchQueue::BeginBusy() {
    if (services_.notifyMainWindow) services_.notifyMainWindow(kCommandUiDisable);
    // Set after the notification, so Busy() is still false while the window handles the disable
    // command. In EndBusy it is still true during the enable command, when Failed() already holds
    // the new result.
    busy_ = true;
}

bool CBatchQueue::EndBusy(bool result) {
    failed_ = !result;
    if (services_.notifyMainWindow) services_.notifyMainWindow(kCommandUiEnable);
    busy_ = false;
    return result;
}

bool FrameStoreBatchFrames::GetFrame(std::int32_t index, CFrameSetting& setting, CCorrectParam& correction) {
    const FilmFormatCode format = context_.GetCurrentFilmFormat();
    if (index < 0 || index >= store_.GetFrameCount(format)) return false;
    const CFilmFrame* frame = store_.GetFrame(format, index);
    const CCorrectParam* working = store_.GetWorkingCorrection(format, index);
    // Both parts must exist before either output is assigned, so a failure leaves the caller's
    // setting and correction unchanged.
    if (!frame || !working) return false;
    setting = frame->GetScanSetting();
    correction = *working;
    return true;
}

std::int32_t FrameStoreBatchFrames::MeanLuminance(std::int32_t frameNumber) {
    constexpr std::int32_t kMidGrey = 128;
    const FilmFormatCode format = context_.GetCurrentFilmFormat();
    for (std::int32_t i = 0; i < store_.GetFrameCount(format); ++i) {
        const CFilmFrame* frame = store_.GetFrame(format, i);
        // Searches by frame number, since the entry no longer knows its index. Missing frames are
        // skipped and the first match decides.
        if (!frame || frame->Number() != frameNumber) continue;
        CDibBitmap preview;
        if (!store_.HasPreviewCache(format, i) || !store_.LoadPreviewBitmap(format, i, preview)) return kMidGrey;
        // The namespace is needed: inside this class the plain name means the member function,
        // which hides the free one.
        return core::MeanLuminance(&preview);
    }
    return kMidGrey;
}

void FrameStoreBatchFrames::ClearMeasurements() { store_.ClearMeasurements(context_.GetCurrentFilmFormat()); }

bool HeadlessExportDialog::RunExport(const std::string& path, CImageBuffer& image) {
    // The progress object holds a pointer to the caller's image; RunModal finishes before both go
    // out of use. Any result but kIdOk, a cancel included, counts as not written.
    CExportProgress progress(context_, runner_, path, &image, 1, 1, true);
    return runner_.RunModal(progress) == kIdOk;
}

} // namespace pexora::core
