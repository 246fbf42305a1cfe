/*
 * Holds the preferences as one array of 32-bit words, numbered from 1, and moves it to and from a
 * file. A PreferenceLayout says which word a key stands for, which words are flags or texts, and
 * which defaults apply, so one CPreferences class serves two records with different numbering.
 * Loading fills a separate record from the defaults and the file, then merges it into the one in
 * use; ApplyModelTables later corrects the indexes that do not fit the model's tables. The
 * functions at the end store window positions in the record and bring them back.
 */
#include "app/core/prefs/preferences.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "app/core/core_context.h"
#include "app/core/film/film_codes.h"
#include "app/core/home/home_folder.h"
#include "app/core/model/model_tables.h"
#include "platform/bytes.h"
#include "platform/file_mapping.h"
#include "platform/utf8.h"

namespace pexora::core {

namespace fs = std::filesystem;
using namespace pref;

namespace {

// ---- the main program's record ----
constexpr PrefKeyWord kMainKeys[] = {
    {kAutoExposurePositive, 1}, {kNegativeExposureManual, 2}, {kAutoFocus, 3},       {kRocOn, 4},
    {kGemOn, 5},                {kQuitAfterScan, 6},          {kGemLevel, 7},        {kCaptureMode, 8},
    {kIceOn, 9},                {kMultiSample, 10},           {kColorMatching, 11},  {kUseMonitorProfile, 12},
    {kOutputColourSpace, 13},   {kMonitorProfilePath, 14},    {kIndexScanQuality, 79}, {kApsRewindAtEject, 80},
    {kApsRotate180, 81},        {kSmallPreviews, 82},         {kReverse35mm, 184},   {kReverseAps, 185},
    {kHolderType, 196},
};
// Read turns a nonzero value in these words into 1. Words left out, such as 2 and 9, keep the
// value found in the file.
constexpr int kMainFlags[] = {1, 3, 4, 5, 6, 11, 12, 80, 81, 82};
constexpr int kMainTexts[] = {14, kReservedText};
// Index 1 exists in every film type list of the model tables, so it is a valid fallback for each
// format. It is colour positive in most of them, but colour negative where kIdAuto comes first.
constexpr int kDefaultFilmTypeIndex = 1;
constexpr Rect kDefaultWindowRect{100, 100, 200, 300};
// An entry gives first word, count, stride and value. The stride of 4 in the window entries sets
// one side of every rectangle: the second of them fills kWindowRects + 1, + 5, + 9 and so on.
constexpr PrefDefault kMainDefaults[] = {
    {7, 1, 1, 50},                                        // Digital GEM level
    {82, 1, 1, 1},                                        // small previews
    {kFilmTypeIndex, kFormatWordSlots, 1, kDefaultFilmTypeIndex},
    {196, 1, 1, 1},                                       // holder type
    {kFirstRunPending, 1, 1, 1},
    {kWindowRects, kWindowSlots, 4, kDefaultWindowRect.left},
    {kWindowRects + 1, kWindowSlots, 4, kDefaultWindowRect.top},
    {kWindowRects + 2, kWindowSlots, 4, kDefaultWindowRect.right},
    {kWindowRects + 3, kWindowSlots, 4, kDefaultWindowRect.bottom},
};
// The empty list means that a load replaces every word; the final true opens the words that the
// main program alone has, such as window rectangles and format indexes.
constexpr PreferenceLayout kMainLayout{kWordCount, kMainKeys, kMainFlags, kMainTexts, {}, kMainDefaults, true};

// ---- the easy program's record: word 1, then the main program's words 3-82 one lower, then
// the wizard ----
constexpr PrefKeyWord kEasyKeys[] = {
    {kAutoExposurePositive, 1}, {kAutoFocus, 2},          {kRocOn, 3},           {kGemOn, 4},
    {kQuitAfterScan, 5},        {kGemLevel, 6},           {kCaptureMode, 7},     {kIceOn, 8},
    {kMultiSample, 9},          {kColorMatching, 10},     {kUseMonitorProfile, 11}, {kOutputColourSpace, 12},
    {kMonitorProfilePath, 13},  {kIndexScanQuality, 78},  {kApsRewindAtEject, 79}, {kApsRotate180, 80},
    {kSmallPreviews, 81},       {kReverse35mm, 128},      {kReverseAps, 129},
};
// The same settings as in kMainFlags under this record's numbers, for example 11 here for 12
// there.
constexpr int kEasyFlags[] = {1, 2, 3, 4, 5, 10, 11, 79, 80, 81};
constexpr int kEasyTexts[] = {13};
constexpr int kEasyKeptAtLoad[] = {6};   // the Digital GEM level in use stays the default
constexpr PrefDefault kEasyDefaults[] = {
    {6, 1, 1, 50},                                        // Digital GEM level
    {81, 1, 1, 1},                                        // small previews
    {easypref::kWizardFilmFormat, 1, 1, FourCC("35mm")},
    {easypref::kWizardFilmType, 1, 1, FourCC("CPos")},
    {easypref::kWizardIndexScan, 1, 1, 1},
    {easypref::kWizardFrames, 1, 1, 1},                   // frame 1 chosen
    {easypref::kReservedA, 1, 1, 1},
};
constexpr PreferenceLayout kEasyLayout{easypref::kWordCount, kEasyKeys, kEasyFlags, kEasyTexts, kEasyKeptAtLoad,
                                       kEasyDefaults, false};

constexpr int kDefaultHolderIndex = 0;
constexpr int kHolderChoices = 2;   // with glass, without glass

// Does no range check, so callers must pass a word number that lies in the record.
std::size_t slotIndex(int n) { return static_cast<std::size_t>(n - 1); }

bool inRange(std::int32_t value, std::int32_t count) { return value >= 0 && value < count; }

bool contains(std::span<const int> words, int n) { return std::find(words.begin(), words.end(), n) != words.end(); }

} // namespace

// Words count from 1, which leaves 0 free to mean that the layout lacks the key.
int PreferenceLayout::WordOf(PrefKey key) const {
    for (const PrefKeyWord& entry : keys)
        if (entry.key == key) return entry.word;
    return 0;
}

const PreferenceLayout& MainPreferencesLayout() { return kMainLayout; }
const PreferenceLayout& EasyPreferencesLayout() { return kEasyLayout; }

CPreferences::CPreferences() : CPreferences(kMainLayout) {}

// The layout is kept by pointer and must outlive the record. Words without a default stay 0, and a
// default that names a word outside the record throws from Word.
CPreferences::CPreferences(const PreferenceLayout& layout)
    : layout_(&layout), words_(static_cast<std::size_t>(layout.wordCount), 0) {
    for (const PrefDefault& d : layout.defaults)
        for (int i = 0; i < d.count; ++i) Word(d.word + i * d.stride) = d.value;
}

std::int32_t& CPreferences::Word(int n) {
    if (n < 1 || n > layout_->wordCount) throw std::out_of_range("preference word " + std::to_string(n));
    return words_[slotIndex(n)];
}

std::int32_t CPreferences::Word(int n) const {
    if (n < 1 || n > layout_->wordCount) throw std::out_of_range("preference word " + std::to_string(n));
    return words_[slotIndex(n)];
}

// Throws for a key the layout lacks, as kHolderType in the easy record, instead of letting 0 pass
// as a word number.
int CPreferences::wordOf(PrefKey key) const {
    const int word = layout_->WordOf(key);
    if (word == 0) throw std::out_of_range("preference key " + std::to_string(static_cast<int>(key)));
    return word;
}

// Takes four characters from each word, lowest byte first: character 5 is in word firstWord + 1,
// shifted down by 8. The words are read without a range check, so the whole field must lie inside
// the record.
std::string CPreferences::text(int firstWord) const {
    std::array<char, kTextBytes> bytes{};
    for (std::size_t i = 0; i < kTextBytes; ++i)
        bytes[i] = static_cast<char>(static_cast<std::uint32_t>(words_[slotIndex(firstWord) + i / 4]) >> (8 * (i % 4)));
    return utf8::fromField(bytes.data(), bytes.size());
}

// The inverse of text: "ABCD" becomes 0x44434241. All words of the field are rewritten, so nothing
// of a longer former text remains.
void CPreferences::setText(int firstWord, std::string_view value) {
    std::array<char, kTextBytes> bytes{};
    utf8::copyToField(value, bytes.data(), bytes.size());
    for (std::size_t w = 0; w < kTextBytes / 4; ++w) {
        std::uint32_t word = 0;
        // The step through unsigned char matters where char is signed: a byte 0xE9 would otherwise
        // widen to 0xFFFFFFE9 and spoil the other three bytes of the word.
        for (std::size_t b = 0; b < 4; ++b) word |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[4 * w + b])) << (8 * b);
        words_[slotIndex(firstWord) + w] = static_cast<std::int32_t>(word);
    }
}

