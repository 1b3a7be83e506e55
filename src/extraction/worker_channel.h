#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The framing between the pool and a worker over their socket: a request is one path, a reply one
// result. Every frame is length-prefixed (32-bit little-endian), so a reply cut short by a dying
// worker is told apart from a whole one.
namespace teroa::extraction {

// Longer paths than this are refused by the worker; longer replies by the pool.
inline constexpr std::uint32_t max_request_bytes = 64 * 1024;
inline constexpr std::uint32_t max_reply_bytes = 512u * 1024 * 1024;

enum class ReplyKind : std::uint8_t {
    text = 0,               // a success with its text
    failure = 1,            // a failure text: a status word or an error message
    failure_then_exit = 2,  // a failure text, after which the worker ends (its state is suspect)
};

struct WorkerReply {
    ReplyKind kind = ReplyKind::text;
    std::string text;
};

enum class ReadOutcome {
    complete,
    closed,     // the peer closed its end (or died) before the frame was whole
    timed_out,  // the deadline passed first
    invalid,    // an impossible frame, or a read error
};

// No deadline: wait as long as it takes.
using Deadline = std::optional<std::chrono::steady_clock::time_point>;

std::string encode_request(std::string_view path);
std::string encode_reply(const WorkerReply& reply);

// Writes all bytes, resuming after signals and partial writes, never raising SIGPIPE. False when
// the peer is gone or the write fails.
bool write_all(int fd, std::string_view bytes);

ReadOutcome read_request(int fd, std::string& path);
ReadOutcome read_reply(int fd, WorkerReply& reply, Deadline deadline);

}  // namespace teroa::extraction
