/*
 * Drives the shell's commands by name through the headless app and compares the reply bodies,
 * error texts included, exactly in most cases. A call passes from the name lookup through argument
 * decoding to the command body, which reads or changes shared state, and the tests stop it at each
 * of these stages. Apart from the last test, which builds an app without the shared state, they
 * call start() first and then look at state, windows, opened addresses and the exit code for side
 * effects.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/command_table.h"
#include "app/shared_state.h"
#include "shell_fixture.h"
#include "windows/authenticated_surfaces.h"
#include "windows/monitor_preference.h"
#include "windows/widget_state.h"

namespace teroa::app {
namespace {

using testing::ShellTest;

// The text has to be valid JSON, since the parse result is dereferenced without a check.
json::Value args(const char* text) { return *json::parse(text); }

TEST_F(ShellTest, FirstStartHoldsTheDefaultState) {
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(start().ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    auto store = app().states().get<windows::SharedWidgetWindowStore>();
    ASSERT_NE(store, nullptr);
    {
        // The braces release the store's lock before the remaining checks and calls.
        auto locked = std::move(store->lock()).value();
        EXPECT_EQ(locked->active_bubble, "todo");
        ASSERT_EQ(locked->states.size(), 1u);
        EXPECT_EQ(locked->states.at("todo"), windows::new_widget_window_state("todo"));
    }
    EXPECT_EQ((*app().states().get<windows::SharedMonitorPreferenceStore>()->lock())->preferred_monitor_id,
              "primary");
    EXPECT_EQ(**app().states().get<windows::AuthenticatedSurfacesFlag>()->lock(), false);
    EXPECT_TRUE(app().registered_shortcuts().empty());
    // No widget window exists; the main window is shown, focused and centred on the primary monitor.
    EXPECT_EQ(app().window_labels(), (std::vector<std::string>{"main"}));
    auto main = app().window_record("main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->spec.url, "/app/");
    EXPECT_TRUE(main->visible);
    EXPECT_TRUE(main->focused);
    // Centring halves the space left over: a 1280 by 820 window on a 1920 by 1080 monitor lands at
    // (320, 130).
    EXPECT_EQ(main->position, (platform::PhysicalPosition{(1920 - 1280) / 2, (1080 - 820) / 2}));
    EXPECT_NE(**app().states().get<AppTrayState>()->lock(), nullptr);
}

// Names match exactly: another case, a trailing space or a missing letter is a different name. The
// empty name gives "Command  not found" with two spaces.
TEST_F(ShellTest, UnknownAndUnroutedNamesAreNotFound) {
    ASSERT_TRUE(start().ok());
    for (const char* name : {"Quit_app", "quit_app ", "quit_ap", "no_such_command", ""}) {
        platform::CallOutcome outcome = app().call(name);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.body, std::string("Command ") + name + " not found");
    }
    // Known to the table, but its body is not built yet: not routed.
    for (const CommandSpec& spec : command_table()) {
        if (spec.wrapper != nullptr) continue;
        EXPECT_EQ(app().call(std::string(spec.name)).body,
                  "Command " + std::string(spec.name) + " not found");
    }
    // Several names above are near misses of quit_app; no exit code means that none of them was
    // taken for it.
    EXPECT_FALSE(app().exit_code().has_value());
}

TEST_F(ShellTest, AuthenticatedSurfacesFlagCommands) {
    ASSERT_TRUE(start().ok());
    EXPECT_EQ(app().call("get_authenticated_surfaces_enabled").body, "false");
    // The extra key "x" is ignored and the reply is the new value.
    platform::CallOutcome set =
        app().call("set_authenticated_surfaces_enabled", args(R"({"input":{"enabled":true},"x":1})"));
    EXPECT_TRUE(set.ok);
    EXPECT_EQ(set.body, "true");
    EXPECT_EQ(app().call("get_authenticated_surfaces_enabled").body, "true");
    // The array form holds the one boolean.
    EXPECT_EQ(app().call("set_authenticated_surfaces_enabled", args(R"({"input":[false]})")).body, "false");

    struct Case {
        const char* args;
        const char* error;
    };
    // A missing field, a missing input and an input of null are three different errors, and the
    // texts tell the page which one it was.
    const Case refused[] = {
        {R"({"input":{"enabled":"yes"}})",
         "invalid args `input` for command `set_authenticated_surfaces_enabled`: invalid type: string "
         "\"yes\", "
         "expected a boolean"},
        {R"({"input":{}})",
         "invalid args `input` for command `set_authenticated_surfaces_enabled`: missing field `enabled`"},
        {R"({})",
         "invalid args `input` for command `set_authenticated_surfaces_enabled`: command "
         "set_authenticated_surfaces_enabled missing required key input"},
        {R"({"input":null})",
         "invalid args `input` for command `set_authenticated_surfaces_enabled`: invalid type: null, "
         "expected "
         "struct AuthenticatedSurfacesInput"},
    };
    // The array form left the flag at false. Setting it to true first makes a refused call that
    // still wrote a default false visible in the check after the loop.
    ASSERT_EQ(app().call("set_authenticated_surfaces_enabled", args(R"({"input":{"enabled":true}})")).body,
              "true");
    for (const Case& c : refused) {
        platform::CallOutcome outcome = app().call("set_authenticated_surfaces_enabled", args(c.args));
        EXPECT_FALSE(outcome.ok) << c.args;
        EXPECT_EQ(outcome.body, c.error);
    }
    EXPECT_EQ(app().call("get_authenticated_surfaces_enabled").body, "true");  // unchanged

    // From here both the read and the write have to report the failed lock, so this stays after
    // the checks that need a working flag.
    app().states().get<windows::AuthenticatedSurfacesFlag>()->poison_for_test();
    EXPECT_EQ(app().call("get_authenticated_surfaces_enabled").body,
              "authenticated surfaces state lock failed");
    EXPECT_EQ(app().call("set_authenticated_surfaces_enabled", args(R"({"input":{"enabled":false}})")).body,
              "authenticated surfaces state lock failed");
}

TEST_F(ShellTest, OpenExternalUrlAcceptsOnlyHttpAfterTrimming) {
    ASSERT_TRUE(start().ok());
    struct Case {
        const char* url;     // JSON string content
        const char* opened;  // what the opener got; null when refused
    };
    // The doubled backslashes leave JSON escapes in the text, so the command receives a real
    // ideographic space and a real tab. Trimming has to cover both, not just the ASCII space.
    const Case cases[] = {
        {"  https://example.com/a?b=c  ", "https://example.com/a?b=c"},
        {"\\u3000https://example.com\\t", "https://example.com"},
        {"HTTPS://Example.COM/Path", "HTTPS://Example.COM/Path"},
        {"http://", "http://"},
        {"Http://x", "Http://x"},
        {"ftp://example.com", nullptr},
        {"file:///etc/passwd", nullptr},
        {"mailto:a@b.c", nullptr},
        {"http:/example.com", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"javascript:alert(1)", nullptr},
        {"xhttps://example.com", nullptr},
    };
    std::vector<std::string> expected_opened;
    for (const Case& c : cases) {
        // The case text is pasted between JSON quotes unescaped, so a quote or backslash in a new
        // case must already be written as a JSON escape.
        platform::CallOutcome outcome =
            app().call("open_external_url", args((std::string(R"({"url":")") + c.url + "\"}").c_str()));
        if (c.opened) {
            EXPECT_TRUE(outcome.ok) << c.url << ": " << outcome.body;
            EXPECT_EQ(outcome.body, "null");
            expected_opened.push_back(std::string("url:") + c.opened);
        } else {
            EXPECT_FALSE(outcome.ok) << c.url;
            EXPECT_EQ(outcome.body, "only http/https URLs may be opened externally");
        }
    }
    // Comparing the whole list also proves that the refused addresses never got to the opener and
    // that the accepted ones arrived once and in order.
    EXPECT_EQ(app().opened(), expected_opened);

    EXPECT_EQ(
        app().call("open_external_url", args(R"({"url":5})")).body,
        "invalid args `url` for command `open_external_url`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(app().call("open_external_url", args(R"({"input":"https://a"})")).body,
              "invalid args `url` for command `open_external_url`: command open_external_url missing "
              "required key url");
    // An accepted address can still fail in the opener; its message is then the reply, with
    // nothing put in front.
    app().fail_operation("open_url", "no handler for the scheme", "opener");
    EXPECT_EQ(app().call("open_external_url", args(R"({"url":"https://a"})")).body,
              "no handler for the scheme");
}

// Saving comes before closing. If it fails, the widget window and the main window must both still
// be there, so the user loses neither the app nor the layout on screen.
TEST_F(ShellTest, QuitAppWhoseLayoutSaveFailsRepliesTheErrorAndKeepsRunning) {
    ASSERT_TRUE(start().ok());
    platform::WindowSpec widget;
    widget.label = "teroa-widget-todo";
    ASSERT_TRUE(app().create_window(widget).ok());
    // A file where the configuration folder should be: the layout cannot be written.
    std::filesystem::remove_all(config_dir());
    // A plain file now has the folder's name, so creating the layout file inside it fails in the
    // operating system.
    std::ofstream(config_dir()) << "x";
    platform::CallOutcome outcome = app().call("quit_app");
    EXPECT_FALSE(outcome.ok);
    // The number and wording after this marker depend on the platform, so they are left out of the
    // check.
    EXPECT_NE(outcome.body.find("(os error "), std::string::npos) << outcome.body;
    // Runs the loop so that an exit or a close that had been queued in spite of the error would
    // show in the checks below.
    app().pump();
    EXPECT_FALSE(app().exit_code().has_value());
    EXPECT_NE(app().get_window("teroa-widget-todo"), nullptr);
    EXPECT_NE(app().get_window("main"), nullptr);
}

// Quitting closes the widget windows and the onboarding overlay itself. The main window and a
// window with an unrelated label are still listed afterwards, and the app ends through its exit
// code.
TEST_F(ShellTest, QuitAppSavesClosesWidgetsAndExitsWithZero) {
    ASSERT_TRUE(start().ok());
    for (const char* label : {"teroa-widget-bar", "teroa-widget-chat", "onboarding-overlay", "other"}) {
        platform::WindowSpec spec;
        spec.label = label;
        ASSERT_TRUE(app().create_window(spec).ok());
    }
    platform::CallOutcome outcome = app().call("quit_app");
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.body, "null");
    // The exit code and the window list are read after the loop has run, so work the command left
    // for it is done by then.
    app().pump();
    EXPECT_EQ(app().exit_code(), 0);
    EXPECT_EQ(app().window_labels(), (std::vector<std::string>{"main", "other"}));
    EXPECT_TRUE(std::filesystem::exists(config_dir() / "widget-window-layout.json"));
}

// Builds its own app because the fixture's app already has the state registered. The command is
// routed and then fails on the state it asks for, and the error must name both so that the missing
// registration can be found.
TEST_F(ShellTest, UnregisteredStateFailsTheCallWithItsKeyAndCommand) {
    platform::headless::HeadlessConfig config;
    platform::headless::HeadlessApp bare(config);
    platform::AppHooks hooks = application_hooks({}, SetupSteps{});
    // Without these two hooks start() succeeds with no set-up steps run, which leaves the command
    // routing as the part under test.
    hooks.setup = nullptr;
    hooks.run_event_handler = nullptr;
    ASSERT_TRUE(bare.start(std::move(hooks)).ok());
    platform::CallOutcome outcome = bare.call("get_authenticated_surfaces_enabled");
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.body.find("`authState`"), std::string::npos) << outcome.body;
    EXPECT_NE(outcome.body.find("`get_authenticated_surfaces_enabled`"), std::string::npos) << outcome.body;
}

}  // namespace
}  // namespace teroa::app
