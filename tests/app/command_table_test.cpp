/*
 * Checks the command table as a whole and through single lookups. The first tests walk every entry
 * and tally argument sources, names, tasks and name lengths, so adding, removing or renaming a
 * command shows up as a changed total even if no test mentions it by name. The later ones fetch
 * chosen entries through find_command and compare their source and the list of things they are
 * given. The tests only read the table and share no state, so they can run in any order.
 */
#include "app/command_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace teroa::app {
namespace {

// The tallies cover the whole table: 70 commands that read input, 1 count, 1 url and 24 without
// arguments add up to 96, which leaves no room for another source. A new command therefore changes
// the size and one of these tallies together.
TEST(CommandTable, HoldsTheNinetySixNamesWithTheirArgumentSources) {
    const auto& table = command_table();
    ASSERT_EQ(table.size(), 96u);
    std::map<ArgSource, int> sources;
    std::set<std::string_view> names;
    // A vector, unlike the set of names, keeps table order, so the comparison at the end also
    // fixes the order in which the task commands stand in the table.
    std::vector<std::string_view> tasks;
    for (const CommandSpec& spec : table) {
        ++sources[spec.source];
        // insert reports false in second when the name is already there, which is how a duplicate
        // is caught and named.
        EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
        if (spec.runs == Runs::task) tasks.push_back(spec.name);
        for (char c : spec.name)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << spec.name;
        // Both directions are checked: a command that reads input must name its record, and one
        // with any other source must leave the record empty.
        const bool reads_input = spec.source == ArgSource::input || spec.source == ArgSource::optional_input;
        EXPECT_EQ(reads_input, !spec.input_record.empty()) << spec.name;
    }
    // Of these 70, the 17 below may go without input, so 53 require it. A source that never
    // occurred would read as 0 here, because the map's operator[] creates the entry.
    EXPECT_EQ(sources[ArgSource::input] + sources[ArgSource::optional_input], 70);
    EXPECT_EQ(sources[ArgSource::optional_input], 17);
    EXPECT_EQ(sources[ArgSource::count], 1);
    EXPECT_EQ(sources[ArgSource::url], 1);
    EXPECT_EQ(sources[ArgSource::none], 24);
    EXPECT_EQ(tasks, (std::vector<std::string_view>{"open_widget_window", "open_widget_windows",
                                                    "select_managed_folder"}));
}

// Gathers the names of one source into a sorted set, so callers can list what they expect in any
// order. The set holds views and not copies, so the characters of the names must outlive this
// call.
std::set<std::string_view> names_with(ArgSource source) {
    std::set<std::string_view> names;
    for (const CommandSpec& spec : command_table())
        if (spec.source == source) names.insert(spec.name);
    return names;
}

// Where the first test counts the sources, this one fixes who belongs to them: moving one command
// from optional input to none and another the opposite way would keep 17 and 24 but fail here.
TEST(CommandTable, OptionalInputAndNoArgumentCommandsByName) {
    EXPECT_EQ(names_with(ArgSource::optional_input),
              (std::set<std::string_view>{
                  "app_ready", "arrange_widget_windows", "close_widget_window", "get_widget_window_state",
                  "open_widget_window", "seed_widget_bar_items", "show_main_window", "toggle_widget_dock_orb",
                  "toggle_widget_window", "read_widget_summary_cache", "select_managed_folder",
                  "stage_local_file_events_for_sync", "get_local_file_analysis_status",
                  "stage_local_file_analysis_backfill", "rollup_widget_usage",
                  "stage_activity_contexts_for_sync", "sync_widget_usage_summary"}));
    EXPECT_EQ(names_with(ArgSource::none), (std::set<std::string_view>{"get_authenticated_surfaces_enabled",
                                                                       "quit_app",
                                                                       "close_all_widget_windows",
                                                                       "close_onboarding_overlay",
                                                                       "get_preferred_app_monitor",
                                                                       "get_widget_bar_items",
                                                                       "list_app_monitors",
                                                                       "notify_widget_drag_started",
                                                                       "notify_widget_pointer_seen",
                                                                       "open_onboarding_overlay",
                                                                       "backup_local_sqlite",
                                                                       "check_local_sqlite_integrity",
                                                                       "clear_active_project_room",
                                                                       "clear_tauri_auth_session",
                                                                       "list_local_sqlite_backups",
                                                                       "read_active_project_room",
                                                                       "read_tauri_auth_session",
                                                                       "recover_timer_state",
                                                                       "flush_sync_outbox",
                                                                       "list_managed_folders",
                                                                       "unwatch_all_managed_folders",
                                                                       "watch_all_managed_folders",
                                                                       "get_or_create_widget_usage_device_id",
                                                                       "read_activity_context"}));
}

// A histogram of name lengths notices a respelled name even when the number of commands stays the
// same.
TEST(CommandTable, NameLengthsMatchTheContract) {
    std::map<std::size_t, int> by_length;
    for (const CommandSpec& spec : command_table())
        ++by_length[spec.name.size()];
    // The map is ordered by length, so its first key is the shortest name, such as quit_app with 8
    // characters, and its last the longest, get_or_create_widget_usage_device_id with 36.
    EXPECT_EQ(by_length.begin()->first, 8u);
    EXPECT_EQ(by_length.rbegin()->first, 36u);
    // count looks without inserting; operator[] would add the absent lengths to the map as zeros.
    for (std::size_t missing : {10u, 11u, 13u, 14u, 31u, 35u})
        EXPECT_EQ(by_length.count(missing), 0u) << missing;
    int most = 0;
    for (const auto& [length, count] : by_length)
        most = std::max(most, count);
    EXPECT_EQ(most, 10);
    EXPECT_EQ(by_length[25], 10);
}

// The given lists are compared element by element, so their order counts as well as their content.
// An empty list states that the command is given nothing.
TEST(CommandTable, SelectedEntries) {
    struct Case {
        const char* name;
        ArgSource source;
        std::vector<std::string_view> given;
    };
    const Case cases[] = {
        {"set_app_badge_count", ArgSource::count, {"app"}},
        {"open_external_url", ArgSource::url, {}},
        {"resize_widget_window", ArgSource::input, {"app", "db", "state"}},
        {"complete_tauri_google_oauth", ArgSource::input, {"app", "db"}},
        {"remove_managed_folder", ArgSource::input, {"state", "watchers"}},
        {"watch_all_managed_folders", ArgSource::none, {"app", "state", "watchers"}},
        {"app_ready", ArgSource::optional_input, {"app", "window", "monitorState", "state"}},
        {"close_widget_window", ArgSource::optional_input, {"app", "monitorState", "state", "authState"}},
        {"set_activity_context_consent", ArgSource::input, {}},
        {"quit_app", ArgSource::none, {"app", "state"}},
        {"restore_local_sqlite_backup", ArgSource::input, {"app", "state"}},
        {"get_or_create_widget_usage_device_id", ArgSource::none, {"state"}},
    };
    for (const Case& c : cases) {
        const CommandSpec* spec = find_command(c.name);
        // A failed ASSERT leaves the test here, before the pointer is used. The lookup after the
        // loop relies on that too: it dereferences without a check because the loop has already
        // found the same name.
        ASSERT_NE(spec, nullptr) << c.name;
        EXPECT_EQ(spec->source, c.source) << c.name;
        EXPECT_EQ(spec->given, c.given) << c.name;
    }
    EXPECT_EQ(find_command("restore_local_sqlite_backup")->input_record, "LocalBackupRestoreInput");
}

// The near misses differ from quit_app by case, by a space at either end or by a dropped letter,
// so trimming, case folding or prefix matching in the lookup would each make one of them succeed.
TEST(CommandTable, LookupIsExactAndCaseSensitive) {
    EXPECT_NE(find_command("quit_app"), nullptr);
    for (const char* name : {"Quit_app", "quit_app ", "quit_ap", "", "QUIT_APP", " quit_app"})
        EXPECT_EQ(find_command(name), nullptr) << '"' << name << '"';
}

}  // namespace
}  // namespace teroa::app
