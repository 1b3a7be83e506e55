#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

// Per-user protection of small secrets at rest: AES-256-GCM under a random 32-byte key kept in a
// file that only the user can read (0600), in the configuration directory, which lies outside the
// data directory and so outside every backup of it. A database copied to another account or
// machine cannot be read there, because the key does not travel with it.
namespace teroa::platform {

// The key file's name inside the configuration directory.
inline constexpr std::string_view data_protection_key_file_name = "teroa-data-protection.key";

class DataProtection {
public:
    explicit DataProtection(std::filesystem::path key_file) : key_file_(std::move(key_file)) {}

    // Sealed bytes: a format byte, a 12-byte random nonce, the cipher text and the 16-byte tag.
    // The key is created on first use (atomically: a racing creator's key wins and is used).
    Result<std::string> protect(std::string_view plain) const;
    // Never creates a key. Fails with a clear text for a missing key, a different key, or damaged
    // bytes.
    Result<std::string> unprotect(std::string_view sealed) const;

    const std::filesystem::path& key_file() const { return key_file_; }

private:
    std::filesystem::path key_file_;
};

}  // namespace teroa::platform
