/*
 * Starts, replaces and stops the watchers of managed folders, keeping the running ones in one
 * locked map. The database commands first read ids and paths under the connection's lock, let it
 * go, and then call start_folder_watcher, which takes the map's lock itself. That function holds
 * the map from its check for a running watcher until the new one is stored, so two calls for one
 * id cannot both start one. Each watcher's reports go to handle_folder_watch_event with a context
 * built for its folder.
 */
#include "files/managed_folder_watchers.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "files/folder_walk.h"
#include "files/folder_watch_events.h"

namespace teroa::files {
namespace {

// stat follows symbolic links, so a link to a directory counts as one. A failed stat, for a
// missing path or a denied one, gives false.
bool is_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::filesystem::path resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    // A path that cannot be resolved is used as given, so this never fails. With a null buffer
    // realpath allocates the result, hence the free below.
    if (real == nullptr) return path;
    std::filesystem::path result(real);
    std::free(real);
    return result;
}

struct ActiveFolder {
    std::string id;
    std::string path;
};

}  // namespace

Result<ManagedFolderWatchResult> start_folder_watcher(const FolderWatcherEnvironment& environment,
                                                      SharedManagedFolderWatchers& watchers,
                                                      const std::string& folder_id,
                                                      const std::string& folder_path) {
    TEROA_TRY(const std::filesystem::path db_path, store::resolve_local_db_path(environment.app.data_dir()));
    // Checked before the map is locked, so a slow disk does not hold up other users of the map.
    const bool directory = is_directory(folder_path);
    TEROA_TRY(SharedManagedFolderWatchers::Lock map, watchers.lock());
    if (!directory) {
        // A watcher that ended goes with its folder: the map lists only folders watched.
        if (const auto running = map->running.find(folder_id);
            running != map->running.end() && !running->second->watching())
            map->running.erase(running);
        return fail("not a directory: " + folder_path);
    }
    if (const auto running = map->running.find(folder_id); running != map->running.end()) {
        // A live watcher is kept as it is and the call succeeds; folder_path is not compared with
        // the path it was started on.
        if (running->second->watching()) return ManagedFolderWatchResult{folder_id, true};
        // Its folder was removed or moved away, and a directory stands at the path now: a watch
        // of the one there replaces it. Dropping the old one first lets its thread end.
        map->running.erase(running);
    }

    // The folder goes in twice, as given and with its links resolved. The application is held by
    // address, so it must outlive every watcher started here.
    FolderWatchContext context{
        &environment.app,   db_path, folder_id, std::filesystem::path(folder_path), resolved(folder_path),
        environment.extract};
    // A copy, because the environment is shared by all folders and must keep its own options.
    platform::os::FolderWatchOptions options = environment.options;
    // Ignored directories are never entered, as the walk does not enter them.
    options.skip_directory = [](std::string_view name) { return is_ignored_name(name); };
    Result<std::unique_ptr<platform::os::FolderWatch>> watch = platform::os::create_folder_watch(
        [context = std::move(context)](const platform::os::FolderWatchReport& report) {
            handle_folder_watch_event(context, report);
        },
        std::move(options));
    if (!watch.ok()) return fail("folder watch setup failed: " + watch.error());
    // The watch enters the map only once it has started. On failure the local pointer destroys it
    // on return, and the map has no entry for the folder.
    const Status started = (*watch)->start(folder_path);
    if (!started.ok()) return fail("folder watch failed: " + started.error());
    map->running.emplace(folder_id, std::move(watch).value());
    return ManagedFolderWatchResult{folder_id, true};
}

Result<ManagedFolderWatchResult> watch_managed_folder(const FolderWatcherEnvironment& environment,
                                                      store::LocalDbState& state,
                                                      SharedManagedFolderWatchers& watchers,
                                                      const ManagedFolderCommandInput& input) {
    std::string path;
    {
        TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
        TEROA_TRY(sqlite::Statement query,
                  lock->prepare("SELECT path FROM managed_folders WHERE id = ?1 AND status = 'ACTIVE'"));
        TEROA_CHECK(query.bind(1, input.local_folder_id));
        TEROA_TRY(const bool found, query.step());
        // An unknown id and a folder that is not ACTIVE give the same error.
        if (!found) return fail(managed_folder_not_found(input.local_folder_id));
        TEROA_TRY(path, query.text(0));
    }
    return start_folder_watcher(environment, watchers, input.local_folder_id, path);
}

Result<ManagedFolderWatchAllResult> watch_all_managed_folders(const FolderWatcherEnvironment& environment,
                                                              store::LocalDbState& state,
                                                              SharedManagedFolderWatchers& watchers) {
    // Rows are gathered first so that the statement and the connection's lock are gone before the
    // first watcher starts. An error while reading ends the whole call with nothing started.
    std::vector<ActiveFolder> folders;
    {
        TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
        TEROA_TRY(sqlite::Statement query,
                  lock->prepare("SELECT id, path FROM managed_folders WHERE status = 'ACTIVE' "
                                "ORDER BY updated_at DESC"));
        for (;;) {
            TEROA_TRY(const bool found, query.step());
            if (!found) break;
            ActiveFolder folder;
            TEROA_TRY(folder.id, query.text(0));
            TEROA_TRY(folder.path, query.text(1));
            folders.push_back(std::move(folder));
        }
    }
    ManagedFolderWatchAllResult reply;
    reply.active_folder_count = static_cast<std::int64_t>(folders.size());
    for (const ActiveFolder& folder : folders) {
        // One folder's failure does not stop the rest. With three active folders of which one path
        // is missing, the reply has 3 active, 2 watched and 1 skipped; a folder already being
        // watched counts as watched.
        Result<ManagedFolderWatchResult> started =
            start_folder_watcher(environment, watchers, folder.id, folder.path);
        if (started.ok()) {
            reply.watched_folder_ids.push_back(started->local_folder_id);
        } else {
            std::fprintf(stderr, "managed folder auto-watch skipped %s: %s\n", folder.id.c_str(),
                         started.error().c_str());
            reply.skipped_folder_ids.push_back(folder.id);
        }
    }
    reply.watched_count = static_cast<std::int64_t>(reply.watched_folder_ids.size());
    reply.skipped_count = static_cast<std::int64_t>(reply.skipped_folder_ids.size());
    return reply;
}

Result<ManagedFolderUnwatchAllResult> unwatch_all_managed_folders(SharedManagedFolderWatchers& watchers) {
    TEROA_TRY(SharedManagedFolderWatchers::Lock map, watchers.lock());
    ManagedFolderUnwatchAllResult reply;
    // The ids are copied before clear destroys the entries, and come out in the map's key order.
    for (const auto& [folder_id, watch] : map->running)
        reply.stopped_folder_ids.push_back(folder_id);
    map->running.clear();
    reply.stopped_count = static_cast<std::int64_t>(reply.stopped_folder_ids.size());
    return reply;
}

Result<bool> stop_folder_watcher(SharedManagedFolderWatchers& watchers, std::string_view folder_id) {
    TEROA_TRY(SharedManagedFolderWatchers::Lock map, watchers.lock());
    // The map's transparent comparison lets it search by string_view without building a string.
    const auto found = map->running.find(folder_id);
    if (found == map->running.end()) return false;
    map->running.erase(found);
    return true;
}

}  // namespace teroa::files
