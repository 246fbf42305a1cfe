/*
 * Brings a machine's data folder and registry file to a complete state without undoing what is
 * configured there. The run loads the registry into memory, fills in missing values there, lays
 * out the folders, installs profiles, scan jobs and plug-ins, and saves the registry last, and
 * only if its text changed. The helpers that install files return false with the reason in a
 * shared error string, which ends the run. Showing the result is a separate step that reads the
 * folders and the registry file afresh.
 */
#include "tools/setup/setup.h"
#include "tools/setup/purpose_jobs.h"
#include "tools/setup/scanner_profiles.h"

#include "platform/file_mapping.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/user_folders.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string_view>
#include <vector>

namespace pexora::setup {

namespace fs = std::filesystem;
using platform::KeyStore;

namespace {

// The data folder of every scanner model, by the folder names the programs and libraries use.
constexpr std::array<std::string_view, 6> kModelFolders{
    "PQ_Brindle", "PQ_Orvale", "PQ_Kestrel", "PQ_Sorrel2", "PQ_BrindlePRO", "PQ_Kestrel2",
};

// Folders inside every model folder.
constexpr std::array<std::string_view, 3> kModelSubfolders{"Prefs", "Profile", "Job"};

// The scan-job categories of the main program, one folder each under Job.
constexpr std::array<std::string_view, 10> kJobCategories{
    "Custom", "ColorLaserPrinter", "Photosensitive", "Ink-Jet&Dye-SubPrinter", "PhotoCD",
    "WebPage", "Screen", "Document", "FilmRecorder", "Default",
};

// The easy program serves one model and keeps its settings and jobs in folders of its own.
constexpr std::string_view kEasyModelFolder = "PQ_Kestrel2";
// Each entry goes two levels below the model folder, inside the Prefs and Job folders that every
// model has.
constexpr std::array<std::string_view, 2> kEasyFolders{"Prefs/Velto", "Job/Velto"};

// Folders directly under HomePath.
constexpr std::array<std::string_view, 2> kHomeFolders{"Exporter", "Help"};

constexpr std::string_view kHomePathValue = "HomePath";
constexpr std::string_view kPlatformVersionValue = "PlatformVersion";
constexpr std::string_view kPlatformVersion = "5.1";

// The embedded default on a machine without a scanner: one simulated model-8 SCSI scanner with a
// 35 mm strip of six frames, listed where the still-image transport's registry walk finds it.
constexpr std::string_view kDefaultDevicePath = "\\\\.\\Scanner0";
constexpr std::string_view kDefaultEndpoint = "sim:model8?holder=strip&frames=6";
constexpr std::string_view kImageClassKey =
    "HKLM\\System\\CurrentControlSet\\Control\\Class\\{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
constexpr std::string_view kDefaultMatchingDeviceId = "scsi\\tavenor_#7145___________";

// Gives 89 paths: home, 2 folders under it, 14 for each of the 6 models and 2 for the easy
// program. Parents stand before their children, so a failure is reported for the topmost folder
// that cannot be made.
std::vector<fs::path> foldersToLayOut(const fs::path& home) {
    std::vector<fs::path> folders{home};
    for (auto name : kHomeFolders) folders.push_back(home / name);
    for (auto model : kModelFolders) {
        const fs::path modelFolder = home / model;
        folders.push_back(modelFolder);
        for (auto sub : kModelSubfolders) folders.push_back(modelFolder / sub);
        for (auto category : kJobCategories) folders.push_back(modelFolder / "Job" / category);
    }
    for (auto sub : kEasyFolders) folders.push_back(home / kEasyModelFolder / sub);
    return folders;
}

// Texts of different length are unequal, since both ends are given to std::equal. The casts are
// needed because std::tolower is undefined for negative char values.
bool sameCaseInsensitive(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                  std::tolower(static_cast<unsigned char>(y)); });
}

// Adds the value unless the key already has one of that name.
bool addMissing(KeyStore& reg, std::string_view key, std::string_view name, std::string_view value) {
    if (reg.value(key, name)) return false;
    return reg.set(key, name, std::string(value));
}

