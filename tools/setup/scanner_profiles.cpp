/*
 * Turns each simulated sensor's primaries and gamma into ICC profile bytes and writes them where
 * no profile exists yet. The installer walks the sensor table, asks for the bytes of the positive
 * and the negative profile, and stops at the first failure. The bytes come from the colour
 * library, whose calls all work on one open profile: create comes first, then the setters, then
 * the fetch, and the end call last.
 */
#include "tools/setup/scanner_profiles.h"

#include <span>

#include "colour/qcmlpq.h"
#include "platform/file_mapping.h"
#include "scanlib/core/model/model_paths.h"

namespace pexora::setup {

namespace fs = std::filesystem;

namespace {

// The first character lands in the highest byte: "RGB " gives 0x52474220. The array size of 5
// counts the terminating null, so a literal of another length does not compile.
constexpr std::uint32_t fourCC(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

constexpr std::string_view kCopyright = "Copyright Tavenor Co.,Ltd.";

// Needs a y other than zero. For x = 0.64, y = 0.33 the result is X = 1.939, Y = 1, Z = 0.091.
void xyzOf(const sim::Chromaticity& c, double out[3]) {
    out[0] = c.x / c.y;
    out[1] = 1.0;
    out[2] = (1.0 - c.x - c.y) / c.y;
}

// The u8Fixed8 gamma of a one-entry curve.
std::uint16_t gammaEntry(double gamma) { return static_cast<std::uint16_t>(gamma * 256.0 + 0.5); }

// Closes the profile the exports hold on every path.
struct OpenProfile {
    ~OpenProfile() { (void)QICCEnd(); }
};

} // namespace

Colorants colorantsOf(const sim::SensorPrimaries& sensor) {
    double p[3][3];  // columns: the primaries' XYZ at Y = 1
    double r[3], g[3], b[3], w[3];
    xyzOf(sensor.red, r);
    xyzOf(sensor.green, g);
    xyzOf(sensor.blue, b);
    xyzOf(sensor.white, w);
    for (int i = 0; i < 3; ++i) p[i][0] = r[i], p[i][1] = g[i], p[i][2] = b[i];
    // Solve p × s = w by Cramer's rule: s scales each primary so that the three sum to white.
    auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    // The three primaries must not lie on one line in the chromaticity plane, or d is zero.
    const double d = det(p);
    double s[3];
    for (int c = 0; c < 3; ++c) {
        double m[3][3];
        // Column c of the matrix is replaced by the white, as Cramer's rule asks for unknown c.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) m[i][j] = j == c ? w[i] : p[i][j];
        s[c] = det(m) / d;
    }
    // Each primary and the white have Y = 1, so the three scales add up to 1.
    Colorants out{};
    for (int i = 0; i < 3; ++i) {
        out.red[i] = r[i] * s[0];
        out.green[i] = g[i] * s[1];
        out.blue[i] = b[i] * s[2];
        out.white[i] = w[i];
    }
    return out;
}

std::vector<std::uint8_t> makeScannerProfile(const sim::SensorPrimaries& sensor, bool negative, std::string& error) {
    const Colorants c = colorantsOf(sensor);
    const auto name = scanlib::scannerProfileName(sensor.modelType, negative);
    if (!name) {
        error = "no profile name for model " + std::to_string(sensor.modelType);
        return {};
    }
    const std::string description = fs::path(*name).stem().string() + (negative ? " negative film" : " positive film") +
                                    " scanner profile (Tavenor Co.,Ltd.)";
    // A string_view does not promise a terminating null; the copy gives the C call one.
    const std::string copyright(kCopyright);
    const IccCreateRecord record{fourCC("scnr"), fourCC("MSFT"), static_cast<std::uint32_t>(sensor.modelType),
                                 fourCC("RGB "), fourCC("XYZ ")};
    // One entry serves all three channels; a gamma of 2.2 would become 563.
    const std::uint16_t curve = gammaEntry(sensor.gamma);

    // Declared before the create call, so the end call also runs when creating fails.
    OpenProfile closer;
    // The first status other than COLOUR_OK skips all later calls and is the one reported.
    ColourStatus s = QICCCreate(nullptr, &record);
    if (s == COLOUR_OK) s = QICCSetCopyright(copyright.c_str());
    if (s == COLOUR_OK) s = QICCSetProfileDescription(description.c_str());
    if (s == COLOUR_OK) s = QICCSetRedColorant(c.red);
    if (s == COLOUR_OK) s = QICCSetGreenColorant(c.green);
    if (s == COLOUR_OK) s = QICCSetBlueColorant(c.blue);
    if (s == COLOUR_OK) s = QICCSetRedTRC(1, &curve);
    if (s == COLOUR_OK) s = QICCSetGreenTRC(1, &curve);
    if (s == COLOUR_OK) s = QICCSetBlueTRC(1, &curve);
    if (s == COLOUR_OK) s = QICCSetMediaWhitePoint(c.white);
    std::uint32_t size = 0;
    const void* image = nullptr;
    if (s == COLOUR_OK) s = QICCGetIccProfile(&size, &image);
    if (s != COLOUR_OK || !image || size == 0) {
        error = "the colour library cannot make " + *name + " (status " + std::to_string(s) + ")";
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    // The bytes are copied into the result before closer ends the profile that image belongs to.
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

bool installScannerProfiles(const fs::path& home, std::string& error) {
    for (const sim::SensorPrimaries& sensor : sim::kSensorPrimaries) {
        const auto folder = scanlib::modelFolderName(sensor.modelType);
        if (!folder) continue;
        for (const bool negative : {false, true}) {
            const fs::path file = home / *folder / "Profile" / *scanlib::scannerProfileName(sensor.modelType, negative);
            std::error_code ec;
            if (fs::exists(file, ec)) continue;  // a profile made before, or one the user put there
            // An error here is not reported; without the folder the write below fails and names
            // the file.
            fs::create_directories(file.parent_path(), ec);
            const std::vector<std::uint8_t> bytes = makeScannerProfile(sensor, negative, error);
            // makeScannerProfile has already put the reason in error.
            if (bytes.empty()) return false;
            if (!platform::writeFileAtomically(file, std::span<const std::uint8_t>(bytes))) {
                error = "cannot write the profile " + file.string();
                return false;
            }
        }
    }
    return true;
}

} // namespace pexora::setup
