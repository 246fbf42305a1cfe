/*
 * Turns the image plug-ins' filter into a save dialog, the answer into a base name, extension and
 * JPEG quality, and these into the names a batch will write. ChooseOutputFile runs first: it fills
 * the filter, lets the dialog work on a CJpegOutDialogModel and splits the chosen path. The
 * Confirm functions then join the parts again through OutputName and ask about names already on
 * disk. The model writes the quality straight into the caller's variable, which must outlive it.
 */
#include "app/core/export/output_choice.h"

#include <cstdio>
#include <filesystem>

#include "app/core/core_context.h"
#include "app/core/export/exporter_host.h"
#include "app/core/image/image_types.h"
#include "app/core/scanner/scanner_select.h"
#include "app/core/util/text_utils.h"
#include "exporters/host/plugin_library.h"

namespace pexora::core {
namespace {

inline constexpr int kSameNameExists = 9094;

struct QualityButton {
    int id;
    std::int32_t radio;   // index in the group that starts with 2187
    std::int32_t quality;
};
constexpr QualityButton kQualityButtons[] = {
    {jpegout::kHighQuality, 0, 98},
    {jpegout::kStandard, 1, 92},
    {jpegout::kHighCompression, 2, 88},
};

// The error_code overload reports a failed lookup as false instead of throwing, so a path that
// cannot be examined counts as not existing and raises no question.
bool Exists(const std::string& name) {
    std::error_code ec;
    return std::filesystem::exists(name, ec);
}

// Asks once about an existing file; false on Cancel. A name agreed to goes into approved.
bool AskOverwrite(CoreContext& context, const std::string& name, const char* separator,
                  std::vector<std::string>* approved = nullptr) {
    // A name that is not on disk passes without entering approved, so that list holds just the
    // names the user was asked about.
    if (!Exists(name)) return true;
    const std::string text = "\"" + name + "\"" + separator + context.LoadString(kSameNameExists);
    // Only Cancel refuses; every other answer counts as agreement.
    if (context.messages().Show({kSameNameExists, text, kBoxOkCancel}) == kAnswerCancel) return false;
    if (approved) approved->push_back(name);
    return true;
}

} // namespace

std::string OutputName(const std::string& base, const std::string& extension, std::int32_t number,
                       std::int32_t bitsPerChannel) {
    std::string name = base;
    if (number >= 0) {
        char digits[16];
        // The precision pads to two digits but does not cut: 7 gives "07" and 123 gives "123".
        // Base "scan" with number 7 and extension "jpg" becomes "scan07.jpg", or "scan07.tif" at
        // 16 bits.
        std::snprintf(digits, sizeof digits, "%2.2d", static_cast<int>(number));
        name += digits;
    }
    return name + "." + (bitsPerChannel == 16 ? std::string("tif") : extension);
}

CJpegOutDialogModel::CJpegOutDialogModel(std::int32_t* quality, std::string defaultExtension, std::string defaultName,
                                         std::string filter)
    : quality_(quality), defaultExtension_(std::move(defaultExtension)), defaultName_(std::move(defaultName)) {
    *quality_ = jpegout::kDefaultQuality;
    // Reads pairs of bar-separated fields. With "A (*.A)|*.A||" the bars at 7 and 11 close the
    // first pair, at becomes 12, and the bar found right there is the empty description that ends
    // the list. A pair without its second bar is dropped.
    std::size_t at = 0;
    while (at < filter.size()) {
        const std::size_t bar1 = filter.find('|', at);
        if (bar1 == std::string::npos || bar1 == at) break;
        const std::size_t bar2 = filter.find('|', bar1 + 1);
        if (bar2 == std::string::npos) break;
        filters_.emplace_back(filter.substr(at, bar1 - at), filter.substr(bar1 + 1, bar2 - bar1 - 1));
        at = bar2 + 1;
    }
    // Sets the quality row for the first filter, so it is right before the user changes the type.
    SelectFilter(1);
}

void CJpegOutDialogModel::SelectFilter(std::int32_t index) {
    filterIndex_ = index;
    std::string pattern;
    // An index outside the list leaves the pattern empty, which disables the quality row.
    if (index >= 1 && static_cast<std::size_t>(index) <= filters_.size()) pattern = filters_[static_cast<std::size_t>(index - 1)].second;
    // "*.JPG;*.JPE;*.JPEG" -> "JPG;*.JPE;*.JPEG": what follows the first dot.
    const std::size_t dot = pattern.find('.');
    const std::string extension = exporters::host::upperCase(dot == std::string::npos ? std::string() : pattern.substr(dot + 1));
    // The whole remaining list is searched, so a filter enables the row even if its JPEG pattern
    // is not the first.
    qualityEnabled_ = extension.find("JPEG") != std::string::npos || extension.find("JPG") != std::string::npos;
}

void CJpegOutDialogModel::ClickQuality(int controlId) {
    for (const QualityButton& button : kQualityButtons) {
        // An id that matches no button leaves both the quality and the radio index as they were.
        if (button.id != controlId) continue;
        *quality_ = button.quality;
        selectedRadio_ = button.radio;
    }
}

bool ChooseOutputFile(CoreContext& context, OutputFileDialog& dialog, std::int32_t bitDepth, std::string& base,
                      std::string& extension, std::int32_t& quality) {
    const std::int32_t type = bitDepth == 16 ? imagetype::kRgb16 : imagetype::kRgb8;
    std::string filter;
    CExporterHost(ExporterFolder(context)).BuildFilter(filter, type);
    CJpegOutDialogModel model(&quality, "bmp", "Image", filter);
    std::string path;
    // On Cancel base and extension stay untouched, but quality is already 92 from the model's
    // constructor.
    if (dialog.DoModal(model, path) != kIdOk) return false;
    extension = GetFileExtension(path, false);
    const std::string withDot = GetFileExtension(path, true);
    // Cuts the extension with its dot off the end: "a/b.jpg" less four characters leaves "a/b".
    base = path.substr(0, path.size() - withDot.size());
    return true;
}

bool ConfirmOverwrite(CoreContext& context, const std::string& base, const std::string& extension,
                      std::int32_t bitsPerChannel, std::vector<std::string>* approved) {
    return AskOverwrite(context, OutputName(base, extension, -1, bitsPerChannel), " ", approved);
}

bool ConfirmOverwriteFrames(CoreContext& context, const std::string& base, const std::string& extension,
                            std::int32_t bitsPerChannel, const std::vector<std::int32_t>& frameNumbers,
                            std::vector<std::string>* approved) {
    // Names agreed to before a Cancel stay in approved, so a caller must look at the result before
    // using the list.
    for (const std::int32_t n : frameNumbers)
        if (!AskOverwrite(context, OutputName(base, extension, n, bitsPerChannel), "\n", approved)) return false;
    return true;
}

bool ConfirmOverwriteNumbered(CoreContext& context, const std::string& base, const std::string& extension,
                              std::int32_t bitsPerChannel, std::vector<std::string>* approved) {
    for (std::int32_t n = 0; n <= 99; ++n)
        if (!AskOverwrite(context, OutputName(base, extension, n, bitsPerChannel), " ", approved)) return false;
    return true;
}

// Takes the name as given, without OutputName, so a caller that wants the 16-bit ".tif" rule must
// apply it first.
bool ConfirmReplace(CoreContext& context, const std::string& name) { return AskOverwrite(context, name, " "); }

} // namespace pexora::core
