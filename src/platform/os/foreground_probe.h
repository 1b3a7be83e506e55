#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

// What the activity capture asks of the desktop: the window in front, its title, the process that
// owns it and that process's executable image. Each question is its own call so that the capture
// can tell the caller which one had no answer.
namespace teroa::platform {

using ForegroundWindowId = std::uint64_t;

enum class ProcessImageFailure {
    open_failed,   // the process cannot be looked at (gone, or not ours to inspect)
    query_failed,  // the process is there but names no executable image
};

// The image path as the system gives it, or why there is none.
using ProcessImage = std::variant<std::string, ProcessImageFailure>;

class ForegroundProbe {
public:
    virtual ~ForegroundProbe() = default;

    // The window that has the input focus on the desktop; nothing when there is none.
    virtual std::optional<ForegroundWindowId> foreground_window() = 0;
    // The title as the window stores it (UTF-8, not checked); nothing when it has none.
    virtual std::optional<std::string> window_title(ForegroundWindowId window) = 0;
    // The id of the owning process; 0 when it cannot be told.
    virtual std::uint32_t window_process_id(ForegroundWindowId window) = 0;
    virtual ProcessImage process_image_path(std::uint32_t pid) = 0;
};

// The probe of this machine's X11 desktop. It opens its own connection to the display named by
// `display_name` (DISPLAY when empty) on first use and keeps it; it never shares the GUI's. Safe to
// call from several threads: calls are serialised inside.
std::unique_ptr<ForegroundProbe> make_x11_foreground_probe(std::string display_name = {});

// The executable image of a process from /proc/PID/exe (shared by every probe of this system).
ProcessImage proc_exe_image(std::uint32_t pid);

}  // namespace teroa::platform
