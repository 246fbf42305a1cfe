// The cache bitmaps of the frames and the scan-info caches.
#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>

#include "app/core/core_context.h"
#include "app/core/frames/frame_store.h"
#include "app/core/home/home_folder.h"
#include "app/core/util/text_utils.h"

namespace pexora::core {

namespace fs = std::filesystem;

namespace {

constexpr int kCacheFolderString = 9040;

struct FormatTag {
    FilmFormatCode format;
    std::string_view tag;
};
constexpr std::array<FormatTag, 14> kFormatTags{{
    {film::k16mm, "016"}, {film::k35mm, "135"}, {film::kAps, "APS"}, {film::kApsSleeve, "APSS"},
    {film::kB645, "645"}, {film::kB660, "660"}, {film::kB670, "670"}, {film::kB680, "680"},
    {film::kB690, "690"}, {film::kMicro, "MIC"}, {film::kPreparation, "GLS"}, {film::kSlideFeeder, "SDF"},
    {film::kUniA, "UNA"}, {film::kUniB, "UNB"},
}};

// Name patterns of the cache bitmaps: the frame number (two digits) and the format tag.
constexpr std::array<const char*, 6> kCacheNames{
    "PRE%2.2d_%s.bmp", "PRE_S_%2.2d_%s.bmp", "TRIM%2.2d_%s.bmp", "TRIM_S_%2.2d_%s.bmp", "IDX%2.2d_%s.bmp", "IDX_S_%2.2d_%s.bmp",
};

fs::path FolderFromString(fs::path folder, const std::string& backslashed) {
    for (const std::string& part : SplitString(backslashed, '\\'))
        if (!part.empty()) folder /= part;
    return folder;
}

} // namespace

std::string_view FilmFormatTag(FilmFormatCode format) {
    for (const FormatTag& t : kFormatTags)
        if (t.format == format) return t.tag;
    return {};
}

void DeleteFileIfExists(const fs::path& path) {
    if (path.empty()) return;
    std::error_code error;
    if (fs::exists(path, error)) fs::remove(path, error);
}

fs::path CFrameStore::GetCacheFolder() const {
    std::string name = context_.LoadString(kCacheFolderString);
    if (name.empty()) name = "Cache";
    const fs::path folder = FolderFromString(GetModelFolder(context_), name);
    std::error_code error;
    if (!fs::is_directory(folder, error)) fs::create_directories(folder, error);
    return folder;
}

fs::path CFrameStore::CacheBitmapPath(CacheKind kind, FilmFormatCode format, std::int32_t number) const {
    const std::string_view tag = FilmFormatTag(format);
    if (tag.empty()) return {};
    char name[64];
    std::snprintf(name, sizeof name, kCacheNames[static_cast<std::size_t>(kind)], number, std::string(tag).c_str());
    return GetCacheFolder() / name;
}

void CFrameStore::deleteCaches(FilmFormatCode format, std::int32_t index, std::initializer_list<CacheKind> kinds) {
    // Only the files of the list's frames: whatever else lies in the folder is not ours to judge.
    const FrameList* list = GetFrameList(format);
    if (!list) return;
    for (std::size_t i = 0; i < list->size(); ++i) {
        if (index != -1 && static_cast<std::int32_t>(i) != index) continue;
        for (const CacheKind kind : kinds) DeleteFileIfExists(CacheBitmapPath(kind, format, (*list)[i]->Number()));
    }
}

void CFrameStore::DeleteIndexCache(FilmFormatCode format, std::int32_t index) {
    deleteCaches(format, index, {CacheKind::Index, CacheKind::SmallIndex});
}

void CFrameStore::DeletePreviewCache(FilmFormatCode format, std::int32_t index) {
    deleteCaches(format, index, {CacheKind::Preview, CacheKind::SmallPreview});
}

void CFrameStore::DeleteCroppedPreviewCache(FilmFormatCode format, std::int32_t index) {
    deleteCaches(format, index, {CacheKind::Cropped, CacheKind::SmallCropped});
}

void CFrameStore::DeletePreviewCacheByNumber(FilmFormatCode format, std::int32_t number) {
    DeleteFileIfExists(CacheBitmapPath(CacheKind::Preview, format, number));
    DeleteFileIfExists(CacheBitmapPath(CacheKind::SmallPreview, format, number));
}

void CFrameStore::DeleteAllPreviewCaches() {
    const std::int32_t count = std::clamp(context_.modelConfig.formatCount, 0, kFormatSlots);
    for (std::int32_t p = 0; p < count; ++p)
        deleteCaches(GetFilmFormatCode(p), -1,
                     {CacheKind::Preview, CacheKind::SmallPreview, CacheKind::Cropped, CacheKind::SmallCropped});
}

void CFrameStore::DeleteApsPreviewCaches() {
    deleteCaches(film::kAps, -1,
                 {CacheKind::Preview, CacheKind::SmallPreview, CacheKind::Cropped, CacheKind::SmallCropped});
}

} // namespace pexora::core
