#include "colour/engine/text_lut.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/core/fixed_point.h"
#include "colour/core/lab_formulas.h"
#include "colour/core/signatures.h"

namespace pexora::colour {
namespace {

// Lines are read whole; a line longer than kMaxLine ends the reading as the end of the file
// would, so the file is refused.
constexpr std::size_t kMaxLine = std::size_t(1) << 20;
// The largest CLUT a text file may ask for (values), far above any measured table.
constexpr std::uint64_t kMaxClutValues = std::uint64_t(1) << 24;

using FilePtr = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

class LineReader {
public:
    explicit LineReader(std::FILE* f) : file_(f) {}
    // The next whole line, or nothing at the end of the file or past a line too long to read.
    std::optional<std::string> next() {
        if (overlong_) return std::nullopt;
        std::string line;
        for (int c = std::getc(file_); c != EOF; c = std::getc(file_)) {
            line.push_back(static_cast<char>(c));
            if (c == '\n') return line;
            if (line.size() > kMaxLine) {
                overlong_ = true;
                return std::nullopt;
            }
        }
        if (line.empty()) return std::nullopt;
        return line;
    }

    // The next line containing the keyword.
    std::optional<std::string> find(const char* keyword) {
        while (auto line = next())
            if (line->find(keyword) != std::string::npos) return line;
        return std::nullopt;
    }

private:
    std::FILE* file_;
    bool overlong_ = false;
};

// Fields are separated by commas, tabs and line feeds; empty fields do not count, and spaces
// belong to the field.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::string current;
    for (char c : line) {
        if (c == ',' || c == '\t' || c == '\n') {
            if (!current.empty()) out.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

std::optional<double> number(const std::string& field) {
    const char* begin = field.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin) return std::nullopt;
    return v;
}

std::optional<long> integer(const std::string& field) {
    const char* begin = field.c_str();
    char* end = nullptr;
    const long v = std::strtol(begin, &end, 10);
    if (end == begin) return std::nullopt;
    return v;
}

// Three numbers from fields[first ..]; nothing when any is missing.
std::optional<Triple> triple(const std::vector<std::string>& f, std::size_t first) {
    if (f.size() < first + 3) return std::nullopt;
    Triple t{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto v = number(f[first + i]);
        if (!v) return std::nullopt;
        t[i] = *v;
    }
    return t;
}

Triple16 lab16(const Triple& lab) {
    return {pcsToFixed16(lab[0], sig::L), pcsToFixed16(lab[1], sig::ab), pcsToFixed16(lab[2], sig::ab)};
}

// Reads the header fields the side needs; false for any missing keyword or field.
struct Header {
    std::uint32_t deviceClass = 0;
    long inChannels = 0;
    long outChannels = 0;
    bool pointsAsXyz = false;
    long grid = 0;
    Triple white{}, black{};
};

bool readHeader(LineReader& reader, Header& h) {
    if (!reader.find("BEGIN_DATA_FORMAT")) return false;

    auto line = reader.find("Class");
    if (!line) return false;
    auto f = fields(*line);
    if (f.size() < 2) return false;
    h.deviceClass = f[1].find("Display") != std::string::npos ? sig::mntr
                    : f[1].find("Input") != std::string::npos ? sig::scnr
                                                              : sig::prtr;

    auto count = [&](const char* keyword, long& out) {
        auto l = reader.find(keyword);
        if (!l) return false;
        auto fs = fields(*l);
        if (fs.size() < 2) return false;
        auto v = integer(fs[1]);
        if (!v) return false;
        out = *v;
        return true;
    };
    if (!count("InputChannels", h.inChannels) || !count("OutputChannels", h.outChannels)) return false;
    // The table holds three PCS values per grid entry for g^3 data lines: three device channels,
    // or four for a printer whose fourth channel the data does not vary.
    const bool countsFit = h.outChannels == 3 && (h.inChannels == 3 || (h.inChannels == 4 && h.deviceClass == sig::prtr));
    if (!countsFit) return false;

    line = reader.find("Axis");
    if (!line) return false;
    f = fields(*line);
    const auto axis = static_cast<std::size_t>(h.inChannels + 1);
    if (f.size() <= axis) return false;
    h.pointsAsXyz = f[axis].find("CIE_X") != std::string::npos;

    if (!count("DimData", h.grid) || h.grid < 2 || h.grid > 255) return false;

    auto point = [&](const char* keyword, Triple& out) {
        auto l = reader.find(keyword);
        if (!l) return false;
        auto t = triple(fields(*l), 1);
        if (!t) return false;
        out = h.pointsAsXyz ? *t : labToXyz(*t);
        return true;
    };
    if (!point("WHITE_POINT", h.white)) return false;
    // Every data value is divided by the white point.
    for (double v : h.white)
        if (!(v > 0.0) || !std::isfinite(v)) return false;
    if (!point("BLACK_POINT", h.black)) return false;
    return reader.find("BEGIN_DATA").has_value();
}

} // namespace

ColourStatus readTextLut(const char* path, ConversionSide& side) {
    if (!path) return COLOUR_OPEN_FAILED;
    FilePtr file(std::fopen(path, "r"), &std::fclose);
    if (!file) return COLOUR_OPEN_FAILED;
    LineReader reader(file.get());

    Header h;
    if (!readHeader(reader, h)) return COLOUR_READ_FAILED;
    const auto n = static_cast<unsigned>(h.inChannels);
    const auto g = static_cast<unsigned>(h.grid);
    const std::uint64_t clutValues = clutValueCount(g, n, 3, kMaxClutValues);
    if (clutValues == 0) return COLOUR_READ_FAILED;

    side.deviceClass = h.deviceClass;
    side.channels = static_cast<std::uint8_t>(n);
    side.pcsChannels = 3;
    LutTag& lut = side.lut;
    lut.inChannels = static_cast<std::uint8_t>(n);
    lut.outChannels = 3;
    lut.gridPoints = static_cast<std::uint8_t>(g);
    lut.inEntries = lut.outEntries = 2;
    lut.matrix = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};
    lut.inTables.clear();
    lut.outTables.clear();
    for (unsigned c = 0; c < n; ++c) lut.inTables.insert(lut.inTables.end(), {0, 65535});
    for (unsigned c = 0; c < 3; ++c) lut.outTables.insert(lut.outTables.end(), {0, 65535});
    lut.clut.assign(clutValues, 0);
    const std::uint16_t identity[2] = {0, 65535};
    side.lutInputCurves.assign(n, forwardResampled(identity));

