/*
 * Seals and opens strings with AES-256-GCM under a random key kept in a private file. Sealed data
 * is one format byte, the nonce, the ciphertext and the tag, in that order. protect() creates the
 * key when the file is missing; unprotect() never does, because a new key could not open old data.
 * Both read the key file on each call, so nothing is cached between them.
 */
#include "platform/os/data_protection.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "core/io_error.h"
#include "core/private_files.h"

namespace teroa::platform {
namespace {

constexpr std::size_t key_size = 32;
// With the format byte and the tag, this makes sealed data 1 + 12 + 16 = 29 bytes longer than the
// plain text.
constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;
// unprotect() refuses any other first byte, so a changed layout needs a new value here.
constexpr unsigned char format_v1 = 0x01;
// Binds sealed bytes to this use, so that they cannot be passed off as some other AES-GCM data.
constexpr std::string_view associated_data = "teroa data protection v1";

using Key = std::array<unsigned char, key_size>;

// Adds the number to the system's text, as in "Permission denied (os error 13)" on Linux.
std::string errno_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// Lets every early return free the context.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Owns one descriptor and closes it on every way out. Copying is barred because two owners would
// close the same number twice, perhaps after it was reused for another file. A negative value,
// from a failed open, is left alone.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// A missing key is a normal result, not an error, so that each caller can decide what it means.
enum class KeyRead { found, missing };

// Fills `key` only when it returns found; after an error it may hold part of the file. A symbolic
// link as the last part of the path is refused by O_NOFOLLOW.
Result<KeyRead> read_key(const std::filesystem::path& path, Key& key) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        // Only an absent file counts as missing. A key that exists but cannot be read, for lack of
        // permission for example, is an error and does not lead to creating one.
        if (errno == ENOENT) return KeyRead::missing;
        return fail("data protection key " + path.string() + " cannot be read: " + errno_text(errno));
    }
    // Asks about the open descriptor rather than the path, so the checks concern the very file
    // that is read below.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return fail("data protection key " + path.string() + " cannot be read: " + errno_text(errno));
    if (!S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(key_size))
        return fail("data protection key " + path.string() + " is damaged");
    std::size_t done = 0;
    // read() may return fewer bytes than asked: after 20 bytes the next call asks for the other
    // 12. A return of 0 means the file became shorter after the size check.
    while (done < key_size) {
        const ssize_t n = ::read(fd.get(), key.data() + done, key_size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("data protection key " + path.string() + " is damaged");
        done += static_cast<std::size_t>(n);
    }
    return KeyRead::found;
}

// Repeats after short writes and interrupted calls until all bytes are handed over.
Status write_all(int fd, const unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno_text(errno));
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Writes a fresh key beside the final name and links it into place: link() never replaces an
// existing file, so two processes that race here end up sharing the first one's key.
Status create_key(const std::filesystem::path& path) {
    // Empty when the path is a bare file name; the key then lies in the current directory and no
    // folder is made.
    const std::filesystem::path dir = path.parent_path();
    if (!dir.empty()) {
        Status made = create_private_dirs(dir);
        if (!made.ok())
            return fail("data protection key folder " + dir.string() + " cannot be created: " + made.error());
    }
    Key key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        return fail("data protection key cannot be made: the random source failed");
    std::array<unsigned char, 8> tag{};
    if (RAND_bytes(tag.data(), static_cast<int>(tag.size())) != 1)
        return fail("data protection key cannot be made: the random source failed");
    // Each random byte gives one hex digit from its low four bits, so 0xA7 adds "7" and the suffix
    // ends in eight digits.
    std::string suffix = ".tmp-";
    for (unsigned char b : tag)
        suffix += "0123456789abcdef"[b & 0x0F];
    const std::filesystem::path temp = path.string() + suffix;
    {
        // O_EXCL makes the open fail if the name is taken, so no other file is overwritten. The
        // mode applies from creation, leaving no moment when others could read the key.
        FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.get() < 0)
            return fail("data protection key " + path.string() + " cannot be created: " + errno_text(errno));
        Status written = write_all(fd.get(), key.data(), key.size());
        // The bytes must reach the disk before the final name exists; otherwise a crash could
        // leave an empty or partial key under it.
        if (written.ok() && ::fsync(fd.get()) != 0) written = fail(errno_text(errno));
        if (!written.ok()) {
            ::unlink(temp.c_str());
            return fail("data protection key " + path.string() + " cannot be created: " + written.error());
        }
    }
    const int linked = ::link(temp.c_str(), path.c_str());
    // Saved at once because the unlink below may overwrite errno.
    const int link_errno = errno;
    ::unlink(temp.c_str());
    // EEXIST means another process placed its key first. That is a success here, and the key made
    // above is dropped.
    if (linked != 0 && link_errno != EEXIST)
        return fail("data protection key " + path.string() + " cannot be created: " + errno_text(link_errno));
    // Syncs the folder so that the new name itself survives a crash. The key is already in place,
    // so a failure of this step does not fail the call.
    FileDescriptor dir_fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.get() >= 0) ::fsync(dir_fd.get());
    return {};
}

}  // namespace

