#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "extraction/extraction_worker.h"
#include "text/extract_file_text.h"

// A worker for the pool's tests: files whose names begin with a fault's name make it misbehave in
// that way; every other file is extracted for real.
namespace {

// Kept reachable so that the allocations cannot be optimised away.
std::vector<char*> hoard;

teroa::text::ExtractedText faulty_extract(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.starts_with("abort")) std::abort();
    if (name.starts_with("null_write")) {
        int* volatile target = nullptr;
        *target = 1;
    }
    if (name.starts_with("half_reply")) {
        // Dies in the middle of its answer: a header that promises more than ever comes.
        const char partial[] = {0, 100, 0, 0, 0, 'a', 'b'};
        [[maybe_unused]] const ssize_t written =
            ::write(teroa::extraction::worker_channel_fd, partial, sizeof partial);
        std::_Exit(7);
    }
    if (name.starts_with("exit")) std::_Exit(7);
    if (name.starts_with("spin")) {
        volatile std::uint64_t turns = 0;
        for (;;)
            turns = turns + 1;
    }
    if (name.starts_with("hang")) {
        for (;;)
            ::pause();
    }
    if (name.starts_with("hog")) {
        // Address space only: the pages are never touched, so the machine's memory is not.
        for (;;)
            hoard.push_back(new char[64u << 20]);
    }
    return teroa::text::extract_file_text(path);
}

}  // namespace

int main(int argc, char** argv) {
    return teroa::extraction::extraction_worker_main(argc, argv, faulty_extract);
}
