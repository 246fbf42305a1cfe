# Writes a C++ source holding each BMP file of FILES as a byte array, found by the file's id.
set(arrays "")
set(entries "")
foreach(file IN LISTS FILES)
  get_filename_component(id ${file} NAME_WE)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const std::uint8_t kBitmap${id}[] = {${bytes}};\n")
  string(APPEND entries "    {${id}, kBitmap${id}, sizeof kBitmap${id}},\n")
endforeach()
file(WRITE ${OUTPUT} "// Generated from resources/bitmaps; do not edit.
#include \"app/core/imaging/bitmap_resources.h\"

namespace pexora::core {
namespace {
${arrays}
struct Entry { int id; const std::uint8_t* data; std::size_t size; };
const Entry kEntries[] = {
${entries}};
} // namespace

std::span<const std::uint8_t> FindBitmapResource(int id) {
    for (const Entry& e : kEntries)
        if (e.id == id) return {e.data, e.size};
    return {};
}

} // namespace pexora::core
")
