/*
 * Keeps the memory a scanner works in: block sizes are recorded first, AllocBuffers then obtains
 * the blocks through the host's callbacks, and the base data is set up over the last of them.
 * Loading and saving base data therefore come after a successful AllocBuffers. The derived class
 * supplies the profile that names the model folder and answers the film format and image queries.
 */
#include "devicelayer/lib/scanner_base.h"

#include "platform/registry.h"

namespace pexora::devicelayer {

std::optional<std::string> ReadHomePathValue() {
    return platform::openRegistry().string(platform::kProductKey, "HomePath");
}

ScannerBase::ScannerBase(const HostCallbacks& host, std::int32_t index) : host_(host), index_(index) {}

ScannerBase::~ScannerBase() { FreeBuffers(); }

std::unique_ptr<ModelProfile> ScannerBase::ProfileAndSizesOfScsiModel(const TransportBinding& transport) {
    ScannerInfo info{};
    // A missing entry point or a failed query counts as MODEL_NONE, so info is used only after
    // success.
    const std::int32_t model =
        transport.getScannerInfo && transport.getScannerInfo(index_, &info) == 0 ? info.modelType : MODEL_NONE;
    auto profile = CreateScsiModelProfile(model);
    if (!profile) return profile;
    // Only sizes are recorded here; no memory is requested until AllocBuffers.
    const BufferSizes sizes = profile->GetBufferSizes();
    for (std::size_t i = 0; i < sizes.lineBlocks.size(); ++i)
        setLineBlockSize(i, static_cast<std::uint32_t>(sizes.lineBlocks[i]));
    for (std::size_t i = 0; i < kWorkBlockCount; ++i) setWorkBlockSize(i, static_cast<std::uint32_t>(sizes.workBlock));
    setBaseBlockSize(static_cast<std::uint32_t>(kScsiBaseDataSize));
    return profile;
}

bool ScannerBase::allocate(MemBlock& block) {
    block.ptr = nullptr;
    block.reserved = 0;
    // A host that reports success without an address has not given a block either.
    if (host_.alloc(&block) != 0 || block.ptr == nullptr) {
        block.ptr = nullptr;
        return false;
    }
    return true;
}

void ScannerBase::release(MemBlock& block) {
    if (block.ptr == nullptr) return;
    host_.free(&block);
    block.ptr = nullptr;
}

std::int32_t ScannerBase::AllocBuffers() {
    bool ok = true;
    // Once ok is false the && stops further host calls, so blocks after the failing one keep their
    // null pointers and FreeBuffers skips them. Line and work blocks of size 0 are passed over.
    // Blocks from an earlier call must be freed first, because allocate overwrites the pointer.
    for (MemBlock& b : lineBlocks_) ok = ok && (b.size == 0 || allocate(b));
    for (MemBlock& b : workBlocks_) ok = ok && (b.size == 0 || allocate(b));
    ok = ok && allocate(baseBlock_);
    if (!ok) {
        FreeBuffers();
        return -1;
    }
    baseData_ = BaseData(baseBytes(), std::string(profile() ? profile()->GetModelFolder() : std::string_view{}));
    return 0;
}

void ScannerBase::FreeBuffers() {
    // The base data was given a span of the base block, so it is replaced before that block goes
    // back.
    baseData_ = BaseData();
    for (MemBlock& b : lineBlocks_) release(b);
    for (MemBlock& b : workBlocks_) release(b);
    release(baseBlock_);
}

void ScannerBase::ForgetBuffers() {
    // With the pointers cleared, the FreeBuffers call in the destructor finds nothing to release
    // and never reaches the host.
    baseData_ = BaseData();
    for (MemBlock& b : lineBlocks_) b.ptr = nullptr;
    for (MemBlock& b : workBlocks_) b.ptr = nullptr;
    baseBlock_.ptr = nullptr;
}

std::span<std::uint8_t> ScannerBase::baseBytes() {
    if (baseBlock_.ptr == nullptr) return {};
    return {static_cast<std::uint8_t*>(baseBlock_.ptr), baseBlock_.size};
}

std::int32_t ScannerBase::LoadBaseData() {
    if (!profile()) return -1;
    return baseData_.Load(ReadHomePathValue());
}

std::int32_t ScannerBase::SaveBaseData() {
    if (!profile() || !baseData_.worthSaving()) return -1;
    return baseData_.Save(ReadHomePathValue());
}

// Without a profile this still returns 0, with an empty mask, whereas GetImageAbility answers -1.
std::int32_t ScannerBase::GetFilmFormats(std::int32_t* mask) const {
    *mask = profile() ? static_cast<std::int32_t>(profile()->GetFilmFormats()) : 0;
    return 0;
}

std::int32_t ScannerBase::GetImageAbility(std::uint32_t format, ImageAbility* out) const {
    if (!profile()) {
        *out = ImageAbility{};
        return -1;
    }
    return profile()->GetImageAbility(format, out);
}

} // namespace pexora::devicelayer