// Draws a new nonce for each call, so sealing the same text twice gives different bytes. GCM loses
// its protection if a nonce is used twice with one key.
Result<std::string> DataProtection::protect(std::string_view plain) const {
    Key key{};
    TEROA_TRY(KeyRead state, read_key(key_file_, key));
    if (state == KeyRead::missing) {
        TEROA_CHECK(create_key(key_file_));
        // Reads the key back instead of taking it from create_key(), since the file may hold the
        // key of a process that won the race.
        TEROA_TRY(KeyRead again, read_key(key_file_, key));
        if (again == KeyRead::missing) return fail("data protection key " + key_file_.string() + " vanished");
    }

    // A plain text of 5 bytes gives 34: format byte at 0, nonce at 1 to 12, ciphertext at 13 to
    // 17, tag at 18 to 33.
    std::string sealed(1 + nonce_size + plain.size() + tag_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    out[0] = format_v1;
    unsigned char* nonce = out + 1;
    unsigned char* cipher = nonce + nonce_size;
    if (RAND_bytes(nonce, static_cast<int>(nonce_size)) != 1)
        return fail("data protection failed: the random source failed");

    CipherContext ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The order is fixed: cipher, nonce length, then key and nonce, since the length must be known
    // before the nonce is read. The associated data goes in with a null output, so it is
    // authenticated but not stored. The tag exists only after the final step.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce_size), nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                          reinterpret_cast<const unsigned char*>(associated_data.data()),
                          static_cast<int>(associated_data.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag_size),
                            cipher + plain.size()) != 1)
        return fail("data protection failed: the cipher refused the data");
    return sealed;
}

// Succeeds only if the key, the nonce, the ciphertext and the associated data all match those used
// for sealing.
Result<std::string> DataProtection::unprotect(std::string_view sealed) const {
    // 29 bytes is the sealed form of an empty string. Anything shorter would make the subtraction
    // for the ciphertext size wrap around.
    if (sealed.size() < 1 + nonce_size + tag_size || static_cast<unsigned char>(sealed[0]) != format_v1)
        return fail("protected data is damaged or of an unknown format");
    Key key{};
    TEROA_TRY(KeyRead state, read_key(key_file_, key));
    if (state == KeyRead::missing)
        return fail("data protection key " + key_file_.string() +
                    " is missing: the data was protected for another "
                    "user account or installation");

    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    const unsigned char* nonce = in + 1;
    const unsigned char* cipher = nonce + nonce_size;
    const std::size_t cipher_size = sealed.size() - 1 - nonce_size - tag_size;
    std::array<unsigned char, tag_size> tag{};
    std::memcpy(tag.data(), cipher + cipher_size, tag_size);

    std::string plain(cipher_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // Mirrors the steps of protect(), with the same associated data. The expected tag must be set
    // before the final call, which compares it.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce_size), nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                          reinterpret_cast<const unsigned char*>(associated_data.data()),
                          static_cast<int>(associated_data.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &len, cipher, static_cast<int>(cipher_size)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag_size), tag.data()) != 1)
        return fail("protected data is damaged or of an unknown format");
    // The tag is checked only here, so the bytes already in `plain` are unverified until this
    // passes and are dropped when it fails. A wrong key and altered data look the same at this
    // point, so the message names both.
    if (EVP_DecryptFinal_ex(ctx.get(), out + len, &len) != 1)
        return fail(
            "protected data does not open with this user's key: it was protected under another key, or "
            "it was altered");
    return plain;
}

}  // namespace teroa::platform
