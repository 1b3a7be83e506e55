#include <cstdio>
#include <memory>

#include "app/assembly.h"
#include "app/setup.h"
#include "config/context_thread.h"
#include "config/linked_web_assets.h"
#include "config/local_origin.h"
#include "extraction/extraction_pool.h"
#include "extraction/extraction_worker.h"
#include "platform/os/gio_opener.h"
#include "platform/os/single_instance.h"
#ifdef TEROA_SAMPLE_SIGNIN_ORIGIN
#include "sample_signin/sample_signin_opener.h"
#endif

#ifdef TEROA_GTK_BACKEND
#include "config/asset_serving.h"
#include "config/page_policy.h"
#include "platform/gtk/gtk_app.h"
#else
#include "platform/headless/headless_app.h"
#include "platform/os/user_dirs.h"
#endif

namespace {

// The user's default handlers; a program built against the fake service signs in without them.
std::shared_ptr<teroa::platform::Opener> program_opener() {
    auto real = std::make_shared<teroa::platform::os::GioOpener>();
#ifdef TEROA_SAMPLE_SIGNIN_ORIGIN
    return teroa::sample_signin::sample_signin_opener(TEROA_SAMPLE_SIGNIN_ORIGIN, std::move(real));
#else
    return real;
#endif
}

#ifdef TEROA_GTK_BACKEND
// The desktop: GTK windows whose pages come from the context's asset table at the shell's own
// origin.
std::unique_ptr<teroa::platform::App> make_app(const teroa::AppContext& context) {
    teroa::platform::gtk::GtkAppConfig config;
    config.app_id = context.config.identifier;
    config.scheme = std::string(teroa::kLocalScheme);
    config.host = std::string(teroa::kLocalHost);
    config.opener = program_opener();
    if (context.default_window_icon != nullptr)
        config.default_window_icon = teroa::app::platform_icon(*context.default_window_icon);
    config.serve = [&assets = context.assets, policy = teroa::page_content_security_policy(
                                                  context.assets.script_hashes(),
                                                  teroa::built_service_addresses())](std::string_view path) {
        teroa::AssetResponse served = teroa::serve_embedded_asset(assets, path, policy);
        teroa::platform::gtk::PageResponse response;
        response.status = served.status;
        response.content_type = std::move(served.content_type);
        response.headers = std::move(served.headers);
        response.body = std::move(served.body);
        return response;
    };
    teroa::Result<std::unique_ptr<teroa::platform::gtk::GtkApp>> app =
        teroa::platform::gtk::GtkApp::create(std::move(config));
    if (!app.ok()) {
        std::fprintf(stderr, "%s\n", app.error().c_str());
        return nullptr;
    }
    return std::move(app).value();
}
#else
// A build without GTK runs on the headless backend: no window shows, but start-up, the guard, the
// tray state, the store and the exit path behave as they will.
std::unique_ptr<teroa::platform::App> make_app(const teroa::AppContext& context) {
    teroa::platform::headless::HeadlessConfig config;
    teroa::Result<std::filesystem::path> data = teroa::platform::os::user_data_dir(context.config.identifier);
    teroa::Result<std::filesystem::path> settings =
        teroa::platform::os::user_config_dir(context.config.identifier);
    if (data.ok()) config.data_dir = *data;
    if (settings.ok()) config.config_dir = *settings;
    config.origin = std::string(teroa::kLocalOrigin);
    if (context.default_window_icon != nullptr)
        config.default_window_icon = teroa::app::platform_icon(*context.default_window_icon);
    config.opener = program_opener();
    std::fprintf(stderr, "teroa: this build has no display backend; running without windows\n");
    return std::make_unique<teroa::platform::headless::HeadlessApp>(std::move(config));
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // This program re-run as a worker of its own extraction pool: before the instance guard and
    // before anything of the desktop starts.
    if (teroa::extraction::is_worker_invocation(argc, argv))
        return teroa::extraction::extraction_worker_main(argc, argv,
                                                         teroa::text::in_process_file_text_extractor());
    teroa::platform::os::SingleInstanceGuard guard;
    // A second instance leaves at once and silently; the first one is not told.
    if (guard.outcome() == teroa::platform::os::SingleInstanceGuard::Outcome::already_running) return 0;
    // Exits with 101 and its line when the context cannot be built.
    const teroa::AppContext context = teroa::build_app_context_or_exit(teroa::linked_web_asset_bytes());
    // Workers start when the first document is asked for, and end with the pool when the program
    // leaves (or on their own when their socket closes because it went down).
    const auto pool =
        std::make_shared<teroa::extraction::ExtractionPool>(teroa::extraction::ExtractionPoolConfig{});
    return teroa::app::run_application(context, make_app, teroa::app::default_setup_steps(),
                                       teroa::extraction::pooled_file_text_extractor(pool));
}
