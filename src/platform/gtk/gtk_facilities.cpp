#include "platform/gtk/gtk_facilities.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "platform/gtk/gtk_app.h"

namespace teroa::platform::gtk {
namespace {

struct PickRequest {
    std::function<void(std::optional<std::filesystem::path>)> done;
};

void on_pick_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* request = static_cast<PickRequest*>(data);
    std::optional<std::filesystem::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
        if (file != nullptr) {
            char* path = g_file_get_path(file);
            if (path != nullptr) chosen = std::filesystem::path(path);
            g_free(path);
            g_object_unref(file);
        }
    }
    auto done = std::move(request->done);
    delete request;
    g_object_unref(dialog);
    if (done) done(std::move(chosen));
}

// GTK's chooser opens its path entry on the first "/" typed and gives it the focus while the bar
// that holds it is still sliding in, not yet realised: until the slide's first frame every key is
// dropped with a Gtk-CRITICAL, and "/tmp/" becomes "/" or "/mp/". Without the slide the entry is
// on the screen when it takes the focus.
void show_bars_at_once(GtkWidget* widget, gpointer) {
    if (GTK_IS_REVEALER(widget)) gtk_revealer_set_transition_duration(GTK_REVEALER(widget), 0);
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), show_bars_at_once, nullptr);
}

// Without a portal the native chooser is a dialog of this process; the only file chooser here.
void show_file_chooser_bars_at_once() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data)) show_bars_at_once(GTK_WIDGET(item->data), nullptr);
    g_list_free(windows);
}

}  // namespace

void GtkFacilities::pick_folder(std::string title,
                                std::function<void(std::optional<std::filesystem::path>)> done) {
    app_.post([title = std::move(title), done = std::move(done)]() mutable {
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
        auto* request = new PickRequest{std::move(done)};
        g_signal_connect(dialog, "response", G_CALLBACK(on_pick_response), request);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
        show_file_chooser_bars_at_once();
    });
}

Status GtkFacilities::notify(std::string_view title, std::string_view body) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::string text =
            std::string("failed to show notification: ") + (error ? error->message : "no session bus");
        if (error != nullptr) g_error_free(error);
        return fail(text);
    }
    std::string title_text(title), body_text(body);
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                    "org.freedesktop.Notifications", "Notify",
                                    g_variant_new("(susssasa{sv}i)", "Teroa", 0u, "", title_text.c_str(),
                                                  body_text.c_str(), nullptr, nullptr, -1),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (reply == nullptr) {
        std::string text =
            std::string("failed to show notification: ") + (error ? error->message : "no answer");
        if (error != nullptr) g_error_free(error);
        return fail(text);
    }
    g_variant_unref(reply);
    return ok_status();
}

}  // namespace teroa::platform::gtk
