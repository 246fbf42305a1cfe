/*
 * Builds key paths from the root and base key held in the context and reads single string values
 * below them. ReadRegistryString joins both steps and drops the success flag, so a missing value
 * and an empty one look alike to its caller. Root and base key have to be set before the first
 * read, as each path starts with them.
 */
#include "app/core/util/registry_reader.h"

#include "app/core/core_context.h"
#include "platform/registry.h"

namespace pexora::core {

namespace {
constexpr std::size_t kValueBufferBytes = 260;
}

void SetRegistryRoot(CoreContext& context, std::string_view root) { context.registry.root = root; }

void SetRegistryBaseKey(CoreContext& context, int stringId) { context.registry.baseKey = context.LoadString(stringId); }

std::string MakeRegistryKeyPath(const CoreContext& context, int sectionId) {
    if (sectionId == 0) return context.registry.baseKey;
    return context.registry.baseKey + "\\" + context.LoadString(sectionId);
}

bool ReadRegistryValue(std::string_view root, std::string_view keyPath, std::string_view valueName, std::string& out) {
    out.clear();
    const platform::KeyStore registry = platform::openRegistry();
    const std::string key = std::string(root) + "\\" + std::string(keyPath);
    auto value = registry.value(key, valueName);
    if (!value) return false;
    const auto* text = std::get_if<std::string>(&*value);
    // The added 1 counts the terminating zero, so 259 bytes pass and 260 do not.
    if (!text || text->size() + 1 > kValueBufferBytes) return false;
    out = *text;
    return true;
}

std::string ReadRegistryString(const CoreContext& context, int sectionId, std::string_view valueName) {
    std::string out;
    ReadRegistryValue(context.registry.root, MakeRegistryKeyPath(context, sectionId), valueName, out);
    return out;
}

} // namespace pexora::core