std::string CPreferences::ReservedText() const { return layout_->mainProgramWords ? text(kReservedText) : std::string(); }

void CPreferences::SetReservedText(std::string_view value) {
    if (layout_->mainProgramWords) setText(kReservedText, value);
}

// Asks by key because the capture mode is word 8 in the main record and word 7 in the easy one.
// Modes other than 1 and 2, unknown ones included, give 8 bits.
std::int32_t CPreferences::OutputBitDepth() const {
    const std::int32_t mode = Word(pref::kCaptureMode);
    return mode == 1 || mode == 2 ? 16 : 8;
}

// Slot 2, for example, takes words kWindowRects + 8 to + 11. A slot never saved still answers with
// the default rectangle, so ask WindowRectValid first.
Rect CPreferences::WindowRect(int slot) const {
    if (!layout_->mainProgramWords || !inRange(slot, kWindowSlots)) return {};
    const int first = kWindowRects + 4 * slot;
    return {Word(first), Word(first + 1), Word(first + 2), Word(first + 3)};
}

bool CPreferences::WindowRectValid(int slot) const {
    return layout_->mainProgramWords && inRange(slot, kWindowSlots) && Word(kWindowValid + slot) == 1;
}

void CPreferences::SetWindowRect(int slot, const Rect& rect) {
    if (!layout_->mainProgramWords || !inRange(slot, kWindowSlots)) return;
    const int first = kWindowRects + 4 * slot;
    Word(first) = rect.left;
    Word(first + 1) = rect.top;
    Word(first + 2) = rect.right;
    Word(first + 3) = rect.bottom;
    // The defaults leave this word 0; setting it is what lets RestoreWindowRect use the slot.
    Word(kWindowValid + slot) = 1;
}

