#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.h"
#include "files/text_extractor.h"
#include "platform/app.h"
#include "platform/os/folder_watch.h"

// What a folder watcher does with each report of its folder: brings the index up to date for the
// paths named, on a connection of its own, and tells the pages when anything changed.
namespace teroa::files {

inline constexpr std::string_view folder_watch_event_name = "teroa-managed-folder-watch-event";

// Fixed when the watcher starts.
struct FolderWatchContext {
    platform::App* app = nullptr;  // emits the change event to every window
    std::filesystem::path db_path;
    std::string folder_id;
    // The folder as watched, and as the system resolves it: only paths below it are indexed.
    std::filesystem::path folder;
    std::filesystem::path resolved_folder;
    TextExtractor extract;
};

// Runs on the watcher's thread. Takes neither the shared connection's lock nor the watcher map's;
// every problem becomes one line on standard error. An overflow report rescans the whole folder.
void handle_folder_watch_event(const FolderWatchContext& context,
                               const platform::os::FolderWatchReport& report);

// {changedCount, localFolderId, observedAt}, keys in order.
json::Value folder_watch_event_payload(std::int64_t changed_count, std::string_view folder_id,
                                       std::int64_t observed_at);

}  // namespace teroa::files
