// Index caches that hold nothing: the index images come with the snapshot alone.
#pragma once

#include "app/core/frames/frame_store.h"
#include "app/core/frames/index_image_file.h"

namespace pexora::core::fuzz {

class SnapshotCaches final : public IndexCaches {
public:
    bool LoadIndexBitmap(FilmFormatCode, std::int32_t, CDibBitmap&) override { return false; }
    bool SaveIndexCache(FilmFormatCode, std::int32_t, const CDibBitmap&) override { return true; }
    void ConvertDibToGray8(CDibBitmap& bitmap) override { CFrameStore::ConvertDibToGray8(bitmap); }
};

} // namespace pexora::core::fuzz
