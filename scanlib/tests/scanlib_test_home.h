// A fresh home folder per test: a temporary folder with a registry file that names it as the
// HomePath (or names none), the registry variable pointing there, and the current folder moved
// into the temporary folder for the test's life, so that "." cases stay inside it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace pexora::scanlib::fixtures {

class TestHome {
public:
    enum class HomePath { Set, Missing };

    explicit TestHome(HomePath homePath = HomePath::Set) {
        std::string pattern = (std::filesystem::temp_directory_path() / "scanlib-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
        home_ = root_ / "home";
        std::filesystem::create_directories(home_);
        std::filesystem::create_directories(root_ / "cwd");
        if (homePath == HomePath::Set) registry_.set(platform::kProductKey, "HomePath", home_.string());
        registry_.save(root_ / "registry.ini");
        if (const char* old = std::getenv("PEXORA_REGISTRY")) oldRegistry_ = old;
        ::setenv("PEXORA_REGISTRY", (root_ / "registry.ini").c_str(), 1);
        oldFolder_ = std::filesystem::current_path();
        std::filesystem::current_path(root_ / "cwd");
    }
    ~TestHome() {
        std::error_code error;
        std::filesystem::current_path(oldFolder_, error);
        if (oldRegistry_) ::setenv("PEXORA_REGISTRY", oldRegistry_->c_str(), 1);
        else ::unsetenv("PEXORA_REGISTRY");
        std::filesystem::remove_all(root_, error);
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    // Adds a value to the registry file.
    void setRegistryValue(std::string_view key, std::string_view name, std::string_view value) {
        registry_.set(key, name, std::string(value));
        registry_.save(root_ / "registry.ini");
    }

    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path currentFolder() const { return root_ / "cwd"; }
    std::filesystem::path root() const { return root_; }

private:
    std::filesystem::path root_;
    std::filesystem::path home_;
    platform::KeyStore registry_;
    std::filesystem::path oldFolder_;
    std::optional<std::string> oldRegistry_;
};

// In bulk: the stored frames read back are full-resolution images.
inline std::vector<std::uint8_t> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string& all = bytes.str();
    return {all.begin(), all.end()};
}

inline void writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace pexora::scanlib::fixtures