// A file shorter than the record is refused before anything changes; bytes beyond the record's
// size are ignored.
bool CPreferences::Read(std::span<const std::uint8_t> file) {
    const std::size_t size = layout_->FileSize();
    if (file.size() < size) return false;
    bytes::Reader reader(file.first(size));
    std::vector<std::int32_t> words(words_.size());
    for (auto& word : words) word = reader.i32();
    words_ = std::move(words);
    // Must follow the move above, since Word and text work on words_.
    for (int flag : layout_->flagWords) Word(flag) = Word(flag) != 0 ? 1 : 0;
    // Each text up to its zero; a field without one is cut so that it gets one.
    for (int field : layout_->textWords) setText(field, text(field));
    return true;
}

// Cleans the text fields in a copy, so that saving leaves the record in use untouched.
std::vector<std::uint8_t> CPreferences::Write() const {
    CPreferences clean = *this;
    for (int field : layout_->textWords) clean.setText(field, text(field));
    bytes::Writer writer;
    for (std::int32_t word : clean.words_) writer.i32(word);
    return writer.take();
}

void CPreferences::TakeOverLoaded(const CPreferences& loaded) {
    // Word numbers of different layouts do not correspond: word 13 is the output colour space in
    // one and the start of the monitor profile path in the other. The whole record is therefore
    // replaced, layout and kept words included.
    if (loaded.layout_ != layout_) {
        *this = loaded;
        return;
    }
    for (int n = 1; n <= layout_->wordCount; ++n)
        if (!contains(layout_->keptAtLoad, n)) Word(n) = loaded.Word(n);
}

