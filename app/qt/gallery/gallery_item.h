// One item of the thumbnail gallery: its label, selection flag and size, and, for an item with its
// own bitmap, where that bitmap is kept: a temporary file "Gal…" in the temporary folder (TMPDIR),
// or memory when no such file can be made or written. Label-only items keep nothing; their bitmap
// comes from the gallery's owner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/imaging/byte_stream.h"
#include "app/core/imaging/dib_bitmap.h"
#include "platform/file_mapping.h"

namespace pexora::ui {

class GalleryItem {
public:
    // The bitmap is written at 96 dots per inch, to a temporary file when `temporaryFile` is set
    // and one can be made, else to memory.
    static GalleryItem WithBitmap(const core::CDibBitmap& bitmap, std::string label, bool temporaryFile);
    static GalleryItem LabelOnly(std::string label);

    GalleryItem(GalleryItem&&) noexcept = default;
    GalleryItem& operator=(GalleryItem&&) noexcept = default;

    bool HasStorage() const { return file_ || memory_.has_value(); }
    bool UsesTemporaryFile() const { return static_cast<bool>(file_); }
    // Empty unless the bitmap lives in a temporary file.
    std::filesystem::path TemporaryPath() const { return file_ ? file_.path() : std::filesystem::path{}; }
    // Reads the stored bitmap back; false for a label-only item or unreadable storage.
    bool ReadBitmap(core::CDibBitmap& out) const;

    bool selected = false;
    std::string label;
    core::BitmapSize size;

private:
    GalleryItem() = default;
    bool StoreInFile(const core::CDibBitmap& bitmap);

    platform::TemporaryFile file_;                    // removed with the item
    mutable std::optional<core::MemoryStream> memory_;
};

} // namespace pexora::ui
