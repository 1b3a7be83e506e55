#pragma once

#include <string>

// The child processes of the GTK backend bench: each loads one page that reports its load event
// and then makes sequential calls, and prints what it measured for the parent.
namespace teroa::bench {

struct ChildRun {
    double load_ms = 0;
    double median_ms = 0;
    double p95_ms = 0;
    // Processor time per measured call: the child's own process (every thread) and its web process.
    double ui_cpu_us_per_call = 0;
    double web_cpu_us_per_call = 0;
    bool ok = false;
};

// Starts `executable` (empty: this one) as a child of kind `mode` that makes `calls` measured
// calls, and reads its report.
ChildRun run_child(const std::string& mode, int calls, const std::string& executable = "");

// The child's own program; `started_ms` is the parent's monotonic clock when it spawned the child.
int run_child_program(const std::string& mode, double started_ms, int calls);

}  // namespace teroa::bench
