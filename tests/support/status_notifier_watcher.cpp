/*
 * Runs a small D-Bus service that counts tray item registrations and remembers the latest. The
 * constructor starts the thread and blocks until serve() has tried to connect, export the object
 * and claim the name. After that serve() runs a GLib loop of its own, whose method handler updates
 * item_ and registrations_ under the mutex that the getters take. The destructor quits the loop
 * and joins, and the thread itself closes the connection.
 */
#include "status_notifier_watcher.h"

#include <gio/gio.h>

namespace teroa::testing {

StatusNotifierWatcher::StatusNotifierWatcher(const std::string& address) : address_(address) {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock<std::mutex> held(mutex_);
    // ready_ is set even when the bus could not be reached, so this returns then too, with
    // owns_name_ false and connection_ null. The lock also makes the fields written by the thread
    // before it visible here.
    changed_.wait(held, [&] { return ready_; });
}

StatusNotifierWatcher::~StatusNotifierWatcher() {
    g_main_loop_quit(loop_);
    thread_.join();
}

std::string StatusNotifierWatcher::registered() const {
    std::lock_guard<std::mutex> held(mutex_);
    return item_;
}

int StatusNotifierWatcher::registrations() const {
    std::lock_guard<std::mutex> held(mutex_);
    return registrations_;
}

void StatusNotifierWatcher::serve() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers method calls to the context that is thread-default when the object is
    // registered. Without this they would go to the default context, which the test's own loop
    // runs.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    // A private connection, not the shared one of g_bus_get(), so closing it at the end affects no
    // other user of the bus.
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection_ != nullptr) {
        static const char* xml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
          <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
          </interface></node>)";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable{
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
                auto* self = static_cast<StatusNotifierWatcher*>(data);
                const gchar* service = nullptr;
                // "&s" borrows the string from the parameters, so it is not freed here; item_
                // keeps a copy.
                g_variant_get(parameters, "(&s)", &service);
                {
                    std::lock_guard<std::mutex> held(self->mutex_);
                    self->item_ = service;
                    ++self->registrations_;
                }
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr,
            nullptr,
            {}};
        // Exported before the name is requested, so that whoever sees the name appear can already
        // call the object.
        g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                          this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        // Flag 4: do not queue; the answer 1 means this connection is the primary owner.
        GVariant* owned = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        // Null after an error or the 5 second timeout; owns_name_ then stays false.
        if (owned != nullptr) {
            guint32 answer = 0;
            g_variant_get(owned, "(u)", &answer);
            owns_name_ = answer == 1;
            g_variant_unref(owned);
        }
    }
    {
        std::lock_guard<std::mutex> held(mutex_);
        ready_ = true;
    }
    changed_.notify_all();
    // Registrations that arrived earlier are queued in the context and answered from here on.
    g_main_loop_run(loop_);
    if (connection_ != nullptr) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

}  // namespace teroa::testing