    const bool printer = h.deviceClass == sig::prtr;
    const std::size_t skip = printer ? 4 : 1 + n;
    // A printer's fourth channel varies fastest and does not change the result.
    const std::size_t repeat = n == 4 ? g : 1;
    const std::size_t lines = std::size_t(g) * g * g;
    for (std::size_t i = 0; i < lines; ++i) {
        const auto line = reader.next();
        if (!line) return COLOUR_READ_FAILED;
        const auto values = triple(fields(*line), skip);
        if (!values) return COLOUR_READ_FAILED;
        Triple xyz = printer ? labToXyz(*values) : *values;
        for (std::size_t c = 0; c < 3; ++c) xyz[c] /= h.white[c];
        const Triple16 entry = lab16(xyzToLab(xyz));
        for (std::size_t r = 0; r < repeat; ++r) std::copy(entry.begin(), entry.end(), lut.clut.begin() + (i * repeat + r) * 3);
    }

    if (!printer) {
        const double y = h.white[1];
        h.white = {h.white[0] / y, 1.0, h.white[2] / y};
        for (double& v : h.black) v /= y;
    }
    side.lutOutputCurves.assign(3, forwardResampled(identity));
    if (!whitePointUsable(h.white)) return COLOUR_READ_FAILED;
    side.whitePoint = h.white;
    side.blackPoint = h.black;
    prepareWhiteAndBlack(side);
    side.pcs = static_cast<std::int32_t>(sig::Lab);
    return COLOUR_OK;
}

} // namespace pexora::colour
