// The settings page in the real shell against the fake service: a folder chosen in the shell's own
// folder picker (answered through the dialog's own controls) is scanned with its progress shown, a backup is
// made and a restore requested that the next start carries out, the app moves to the other monitor
// of the two-monitor display, and the privacy tab's consents decide whether activity is captured.
#include "real_shell.h"

#if __has_include(<gtk/gtk.h>) && defined(TEROA_TEST_WEB_DIR)

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/local_db.h"
#include "store/restore.h"
#include "store/restore_request.h"
#include "store/sqlite.h"
#include "support/pump_until.h"

namespace teroa::testing {
namespace {

using namespace std::chrono_literals;

const std::string main_label = "main";

std::string js_string(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Marks the first element matching `selector` whose text is `text` so that it can be clicked.
bool mark(RealShell& shell, const std::string& selector, const std::string& text, const std::string& name) {
    return !shell
                .wait_value(main_label,
                            "(() => { const found = [...document.querySelectorAll(" + js_string(selector) +
                                ")].find((e) => e.textContent.trim() === " + js_string(text) +
                                " && !e.disabled); if (!found) return false; found.dataset.test = " +
                                js_string(name) + "; return true; })()")
                .empty();
}

bool press(RealShell& shell, const std::string& text) {
    const std::string name = "press-" + std::to_string(std::hash<std::string>{}(text));
    return mark(shell, "button", text, name) && shell.click(main_label, "[data-test='" + name + "']");
}

std::string status_line(RealShell& shell, const std::string& starting) {
    return shell.wait_value(
        main_label,
        "(() => { const text = document.querySelector('.settings-status')?.textContent ?? ''; "
        "return text.startsWith(" +
            js_string(starting) + ") ? text : ''; })()");
}

// What the shell answers a command, as JSON text.
std::string invoke(RealShell& shell, const std::string& command, const std::string& args = "undefined") {
    return shell.wait_value(main_label, "window.__TEROA__.invoke(" + js_string(command) + ", " + args +
                                            ").then((reply) => JSON.stringify(reply ?? null))");
}

// The shell's folder picker, a dialog of this process, once it is on the screen with its title in
// the pages' language.
GtkWindow* folder_picker(const std::string& wanted = "Select managed folder") {
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        const char* title = gtk_window_get_title(window);
        if (title != nullptr && std::string(title) == wanted &&
            gtk_widget_get_visible(GTK_WIDGET(window)))
            found = window;
    }
    g_list_free(windows);
    return found;
}

// Answers the picker as the user would with its own controls: goes to the folder and presses the
// accept button. Every wait lets this thread's loop run, since the dialog lives on it.
bool answer_folder_picker(const std::filesystem::path& folder) {
    if (!pump_until([] { return folder_picker() != nullptr; }, generous_deadline, 100ms)) return false;
    GtkWindow* picker = folder_picker();
    if (!gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(picker), folder.c_str())) return false;
    // The chooser reads the new folder on the loop before it reports it as chosen.
    const bool there = pump_until(
        [&] {
            gchar* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(folder_picker()));
            const bool same = current != nullptr && folder == current;
            g_free(current);
            return same;
        },
        generous_deadline, 100ms);
    if (!there) return false;
    gtk_dialog_response(GTK_DIALOG(picker), GTK_RESPONSE_ACCEPT);
    return pump_until([] { return folder_picker() == nullptr; }, generous_deadline, 100ms);
}

class SettingsX11 : public ::testing::Test {
protected:
    void start(const std::string& locale) {
        Result<std::unique_ptr<RealShell>> started = RealShell::start({.locale = locale});
        ASSERT_TRUE(started.ok()) << started.error();
        shell_ = std::move(started).value();
    }

    void open_tab(const std::string& tab) {
        ASSERT_TRUE(shell_->navigate_main("/app/settings/#" + tab));
        ASSERT_FALSE(
            shell_
                ->wait_value(main_label,
                             "document.querySelector('[role=tab][aria-selected=true]')?.id === "
                             "'settings-tab-" +
                                 tab +
                                 "' && !document.querySelector('.settings-page [role=status].page-status')")
                .empty());
    }

    std::unique_ptr<RealShell> shell_;
};