// Lists the default device under the image-device class key, in the first free subkey, unless
// some subkey there already names the same device path.
void addImageClassEntry(KeyStore& reg) {
    const std::string classKey(kImageClassKey);
    const auto subkeys = reg.subkeys(classKey);
    for (const auto& sub : subkeys) {
        // A subkey without a CreateFileName text is passed over and does not count as a match.
        auto path = reg.string(classKey + "\\" + sub, "CreateFileName");
        if (path && sameCaseInsensitive(*path, kDefaultDevicePath)) return;
    }
    // Takes the lowest gap: with 0000 and 0002 present, the entry becomes 0001. The limit keeps
    // names at four digits; if all 10000 are taken, nothing is added.
    for (int index = 0; index < 10000; ++index) {
        std::array<char, 8> name{};
        std::snprintf(name.data(), name.size(), "%04d", index);
        const std::string key = classKey + "\\" + name.data();
        if (reg.hasKey(key)) continue;
        reg.set(key, "MatchingDeviceId", std::string(kDefaultMatchingDeviceId));
        reg.set(key, "CreateFileName", std::string(kDefaultDevicePath));
        return;
    }
}

bool isPlugIn(const fs::directory_entry& entry) {
    std::string extension = entry.path().extension().string();
    // Case is ignored, so TIFF.GEX counts as well, while a folder with that extension does not.
    return entry.is_regular_file() && sameCaseInsensitive(extension, ".gex");
}

std::string readAll(const fs::path& file, bool& ok) {
    std::ifstream in(file, std::ios::binary);
    // Tells a file that cannot be opened from an empty one, as both give an empty string.
    ok = static_cast<bool>(in);
    std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ok = ok && !in.bad();
    return data;
}

// Copies each plug-in whose bytes differ from the installed copy; false on a failed copy.
bool installPlugIns(const fs::path& source, const fs::path& target, std::string& error) {
    std::error_code ec;
    // A missing source folder counts as success, so the set-up also works before any plug-in is
    // built.
    if (!fs::is_directory(source, ec)) return true; // nothing built yet
    for (const auto& entry : fs::directory_iterator(source, ec)) {
        if (!isPlugIn(entry)) continue;
        bool readOk = false;
        std::string data = readAll(entry.path(), readOk);
        if (!readOk) {
            error = "cannot read plug-in " + entry.path().string();
            return false;
        }
        // The target folder must already exist; run lays it out before it calls this.
        const fs::path installed = target / entry.path().filename();
        bool oldOk = false;
        // oldOk is needed because a missing copy reads as empty and would otherwise equal an empty
        // plug-in. The read has to stand left of && since it sets oldOk.
        if (readAll(installed, oldOk) == data && oldOk) continue;
        if (!platform::writeFileAtomically(installed, std::string_view(data))) {
            error = "cannot install plug-in " + installed.string();
            return false;
        }
    }
    return true;
}

// Prints levels depth to maxDepth - 1, indented by two more spaces each: from depth 0 with
// maxDepth 3, names start at columns 2, 4 and 6. A folder that cannot be opened prints no entries.
void printTree(const fs::path& folder, int depth, int maxDepth, std::ostream& out) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (const auto& entry : fs::directory_iterator(folder, ec)) entries.push_back(entry);
    // Directory iteration has no defined order; sorting makes the output the same on each run.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& entry : entries) {
        const bool isFolder = entry.is_directory(ec);
        out << std::string(static_cast<std::size_t>(2 * depth + 2), ' ') << entry.path().filename().string()
            << (isFolder ? "/" : "") << '\n';
        if (isFolder && depth + 1 < maxDepth) printTree(entry.path(), depth + 1, maxDepth, out);
    }
}

} // namespace

