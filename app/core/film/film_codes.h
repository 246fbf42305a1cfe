// The film codes of the programs: film formats and film types as four-character codes, the
// scanner library's format bits and film mode codes, the film-type ids of the per-model tables
// (which are also the string ids of the type names), the glass flag of medium-format holders and
// the job-file extension of each film format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pexora/scanlib_records.h"

namespace pexora::core {

// A code whose four bytes, from the most significant down, spell its text: '35mm' = 0x33356D6D.
using FilmFormatCode = std::int32_t;
using FilmTypeCode = std::int32_t;
// Film type in the per-model tables; the value is also the string id of the type's name.
using FilmTypeId = std::int32_t;

constexpr std::int32_t FourCC(const char (&text)[5]) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])));
}
// The four characters of a code, most significant byte first ("35mm", "APS ").
std::string FourCCText(std::int32_t code);

namespace film {
inline constexpr FilmFormatCode k35mm = FourCC("35mm");
inline constexpr FilmFormatCode kAps = FourCC("APS ");
inline constexpr FilmFormatCode kApsSleeve = FourCC("APSS");
inline constexpr FilmFormatCode kB645 = FourCC("B645");
inline constexpr FilmFormatCode kB660 = FourCC("B660");
inline constexpr FilmFormatCode kB670 = FourCC("B670");
inline constexpr FilmFormatCode kB680 = FourCC("B680");
inline constexpr FilmFormatCode kB690 = FourCC("B690");
inline constexpr FilmFormatCode kUniA = FourCC("UniA");
inline constexpr FilmFormatCode kUniB = FourCC("UniB");
inline constexpr FilmFormatCode k16mm = FourCC("16mm");
inline constexpr FilmFormatCode kPreparation = FourCC("Prep");
inline constexpr FilmFormatCode kSlideFeeder = FourCC("SDF ");
inline constexpr FilmFormatCode kMicro = FourCC("Mcro");
inline constexpr FilmFormatCode kNone = FourCC("N/A ");   // empty slot of a per-model table

inline constexpr FilmTypeCode kAuto = FourCC("Auto");
inline constexpr FilmTypeCode kColourNegative = FourCC("CNeg");
inline constexpr FilmTypeCode kColourPositive = FourCC("CPos");
inline constexpr FilmTypeCode kMonoNegative = FourCC("MNeg");
inline constexpr FilmTypeCode kMonoPositive = FourCC("MPos");
inline constexpr FilmTypeCode kColourExtra = FourCC("CExt");  // microscope preparation
inline constexpr FilmTypeCode kMonoExtra = FourCC("MExt");    // electron-microscope film

inline constexpr FilmTypeId kIdAuto = 101;
inline constexpr FilmTypeId kIdColourNegative = 102;
inline constexpr FilmTypeId kIdColourPositive = 103;
inline constexpr FilmTypeId kIdMonoNegative = 104;
inline constexpr FilmTypeId kIdMonoPositive = 105;
inline constexpr FilmTypeId kIdMonoExtra = 106;
inline constexpr FilmTypeId kIdColourExtra = 107;

// Glass flag of a frame or of the current film: 0 = a medium-format holder used with its
// glass, 1 = without it.
inline constexpr std::int32_t kWithGlass = 0;
inline constexpr std::int32_t kWithoutGlass = 1;
} // namespace film

// What the film-type tests need of the current scanner: the film type it last detected (an APS
// cartridge tells it), read without asking the device again.
class FilmTypeDetector {
public:
    virtual ~FilmTypeDetector() = default;
    virtual FilmTypeCode GetDetectedFilmType(bool refresh) = 0;
};

// Film format → the scanner library's format bit (1 for every code without a bit of its own).
FilmFormatBit GetFilmFormatBit(FilmFormatCode format);
// Format bit → film format; any bit without a format of its own reads back as '35mm'.
FilmFormatCode FilmFormatFromBit(FilmFormatBit bit);
// True for the five medium formats 'B645' to 'B690', the only ones whose glass flag matters.
bool IsMediumFormat(FilmFormatCode format);
// String id of the film format's name (217 for 'N/A ' and unknown codes).
int FilmFormatNameId(FilmFormatCode format);
// The job-file extension of a film format ("135", "690" ...); empty for 'N/A ' and unknown codes.
std::string_view JobExtension(FilmFormatCode format);

// Film type and glass flag → the scanner library's film mode code. Unknown types give the
// monochrome-positive code, as reading back treats them.
FilmModeCode GetFilmModeCode(FilmFormatCode format, std::int32_t glassFlag, FilmTypeCode type);
FilmTypeCode FilmTypeFromModeCode(FilmModeCode mode);
// 0 for the four with-glass codes, 1 for everything else.
std::int32_t GlassFlagFromModeCode(FilmModeCode mode);

FilmTypeCode FilmTypeFromId(FilmTypeId id);
FilmTypeId FilmTypeIdFromType(FilmTypeCode type);

// 'CNeg' and 'MNeg'; 'Auto' is answered for the type the scanner reports as detected (false
// without a scanner).
bool IsNegativeFilmType(FilmTypeCode type, FilmTypeDetector* scanner);
// 'CNeg', 'CPos' and 'CExt'; 'Auto' resolved as above.
bool IsColorFilmType(FilmTypeCode type, FilmTypeDetector* scanner);
bool IsColorModeCode(FilmModeCode mode);
bool IsNegativeModeCode(FilmModeCode mode);

} // namespace pexora::core
