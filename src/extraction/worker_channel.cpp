/*
 * Turns requests and replies into length-prefixed frames and moves them over a stream socket. The
 * encoders build a whole frame in memory, which `write_all` pushes out piece by piece. On the
 * reading side `read_request` and `read_reply` fetch the fixed-size header first, check it, then
 * fetch the body; both go through `read_exact`, which polls with `wait_readable` before each read.
 * Only replies carry a deadline; a request is waited for without one. The output string is only
 * meaningful when the outcome is `complete`.
 */
#include "extraction/worker_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace teroa::extraction {

namespace {

void append_length(std::string& out, std::uint32_t length) {
    // Lowest byte first: a length of 300 (0x12c) goes out as 2c 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((length >> shift) & 0xff));
}

std::uint32_t length_at(const char* bytes) {
    std::uint32_t length = 0;
    // Goes from the highest byte down, undoing `append_length`. The cast to unsigned char matters
    // where char is signed: a byte such as 0xc8 would otherwise be sign-extended and set all the
    // higher bits.
    for (int i = 3; i >= 0; --i)
        length = (length << 8) | static_cast<unsigned char>(bytes[i]);
    return length;
}

// Waits until `fd` is readable or the deadline passes; false when it passed with nothing to read
// (bytes that are already there are read even after the deadline).
bool wait_readable(int fd, const Deadline& deadline) {
    for (;;) {
        int timeout_ms = -1;
        if (deadline) {
            // Rounded up, so that 0.4 ms left still waits 1 ms instead of polling with zero and
            // giving up early. Once the deadline has passed, the clamp turns the negative
            // remainder into 0, as a negative timeout would make poll wait forever.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            timeout_ms =
                static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1 << 30));
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, timeout_ms);
        if (ready > 0) return true;  // readable, closed or failed: the read tells which
        if (ready == 0) return false;
        if (errno != EINTR) return true;
    }
}

ReadOutcome read_exact(int fd, char* out, std::size_t count, const Deadline& deadline) {
    std::size_t done = 0;
    while (done < count) {
        // The deadline is one fixed point in time for all rounds, so a peer that sends a byte now
        // and then cannot stretch it.
        if (!wait_readable(fd, deadline)) return ReadOutcome::timed_out;
        const ssize_t got = ::read(fd, out + done, count - done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0) {
            return ReadOutcome::closed;
        } else if (errno == ECONNRESET) {
            return ReadOutcome::closed;
        } else if (errno != EINTR && errno != EAGAIN) {
            return ReadOutcome::invalid;
        }
    }
    return ReadOutcome::complete;
}

}  // namespace

std::string encode_request(std::string_view path) {
    std::string out;
    out.reserve(4 + path.size());
    append_length(out, static_cast<std::uint32_t>(path.size()));
    out.append(path);
    return out;
}

std::string encode_reply(const WorkerReply& reply) {
    std::string out;
    out.reserve(5 + reply.text.size());
    out.push_back(static_cast<char>(reply.kind));
    append_length(out, static_cast<std::uint32_t>(reply.text.size()));
    out.append(reply.text);
    return out;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
    }
    return true;
}

ReadOutcome read_request(int fd, std::string& path) {
    char header[4];
    if (const ReadOutcome got = read_exact(fd, header, sizeof header, std::nullopt);
        got != ReadOutcome::complete)
        return got;
    const std::uint32_t length = length_at(header);
    // Checked before the buffer is sized, so a bad header cannot cause a huge allocation.
    if (length > max_request_bytes) return ReadOutcome::invalid;
    path.assign(length, '\0');
    // With length 0 the read loop does not run, and an empty path comes back as `complete`.
    return read_exact(fd, path.data(), length, std::nullopt);
}

ReadOutcome read_reply(int fd, WorkerReply& reply, Deadline deadline) {
    char header[5];
    if (const ReadOutcome got = read_exact(fd, header, sizeof header, deadline); got != ReadOutcome::complete)
        return got;
    const auto kind = static_cast<unsigned char>(header[0]);
    // Compared as an unsigned byte before the cast to the enum: 0 to 2 pass, 3 to 255 are refused.
    if (kind > static_cast<unsigned char>(ReplyKind::failure_then_exit)) return ReadOutcome::invalid;
    const std::uint32_t length = length_at(header + 1);
    if (length > max_reply_bytes) return ReadOutcome::invalid;
    reply.kind = static_cast<ReplyKind>(kind);
    reply.text.assign(length, '\0');
    return read_exact(fd, reply.text.data(), length, deadline);
}

}  // namespace teroa::extraction
