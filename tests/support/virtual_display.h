#pragma once

#include <sys/types.h>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"

// A private X server for tests that need a real display: Xvfb for one monitor, or Xorg with the
// dummy video driver for two (Xvfb shows one monitor only), with openbox as window manager and
// xcompmgr as compositor. Everything is stopped when the object goes away.
namespace teroa::testing {

struct VirtualDisplayOptions {
    // 1: Xvfb 1920x1080. 2: Xorg dummy, "DUMMY0" 1920x1080 at (0,0), primary, and "DUMMY1"
    // 1280x1024 at (1920,0).
    int monitors = 1;
    bool window_manager = true;
    bool compositor = true;
};

class VirtualDisplay {
public:
    static Result<std::unique_ptr<VirtualDisplay>> start(VirtualDisplayOptions options);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", also put into DISPLAY of this process by start().
    const std::string& name() const { return name_; }
    int monitors() const { return monitors_; }

private:
    VirtualDisplay() = default;

    std::string name_;
    int monitors_ = 1;
    std::string scratch_dir_;
    std::vector<pid_t> children_;  // started in this order, stopped in reverse
};

// A private session bus (dbus-daemon --session), announced in DBUS_SESSION_BUS_ADDRESS of this
// process while it lives.
class SessionBus {
public:
    static Result<std::unique_ptr<SessionBus>> start();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
    const std::string& address() const { return address_; }

private:
    SessionBus() = default;
    std::string address_;
    pid_t daemon_ = -1;
};

// The one display of a test process, started on first use and stopped at exit. GTK binds to one
// display per process, so every x11 test of a process shares it: Xorg dummy with two monitors
// when it starts, else Xvfb with one.
VirtualDisplay& shared_display();

// Runs a program (no shell) with the test display and waits for it; its exit status, or -1.
int run_program(const std::vector<std::string>& argv);

// xdotool with these arguments on the test display; its exit status, or -1.
int xdotool(std::vector<std::string> args);

}  // namespace teroa::testing
