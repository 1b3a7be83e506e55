#include "app/command_table.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace teroa::app {
namespace {

TEST(CommandTable, HoldsTheNinetySixNamesWithTheirArgumentSources) {
    const auto& table = command_table();
    ASSERT_EQ(table.size(), 96u);
    std::map<ArgSource, int> sources;
    std::set<std::string_view> names;
    std::vector<std::string_view> tasks;
    for (const CommandSpec& spec : table) {
        ++sources[spec.source];
        EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
        if (spec.runs == Runs::task) tasks.push_back(spec.name);
        for (char c : spec.name)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << spec.name;
        const bool reads_input = spec.source == ArgSource::input || spec.source == ArgSource::optional_input;
        EXPECT_EQ(reads_input, !spec.input_record.empty()) << spec.name;
    }
    EXPECT_EQ(sources[ArgSource::input] + sources[ArgSource::optional_input], 70);
    EXPECT_EQ(sources[ArgSource::optional_input], 17);
    EXPECT_EQ(sources[ArgSource::count], 1);
    EXPECT_EQ(sources[ArgSource::url], 1);
    EXPECT_EQ(sources[ArgSource::none], 24);
    EXPECT_EQ(tasks, (std::vector<std::string_view>{"open_widget_window", "open_widget_windows",
                                                    "select_managed_folder"}));
}

TEST(CommandTable, NameLengthsMatchTheContract) {
    std::map<std::size_t, int> by_length;
    for (const CommandSpec& spec : command_table())
        ++by_length[spec.name.size()];
    EXPECT_EQ(by_length.begin()->first, 8u);
    EXPECT_EQ(by_length.rbegin()->first, 36u);
    for (std::size_t missing : {10u, 11u, 13u, 14u, 31u, 35u})
        EXPECT_EQ(by_length.count(missing), 0u) << missing;
    int most = 0;
    for (const auto& [length, count] : by_length)
        most = std::max(most, count);
    EXPECT_EQ(most, 10);
    EXPECT_EQ(by_length[25], 10);
}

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
        ASSERT_NE(spec, nullptr) << c.name;
        EXPECT_EQ(spec->source, c.source) << c.name;
        EXPECT_EQ(spec->given, c.given) << c.name;
    }
    EXPECT_EQ(find_command("restore_local_sqlite_backup")->input_record, "LocalBackupRestoreInput");
}

TEST(CommandTable, LookupIsExactAndCaseSensitive) {
    EXPECT_NE(find_command("quit_app"), nullptr);
    for (const char* name : {"Quit_app", "quit_app ", "quit_ap", "", "QUIT_APP", " quit_app"})
        EXPECT_EQ(find_command(name), nullptr) << '"' << name << '"';
}

}  // namespace
}  // namespace teroa::app