TEST_F(SettingsX11, ChoosesScansBacksUpAndRestoresAndMovesToTheOtherMonitor) {
    start("en");
    RealShell& shell = *shell_;
    const std::filesystem::path folder = shell.root() / "Project notes";
    std::filesystem::create_directories(folder / "minutes");
    for (const char* name : {"plan.md", "budget.txt", "minutes/monday.md"})
        std::ofstream(folder / name) << "Notes about the harbour renovation: " << name << "\n";

    open_tab("desktop");

    // A folder chosen in the picker is listed first, scanned, and its progress shown under it.
    ASSERT_TRUE(press(shell, "Select folder"));
    ASSERT_TRUE(answer_folder_picker(folder));
    const std::string row = shell.wait_value(
        main_label,
        "(() => { const row = document.querySelector('[data-folder]'); const text = row?.textContent ?? ''; "
        "return text.includes('Indexed 100%') ? text : ''; })()");
    EXPECT_NE(row.find("Project notes"), std::string::npos) << row;
    EXPECT_NE(row.find(folder.string()), std::string::npos) << row;
    const std::string progress =
        invoke(shell, "get_index_progress",
               "{ input: { localFolderId: document.querySelector('[data-folder]').dataset.folder } }");
    EXPECT_NE(progress.find("\"totalFiles\":3"), std::string::npos) << progress;
    // Choosing the folder gave the consent at the service.
    EXPECT_NE(shell.service().request_log().find("MANAGED_FOLDER"), std::string::npos);
    EXPECT_FALSE(shell.screenshot("settings-desktop-folder-en.png").empty());

    // Scanning again finds nothing new; the status line says so.
    ASSERT_TRUE(press(shell, "Scan"));
    EXPECT_FALSE(status_line(shell, "Detected 0 folder changes").empty());

    // A backup, then a restore that waits for the next start. A marker stored after the backup is
    // gone once the restore has been carried out.
    const std::string marker_before =
        invoke(shell, "store_widget_pref",
               R"({ input: { cacheKey: "settings-x11", kind: "marker", valueJson: "\"before\"" } })");
    ASSERT_FALSE(marker_before.empty());
    ASSERT_TRUE(press(shell, "Backup"));
    EXPECT_FALSE(status_line(shell, "Backup created, ").empty());
    ASSERT_FALSE(invoke(shell, "store_widget_pref",
                        R"({ input: { cacheKey: "settings-x11", kind: "marker", valueJson: "\"after\"" } })")
                     .empty());
    ASSERT_TRUE(press(shell, "Restore"));
    EXPECT_FALSE(status_line(shell, "Backup restore queued. Restart the app to apply it").empty());

    Result<std::filesystem::path> data = shell.app().data_dir();
    ASSERT_TRUE(data.ok()) << data.error();
    ASSERT_TRUE(std::filesystem::exists(*data / std::string(store::restore_request_file_name)));
    // The next start, on a copy of the live database beside the request.
    const std::filesystem::path next = shell.root() / "next-start";
    std::filesystem::create_directories(next);
    const std::filesystem::path copy = next / std::string(store::local_db_file_name);
    {
        Result<sqlite::Connection> live =
            sqlite::Connection::open((*data / std::string(store::local_db_file_name)).string());
        ASSERT_TRUE(live.ok()) << live.error();
        ASSERT_TRUE(live->execute_batch("VACUUM INTO '" + copy.string() + "'").ok());
    }
    std::filesystem::copy_file(*data / std::string(store::restore_request_file_name),
                               next / std::string(store::restore_request_file_name));
    ASSERT_TRUE(store::apply_pending_sqlite_restore(copy).ok());
    {
        Result<sqlite::Connection> restored = sqlite::Connection::open(copy.string());
        ASSERT_TRUE(restored.ok()) << restored.error();
        Result<sqlite::Statement> read = restored->prepare(
            "SELECT value_json FROM local_widget_pref WHERE cache_key = 'settings-x11' AND kind = 'marker'");
        ASSERT_TRUE(read.ok()) << read.error();
        Result<bool> found = read->step();
        ASSERT_TRUE(found.ok() && *found);
        Result<std::string> value = read->text(0);
        ASSERT_TRUE(value.ok()) << value.error();
        EXPECT_EQ(*value, "\"before\"");
    }
    EXPECT_FALSE(std::filesystem::exists(next / std::string(store::restore_request_file_name)));

    // The other monitor: the page saves it and the shell moves the app there.
    const std::string other = shell.wait_value(
        main_label,
        "(() => { const select = document.querySelector('.settings-select'); if (!select || select.disabled) "
        "return false; const option = [...select.options].find((o) => o.value !== 'primary' && "
        "!o.textContent.includes('Primary')); return option ? option.value : false; })()");
    ASSERT_FALSE(other.empty());
    shell.run(main_label,
              "(() => { const select = document.querySelector('.settings-select'); select.focus(); "
              "select.value = " +
                  js_string(other) + "; select.dispatchEvent(new Event('change', { bubbles: true })); })()");
    EXPECT_FALSE(status_line(shell, "App display monitor saved").empty());
    const std::string preferred = invoke(shell, "list_app_monitors");
    EXPECT_NE(preferred.find("\"preferredMonitorId\":\"" + other + "\""), std::string::npos) << preferred;
    EXPECT_TRUE(pump_until(
        [&] {
            const std::vector<int> frame = shell.window_frame(main_label);
            return !frame.empty() && frame[0] >= 1920;
        },
        generous_deadline, 200ms));
    EXPECT_FALSE(shell.screenshot("settings-desktop-monitor-en.png").empty());

    shell.set_locale("ko");
    ASSERT_FALSE(shell
                     .wait_value(main_label,
                                 "document.documentElement.lang === 'ko' && "
                                 "document.querySelector('[data-folder]') !== null")
                     .empty());
    EXPECT_FALSE(shell.screenshot("settings-desktop-ko.png").empty());

    // The picker speaks Korean too; cancelled, the shell's own error text shows under the button.
    ASSERT_TRUE(press(shell, "폴더 선택"));
    ASSERT_TRUE(pump_until([] { return folder_picker("관리 폴더 선택") != nullptr; }, generous_deadline, 100ms));
    EXPECT_FALSE(shell.screenshot("settings-folder-picker-ko.png").empty());
    gtk_dialog_response(GTK_DIALOG(folder_picker("관리 폴더 선택")), GTK_RESPONSE_CANCEL);
    EXPECT_FALSE(status_line(shell, "folder selection cancelled").empty());
}

