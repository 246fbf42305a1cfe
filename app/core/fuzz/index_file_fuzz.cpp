// An index-image file: it is decoded or refused whole-record by whole-record; every record taken
// has an image of at most the largest index size or none, and never more records than the file
// counts. The records read write back into a file that reads as the same records.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "app/core/frames/index_image_file.h"
#include "app/core/fuzz/fuzz_check.h"
#include "app/core/fuzz/snapshot_caches.h"
#include "platform/bytes.h"

using namespace pexora::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<IndexFileFrame> frames;
    if (!ParseIndexFile(std::span(data, size), frames)) {
        FUZZ_EXPECT(frames.empty());
        return 0;
    }
    pexora::bytes::Reader header(std::span(data, size), pexora::bytes::Endian::Big);
    header.skip(32);
    const std::int32_t count = header.i32();
    FUZZ_EXPECT(frames.size() <= static_cast<std::size_t>(count));
    IndexSnapshot snapshot;
    for (const IndexFileFrame& f : frames) {
        if (f.image) {
            const BitmapSize s = f.image->GetSize();
            FUZZ_EXPECT(s.cx > 0 && s.cy > 0 && s.cx <= kLargestIndexImage && s.cy <= kLargestIndexImage);
            FUZZ_EXPECT(f.image->GetBitsPerPixel() == 8 || f.image->GetBitsPerPixel() == 24);
        }
        snapshot.frames.push_back({f.image ? CDibBitmap(&*f.image) : CDibBitmap(), f.rotation, f.flipH, f.flipV});
    }
    // Written again (the images as JPEGs, the orientation as read), the file gives the same records.
    fuzz::SnapshotCaches caches;
    const auto again = WriteIndexFile(snapshot, caches, {});
    std::vector<IndexFileFrame> back;
    FUZZ_EXPECT(ParseIndexFile(again, back));
    FUZZ_EXPECT(back.size() == frames.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        FUZZ_EXPECT(back[i].rotation == frames[i].rotation && back[i].flipH == frames[i].flipH && back[i].flipV == frames[i].flipV);
        FUZZ_EXPECT(back[i].image.has_value() == frames[i].image.has_value());
    }
    return 0;
}
