#include "app/core/prefs/preferences.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "app/core/core_context.h"
#include "app/core/home/home_folder.h"
#include "app/core/model/model_tables.h"
#include "platform/bytes.h"
#include "platform/file_mapping.h"
#include "platform/utf8.h"

namespace pexora::core {

namespace fs = std::filesystem;
using namespace pref;

namespace {

// Words that are flags and are read back as 0 or 1 whatever the file holds.
constexpr int kNormalisedFlags[] = {1, 3, 4, 5, 6, 11, 12, 80, 81, 82};
constexpr int kTextFields[] = {kMonitorProfilePath, kReservedText};
constexpr int kDefaultFilmTypeIndex = 1;
constexpr int kDefaultHolderIndex = 0;
constexpr int kHolderChoices = 2;   // with glass, without glass
constexpr Rect kDefaultWindowRect{100, 100, 200, 300};

std::size_t slotIndex(int n) { return static_cast<std::size_t>(n - 1); }

bool inRange(std::int32_t value, std::int32_t count) { return value >= 0 && value < count; }

} // namespace

CPreferences::CPreferences() {
    Word(kGemLevel) = 50;
    Word(kSmallPreviews) = 1;
    for (int i = 0; i < kFormatWordSlots; ++i) Word(kFilmTypeIndex + i) = kDefaultFilmTypeIndex;
    Word(kHolderType) = 1;
    Word(kFirstRunPending) = 1;
    for (int slot = 0; slot < kWindowSlots; ++slot) {
        const int first = kWindowRects + 4 * slot;
        Word(first) = kDefaultWindowRect.left;
        Word(first + 1) = kDefaultWindowRect.top;
        Word(first + 2) = kDefaultWindowRect.right;
        Word(first + 3) = kDefaultWindowRect.bottom;
    }
}

std::int32_t& CPreferences::Word(int n) {
    if (n < 1 || n > kWordCount) throw std::out_of_range("preference word " + std::to_string(n));
    return words_[slotIndex(n)];
}

std::int32_t CPreferences::Word(int n) const {
    if (n < 1 || n > kWordCount) throw std::out_of_range("preference word " + std::to_string(n));
    return words_[slotIndex(n)];
}

std::string CPreferences::text(int firstWord) const {
    std::array<char, kTextBytes> bytes{};
    for (std::size_t i = 0; i < kTextBytes; ++i)
        bytes[i] = static_cast<char>(static_cast<std::uint32_t>(words_[slotIndex(firstWord) + i / 4]) >> (8 * (i % 4)));
    return utf8::fromField(bytes.data(), bytes.size());
}

void CPreferences::setText(int firstWord, std::string_view value) {
    std::array<char, kTextBytes> bytes{};
    utf8::copyToField(value, bytes.data(), bytes.size());
    for (std::size_t w = 0; w < kTextBytes / 4; ++w) {
        std::uint32_t word = 0;
        for (std::size_t b = 0; b < 4; ++b) word |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[4 * w + b])) << (8 * b);
        words_[slotIndex(firstWord) + w] = static_cast<std::int32_t>(word);
    }
}

Rect CPreferences::WindowRect(int slot) const {
    if (!inRange(slot, kWindowSlots)) return {};
    const int first = kWindowRects + 4 * slot;
    return {Word(first), Word(first + 1), Word(first + 2), Word(first + 3)};
}

bool CPreferences::WindowRectValid(int slot) const {
    return inRange(slot, kWindowSlots) && Word(kWindowValid + slot) == 1;
}

void CPreferences::SetWindowRect(int slot, const Rect& rect) {
    if (!inRange(slot, kWindowSlots)) return;
    const int first = kWindowRects + 4 * slot;
    Word(first) = rect.left;
    Word(first + 1) = rect.top;
    Word(first + 2) = rect.right;
    Word(first + 3) = rect.bottom;
    Word(kWindowValid + slot) = 1;
}

bool CPreferences::Read(std::span<const std::uint8_t> file) {
    if (file.size() < kFileSize) return false;
    bytes::Reader reader(file.first(kFileSize));
    std::array<std::int32_t, kWordCount> words{};
    for (auto& word : words) word = reader.i32();
    words_ = words;
    for (int flag : kNormalisedFlags) Word(flag) = Word(flag) != 0 ? 1 : 0;
    // Each text up to its zero; a field without one is cut so that it gets one.
    for (int field : kTextFields) setText(field, text(field));
    return true;
}

std::vector<std::uint8_t> CPreferences::Write() const {
    CPreferences clean = *this;
    for (int field : kTextFields) clean.setText(field, text(field));
    bytes::Writer writer;
    for (std::int32_t word : clean.words_) writer.i32(word);
    return writer.take();
}

void CPreferences::ApplyModelTables(const ModelConfig& config) {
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
        const bool emptyType = GetFilmFormatCode(config, i) != film::kNone && GetFilmTypeId(config, i, type) == 0;
        if (!inRange(type, typeCount) || emptyType) Word(kFilmTypeIndex + i) = kDefaultFilmTypeIndex;
        if (!inRange(Word(kHolderIndex + i), kHolderChoices)) Word(kHolderIndex + i) = kDefaultHolderIndex;
    }
    const std::int32_t format = Word(kSelectedFormat);
    if (!inRange(format, formatCount) || GetFilmFormatCode(config, format) == film::kNone) Word(kSelectedFormat) = 0;
}

fs::path PrefsFolder(const CoreContext& context) {
    fs::path folder = GetModelFolder(context) / context.LoadString(text::kPrefsFolder);
    if (auto settings = context.LoadString(text::kSettingsFolder); !settings.empty()) folder /= settings;
    return folder;
}

fs::path PreferencesFile(const CoreContext& context) {
    return PrefsFolder(context) / context.LoadString(context.profile().preferencesFileNameId);
}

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

void LoadPreferences(CoreContext& context) {
    MakePrefsFolder(context);
    CPreferences prefs;
    std::ifstream in(PreferencesFile(context), std::ios::binary);
    if (in) {
        std::vector<std::uint8_t> bytes(kFileSize);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        prefs.Read(bytes);
    }
    context.SetPreferences(prefs);
}

bool SavePreferences(const CoreContext& context) {
    MakePrefsFolder(context);
    return platform::writeFileAtomically(PreferencesFile(context), context.GetPreferences().Write());
}

bool ClipRectToDisplay(Rect& rect, const DisplayRectProvider& display) {
    if (rect.isEmpty()) return false;
    rect = Intersect(rect, display.PrimaryDisplayRect());
    return !rect.isEmpty();
}

void SaveWindowRect(const WindowPlacement& window, CPreferences& prefs, int slot) {
    prefs.SetWindowRect(slot, window.GetWindowRect());
}

bool RestoreWindowRect(WindowPlacement& window, const CPreferences& prefs, int slot, const DisplayRectProvider& display) {
    if (!prefs.WindowRectValid(slot)) return false;
    const Rect stored = prefs.WindowRect(slot);
    Rect clipped = stored;
    if (!ClipRectToDisplay(clipped, display)) return false;
    window.MoveWindow(stored);
    return true;
}

} // namespace pexora::core
