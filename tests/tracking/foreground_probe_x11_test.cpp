/*
 * Runs the X11 foreground probe against a virtual X server and checks both whole captures and
 * single probe answers. The helper connection plays the application and the window manager: it
 * creates windows, sets their properties and names the active one on the root window, while the
 * probe reads them through a connection of its own. The fixture's tests share one server, but each
 * opens a new helper and a new probe. The tests outside the fixture cover a server that goes away
 * and one that was never there.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/foreground_probe.h"
#include "scripted_probe.h"
#include "support/virtual_display.h"
#include "tracking/activity.h"
#include "tracking_fixture.h"

// Last: Xlib defines Status, None and other short macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

namespace teroa::tracking {
namespace {

// A plain Xvfb: no window manager, so _NET_ACTIVE_WINDOW is only what the test writes.
std::unique_ptr<teroa::testing::VirtualDisplay> start_plain_display() {
    auto display =
        teroa::testing::VirtualDisplay::start({.monitors = 1, .window_manager = false, .compositor = false});
    // Returning null after a non-fatal failure leaves it to the caller to stop: the fixture and
    // the server loss test both assert on the pointer.
    if (!display.ok()) {
        ADD_FAILURE() << "no X server: " << display.error();
        return nullptr;
    }
    return std::move(display).value();
}

class ForegroundProbeX11Test : public testing::TrackingTest {
protected:
    // The suite owns the server through a raw static pointer, released here and deleted in
    // TearDownTestSuite. It stays null if the start failed, and each test then stops in SetUp.
    static void SetUpTestSuite() { server_ = start_plain_display().release(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // A failed assertion leaves SetUp at once and the test body is not run, but TearDown still is.
    // It can therefore meet a null helper_ or an empty probe_.
    void SetUp() override {
        TrackingTest::SetUp();
        ASSERT_NE(server_, nullptr);
        helper_ = XOpenDisplay(server_->name().c_str());
        ASSERT_NE(helper_, nullptr);
        probe_ = platform::make_x11_foreground_probe(server_->name());
        set_activity_context_consent({true});
    }
    void TearDown() override {
        set_activity_context_consent({false});
        probe_.reset();
        // Closing the connection also destroys the windows it created, so they do not pile up on
        // the shared server.
        if (helper_ != nullptr) XCloseDisplay(helper_);
    }

    // False asks the server to create the atom if it does not exist yet, which matters on a server
    // where no window manager has done so.
    Atom atom(const char* name) { return XInternAtom(helper_, name, False); }

    // A window of this process, with the properties a window manager's client would set.
    Window make_window() {
        const Window window =
            XCreateSimpleWindow(helper_, DefaultRootWindow(helper_), 0, 0, 100, 100, 0, 0, 0);
        XMapWindow(helper_, window);
        return window;
    }
    // With format 8 the length is a count of bytes, not characters, so size() is right for UTF-8
    // text.
    void set_net_wm_name(Window window, const std::string& title) {
        XChangeProperty(helper_, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    }
    // Xlib takes format 32 data as an array of C longs, even where a long has 64 bits. The value
    // must therefore be an unsigned long and not a 32-bit integer.
    void set_pid_property(Window window, unsigned long pid) {
        XChangeProperty(helper_, window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    void set_active(Window window) {
        const unsigned long value = window;
        XChangeProperty(helper_, DefaultRootWindow(helper_), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
        // Waits until the server has handled everything queued on this connection. The probe uses
        // another connection, and without the round trip it could ask before the window or its
        // properties exist.
        XSync(helper_, False);
    }

    // Keeps any extension the file name has, so it equals the captured app name only while the
    // test binary has none.
    static std::string own_process_name() {
        return std::filesystem::read_symlink("/proc/self/exe").filename().string();
    }

    static teroa::testing::VirtualDisplay* server_;
    Display* helper_ = nullptr;
    std::unique_ptr<platform::ForegroundProbe> probe_;
};

teroa::testing::VirtualDisplay* ForegroundProbeX11Test::server_ = nullptr;

TEST_F(ForegroundProbeX11Test, CapturesThisProcessAndTheTitleOfTheActiveWindow) {
    const Window window = make_window();
    // The outer spaces should be trimmed, while the accented, dash and Hangul characters come
    // through as UTF-8.
    set_net_wm_name(window, "  R\xC3\xA9sum\xC3\xA9 \xE2\x80\x93 \xEB\xB3\xB4\xEA\xB3\xA0\xEC\x84\x9C  ");
    set_pid_property(window, static_cast<unsigned long>(::getpid()));
    set_active(window);

    const auto snapshot = read_activity_context(db(), *probe_);
    ASSERT_TRUE(snapshot.ok()) << snapshot.error();
    EXPECT_EQ(snapshot->app_name, own_process_name());
    // Fixes the name of the test binary as well, so renaming the build target means changing this
    // text.
    EXPECT_EQ(snapshot->app_name, "test_tracking_x11");
    EXPECT_EQ(snapshot->window_title,
              "R\xC3\xA9sum\xC3\xA9 \xE2\x80\x93 \xEB\xB3\xB4\xEA\xB3\xA0\xEC\x84\x9C");
    EXPECT_EQ(snapshot->duration_seconds, 0);
}

TEST_F(ForegroundProbeX11Test, TheServerKnowsTheOwnerEvenWhenThePidPropertyLies) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    // Asking the server for a client's pid needs version 1.2 of the X-Resource extension. With an
    // older one the test is skipped.
    if (!XResQueryExtension(helper_, &event_base, &error_base) ||
        !XResQueryVersion(helper_, &major, &minor) || (major == 1 && minor < 2))
        GTEST_SKIP() << "this X server reports no client pids";
    const Window window = make_window();
    // The property claims pid 1 while the window belongs to this process, so the two sources
    // disagree and the answer shows which one wins.
    set_pid_property(window, 1);
    set_active(window);
    const auto found = probe_->foreground_window();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, window);
    EXPECT_EQ(probe_->window_process_id(*found), static_cast<std::uint32_t>(::getpid()));
}

TEST_F(ForegroundProbeX11Test, TheLegacyNameServesWhenThereIsNoNetName) {
    const Window window = make_window();
    XStoreName(helper_, window, "Caf\xE9 menu");  // Latin-1, as WM_NAME is
    set_active(window);
    const auto found = probe_->foreground_window();
    ASSERT_TRUE(found.has_value());
    // The Latin-1 byte E9 comes back as the UTF-8 pair C3 A9.
    EXPECT_EQ(probe_->window_title(*found), "Caf\xC3\xA9 menu");
    // With neither name property set, the title is absent, but the capture still succeeds.
    const Window untitled = make_window();
    set_active(untitled);
    const auto snapshot = read_activity_context(db(), *probe_);
    ASSERT_TRUE(snapshot.ok()) << snapshot.error();
    EXPECT_EQ(snapshot->window_title, std::nullopt);
}

TEST_F(ForegroundProbeX11Test, NoActiveWindowAndVanishedWindowsMapToTheirTexts) {
    // A deleted property and one that holds None are different states on the server, but both must
    // read as no active window.
    XDeleteProperty(helper_, DefaultRootWindow(helper_), atom("_NET_ACTIVE_WINDOW"));
    XSync(helper_, False);
    EXPECT_EQ(reply(read_activity_context(db(), *probe_)), "error: foreground window was not available");
    set_active(None);
    EXPECT_EQ(reply(read_activity_context(db(), *probe_)), "error: foreground window was not available");

    // A window whose client has gone by the time it is asked about: the server's errors for it stay
    // inside the probe.
    Display* other = XOpenDisplay(server_->name().c_str());
    ASSERT_NE(other, nullptr);
    const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    // Makes sure that the window exists before its id is published. Closing the connection then
    // destroys it and leaves a stale id on the root window.
    XSync(other, False);
    set_active(window);
    XCloseDisplay(other);
    XSync(helper_, False);
    // The stale id still counts as a foreground window, and a missing title is no error, so the
    // pid is the first answer whose absence fails the capture.
    EXPECT_EQ(reply(read_activity_context(db(), *probe_)), "error: foreground process id was not available");
    // The connection is still usable afterwards.
    const Window next = make_window();
    set_net_wm_name(next, "Next");
    set_active(next);
    const auto snapshot = read_activity_context(db(), *probe_);
    ASSERT_TRUE(snapshot.ok()) << snapshot.error();
    EXPECT_EQ(snapshot->window_title, "Next");
}

TEST_F(ForegroundProbeX11Test, ProcessImagesComeFromProc) {
    const auto own = platform::proc_exe_image(static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(std::holds_alternative<std::string>(own));
    EXPECT_EQ(std::get<std::string>(own), std::filesystem::read_symlink("/proc/self/exe").string());
    // Far above any pid the kernel hands out.
    EXPECT_EQ(std::get<platform::ProcessImageFailure>(platform::proc_exe_image(4000000000u)),
              platform::ProcessImageFailure::open_failed);
    // Kernel threads have no image.
    const auto kthreadd = platform::proc_exe_image(2);
    // Pid 2 is a kernel thread on an ordinary system, but in a container it may be a normal
    // process with an image, so only a failure is checked.
    if (std::holds_alternative<platform::ProcessImageFailure>(kthreadd)) {
        EXPECT_EQ(std::get<platform::ProcessImageFailure>(kthreadd),
                  platform::ProcessImageFailure::query_failed);
    }
}

// Xlib ends the process by default when a connection breaks, so reaching the last line is part of
// the check. The test starts a server of its own because it has to take it down.
TEST(ForegroundProbeServerLoss, ALostServerEndsNoCaptureAndNotTheProgram) {
    std::unique_ptr<teroa::testing::VirtualDisplay> server = start_plain_display();
    ASSERT_NE(server, nullptr);
    Display* helper = XOpenDisplay(server->name().c_str());
    ASSERT_NE(helper, nullptr);
    const Window window = XCreateSimpleWindow(helper, DefaultRootWindow(helper), 0, 0, 10, 10, 0, 0, 0);
    const unsigned long value = window;
    XChangeProperty(helper, DefaultRootWindow(helper), XInternAtom(helper, "_NET_ACTIVE_WINDOW", False),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(helper, False);
    auto probe = platform::make_x11_foreground_probe(server->name());
    // Shows that the probe was connected and working before the server goes; otherwise the later
    // nullopt would prove nothing.
    ASSERT_EQ(probe->foreground_window(), std::optional<platform::ForegroundWindowId>(window));
    // The helper's own connection would take the process down with the server; only the probe's
    // stays open.
    XCloseDisplay(helper);
    server.reset();
    // Asked twice on purpose: the first call meets the broken connection, the second runs in the
    // state which that leaves behind.
    EXPECT_EQ(probe->foreground_window(), std::nullopt);
    EXPECT_EQ(probe->foreground_window(), std::nullopt);
}

TEST(ForegroundProbeWithoutDisplay, AProbeWithNoServerFindsNoWindow) {
    // A probe object is returned even when there is no server to reach, so callers see the failure
    // as a missing window.
    auto probe = platform::make_x11_foreground_probe("/nonexistent/display:99");
    EXPECT_EQ(probe->foreground_window(), std::nullopt);
}

}  // namespace
}  // namespace teroa::tracking
