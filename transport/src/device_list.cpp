/*
 * Keeps a short list of device paths with their interface kinds and at most one open port among
 * them, and fills that list from the registry. walkImageClass reads two values from each subkey,
 * lets the matcher choose a kind and adds the path; open later turns an index into a port,
 * replacing the current one. Clearing the list also closes the port, so an index never reaches a
 * port opened for an older list.
 */
#include "transport/src/device_list.h"

#include <cctype>

namespace pexora::transport {
namespace {

constexpr std::size_t kSubkeyNameSize = 64;  // the enumeration's name buffer, NUL included

// A string value that fits the reader's buffer of `size` bytes with its NUL; a missing value,
// a dword or a longer text reads as missing.
std::optional<std::string> readString(const platform::KeyStore& registry, const std::string& key,
                                      std::string_view name, std::size_t size) {
    auto text = registry.string(key, name);
    // With a size of 256, a text of 255 characters passes and one of 256 reads as missing.
    if (!text || text->size() + 1 > size) return std::nullopt;
    return text;
}

} // namespace

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    // Keeps the loop from reading past the end of text. An empty prefix matches everything.
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool equalsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && startsWithNoCase(a, b); }

std::int32_t DeviceList::kind(std::uint16_t index) const { return index < entries_.size() ? entries_[index].kind : 0; }

const std::string* DeviceList::path(std::uint16_t index) const {
    return index < entries_.size() ? &entries_[index].path : nullptr;
}

bool DeviceList::containsPath(std::string_view path) const {
    for (const auto& entry : entries_)
        if (equalsNoCase(entry.path, path)) return true;
    return false;
}

void DeviceList::add(std::string path, std::int32_t kind) {
    // A path offered to a full list is dropped without notice.
    if (!full()) entries_.push_back(Entry{std::move(path), kind});
}

void DeviceList::clear() {
    closeCurrent();
    entries_.clear();
}

void DeviceList::closeCurrent() {
    current_.reset();
    currentIndex_ = kNoDevice;
}

dev::DevicePort* DeviceList::open(std::uint16_t index) {
    if (index >= entries_.size()) return nullptr;
    if (index == currentIndex_ && current_) return current_.get();
    // The old port goes first, and currentIndex_ is set only after a successful open, so the index
    // and the port always belong together.
    closeCurrent();
    auto opened = resolver_.open(entries_[index].path, dev::OpenMode::Exclusive);
    if (!opened.port) return nullptr;
    current_ = std::move(opened.port);
    currentIndex_ = index;
    return current_.get();
}

bool probeOpen(dev::DeviceResolver& resolver, std::string_view path) {
    // The port lives only in the temporary result, which is destroyed when this expression ends.
    return resolver.open(path, dev::OpenMode::Exclusive).port != nullptr;
}

void walkImageClass(const platform::KeyStore& registry, const WindowsVersion& version, DeviceList& list,
                    const DeviceMatcher& match, std::size_t limit) {
    const std::string classKey = version.imageClassKey();
    if (!registry.hasKey(classKey)) return;
    for (const auto& subkey : registry.subkeys(classKey)) {
        // A name of 63 characters passes; one of 64 ends the whole walk, and devices added before
        // it stay listed.
        if (subkey.size() + 1 > kSubkeyNameSize) return;  // the enumeration fails on a longer name
        const std::string deviceKey = classKey + "\\" + subkey;
        const auto deviceId = readString(registry, deviceKey, "MatchingDeviceId", kDevicePathSize);
        if (!deviceId) continue;
        const auto path = readString(registry, deviceKey, "CreateFileName", kDevicePathSize);
        if (!path) continue;
        // Tested ahead of the matcher, so a path already listed does not reach it again.
        if (list.containsPath(*path)) continue;  // a device registered twice is listed once
        if (const auto kind = match(*deviceId, *path)) list.add(*path, *kind);
        // Ends the walk early when `limit` is below kMaxDevices; add enforces kMaxDevices itself.
        if (list.full(limit)) return;
    }
}

} // namespace pexora::transport
