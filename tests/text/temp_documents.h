/*
 * Gives a test a directory of its own under the system's temporary path, emptied on construction
 * and deleted on destruction, with helpers that create files and subdirectories in it.
 */
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace teroa::text::testing {

// A fresh directory for the documents one test writes; removed with everything in it.
class TempDocuments {
public:
    TempDocuments() {
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("teroa-text-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so an interrupted run may have left a directory with this name.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~TempDocuments() {
        // The overload with an error code does not throw for file system errors, which matters in
        // a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // A copy would delete the directory while the other object still uses it.
    TempDocuments(const TempDocuments&) = delete;
    TempDocuments& operator=(const TempDocuments&) = delete;

    std::filesystem::path write(std::string_view name, std::string_view bytes) const {
        const auto path = dir_ / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::filesystem::path make_dir(std::string_view name) const {
        const auto path = dir_ / name;
        std::filesystem::create_directories(path);
        return path;
    }
    std::filesystem::path path(std::string_view name) const { return dir_ / name; }

private:
    std::filesystem::path dir_;
};

}  // namespace teroa::text::testing