// Does nothing for the easy record, whose layout has none of these words. In the main record it
// may change the film type and holder indexes, the selected format and the first-run word.
void CPreferences::ApplyModelTables(const ModelConfig& config) {
    if (!layout_->mainProgramWords) return;
    // The word starts at 1 by default and is cleared here; once the record is saved, later starts
    // keep the user's film types.
    if (Word(kFirstRunPending) == 1) {
        for (int i = 0; i < kFormatWordSlots; ++i) Word(kFilmTypeIndex + i) = GetDefaultFilmTypeIndex(config, i);
        Word(kFirstRunPending) = 0;
    }
    // Indexes that the tables cannot address go back to their defaults, and so do those that
    // address an empty entry: a format position past the model's own formats ('N/A '), a film
    // type past a format's own types. (The words of the empty positions are never used.)
    const std::int32_t typeCount = std::min(config.typeCount, static_cast<std::int32_t>(kTypeSlots));
    const std::int32_t formatCount = std::min(config.formatCount, static_cast<std::int32_t>(kFormatSlots));
    for (int i = 0; i < kFormatWordSlots; ++i) {
        const std::int32_t type = Word(kFilmTypeIndex + i);
        // On model 6, a stored index 4 is within the type count of 6. For k35mm it hits an empty
        // place and goes back to 1, while for kAps it is kIdAuto and stays. Positions without a
        // format get the range check alone.
        const bool emptyType = GetFilmFormatCode(config, i) != film::kNone && GetFilmTypeId(config, i, type) == 0;
        if (!inRange(type, typeCount) || emptyType) Word(kFilmTypeIndex + i) = kDefaultFilmTypeIndex;
        if (!inRange(Word(kHolderIndex + i), kHolderChoices)) Word(kHolderIndex + i) = kDefaultHolderIndex;
    }
    const std::int32_t format = Word(kSelectedFormat);
    // The range check is not enough where the count exceeds the formats listed: position 5 on
    // model 6 passes it but holds kNone. Slot 0 is k35mm in every model table, so it can serve as
    // the fallback.
    if (!inRange(format, formatCount) || GetFilmFormatCode(config, format) == film::kNone) Word(kSelectedFormat) = 0;
}

fs::path PrefsFolder(const CoreContext& context) {
    fs::path folder = GetModelFolder(context) / context.LoadString(text::kPrefsFolder);
    // Appending an empty name would leave a trailing separator on the path, so it is skipped.
    if (auto settings = context.LoadString(text::kSettingsFolder); !settings.empty()) folder /= settings;
    return folder;
}

fs::path PreferencesFile(const CoreContext& context) {
    return PrefsFolder(context) / context.LoadString(context.profile().preferencesFileNameId);
}

// Errors are dropped here; a folder that could not be made shows up later, when the file does not
// open or the save fails.
void MakePrefsFolder(const CoreContext& context) {
    std::error_code ec;
    const fs::path home = ConfiguredHomePath(context);
    if (!home.empty()) {
        const fs::path chain = home / ModelNameString(context) / context.LoadString(text::kPrefsFolder) /
                               context.LoadString(text::kSettingsFolder);
        fs::create_directories(chain, ec);
        return;
    }
    fs::create_directories(PrefsFolder(context), ec);
}

// Reports no failure. With a missing or short file the freshly built record of defaults is taken
// over, so apart from the words kept at load, the values in use go back to defaults.
void LoadPreferences(CoreContext& context) {
    MakePrefsFolder(context);
    CPreferences loaded(*context.profile().preferences);
    std::ifstream in(PreferencesFile(context), std::ios::binary);
    if (in) {
        std::vector<std::uint8_t> bytes(loaded.layout().FileSize());
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Cut to what was really read; otherwise the zero-filled rest of a short file would reach
        // Read as real words.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        loaded.Read(bytes);
    }
    context.GetPreferences().TakeOverLoaded(loaded);
}

bool SavePreferences(const CoreContext& context) {
    MakePrefsFolder(context);
    return platform::writeFileAtomically(PreferencesFile(context), context.GetPreferences().Write());
}

// The rectangle is replaced by its overlap with the primary display even when that is empty and
// the answer is false; one that is empty from the start is left alone.
bool ClipRectToDisplay(Rect& rect, const DisplayRectProvider& display) {
    if (rect.isEmpty()) return false;
    rect = Intersect(rect, display.PrimaryDisplayRect());
    return !rect.isEmpty();
}

// Changes the record in memory; the position reaches the file with the next SavePreferences.
void SaveWindowRect(const WindowPlacement& window, CPreferences& prefs, int slot) {
    prefs.SetWindowRect(slot, window.GetWindowRect());
}

bool RestoreWindowRect(WindowPlacement& window, const CPreferences& prefs, int slot, const DisplayRectProvider& display) {
    if (!prefs.WindowRectValid(slot)) return false;
    const Rect stored = prefs.WindowRect(slot);
    Rect clipped = stored;
    if (!ClipRectToDisplay(clipped, display)) return false;
    // The clipped copy serves as a test alone. A window partly off the display gets its full
    // stored rectangle back, not one shrunk to the visible part, and one wholly outside is not
    // moved.
    window.MoveWindow(stored);
    return true;
}

} // namespace pexora::core
