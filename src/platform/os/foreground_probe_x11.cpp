#include "platform/os/foreground_probe.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

// Last: Xlibint.h (for the error hook of one connection) defines min and max as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#undef min
#undef max

namespace teroa::platform {
namespace {

// Errors answering our own requests must never reach the process-wide Xlib handler, whose
// default ends the program (a window can vanish between two questions). An extension hook on
// our connection sees them first and swallows them; the request then simply reports failure.
int swallow_error(Display*, xError*, XExtCodes*, int* ret_code) {
    *ret_code = 0;
    return 1;
}

// A lost X server marks the probe's connection dead instead of ending the program; the next call
// opens a new one. The I/O error handler is process-wide, so ours passes every other connection
// (the GUI's among them) on to the handler it replaced.
void note_lost_connection(Display*, void* user_data) { *static_cast<bool*>(user_data) = true; }

std::mutex probe_displays_mutex;
std::vector<Display*> probe_displays;
XIOErrorHandler replaced_io_handler = nullptr;

int on_io_error(Display* display) {
    {
        std::lock_guard<std::mutex> held(probe_displays_mutex);
        if (std::find(probe_displays.begin(), probe_displays.end(), display) != probe_displays.end())
            return 0;
    }
    return replaced_io_handler != nullptr ? replaced_io_handler(display) : 0;
}

void register_probe_display(Display* display) {
    static std::once_flag installed;
    std::call_once(installed, [] { replaced_io_handler = XSetIOErrorHandler(on_io_error); });
    std::lock_guard<std::mutex> held(probe_displays_mutex);
    probe_displays.push_back(display);
}

void unregister_probe_display(Display* display) {
    std::lock_guard<std::mutex> held(probe_displays_mutex);
    probe_displays.erase(std::remove(probe_displays.begin(), probe_displays.end(), display),
                         probe_displays.end());
}

std::string latin1_to_utf8(const unsigned char* bytes, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

class X11ForegroundProbe final : public ForegroundProbe {
public:
    explicit X11ForegroundProbe(std::string display_name) : display_name_(std::move(display_name)) {}
    ~X11ForegroundProbe() override {
        std::lock_guard<std::mutex> held(mutex_);
        close_display();
    }
    X11ForegroundProbe(const X11ForegroundProbe&) = delete;
    X11ForegroundProbe& operator=(const X11ForegroundProbe&) = delete;

    std::optional<ForegroundWindowId> foreground_window() override {
        std::lock_guard<std::mutex> held(mutex_);
        if (!ensure_display()) return std::nullopt;
        Property active;
        read_property(DefaultRootWindow(display_), net_active_window_, XA_WINDOW, 1, active);
        if (active.data == nullptr || active.format != 32 || active.items < 1) return std::nullopt;
        // Format-32 items arrive as longs, whatever the wire size.
        const Window window = static_cast<Window>(reinterpret_cast<const unsigned long*>(active.data)[0]);
        if (window == None) return std::nullopt;
        return static_cast<ForegroundWindowId>(window);
    }

    std::optional<std::string> window_title(ForegroundWindowId id) override {
        std::lock_guard<std::mutex> held(mutex_);
        if (!ensure_display()) return std::nullopt;
        const auto window = static_cast<Window>(id);
        {
            Property name;
            read_property(window, net_wm_name_, utf8_string_, max_title_longs, name);
            if (name.data != nullptr && name.format == 8 && name.items > 0)
                return std::string(reinterpret_cast<const char*>(name.data), name.items);
        }
        return legacy_title(window);
    }

    std::uint32_t window_process_id(ForegroundWindowId id) override {
        std::lock_guard<std::mutex> held(mutex_);
        if (!ensure_display()) return 0;
        const auto window = static_cast<Window>(id);
        if (const std::uint32_t pid = client_pid(window); pid != 0) return pid;
        Property pid;
        read_property(window, net_wm_pid_, XA_CARDINAL, 1, pid);
        if (pid.data == nullptr || pid.format != 32 || pid.items < 1) return 0;
        const unsigned long value = reinterpret_cast<const unsigned long*>(pid.data)[0];
        return value <= 0xFFFFFFFFul ? static_cast<std::uint32_t>(value) : 0;
    }

    ProcessImage process_image_path(std::uint32_t pid) override { return proc_exe_image(pid); }

private:
    static constexpr long max_title_longs = 1 << 16;

    struct Property {
        unsigned char* data = nullptr;
        int format = 0;
        unsigned long items = 0;
        Property() = default;
        Property(const Property&) = delete;
        Property& operator=(const Property&) = delete;
        ~Property() {
            if (data != nullptr) XFree(data);
        }
    };

    bool ensure_display() {
        if (display_ != nullptr && lost_) close_display();
        if (display_ != nullptr) return true;
        display_ = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
        if (display_ == nullptr) return false;
        lost_ = false;
        register_probe_display(display_);
        XSetIOErrorExitHandler(display_, note_lost_connection, &lost_);
        if (XExtCodes* codes = XAddExtension(display_); codes != nullptr)
            XESetError(display_, codes->extension, swallow_error);
        net_active_window_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        net_wm_name_ = XInternAtom(display_, "_NET_WM_NAME", False);
        net_wm_pid_ = XInternAtom(display_, "_NET_WM_PID", False);
        utf8_string_ = XInternAtom(display_, "UTF8_STRING", False);
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        // Client ids (with the pid) came with version 1.2 of the extension.
        has_client_ids_ = XResQueryExtension(display_, &event_base, &error_base) &&
                          XResQueryVersion(display_, &major, &minor) &&
                          (major > 1 || (major == 1 && minor >= 2));
        return !lost_;
    }

    void close_display() {
        if (display_ == nullptr) return;
        XCloseDisplay(display_);
        unregister_probe_display(display_);
        display_ = nullptr;
    }

    // Leaves `out` empty when the window or property is missing or of another type.
    void read_property(Window window, Atom property, Atom type, long max_longs, Property& out) {
        Atom actual_type = None;
        unsigned long remaining = 0;
        if (XGetWindowProperty(display_, window, property, 0, max_longs, False, type, &actual_type,
                               &out.format, &out.items, &remaining, &out.data) != Success ||
            actual_type != type) {
            if (out.data != nullptr) XFree(out.data);
            out.data = nullptr;
            out.items = 0;
        }
    }

    // WM_NAME of windows that set no _NET_WM_NAME: Latin-1, UTF-8 or compound text.
    std::optional<std::string> legacy_title(Window window) {
        XTextProperty text{};
        if (XGetWMName(display_, window, &text) == 0 || text.value == nullptr) return std::nullopt;
        std::optional<std::string> title;
        if (text.nitems > 0 && text.format == 8) {
            if (text.encoding == XA_STRING) {
                title = latin1_to_utf8(text.value, text.nitems);
            } else if (text.encoding == utf8_string_) {
                title = std::string(reinterpret_cast<const char*>(text.value), text.nitems);
            } else {
                char** list = nullptr;
                int count = 0;
                if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success &&
                    list != nullptr) {
                    std::string joined;
                    for (int i = 0; i < count; ++i)
                        joined += list[i];
                    title = std::move(joined);
                }
                if (list != nullptr) XFreeStringList(list);
            }
        }
        XFree(text.value);
        return title;
    }

    std::uint32_t client_pid(Window window) {
        if (!has_client_ids_) return 0;
        XResClientIdSpec spec{};
        spec.client = window;
        spec.mask = XRES_CLIENT_ID_PID_MASK;
        long count = 0;
        XResClientIdValue* ids = nullptr;
        if (XResQueryClientIds(display_, 1, &spec, &count, &ids) != Success) return 0;
        std::uint32_t pid = 0;
        for (long i = 0; i < count && pid == 0; ++i) {
            const pid_t found = XResGetClientPid(&ids[i]);
            if (found > 0) pid = static_cast<std::uint32_t>(found);
        }
        XResClientIdsDestroy(count, ids);
        return pid;
    }

    std::string display_name_;
    std::mutex mutex_;
    Display* display_ = nullptr;
    bool lost_ = false;
    bool has_client_ids_ = false;
    Atom net_active_window_ = None;
    Atom net_wm_name_ = None;
    Atom net_wm_pid_ = None;
    Atom utf8_string_ = None;
};

}  // namespace

std::unique_ptr<ForegroundProbe> make_x11_foreground_probe(std::string display_name) {
    return std::make_unique<X11ForegroundProbe>(std::move(display_name));
}

}  // namespace teroa::platform
