// libFuzzer harness for the conversion engine: any bytes become one side of a conversion (an
// ICC profile on the input or the output side, or a text LUT file on the input side) in any
// PCS mode, and a line of pixels runs through it with lines sized by the channel counts the
// conversion reports.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "colour/colour_module.h"

using namespace pexora::colour;

namespace {

constexpr std::int32_t kWidth = 7;

// A text LUT file held in memory, reachable by path while it lives.
class MemoryFile {
public:
    explicit MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("lut", MFD_CLOEXEC)) {
        if (fd_ >= 0 && write(fd_, data, size) != static_cast<ssize_t>(size)) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~MemoryFile() {
        if (fd_ >= 0) close(fd_);
    }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    const std::uint8_t selector = data[0];
    const std::int32_t modes[] = {0, 1, 2, 4};
    const std::int32_t mode = modes[selector & 3];
    const int role = (selector >> 2) % 3;   // 0 input profile, 1 output profile, 2 text LUT
    data += 1;
    size -= 1;

    ColourModule module;
    ConversionInit init{};
    init.mode = mode;
    init.bitsPerSample = static_cast<std::uint8_t>(selector & 0x80 ? 12 : 16);
    init.width = kWidth;
    init.inKind = role == 1 ? 24 : role == 0 ? CONVERSION_KIND_ICC : CONVERSION_KIND_TEXT_LUT;
    init.outKind = role == 1 ? CONVERSION_KIND_ICC : 17;

    MemoryFile lut(data, size);
    const std::string lutPath = lut.path();
    if (role == 2) {
        if (!lut.ok()) return 0;
        init.inPath = lutPath.c_str();
    }
    if (module.conversion.init(&init) != 0) return 0;
    if (role != 2) {
        // The declared size is set to the input's length so that inputs get past the first check.
        std::vector<std::uint8_t> image(data, data + size);
        if (image.size() < 4) return 0;
        const auto n = static_cast<std::uint32_t>(image.size());
        for (int i = 0; i < 4; ++i) image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
        const SideDirection side = role == 0 ? SideDirection::Input : SideDirection::Output;
        if (module.conversion.setProfile(side, n, image.data()) != 0) return 0;
    }

    std::vector<std::uint16_t> in(std::size_t(kWidth) * module.conversion.input().channels);
    std::vector<std::uint16_t> out(std::size_t(kWidth) * module.conversion.output().channels);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint16_t>(data[i % size] * 257u + i * 4099u);
    module.conversion.exec(in.data(), out.data());
    std::int32_t profileSize = 0;
    void* image = nullptr;
    module.conversion.profileOf(SideDirection::Output, &profileSize, &image, nullptr);
    module.conversion.end();
    return 0;
}
