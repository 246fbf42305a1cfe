#include "exporters/tiff/exif_block.h"

#include <array>
#include <set>

#include "platform/bytes.h"

namespace pexora::exporters {
namespace {

constexpr std::uint16_t kMakerNoteTag = 37500;
constexpr std::array<std::uint16_t, 3> kDirectoryPointerTags{34665, 34853, 40965}; // Exif, GPS, interoperability
constexpr int kMaxDepth = 8;

class Relocator {
public:
    Relocator(std::span<const std::uint8_t> block, std::uint32_t position) : block_(block), position_(position) {
        out_.raw(block);
    }

    bool directory(std::uint32_t offset, int depth, bool makerNote) {
        if (depth > kMaxDepth) return false;
        // A directory that leads back to itself makes an endless chain: the block is refused.
        // One reached a second time by another way is relocated already.
        if (onPath_.count(offset)) return false;
        if (!visited_.insert(offset).second) return true;
        onPath_.insert(offset);
        const bool relocated = entries(offset, depth, makerNote);
        onPath_.erase(offset);
        return relocated;
    }

    std::vector<std::uint8_t> take() { return out_.take(); }

private:
    bool entries(std::uint32_t offset, int depth, bool makerNote) {
        bytes::Reader in(block_);
        if (!in.seek(offset)) return false;
        const std::uint16_t n = in.u16();
        const std::uint64_t tableEnd = std::uint64_t{offset} + 2 + 12u * n;
        if (in.failed() || tableEnd > block_.size()) return false;
        for (std::uint16_t k = 0; k < n; ++k) {
            const std::uint32_t entry = offset + 2 + 12u * k;
            const std::uint16_t tag = in.u16();
            const std::uint16_t type = in.u16();
            const std::uint32_t count = in.u32();
            const std::uint32_t value = in.u32();
            const std::uint64_t size = exifValueBytes(type, count);
            const bool pointer = !makerNote && isDirectoryPointer(tag) && size <= 4;
            if (pointer) {
                if (value == 0) continue;
                if (!move(entry + 8, value) || !directory(value, depth + 1, false)) return false;
                continue;
            }
            if (size <= 4) continue;
            if (value > block_.size() || size > block_.size() - value) return false;
            if (!makerNote && tag == kMakerNoteTag && isOurMakerNote(value, size) &&
                !directory(value, depth + 1, true))
                return false;
            if (!move(entry + 8, value)) return false;
        }
        if (makerNote || tableEnd + 4 > block_.size()) return true; // no room for a next pointer
        in.seek(static_cast<std::size_t>(tableEnd));
        const std::uint32_t next = in.u32();
        if (next == 0) return true;
        return move(static_cast<std::uint32_t>(tableEnd), next) && directory(next, depth + 1, false);
    }

    static bool isDirectoryPointer(std::uint16_t tag) {
        for (auto t : kDirectoryPointerTags)
            if (t == tag) return true;
        return false;
    }

    // A maker note of our own is a directory whose first entry's value reads "TVN0" or "tvn0".
    bool isOurMakerNote(std::uint32_t value, std::uint64_t size) const {
        if (size < 14) return false;
        bytes::Reader in(block_);
        in.seek(value + 10);
        std::array<std::uint8_t, 4> id{};
        if (!in.raw(id)) return false;
        const std::string_view s(reinterpret_cast<const char*>(id.data()), id.size());
        return s == "TVN0" || s == "tvn0";
    }

    // Moves the offset stored at `field` (which reads `value`) by the block's position.
    bool move(std::uint32_t field, std::uint32_t value) {
        if (value >= block_.size()) return false;
        const std::uint64_t moved = std::uint64_t{value} + position_;
        if (moved > 0xFFFFFFFFu) return false;
        out_.patchU32(field, static_cast<std::uint32_t>(moved));
        return true;
    }

    std::span<const std::uint8_t> block_;
    std::uint32_t position_;
    bytes::Writer out_;
    std::set<std::uint32_t> visited_;
    std::set<std::uint32_t> onPath_;   // the directories being relocated, outermost first
};

} // namespace

std::uint64_t exifValueBytes(std::uint16_t type, std::uint32_t count) {
    // TIFF field types 1-13: byte, ascii, short, long, rational, sbyte, undefined, sshort,
    // slong, srational, float, double, ifd.
    static constexpr std::array<std::uint8_t, 14> kItemBytes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < kItemBytes.size() ? std::uint64_t{kItemBytes[type]} * count : 0;
}

std::optional<std::vector<std::uint8_t>> relocateExifBlock(std::span<const std::uint8_t> block,
                                                           std::uint32_t position) {
    if (block.size() < 2 || block.size() > 0xFFFFFFFFu) return std::nullopt;
    Relocator relocator(block, position);
    if (!relocator.directory(0, 0, false)) return std::nullopt;
    return relocator.take();
}

} // namespace pexora::exporters
