/*
 * Words the errors for a worker that crashed, reached a limit, missed its deadline or did not
 * start. Limits come in as seconds, bytes or milliseconds, and amount scales them to the unit
 * shown.
 */
#include "extraction/extraction_failures.h"

namespace teroa::extraction {

namespace {

// Whole units when exact, else one decimal: "10 s", "1.5 s".
std::string amount(std::uint64_t value, std::uint64_t unit, std::string_view name) {
    std::string out = std::to_string(value / unit);
    // Cut, not rounded, and left out when zero: with unit 1000, 1999 gives "1.9" and 1050 gives
    // "1".
    if (const std::uint64_t tenths = (value % unit) * 10 / unit; tenths != 0)
        out += "." + std::to_string(tenths);
    out += " ";
    out += name;
    return out;
}

}  // namespace

std::string crashed_text(std::string_view detail) {
    return "text extraction crashed on this file (" + std::string(detail) + ")";
}

std::string cpu_limit_text(std::uint64_t cpu_seconds) {
    return "text extraction stopped: this file needed more than " + amount(cpu_seconds, 1, "s") +
           " of processor time";
}

std::string memory_limit_text(std::uint64_t memory_bytes) {
    return "text extraction stopped: this file needed more than " + amount(memory_bytes, 1024 * 1024, "MiB") +
           " of memory";
}

// The deadline must not be negative, as the cast to unsigned would make it enormous.
std::string deadline_text(std::chrono::milliseconds deadline) {
    return "text extraction stopped: no answer for this file within " +
           amount(static_cast<std::uint64_t>(deadline.count()), 1000, "s");
}

std::string worker_start_failed_text(std::string_view reason) {
    return "text extraction could not start its worker: " + std::string(reason);
}

}  // namespace teroa::extraction
