// The scanner selection dialog (2450) without its window: one line per scanner, the first
// selected; OK or a double click takes the selected line, closing cancels. The windows show it
// through a ScannerChooser; tests answer it from a script.
#pragma once

#include <string>
#include <vector>

namespace pexora::core {

inline constexpr int kScannerSelectDialog = 2450;
inline constexpr int kScannerSelectOk = 2451;
inline constexpr int kScannerSelectList = 2452;

// Dialog results.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

class ScannerSelectModel {
public:
    void AddName(std::string name) { names_.push_back(std::move(name)); }
    const std::vector<std::string>& names() const { return names_; }

    // The dialog opens: the first line is selected.
    void Initialise() { selection_ = names_.empty() ? -1 : 0; }
    // The user selects a line (-1: none). Nothing else happens.
    void Select(int line) { selection_ = line >= 0 && line < static_cast<int>(names_.size()) ? line : -1; }
    int selection() const { return selection_; }

    // OK or a double click: IDOK with the chosen line, IDCANCEL when no line is selected.
    int Ok() {
        if (selection_ < 0) return kIdCancel;
        chosen_ = selection_;
        return kIdOk;
    }
    int Close() const { return kIdCancel; }
    // The chosen list position, readable after IDOK.
    int chosen() const { return chosen_; }

private:
    std::vector<std::string> names_;
    int selection_ = -1;
    int chosen_ = 0;
};

// Runs the selection dialog modally over the model and returns IDOK or IDCANCEL.
class ScannerChooser {
public:
    virtual ~ScannerChooser() = default;
    virtual int DoModal(ScannerSelectModel& model) = 0;
};

// The choice of a host without windows: the first scanner of the list.
class FirstScannerChooser final : public ScannerChooser {
public:
    int DoModal(ScannerSelectModel& model) override {
        model.Initialise();
        model.Select(0);
        return model.Ok();
    }
};

// "model  revision": the 64-character model name, two blanks, the 8-character revision.
std::string ScannerDisplayName(const char (&modelName)[64], const char (&revision)[8]);

} // namespace pexora::core
