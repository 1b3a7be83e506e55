/*
 * Makes random UUID text, or takes ids from a replaceable source while one is installed.
 * new_uuid_v4 asks that source first; otherwise it draws sixteen random bytes, sets the version
 * and variant bits and formats them. One mutex guards the source for readers and swappers alike.
 */
#include "core/ids.h"

#include <openssl/rand.h>
#include <sys/random.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <utility>

namespace teroa {
namespace {

std::mutex source_mutex;
std::function<std::string()>& current_source() {
    static std::function<std::string()> source;
    return source;
}

void random_bytes(std::array<std::uint8_t, 16>& bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
            continue;
        }
        // Callers have no error path for this; fall back to the library generator.
        if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1) return;
    }
}

std::string format_uuid(const std::array<std::uint8_t, 16>& b) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[b[i] >> 4]);
        out.push_back(hex[b[i] & 0xF]);
    }
    return out;
}

}  // namespace

std::string new_uuid_v4() {
    {
        std::lock_guard<std::mutex> lock(source_mutex);
        // The source runs with source_mutex held, so it must not itself ask for an id or swap
        // sources.
        if (current_source()) return current_source()();
    }
    std::array<std::uint8_t, 16> bytes{};
    random_bytes(bytes);
    // The high half of byte 6 becomes 4 and the top two bits of byte 8 become 10, so 0xFF turns
    // into 0x4F and 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return format_uuid(bytes);
}

ScopedIdSource::ScopedIdSource(std::function<std::string()> source) {
    std::lock_guard<std::mutex> lock(source_mutex);
    previous_ = std::exchange(current_source(), std::move(source));
}

ScopedIdSource::~ScopedIdSource() {
    std::lock_guard<std::mutex> lock(source_mutex);
    // Nested replacements must end in reverse order for this to restore the right source.
    current_source() = std::move(previous_);
}

}  // namespace teroa
