// A folder of the calling process's own for a benchmark's temporary files.
#pragma once

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

namespace emulon::bench {

// Made afresh under the temporary directory (never one that already
// exists), open to its owner only, and removed with everything in it when
// the object goes: several runs side by side never share their files.
class PrivateFolder {
public:
    explicit PrivateFolder(const char* prefix) {
        std::random_device entropy;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            char name[64];
            std::snprintf(name, sizeof name, "%s-%08x%08x", prefix, entropy(), entropy());
            const std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
            if (!std::filesystem::create_directory(folder)) continue;
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
            path_ = folder;
        }
        if (path_.empty()) throw std::runtime_error("no private folder could be made under the temporary directory");
    }
    ~PrivateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace emulon::bench
