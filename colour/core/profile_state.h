// The one ICC profile the library holds at a time: opened (read-only) from a file or memory, or
// created (write-only until serialised). The QICC exports are thin wrappers over this object.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "colour/core/icc_profile.h"
#include "colour/core/icc_tags.h"
#include "pexora/colour_records.h"
#include "platform/clock.h"

namespace pexora::colour {

class ProfileState {
public:
    // The clock gives the creation date of new profiles.
    explicit ProfileState(const platform::ClockSlot& clock) : clock_(clock) {}

    ColourStatus openFile(const char* path);
    ColourStatus openMemory(std::uint32_t size, const void* profile);
    ColourStatus create(const char* path, const IccCreateRecord* record);
    ColourStatus serialise(std::uint32_t* size, const void** image);
    ColourStatus end();
    ColourStatus header(IccHeaderRecord* out);
    ColourStatus deviceClass(std::uint32_t* out);
    std::uint32_t version() const;
    std::uint32_t profileSize() const;

    ColourStatus curve(std::uint32_t tag, std::uint32_t* count, const std::uint16_t** entries);
    ColourStatus setCurve(std::uint32_t tag, std::uint32_t count, const std::uint16_t* entries);
    ColourStatus xyz(std::uint32_t tag, double* xyz);
    ColourStatus setXyz(std::uint32_t tag, const double* xyz);
    ColourStatus copyright(const char** text);
    ColourStatus setCopyright(const char* text);
    ColourStatus description(const char** text);
    ColourStatus setDescription(const char* text);
    ColourStatus lut(std::uint32_t tag, IccLutRecord* out);
    ColourStatus setLut(std::uint32_t tag, const IccLutRecord* lut);

    void close();
    // Closes whatever is held, a created profile too, without writing anything.
    void discard();
    bool isCreated() const { return created_; }
    bool hasImage() const { return !image_.empty(); }

private:
    // Data decoded from a tag for a getter; what the getter hands out points in here and stays
    // valid until the same tag is read again or the profile is closed.
    struct Decoded {
        CurveTag curve;
        std::string text;
        LutTag lut;
    };

    ColourStatus adoptImage(std::vector<std::uint8_t> image);
    // Finds a tag of the image for a getter: 16 (closing) without an image, 20 when absent.
    ColourStatus findForRead(std::uint32_t tag, TagBytes& data);
    ColourStatus setTag(std::uint32_t tag, std::vector<std::uint8_t> bytes);
    ColourStatus failClosed(ColourStatus status);

    const platform::ClockSlot& clock_;
    std::vector<std::uint8_t> image_;         // as read, or as last serialised
    bool created_ = false;
    std::optional<HeaderBytes> header_;
    std::optional<std::string> path_;
    std::vector<TagEntry> imageTags_;         // the checked tag table of image_
    std::vector<TagData> createdTags_;        // tags set on a created profile, in first-set order
    std::map<std::uint32_t, Decoded> decoded_;
};

} // namespace pexora::colour