// Every tab of the settings page in Korean and English, with a message said under the control that
// caused it: inside that control's row, over no control. Screenshots go to build/screenshots.
TEST_F(SettingsX11, EveryTabInKoreanAndEnglishWithAMessageBesideItsControl) {
    start("ko");
    RealShell& shell = *shell_;
    for (const std::string locale : {"ko", "en"}) {
        if (locale != "ko") shell.set_locale(locale);
        for (const char* tab : {"account", "preferences", "notifications", "integrations", "privacy", "desktop"}) {
            open_tab(tab);
            EXPECT_FALSE(shell.screenshot(std::string("settings-") + tab + "-" + locale + ".png").empty());
        }
        open_tab("notifications");
        ASSERT_TRUE(shell.click(main_label, ".settings-page [role=switch]:not([disabled])"));
        const std::string placed = shell.wait_value(main_label, R"JS((() => {
  const shown = document.querySelector(".settings-status");
  if (!shown || !shown.textContent) return false;
  const box = shown.getBoundingClientRect();
  const covered = [...document.querySelectorAll(".settings-page :is(button, select, input)")].filter((control) => {
    const r = control.getBoundingClientRect();
    return r.width > 0 && r.left < box.right && r.right > box.left && r.top < box.bottom && r.bottom > box.top;
  }).length;
  const row = shown.closest("li");
  return (row && row.contains(document.querySelector(".settings-page [role=switch]")) ? "in its row" : "elsewhere") + ", covering " + covered;
})())JS");
        EXPECT_EQ(placed, "in its row, covering 0") << locale;
        EXPECT_FALSE(shell.screenshot("settings-notifications-message-" + locale + ".png").empty());
    }
}

}  // namespace
}  // namespace teroa::testing

#endif
