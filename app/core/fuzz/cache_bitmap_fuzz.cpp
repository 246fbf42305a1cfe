// A cache bitmap (BMP, or the device-dependent record): a stream is read whole or refused with the
// bitmap left empty; what is read has a size, a depth it can draw and bits for every row, reads
// its corner pixels, and writes back to a stream that reads as the same bitmap.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/core/fuzz/fuzz_check.h"
#include "app/core/imaging/byte_stream.h"
#include "app/core/imaging/dib_bitmap.h"

using namespace pexora::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryStream in(std::vector<std::uint8_t>(data, data + size));
    CDibBitmap bitmap;
    if (!bitmap.Read(in)) {
        FUZZ_EXPECT(!bitmap.IsValid());
        return 0;
    }
    FUZZ_EXPECT(bitmap.IsValid());
    const BitmapSize s = bitmap.GetSize();
    FUZZ_EXPECT(s.cx > 0 && s.cy > 0);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{s.cx - 1, s.cy - 1}, std::pair{s.cx, 0}}) bitmap.GetPixel(x, y);
    if (!bitmap.HasBits()) return 0;
    // A table is read as the header counts it: pixels never come from where the table lies.
    FUZZ_EXPECT(bitmap.SectionColourTable().size() <= 256);
    if (bitmap.GetBitsPerPixel() <= 8) FUZZ_EXPECT(bitmap.SectionColourTable().size() == bitmap.Header().colourCount());
    MemoryStream out;
    FUZZ_EXPECT(bitmap.WriteBmp(out, 96.0f));
    MemoryStream again(out.Data());
    CDibBitmap back;
    FUZZ_EXPECT(back.Read(again));
    FUZZ_EXPECT(back.GetSize().cx == s.cx && back.GetSize().cy == s.cy);
    FUZZ_EXPECT(back.GetBitsPerPixel() == bitmap.GetBitsPerPixel());
    const std::size_t bytes = static_cast<std::size_t>(bitmap.GetRowBytes()) * static_cast<std::size_t>(s.cy);
    FUZZ_EXPECT(std::equal(bitmap.GetBits(), bitmap.GetBits() + bytes, back.GetBits()));
    return 0;
}
