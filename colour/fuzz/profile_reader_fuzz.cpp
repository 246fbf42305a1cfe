// libFuzzer harness for the profile reader: any bytes are opened as a profile (with the declared
// size set to the input's length, so that inputs get past the first check) and every tag getter
// runs on the result.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "colour/core/profile_state.h"
#include "colour/core/signatures.h"

using namespace pexora::colour;

static const pexora::platform::ClockSlot fuzzClock;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 24)) return 0;
    std::vector<std::uint8_t> image(data, data + size);
    if (image.size() >= 4) {
        const auto n = static_cast<std::uint32_t>(image.size());
        image[0] = static_cast<std::uint8_t>(n >> 24);
        image[1] = static_cast<std::uint8_t>(n >> 16);
        image[2] = static_cast<std::uint8_t>(n >> 8);
        image[3] = static_cast<std::uint8_t>(n);
    }
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass reads the raw bytes, whose declared size is usually wrong.
        ProfileState profile(fuzzClock);
        const std::vector<std::uint8_t>& bytes = pass == 0 ? image : std::vector<std::uint8_t>(data, data + size);
        if (profile.openMemory(static_cast<std::uint32_t>(bytes.size()), bytes.data()) != 0) continue;
        IccHeaderRecord header;
        profile.header(&header);
        std::uint32_t cls = 0;
        profile.deviceClass(&cls);
        for (auto tag : {sig::rTRC, sig::gTRC, sig::bTRC}) {
            std::uint32_t count = 0;
            const std::uint16_t* entries = nullptr;
            if (profile.curve(tag, &count, &entries) == 0 && count > 0) {
                volatile std::uint16_t last = entries[count - 1];
                (void)last;
            }
            if (!profile.hasImage()) profile.openMemory(static_cast<std::uint32_t>(bytes.size()), bytes.data());
        }
        for (auto tag : {sig::rXYZ, sig::gXYZ, sig::bXYZ, sig::wtpt, sig::bkpt}) {
            double xyz[3];
            profile.xyz(tag, xyz);
            if (!profile.hasImage()) profile.openMemory(static_cast<std::uint32_t>(bytes.size()), bytes.data());
        }
        const char* text = nullptr;
        profile.copyright(&text);
        if (!profile.hasImage()) profile.openMemory(static_cast<std::uint32_t>(bytes.size()), bytes.data());
        profile.description(&text);
        if (!profile.hasImage()) profile.openMemory(static_cast<std::uint32_t>(bytes.size()), bytes.data());
        for (auto tag : {sig::A2B0, sig::A2B1, sig::A2B2, sig::B2A0, sig::B2A1, sig::B2A2, sig::gamt}) {
            IccLutRecord lut{};
            if (profile.lut(tag, &lut) == 0) {
                // Touch the last value of every table the record points to.
                std::size_t clut = lut.outChannels;
                for (int i = 0; i < lut.inChannels; ++i) clut *= lut.gridPoints;
                volatile std::uint16_t v = lut.inTables[lut.inChannels * lut.inEntries - 1] +
                                           lut.outTables[lut.outChannels * lut.outEntries - 1] +
                                           lut.clut[clut - 1];
                (void)v;
            }
            if (!profile.hasImage()) profile.openMemory(static_cast<std::uint32_t>(bytes.size()), bytes.data());
        }
    }
    return 0;
}
