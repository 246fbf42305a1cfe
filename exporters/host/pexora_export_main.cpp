// pexora-export: writes a PPM or PGM picture (8 or 16 bit) through one exporter plug-in, as a
// host would hand it over.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "exporters/host/export_call.h"
#include "platform/utf8.h"

using namespace pexora::exporters::host;

namespace {

const char kUsage[] =
    "usage: pexora-export PLUGIN.gex IN.ppm|IN.pgm OUT.ext [options]\n"
    "  --type N            image type code (default: 16/18 for PPM, 14/10 for PGM)\n"
    "  --source KIND       memory, mapping or file (default memory)\n"
    "  --entry NAME        map, data, ex or plain (default map)\n"
    "  --bottom-up         hand the rows over bottom row first\n"
    "  --quality N         JPEG quality (default 75)\n"
    "  --dpi X[,Y]         resolution in dots per inch (default 300)\n"
    "  --icc FILE          ICC profile to embed\n"
    "  --exif FILE         Exif data to embed\n"
    "  --tag N=TEXT        TIFF text tag (270, 271, 272 or 305); may repeat\n"
    "  --no-jfif           JPEG without the JFIF marker\n"
    "  --info              list the plug-in's extensions and description, then stop\n";

// Replaces the contents of out with the whole file. A file that cannot be opened gives false and
// leaves out as it was; an empty file counts as success and gives an empty vector.
bool readFile(const char* path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Prints the reason and the option list and returns the exit status, so that main can leave in one
// statement. Status 2 stands for whatever stops the program before the export; a failed runExport
// ends with 1.
int usage(const char* why) {
    std::fprintf(stderr, "pexora-export: %s\n%s", why, kUsage);
    return 2;
}

} // namespace

// Parses the whole command line before it loads the plug-in or reads the picture. The type code
// and the row order must both be settled before layOut builds the image.
int main(int argc, char** argv) {
    // This form takes two arguments, so it is tested ahead of the check that asks for three.
    if (argc >= 3 && std::strcmp(argv[2], "--info") == 0) {
        std::string error;
        auto plugin = ExporterPlugin::load(argv[1], &error);
        if (!plugin) return usage(error.c_str());
        std::printf("%s\n", plugin->filterEntry().c_str());
        for (int code = 1; code <= 18; ++code)
            if (plugin->accepts(code)) std::printf("accepts %d\n", code);
        return 0;
    }
    if (argc < 4) return usage("too few arguments");

    ExportOptions options;
    SourceKind source = SourceKind::Memory;
    EntryPoint entry = EntryPoint::Map;
    bool bottomUp = false;
    for (int i = 4; i < argc; ++i) {
        const std::string_view a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Steps i past the value only if there is one. It stands after && so that the step is
        // taken only for the option whose name matched; without a value the condition fails and
        // the option falls through to the last branch.
        auto needValue = [&] { return value ? (++i, true) : false; };
        if (a == "--bottom-up") {
            bottomUp = true;
        } else if (a == "--no-jfif") {
            options.writeJfif = false;
        } else if (a == "--type" && needValue()) {
            options.typeCode = std::atoi(value);
        } else if (a == "--quality" && needValue()) {
            options.quality = std::atoi(value);
        } else if (a == "--dpi" && needValue()) {
            float x = 0, y = 0;
            // sscanf counts the numbers it read: "300,150" gives 2, "300" gives 1 and y takes the
            // value of x, and text without a leading number gives less than 1.
            const int n = std::sscanf(value, "%f,%f", &x, &y);
            if (n < 1) return usage("bad --dpi");
            options.resolutionX = x;
            options.resolutionY = n == 2 ? y : x;
        } else if (a == "--source" && needValue()) {
            const std::string_view v = value;
            if (v == "memory") source = SourceKind::Memory;
            else if (v == "mapping") source = SourceKind::Mapping;
            else if (v == "file") source = SourceKind::File;
            else return usage("bad --source");
        } else if (a == "--entry" && needValue()) {
            const std::string_view v = value;
            if (v == "map") entry = EntryPoint::Map;
            else if (v == "data") entry = EntryPoint::WithData;
            else if (v == "ex") entry = EntryPoint::Ex;
            else if (v == "plain") entry = EntryPoint::Plain;
            else return usage("bad --entry");
        } else if (a == "--icc" && needValue()) {
            if (!readFile(value, options.icc)) return usage("cannot read the ICC profile");
        } else if (a == "--exif" && needValue()) {
            if (!readFile(value, options.exif)) return usage("cannot read the Exif data");
        } else if (a == "--tag" && needValue()) {
            // The first equals sign splits the pair, so the text may hold more of them. For
            // 270=A=B, atoi stops at the sign and gives 270, and the text is A=B.
            const char* eq = std::strchr(value, '=');
            if (!eq) return usage("bad --tag");
            TiffTextTag tag{};
            tag.tag = std::atoi(value);
            pexora::utf8::copyToField(eq + 1, tag.text, sizeof tag.text);
            options.textTags.push_back(tag);
        } else {
            return usage("unknown option or missing value");
        }
    }
    // Decided after the loop, when the last --entry is known, so the order of the options does not
    // matter.
    if (entry == EntryPoint::Plain) bottomUp = true; // that entry point always reads bottom-up

    std::string error;
    auto plugin = ExporterPlugin::load(argv[1], &error);
    if (!plugin) return usage(error.c_str());
    auto picture = readPnm(argv[2], &error);
    if (!picture) return usage(error.c_str());
    // Any negative code, given or default, is replaced here, once the picture is known: an 8-bit
    // colour picture gets 16, a 16-bit grey one 10.
    if (options.typeCode < 0)
        options.typeCode = picture->channels == 3 ? (picture->bits == 16 ? 18 : 16) : (picture->bits == 16 ? 10 : 14);
    auto image = layOut(*picture, options.typeCode, bottomUp);
    if (!image) return usage("the picture cannot be laid out in that type code");

    // A host-side failure comes back by the same route as a plug-in's status and is printed as
    // 65534.
    const ExportStatus status = runExport(*plugin, entry, source, *image, argv[3], options);
    if (status != EXPORT_STATUS_OK) {
        std::fprintf(stderr, "pexora-export: the export failed with status %u\n", static_cast<unsigned>(status));
        return 1;
    }
    return 0;
}
