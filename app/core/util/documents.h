// Opening documents with the program the desktop associates with them (xdg-open), and starting
// a named program with a document. The document travels as one argument of an argument vector:
// no shell ever sees it, whatever quotes, semicolons or blanks it holds.
#pragma once

#include <filesystem>
#include <string>

namespace pexora::core {

class CoreContext;

// True when the opener opened the document: it is waited for (it hands the document to a viewer
// and ends) and its exit status decides. status (may be null) becomes 1 when no program could be
// found to open it, else 0. Failures are shown through the context's messages.
bool OpenDocument(CoreContext& context, const std::filesystem::path& path, int* status);
// Starts application with the document as its one argument; when the full path cannot be
// started, tries the application's file name through PATH. status as above.
bool LaunchWithDocument(CoreContext& context, const std::filesystem::path& application,
                        const std::filesystem::path& document, int* status);

// The program that opens documents ("xdg-open", found through PATH).
inline constexpr const char* kDocumentOpener = "xdg-open";

} // namespace pexora::core
