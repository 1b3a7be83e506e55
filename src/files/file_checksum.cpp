/*
 * Computes a SHA-256 over the beginning of a regular file and returns it in hex. `file_checksum`
 * opens the path, checks the type on the open descriptor, feeds the digest in small chunks up to
 * the byte limit and formats the result with `hex_lower`. The descriptor and the OpenSSL context
 * are held by owning objects, so every early return releases both.
 */
#include "files/file_checksum.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "core/io_error.h"

namespace teroa::files {
namespace {

constexpr std::size_t read_buffer_size = 8'192;

// Closes its descriptor on destruction. Copying is deleted because two owners would close the same
// number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string hex_lower(const unsigned char* bytes, unsigned int length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xaf becomes "af".
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

}  // namespace

Result<std::string> file_checksum(const std::string& path) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging; the type check below then
    // refuses it before any read.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return fail(io_error_text(errno));
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the file read even if
    // the path is replaced in between.
    if (::fstat(file.get(), &info) != 0) return fail(io_error_text(errno));
    if (S_ISDIR(info.st_mode)) return fail(io_error_text(EISDIR));
    if (!S_ISREG(info.st_mode)) return fail(io_error_text(EINVAL));

    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return fail("sha-256 initialisation failed");

    std::array<unsigned char, read_buffer_size> buffer{};
    std::size_t wanted = checksum_byte_limit;
    while (wanted > 0) {
        // The limit of 1,048,576 bytes is 128 full buffers. After short reads the last request is
        // cut to what is still wanted, so no byte past the limit enters the hash.
        const ssize_t got = ::read(file.get(), buffer.data(), std::min(wanted, buffer.size()));
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(io_error_text(errno));
        }
        // A file shorter than the limit ends here; an empty one gives the digest of no bytes, not
        // an error.
        if (got == 0) break;
        // A short read is not the end of the file; only a read of zero bytes is.
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1)
            return fail("sha-256 computation failed");
        wanted -= static_cast<std::size_t>(got);
    }

    // Sized for OpenSSL's largest digest; SHA-256 fills 32 bytes and `digest_length` says so,
    // which gives 64 digits.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digest_length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &digest_length) != 1)
        return fail("sha-256 computation failed");
    return hex_lower(digest.data(), digest_length);
}

}  // namespace teroa::files
