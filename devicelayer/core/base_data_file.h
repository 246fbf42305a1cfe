// The base-data file of a scanner model: the raw little-endian image of the scanner object's
// base-data block, kept as <HomePath>/<model>/Prefs/<model>_Base.dat.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pexora::devicelayer {

// Block sizes of the two driver classes.
inline constexpr std::size_t kScsiBaseDataSize = 128'788;
inline constexpr std::size_t kUsbBaseDataSize = 150'008;

// The file of a model. homePathValue is the registry's "HomePath" (nullopt when the key or
// value is missing). Without a usable value the file lies in the current folder; otherwise the
// Prefs folder below the model folder is created when missing (only that level). nullopt when
// the folder cannot be created or the path would be longer than the system allows.
std::optional<std::filesystem::path> BaseDataPath(const std::optional<std::string>& homePathValue,
                                                  std::string_view modelFolder);

// Zeroes the block, then fills it from the file: 0 when at least one byte was read (a short file
// leaves the rest zero, a longer one is read up to the block size), −1 otherwise. bytesRead
// (optional) receives how much of the block the file filled.
std::int32_t ReadBaseFile(const std::filesystem::path& file, std::span<std::uint8_t> block,
                          std::size_t* bytesRead = nullptr);

// Writes the block over the start of the file, keeping whatever an older, longer file holds
// behind it; atomically, so that a failed write keeps the old file. 0 on success, −1 otherwise.
std::int32_t WriteBaseFile(const std::filesystem::path& file, std::span<const std::uint8_t> block);

// The base data of one scanner object. It remembers whether the block holds what the file held
// or what calibration measured since, and refuses to save a block that holds neither, so that a
// failed load never writes zeros over a good file. A file shorter than the block counts as
// missing: half a block of reference data is not base data, and it is never saved back as if
// it were whole.
class BaseData {
public:
    BaseData() = default;
    BaseData(std::span<std::uint8_t> block, std::string modelFolder)
        : block_(block), modelFolder_(std::move(modelFolder)) {}

    std::span<std::uint8_t> block() { return block_; }
    std::span<const std::uint8_t> block() const { return block_; }

    std::int32_t Load(const std::optional<std::string>& homePathValue);
    std::int32_t Save(const std::optional<std::string>& homePathValue);
    // Calibration has filled the block.
    void MarkChanged() { changed_ = true; }
    // The block holds what the file held or what calibration measured: reference data, not zeros.
    bool worthSaving() const { return loaded_ || changed_; }

private:
    std::span<std::uint8_t> block_;
    std::string modelFolder_;
    bool loaded_ = false;
    bool changed_ = false;
};

} // namespace pexora::devicelayer
