#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// The error texts with which a document fails when its worker does not answer normally. They are
// error messages, not status words: the file was not shown to hold no text, nor to be of a type
// that is not handled; its parser failed, as a damaged container or a PDF library failure does.
namespace teroa::extraction {

// `detail` says how the worker ended: "signal SIGSEGV", "exit code 1".
std::string crashed_text(std::string_view detail);
std::string cpu_limit_text(std::uint64_t cpu_seconds);
std::string memory_limit_text(std::uint64_t memory_bytes);
std::string deadline_text(std::chrono::milliseconds deadline);
std::string worker_start_failed_text(std::string_view reason);
// Every document asked for after the pool was shut down, or whose worker the shutdown ended.
inline constexpr std::string_view pool_stopped_text = "text extraction has stopped";

}  // namespace teroa::extraction
