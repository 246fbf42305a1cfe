// The abstract scanner of the device layer: the host-allocated buffers and the base data that
// both driver classes share, and the operations each class implements.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "devicelayer/core/base_data_file.h"
#include "devicelayer/core/profiles/model_profile.h"
#include "devicelayer/lib/transport_binding.h"
#include "pexora/device_records.h"
#include "pexora/host_records.h"

namespace pexora::devicelayer {

inline constexpr std::size_t kLineBlockCount = 10;
inline constexpr std::size_t kWorkBlockCount = 43;

// Where the device layer finds HomePath: the registry value, read when it is needed.
std::optional<std::string> ReadHomePathValue();

class ScannerBase {
public:
    ScannerBase(const HostCallbacks& host, std::int32_t index);
    virtual ~ScannerBase();
    ScannerBase(const ScannerBase&) = delete;
    ScannerBase& operator=(const ScannerBase&) = delete;

    // Every block with a size, then the base-data block, from the host. On the first failure
    // everything obtained so far goes back and the result is −1.
    std::int32_t AllocBuffers();
    // Gives back every block still held; calling it again frees nothing twice.
    void FreeBuffers();
    // Drops the blocks without calling the host, for an object abandoned when its host may be
    // gone (the library re-initialised or unloaded with objects still in the table).
    void ForgetBuffers();
    std::int32_t LoadBaseData();
    // Writes the base data only when it holds what the file held or what calibration measured.
    std::int32_t SaveBaseData();

    std::int32_t GetFilmFormats(std::int32_t* mask) const;
    std::int32_t GetImageAbility(std::uint32_t format, ImageAbility* out) const;

    virtual std::int32_t Open() = 0;
    virtual void Close() = 0;
    virtual std::int32_t GetState(ScannerState* state) = 0;
    virtual std::int32_t GetExtInfo(ScannerExtInfo* info) = 0;
    virtual std::int32_t Initialize() = 0;
    virtual std::int32_t MoveToFrame(const ActionRequest& request) = 0;
    virtual std::int32_t LockOptics() = 0;
    virtual std::int32_t Eject() = 0;
    virtual std::int32_t Home() = 0;
    virtual std::int32_t BaseScan(const ActionRequest& request) = 0;
    virtual std::int32_t BaseFinish() = 0;

    std::int32_t index() const { return index_; }
    const MemBlock& lineBlock(std::size_t i) const { return lineBlocks_.at(i); }
    const MemBlock& workBlock(std::size_t i) const { return workBlocks_.at(i); }
    const MemBlock& baseBlock() const { return baseBlock_; }
    BaseData& baseData() { return baseData_; }

protected:
    // The profile of the model; null for a model without one.
    virtual const ScannerProfile* profile() const = 0;
    void setLineBlockSize(std::size_t i, std::uint32_t size) { lineBlocks_.at(i).size = size; }
    void setWorkBlockSize(std::size_t i, std::uint32_t size) { workBlocks_.at(i).size = size; }
    void setBaseBlockSize(std::uint32_t size) { baseBlock_.size = size; }
    std::span<std::uint8_t> baseBytes();
    // The profile of the SCSI model the transport reports at this object's index, with the block
    // sizes it asks for and the SCSI base data; null, and no sizes, for a model without one.
    std::unique_ptr<ModelProfile> ProfileAndSizesOfScsiModel(const TransportBinding& transport);

private:
    bool allocate(MemBlock& block);
    void release(MemBlock& block);

    HostCallbacks host_;
    std::int32_t index_;
    std::array<MemBlock, kLineBlockCount> lineBlocks_{};
    std::array<MemBlock, kWorkBlockCount> workBlocks_{};
    MemBlock baseBlock_{};
    BaseData baseData_;
};

} // namespace pexora::devicelayer
