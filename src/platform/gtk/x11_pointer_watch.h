#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/result.h"
#include "platform/geometry.h"

// Hears every move of the pointer on an X server, wherever the pointer is, on a thread and a
// connection of its own: XInput 2 raw motion selected on the root window reaches every client
// whatever window holds the pointer and whoever grabbed it, and pointer events on the root catch
// moves that no device made (a warp onto the bare desktop). Between moves the thread sleeps.
namespace teroa::platform::gtk {

// The cursor read after a batch of moves, and when the reading was asked for.
struct PointerReading {
    Result<PhysicalPosition> cursor = Failure{};
    std::chrono::steady_clock::time_point asked_at;
};

using PointerMoved = std::function<void(const PointerReading&)>;

class X11PointerWatch {
public:
    // Connects to the display and selects the moves before it returns, so that no later move goes
    // unheard. Fails when the display cannot be opened or lacks XInput 2.2.
    static Result<std::unique_ptr<X11PointerWatch>> start(const std::string& display_name, PointerMoved moved);
    // Stops the thread and closes its connection.
    ~X11PointerWatch();

    X11PointerWatch(const X11PointerWatch&) = delete;
    X11PointerWatch& operator=(const X11PointerWatch&) = delete;

private:
    X11PointerWatch() = default;
    void run();

    void* display_ = nullptr;  // the thread's own Display
    int xi_opcode_ = 0;
    int stop_fd_ = -1;
    PointerMoved moved_;
    std::thread thread_;
};

}  // namespace teroa::platform::gtk
