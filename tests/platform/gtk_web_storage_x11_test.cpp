// Where the pages' own storage goes on the GTK backend. A build without GTK compiles nothing here.
#if __has_include(<gtk/gtk.h>)

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/gtk_window.h"
#include "support/file_modes.h"
#include "support/pump_until.h"
#include "support/virtual_display.h"

namespace teroa::platform::gtk {
namespace {

using teroa::testing::mode_of;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Points the XDG folders at a temporary root, lets a page store data there and checks where it
// went and with which modes. With umask 022 a folder made with default modes would be 0755, so
// 0700 shows that the mode was set on purpose.
TEST(GtkWebStorage, PagesStoreTheirDataInsideTheProgramsPrivateFolders) {
    teroa::testing::shared_display();
    // The process id keeps parallel runs apart, and the removal clears what an earlier process
    // with the same id may have left.
    const fs::path root = fs::temp_directory_path() / ("teroa-web-storage-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // Both variables must be set before the app is created, because GLib remembers the user
    // folders once it has looked them up.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::umask(022);
    {
        GtkAppConfig config;
        config.app_id = "app.teroa.test";
        // The title changes only after localStorage was written and the database opened. An
        // exception in the first step would end the script and leave the title at "storage".
        config.serve = [](std::string_view) {
            static const std::string page = R"HTML(<!doctype html><title>storage</title><script>
localStorage.setItem("kept", "a note of the user's");
indexedDB.open("teroa-test").onsuccess = () => { document.title = "stored"; };
</script>)HTML";
            PageResponse response;
            response.content_type = "text/html";
            response.body.assign(page.begin(), page.end());
            return response;
        };
        Result<std::unique_ptr<GtkApp>> app = GtkApp::create(std::move(config));
        ASSERT_TRUE(app.ok()) << app.error();
        WindowSpec spec;
        spec.label = "main";
        spec.url = "/app/";
        AppHooks hooks;
        hooks.startup_windows = {spec};
        ASSERT_TRUE((*app)->start(std::move(hooks)).ok());
        const fs::path storage = root / "data" / "app.teroa.test" / "webkit" / "storage";
        // The title tells that the page is done, but the folder is checked separately, as the page
        // cannot see when it appears on disk.
        ASSERT_TRUE(testing::pump_until([&] {
            return (*app)->gtk_window("main")->page_title_for_test() == "stored" && fs::exists(storage);
        }));
        for (const fs::path& dir :
             {root / "data" / "app.teroa.test", root / "data" / "app.teroa.test" / "webkit",
              root / "cache" / "app.teroa.test", root / "cache" / "app.teroa.test" / "webkit"})
            EXPECT_EQ(mode_of(dir), 0700u) << dir;
        // Nothing in folders named after the executable (the graphics library keeps a cache of its
        // own, which is not the program's).
        for (const auto& entry : fs::directory_iterator(root / "data"))
            EXPECT_EQ(entry.path().filename(), "app.teroa.test");
        // The link resolves to the running test binary, whose name would be the folder's name if
        // the app id were not used.
        const fs::path executable = fs::read_symlink("/proc/self/exe").filename();
        EXPECT_FALSE(fs::exists(root / "cache" / executable));
        // The app is destroyed and its pending work run before the folders are deleted, so that
        // nothing still uses them.
        app->reset();
        for (int i = 0; i < 20; ++i)
            g_main_context_iteration(nullptr, FALSE);
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace teroa::platform::gtk

#endif  // __has_include(<gtk/gtk.h>)