// The easy program's purpose jobs, each written when it is missing or differs from ours.
bool installPurposeJobs(const fs::path& home, std::string& error) {
    const fs::path folder = home / kEasyModelFolder / "Job" / "Velto";
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const PurposeJobFile& job : PurposeJobFiles()) {
        const fs::path file = folder / job.name;
        bool oldOk = false;
        // Unlike a scanner profile, a job that was edited under one of these names is replaced by
        // the built-in text. Other files in the folder are left alone.
        if (readAll(file, oldOk) == job.text && oldOk) continue;
        if (!platform::writeFileAtomically(file, job.text)) {
            error = "cannot install the scan job " + file.string();
            return false;
        }
    }
    return true;
}

fs::path defaultHomePath() { return platform::userDataFolder() / "PexoraScan"; }

Outcome run(const Options& options) {
    Outcome outcome;
    outcome.registryFile = platform::registryFile();
    std::error_code ec;

    // An existing file that cannot be read must not be replaced by an empty one.
    KeyStore reg;
    if (fs::exists(outcome.registryFile, ec)) {
        std::ifstream probe(outcome.registryFile);
        if (!probe) {
            outcome.error = "cannot read the registry file " + outcome.registryFile.string();
            return outcome;
        }
        reg = KeyStore::load(outcome.registryFile);
    }
    // Taken from the loaded store and not from the file's raw text, so the comparison at the end
    // sees changed content and not a difference in formatting.
    const std::string before = reg.serialise();

    const std::string product(platform::kProductKey);
    auto configuredHome = reg.string(product, kHomePathValue);
    // An empty HomePath is treated like a missing one and replaced by the default.
    if (configuredHome && !configuredHome->empty()) {
        outcome.homePath = *configuredHome;
    } else {
        outcome.homePath = defaultHomePath();
        reg.set(product, kHomePathValue, outcome.homePath.string());
    }
    addMissing(reg, product, kPlatformVersionValue, kPlatformVersion);

    // A single configured device is enough to keep out both the default device and its image class
    // entry.
    if (reg.valueNames(platform::kDevicesKey).empty()) {
        reg.set(platform::kDevicesKey, kDefaultDevicePath, std::string(kDefaultEndpoint));
        addImageClassEntry(reg);
    }

    // Comes before the installers because the plug-in copy relies on HomePath/Exporter being
    // there.
    for (const auto& folder : foldersToLayOut(outcome.homePath)) {
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder)) {
            outcome.error = "cannot create the folder " + folder.string();
            return outcome;
        }
    }

    if (!installScannerProfiles(outcome.homePath, outcome.error)) return outcome;
    if (!installPurposeJobs(outcome.homePath, outcome.error)) return outcome;

    fs::path source = options.plugInSource;
    // For a program in /opt/x/bin this gives /opt/x/Exporter.
    if (source.empty()) source = (platform::executableFolder() / ".." / "Exporter").lexically_normal();
    if (!installPlugIns(source, outcome.homePath / "Exporter", outcome.error)) return outcome;

    // Saving last means that a failure in any step above leaves the registry file as it was.
    // Folders and files already made stay, and the next run builds on them. With no change the
    // file is not touched, so it keeps its modification time.
    if (reg.serialise() != before) {
        if (!reg.save(outcome.registryFile)) {
            outcome.error = "cannot write the registry file " + outcome.registryFile.string();
            return outcome;
        }
        outcome.registryWritten = true;
    }
    outcome.ok = true;
    return outcome;
}

void show(const Outcome& outcome, std::ostream& out) {
    out << "HomePath: " << outcome.homePath.string() << '\n';
    out << "Registry: " << outcome.registryFile.string() << '\n';
    out << "Folders:\n";
    // Three levels reach from the model folders down to the job categories; files inside a
    // category are not listed.
    printTree(outcome.homePath, 0, 3, out);
    out << "Devices:\n";
    // Loaded from disk, so the list shows what was saved and not what the run held in memory.
    KeyStore reg = KeyStore::load(outcome.registryFile);
    const auto devices = reg.valueNames(platform::kDevicesKey);
    if (devices.empty()) out << "  (none)\n";
    for (const auto& path : devices)
        out << "  " << path << " = " << reg.string(platform::kDevicesKey, path).value_or("(not a text)") << '\n';
}

} // namespace pexora::setup
