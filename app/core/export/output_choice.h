// Where a batch writes its images: the save dialog offered with the plug-ins that can write the
// image type and a row of JPEG quality buttons, the names of the files the batch will write, and
// the questions before overwriting any of them. The dialog is a model here; the program shows it
// with a file dialog (app/qt) and tests answer it themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pexora::core {

class CoreContext;

// Control ids of the quality row.
namespace jpegout {
inline constexpr int kTemplate = 3014;
inline constexpr int kCompressionLabel = 2170;
inline constexpr int kHighQuality = 2187;   // quality 98
inline constexpr int kStandard = 2347;      // quality 92
inline constexpr int kHighCompression = 2139; // quality 88
inline constexpr int kDefaultQuality = 92;
} // namespace jpegout

// The one name the overwrite check asks about and the writer writes: base + two-digit number
// (number < 0: none) + "." + extension; 16-bit images always go to TIFF as ".tif".
std::string OutputName(const std::string& base, const std::string& extension, std::int32_t number,
                       std::int32_t bitsPerChannel);

// The save dialog with its quality row, as a model.
class CJpegOutDialogModel {
public:
    // *quality becomes 92.
    CJpegOutDialogModel(std::int32_t* quality, std::string defaultExtension, std::string defaultName,
                        std::string filter);

    // The filter's pairs {description, pattern}, up to the empty pair that ends it.
    const std::vector<std::pair<std::string, std::string>>& Filters() const { return filters_; }
    const std::string& DefaultExtension() const { return defaultExtension_; }
    const std::string& DefaultName() const { return defaultName_; }

    // On initialisation and each change of the selected type (counted from 1).
    void SelectFilter(std::int32_t index);
    std::int32_t FilterIndex() const { return filterIndex_; }
    // The four controls of the quality row are enabled while a JPEG type is selected.
    bool QualityEnabled() const { return qualityEnabled_; }
    // A click on a quality button: its quality; the radio index of the group that starts with 2187.
    void ClickQuality(int controlId);
    std::int32_t SelectedRadio() const { return selectedRadio_; }
    std::int32_t Quality() const { return *quality_; }

private:
    std::int32_t* quality_;
    std::string defaultExtension_, defaultName_;
    std::vector<std::pair<std::string, std::string>> filters_;
    std::int32_t filterIndex_ = 1;
    std::int32_t selectedRadio_ = 1;
    bool qualityEnabled_ = false;
};

// The save dialog as the program shows it: IDOK with the chosen path, or IDCANCEL.
class OutputFileDialog {
public:
    virtual ~OutputFileDialog() = default;
    virtual int DoModal(CJpegOutDialogModel& model, std::string& chosenPath) = 0;
};

// Asks for the output path of images of the bit depth (8 or 16): the base name (the path without
// its extension), the extension without its dot and the quality. False on Cancel.
bool ChooseOutputFile(CoreContext& context, OutputFileDialog& dialog, std::int32_t bitDepth, std::string& base,
                      std::string& extension, std::int32_t& quality);

// Each existing file is asked about once (OK/Cancel); false as soon as the user cancels. The names
// the user agreed to replace are added to approved when it is given.
bool ConfirmOverwrite(CoreContext& context, const std::string& base, const std::string& extension,
                      std::int32_t bitsPerChannel, std::vector<std::string>* approved = nullptr);
bool ConfirmOverwriteFrames(CoreContext& context, const std::string& base, const std::string& extension,
                            std::int32_t bitsPerChannel, const std::vector<std::int32_t>& frameNumbers,
                            std::vector<std::string>* approved = nullptr);
// The names numbered 00 to 99.
bool ConfirmOverwriteNumbered(CoreContext& context, const std::string& base, const std::string& extension,
                              std::int32_t bitsPerChannel, std::vector<std::string>* approved = nullptr);
// The question about one file that exists: true when the user agrees to replace it (or when it
// does not exist).
bool ConfirmReplace(CoreContext& context, const std::string& name);

} // namespace pexora::core
