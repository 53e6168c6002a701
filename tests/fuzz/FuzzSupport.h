#pragma once
// What the fuzz targets share: a check that stops the run where it fails, and one
// temporary folder for the whole run (in memory when /dev/shm is there), removed at exit.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#define FUZZ_CHECK(cond)               \
    do {                               \
        if (!(cond)) __builtin_trap(); \
    } while (0)

namespace fuzz_support {

// The folder, named after `prefix` on the first call; later calls return it as it is.
inline const std::filesystem::path& RunFolder(const char* prefix) {
    namespace fs = std::filesystem;
    static const fs::path folder = [prefix] {
        std::string pattern = (fs::is_directory("/dev/shm") ? std::string("/dev/shm")
                                                            : fs::temp_directory_path().string()) +
                              "/" + prefix + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) __builtin_trap();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(RunFolder(""), ec);
        });
        return fs::path(pattern);
    }();
    return folder;
}

}  // namespace fuzz_support
