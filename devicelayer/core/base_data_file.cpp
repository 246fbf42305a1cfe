/*
 * Finds, reads and writes the raw file that backs a scanner's base-data block. BaseData::Load and
 * Save both ask BaseDataPath for the location, then hand the block to ReadBaseFile or
 * WriteBaseFile. The memory belongs to the caller and is reached through a span, so it must
 * outlive the BaseData object. Failures come back as −1 or nullopt.
 */
#include "devicelayer/core/base_data_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "platform/file_mapping.h"

namespace pexora::devicelayer {

namespace fs = std::filesystem;

namespace {

// Room for the temporary name that a save makes beside the file ("." + name + ".XXXXXX").
constexpr std::size_t kTempSuffix = 8;

// PATH_MAX counts the closing null byte, so the whole path must stay below it; NAME_MAX does not,
// so a part may reach it. With a NAME_MAX of 255, a name of 247 bytes passes and one of 248 is
// refused.
bool fitsSystemLimits(const fs::path& file) {
    if (file.native().size() + kTempSuffix >= PATH_MAX) return false;
    for (const auto& part : file) {
        if (part.native().size() + kTempSuffix > NAME_MAX) return false;
    }
    return true;
}

} // namespace

std::optional<fs::path> BaseDataPath(const std::optional<std::string>& homePathValue,
                                     std::string_view modelFolder) {
    if (modelFolder.empty()) return std::nullopt;
    const std::string fileName = std::string(modelFolder) + "_Base.dat";
    if (!homePathValue || homePathValue->empty()) {
        fs::path file = fs::path(".") / fileName;
        if (!fitsSystemLimits(file)) return std::nullopt;
        return file;
    }
    const fs::path prefs = fs::path(*homePathValue) / std::string(modelFolder) / "Prefs";
    fs::path file = prefs / fileName;
    if (!fitsSystemLimits(file)) return std::nullopt;

    std::error_code ec;
    if (!fs::is_directory(prefs, ec)) {
        // Only the last level is created: a missing model folder means a HomePath that was never
        // laid out, and nothing is written there.
        if (!fs::create_directory(prefs, ec) || ec) return std::nullopt;
    }
    return file;
}

std::int32_t ReadBaseFile(const fs::path& file, std::span<std::uint8_t> block, std::size_t* bytesRead) {
    if (bytesRead) *bytesRead = 0;
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t done = 0;
    bool failed = false;
    while (done < block.size()) {
        const ssize_t n = ::read(fd, block.data() + done, block.size() - done);
        // A signal may interrupt the read before it delivers anything; the loop then tries again
        // from the same offset.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) { failed = true; break; }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    // A read error discards the bytes that did arrive, and bytesRead stays 0.
    if (failed) std::fill(block.begin(), block.end(), std::uint8_t{0});
    if (bytesRead && !failed) *bytesRead = done;
    return !failed && closed && done > 0 ? 0 : -1;
}

std::int32_t WriteBaseFile(const fs::path& file, std::span<const std::uint8_t> block) {
    if (block.empty()) return -1;
    return platform::writeFileHeadAtomically(file, block) ? 0 : -1;
}

std::int32_t BaseData::Load(const std::optional<std::string>& homePathValue) {
    if (block_.empty()) return -1;
    std::fill(block_.begin(), block_.end(), std::uint8_t{0});
    const auto file = BaseDataPath(homePathValue, modelFolder_);
    if (!file) return -1;
    std::size_t bytesRead = 0;
    if (ReadBaseFile(*file, block_, &bytesRead) != 0) return -1;
    // ReadBaseFile accepts a short file, so completeness is checked here: a 100,000-byte file for
    // a 128,788-byte block is wiped again and reported as −1.
    if (bytesRead < block_.size()) {
        std::fill(block_.begin(), block_.end(), std::uint8_t{0});
        return -1;
    }
    loaded_ = true;
    changed_ = false;
    return 0;
}

std::int32_t BaseData::Save(const std::optional<std::string>& homePathValue) {
    if (block_.empty() || !worthSaving()) return -1;
    const auto file = BaseDataPath(homePathValue, modelFolder_);
    if (!file) return -1;
    return WriteBaseFile(*file, block_);
}

} // namespace pexora::devicelayer
