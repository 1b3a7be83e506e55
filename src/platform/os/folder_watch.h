#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

// Change notifications for a whole directory tree, on a thread of the watch's own. Links are never
// followed: a link below the folder gets no watch and is never walked, so nothing outside the tree
// is ever reported.
namespace teroa::platform::os {

enum class FolderWatchReportKind {
    changed,   // `paths` may have changed: created, written, removed or renamed
    overflow,  // changes were lost; the whole tree must be looked at again
    error,     // `error` says what failed; the watch goes on
};

struct FolderWatchReport {
    FolderWatchReportKind kind = FolderWatchReportKind::changed;
    // Entries below the folder (the folder's path joined with the entry's), each once, in the
    // order their first change arrived. A rename gives the old path before the new one; the
    // files of a directory that appears or is renamed are listed one by one.
    std::vector<std::filesystem::path> paths;
    // Directories that left the tree (moved to a place outside it): every file that was below
    // them is gone, though none of them was reported on its own.
    std::vector<std::filesystem::path> departed;
    std::string error;
};

// Called on the watch's thread, one report at a time.
using FolderWatchHandler = std::function<void(const FolderWatchReport&)>;

struct FolderWatchOptions {
    // A path is reported once no change of it arrived for this long, so that the events of one
    // save (create, writes, close) or one rename become one report.
    std::chrono::milliseconds quiet{30};
    // A file still open for writing is held back until it is closed, or at the latest this long
    // after its first change; one written to without a pause is reported at this interval.
    std::chrono::milliseconds longest_hold{2000};
    std::size_t max_paths_per_report = 256;
    // Directories with these names get no watch, and nothing below them is reported.
    std::function<bool(std::string_view name)> skip_directory;
    // For tests: the watch behaves as if the system's limit of watches were reached after this
    // many directories.
    std::optional<std::size_t> watch_limit;
};

struct FolderWatchState;

// A running watch. Destroying it asks its thread to stop and returns at once: a report whose
// handling has begun is handled to its end, and no report is begun after that.
class FolderWatch {
public:
    explicit FolderWatch(std::shared_ptr<FolderWatchState> state) : state_(std::move(state)) {}
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches every directory of the tree at `folder` (the folder itself may be reached through a
    // link), then starts the thread. Fails with the system's text when the folder cannot be
    // watched; a directory below it that cannot be watched is reported to the handler instead.
    Status start(const std::filesystem::path& folder);

    // False once the watch ended: its folder was removed or moved away (the path may name another
    // directory by now), or could not be watched again after lost changes. An ended watch reports
    // nothing more.
    bool watching() const;

private:
    std::shared_ptr<FolderWatchState> state_;
};

// Sets up the notification queue and the stop signal; nothing is watched yet.
Result<std::unique_ptr<FolderWatch>> create_folder_watch(FolderWatchHandler handler,
                                                         FolderWatchOptions options = {});

// Watch threads that have not ended yet, in this process.
std::size_t running_folder_watch_threads();

}  // namespace teroa::platform::os
