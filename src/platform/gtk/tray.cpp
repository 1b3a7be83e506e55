/*
 * Puts up a tray icon in one of two ways behind the same interface. create_tray_icon() first tries
 * SniTray, which exports an item and its menu on the session bus and registers with the watcher;
 * if a step fails, the reason goes to stderr and StatusIconTray takes over. Both turn clicks and
 * menu choices into the callbacks of their TraySpec, and both keep what shown() reports in an
 * atomic that the desktop's signals update. GLib and GTK hold plain pointers to the tray, so the
 * destructors must withdraw them.
 */
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gtk/gtk_facilities.h"

// The appindicator library reports no primary click, so the tray speaks the StatusNotifierItem
// protocol itself; its menu is a D-Bus menu.
namespace teroa::platform::gtk {
namespace {

// The item registers by its bus name alone, so it must stand at the path the protocol expects. The
// session connection is shared within the process: while one item is exported there, a second
// cannot take the path and ends as a status icon.
constexpr const char* item_path = "/StatusNotifierItem";
// The menu server and the item's Menu property must name the same path.
constexpr const char* menu_path = "/MenuBar";

// GLib checks calls against this description before the handlers see them, and on_property() must
// return the types declared here.
constexpr const char* item_xml = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)XML";

// The icon as StatusNotifierItem wants it: ARGB32 in network byte order.
GVariant* pixmaps(const std::optional<Icon>& icon) {
    // Without a usable icon the result is an empty array, which is still a valid value of the
    // property's type.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    // The bytes must match the dimensions exactly: a 16 by 16 icon needs 1024. The cast makes the
    // multiplication run in std::size_t.
    if (icon && icon->rgba.size() == static_cast<std::size_t>(icon->width) * icon->height * 4) {
        std::vector<std::uint8_t> argb(icon->rgba.size());
        for (std::size_t i = 0; i + 3 < icon->rgba.size(); i += 4) {
            // Alpha moves from the end to the front: the bytes 10, 20, 30, 40 become 40, 10, 20,
            // 30.
            argb[i] = icon->rgba[i + 3];
            argb[i + 1] = icon->rgba[i];
            argb[i + 2] = icon->rgba[i + 1];
            argb[i + 3] = icon->rgba[i + 2];
        }
        // Copies the bytes, so `argb` may go at the end of the block; the builder takes over the
        // new value.
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&builder, "(ii@ay)", static_cast<int>(icon->width),
                              static_cast<int>(icon->height), bytes);
    }
    // The returned value is floating: whoever puts it into another value or hands it to GLib takes
    // it over.
    return g_variant_builder_end(&builder);
}

// The StatusNotifierItem form of the tray. Nothing is on the bus until start() has run, which is
// meant to happen once; afterwards the item stays exported while watchers come and go, and only
// the registration is repeated.
class SniTray final : public TrayIcon {
public:
    explicit SniTray(TraySpec spec) : spec_(std::move(spec)) {}
    ~SniTray() override {
        // Cancelled first: a registration still under way then ends in on_registered() with the
        // error that tells it to leave this object alone.
        g_cancellable_cancel(cancel_);
        g_object_unref(cancel_);
        // The checks for 0 and null let a tray be destroyed after start() gave up halfway. The
        // connection is released last, because unregistering still needs it.
        if (watch_ != 0) g_bus_unwatch_name(watch_);
        if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
        if (menu_server_ != nullptr) g_object_unref(menu_server_);
        if (bus_ != nullptr) g_object_unref(bus_);
    }
    const std::string& id() const override { return spec_.id; }
    bool shown() const override { return shown_; }

    // Takes over the caller's reference to `bus`, also when it fails, as the destructor releases
    // it. The item and its menu are exported before the watcher hears of them, because a panel may
    // read them as soon as it does.
    Status start(GDBusConnection* bus) {
        bus_ = bus;
        GError* error = nullptr;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(item_xml, &error);
        if (node == nullptr) return take_error("failed to build tray icon", error);
        // No setter, since the properties are declared read-only.
        static const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
        registration_ = g_dbus_connection_register_object(bus_, item_path, node->interfaces[0], &vtable, this,
                                                          nullptr, &error);
        // The registration keeps its own reference to the interface, so the node is released on
        // success and failure alike.
        g_dbus_node_info_unref(node);
        if (registration_ == 0) return take_error("failed to build tray icon", error);

        menu_server_ = dbusmenu_server_new(menu_path);
        DbusmenuMenuitem* root = dbusmenu_menuitem_new();
        for (const TrayMenuItem& item : spec_.menu) {
            DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
            dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
            dbusmenu_menuitem_property_set_bool(entry, DBUSMENU_MENUITEM_PROP_ENABLED,
                                                item.enabled ? TRUE : FALSE);
            // The signal hands over just the entry, so the id travels on it, as a copy freed
            // together with the entry.
            g_object_set_data_full(G_OBJECT(entry), "teroa-item-id", g_strdup(item.id.c_str()), g_free);
            g_signal_connect(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_menu_item), this);
            dbusmenu_menuitem_child_append(root, entry);
            // The parent now holds the entry.
            g_object_unref(entry);
        }
        dbusmenu_server_set_root(menu_server_, root);
        g_object_unref(root);

        // Waits for the answer, at most 2000 milliseconds. Failure here, as when no watcher runs,
        // is what sends create_tray_icon() to the status icon.
        GVariant* reply = g_dbus_connection_call_sync(bus_, watcher_name, watcher_path, watcher_name,
                                                      "RegisterStatusNotifierItem", registration(), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
        if (reply == nullptr) return take_error("no StatusNotifierItem watcher", error);
        g_variant_unref(reply);
        // Set before the watch starts: the watch also reports a watcher that is already there, and
        // on_watcher_appeared() would otherwise register the item twice.
        shown_ = true;
        // A panel that goes takes the icon with it; the one that comes next is told of the item
        // again, as the protocol asks.
        watch_ = g_bus_watch_name_on_connection(bus_, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                on_watcher_appeared, on_watcher_vanished, this, nullptr);
        return ok_status();
    }

    // The events of one click as a pointer device reports them: press, then release.
    void click(TrayIconEvent::Button button) {
        // One method call from the panel stands for the whole click, so both halves are made up
        // here, with nothing between them.
        if (!spec_.on_icon_event) return;
        TrayIconEvent down{TrayIconEvent::Kind::click, button, TrayIconEvent::ButtonState::down};
        TrayIconEvent up{TrayIconEvent::Kind::click, button, TrayIconEvent::ButtonState::up};
        spec_.on_icon_event(down);
        spec_.on_icon_event(up);
    }

    void menu_item(const std::string& item_id) {
        if (spec_.on_menu_event) spec_.on_menu_event(item_id);
    }

private:
    static constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";
    static constexpr const char* watcher_path = "/StatusNotifierWatcher";

    // Passes the connection's unique name, so the item needs no bus name of its own. The value is
    // floating and the call that gets it takes it over.
    GVariant* registration() const { return g_variant_new("(s)", g_dbus_connection_get_unique_name(bus_)); }

    // Clearing the flag is also what lets on_watcher_appeared() register again: after a panel
    // restart the order is vanished, appeared, registered.
    static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
        static_cast<SniTray*>(data)->shown_ = false;
    }

    static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto* self = static_cast<SniTray*>(data);
        if (self->shown_) return;  // the watcher that took the item at start
        // Asynchronous, unlike the call in start(), because this runs from the main loop and must
        // not hold it up. The icon counts as shown once on_registered() has a good answer.
        g_dbus_connection_call(self->bus_, watcher_name, watcher_path, watcher_name,
                               "RegisterStatusNotifierItem", self->registration(), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, 2000, self->cancel_, on_registered, self);
    }

    static void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        // The outcome is read before `data` is used, since it decides whether the tray still
        // exists.
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply != nullptr) {
            g_variant_unref(reply);
            static_cast<SniTray*>(data)->shown_ = true;
            return;
        }
        // A cancelled call means the tray is gone: `data` must not be touched.
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            std::fprintf(stderr, "tray: the new StatusNotifierItem watcher refused the icon: %s\n",
                         error->message);
        g_error_free(error);
    }

    // Takes over `error` and frees it once its message is copied, so callers can return the result
    // directly.
    static Status take_error(const std::string& what, GError* error) {
        std::string text = what + ": " + (error != nullptr ? error->message : "unknown error");
        if (error != nullptr) g_error_free(error);
        return fail(text);
    }

    static void on_menu_item(DbusmenuMenuitem* item, guint, gpointer data) {
        const char* item_id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "teroa-item-id"));
        // An entry without an id is reported with an empty one.
        static_cast<SniTray*>(data)->menu_item(item_id != nullptr ? item_id : "");
    }

    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                          GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<SniTray*>(data);
        // Copied because answering uses up the invocation, and the method's name may go with it.
        std::string name = method;
        // Answered before the callbacks run, so the panel does not wait for them. Scroll is
        // answered too, but causes no event.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (name == "Activate")
            self->click(TrayIconEvent::Button::left);
        else if (name == "SecondaryActivate")
            self->click(TrayIconEvent::Button::middle);
        else if (name == "ContextMenu")
            self->click(TrayIconEvent::Button::right);
    }

    // Runs when the panel reads a property and builds the value anew from spec_. GLib takes over
    // what is returned.
    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GError**, gpointer data) {
        auto* self = static_cast<SniTray*>(data);
        std::string name = property;
        if (name == "Category") return g_variant_new_string("ApplicationStatus");
        if (name == "Id") return g_variant_new_string(self->spec_.id.c_str());
        if (name == "Title") return g_variant_new_string(self->spec_.tooltip.c_str());
        if (name == "Status") return g_variant_new_string("Active");
        if (name == "WindowId") return g_variant_new_int32(0);
        if (name == "IconName") return g_variant_new_string("");
        if (name == "IconPixmap") return pixmaps(self->spec_.icon);
        // The @ inserts a finished value, here the empty icon list; the tooltip's text goes into
        // the title field.
        if (name == "ToolTip")
            return g_variant_new("(s@a(iiay)ss)", "", pixmaps(std::nullopt), self->spec_.tooltip.c_str(), "");
        // Tells the panel that a left click should open the menu instead of activating the item.
        if (name == "ItemIsMenu") return g_variant_new_boolean(self->spec_.menu_on_left_click ? TRUE : FALSE);
        if (name == "Menu") return g_variant_new_object_path(menu_path);
        return nullptr;
    }

    TraySpec spec_;
    GDBusConnection* bus_ = nullptr;
    // For this and the watch, 0 means not made yet; GLib gives out no such id.
    guint registration_ = 0;
    guint watch_ = 0;
    // Made with the object, so the destructor can cancel it even when start() never ran.
    GCancellable* cancel_ = g_cancellable_new();
    std::atomic<bool> shown_{false};
    DbusmenuServer* menu_server_ = nullptr;
};

// GtkStatusIcon is deprecated in GTK; its warnings are silenced for this class alone.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// The XEmbed fallback: shown by any system-tray manager, now or later.
class StatusIconTray final : public TrayIcon {
public:
    // Does its whole setup here and has no failure path, which is why it can be the last resort.
    // It uses GTK directly and so belongs on GTK's thread.
    explicit StatusIconTray(TraySpec spec) : spec_(std::move(spec)) {
        if (spec_.icon &&
            spec_.icon->rgba.size() == static_cast<std::size_t>(spec_.icon->width) * spec_.icon->height * 4) {
            // The pixels are copied, so the pixbuf does not depend on spec_. GdkPixbuf takes RGBA
            // as it is, without the reordering in pixmaps(); a row is width times 4 bytes, 64 for
            // a 16-pixel icon.
            GBytes* bytes = g_bytes_new(spec_.icon->rgba.data(), spec_.icon->rgba.size());
            GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
                bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(spec_.icon->width),
                static_cast<int>(spec_.icon->height), static_cast<int>(spec_.icon->width * 4));
            icon_ = gtk_status_icon_new_from_pixbuf(pixbuf);
            g_object_unref(pixbuf);
            g_bytes_unref(bytes);
        } else {
            // Missing or ill-sized pixels give an icon without a picture, so the tooltip, the menu
            // and the signals below still have an object.
            icon_ = gtk_status_icon_new();
        }
        gtk_status_icon_set_tooltip_text(icon_, spec_.tooltip.c_str());
        gtk_status_icon_set_title(icon_, spec_.tooltip.c_str());
        menu_ = gtk_menu_new();
        // The new menu is floating; sinking it makes this object its owner until the destructor.
        g_object_ref_sink(menu_);
        for (const TrayMenuItem& item : spec_.menu) {
            GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
            gtk_widget_set_sensitive(entry, item.enabled ? TRUE : FALSE);
            g_object_set_data_full(G_OBJECT(entry), "teroa-item-id", g_strdup(item.id.c_str()), g_free);
            g_signal_connect(entry, "activate", G_CALLBACK(on_menu_item), this);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu_), entry);
        }
        // Makes the entries visible; the menu itself appears when on_button() pops it up.
        gtk_widget_show_all(menu_);
        g_signal_connect(icon_, "notify::embedded", G_CALLBACK(on_embedded), this);
        // Press and release share one handler, which tells them apart by the event's type.
        g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_button), this);
        g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button), this);
        gtk_status_icon_set_visible(icon_, TRUE);
    }
    ~StatusIconTray() override {
        // Disconnected before the reference is dropped: if something else still holds the icon,
        // its signals must not reach a tray that is gone.
        g_signal_handlers_disconnect_by_data(icon_, this);
        g_object_unref(icon_);
        // Destroying the menu takes its entries and their handlers along; the reference taken in
        // the constructor goes after that.
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
    }
    const std::string& id() const override { return spec_.id; }
    // A tray manager embeds the icon after a round trip, and lets it go when it quits.
    bool shown() const override { return embedded_; }

private:
    static void on_embedded(GObject* icon, GParamSpec*, gpointer data) {
        // Asks the icon for its present state, as the same signal reports embedding and its end.
        static_cast<StatusIconTray*>(data)->embedded_ =
            gtk_status_icon_is_embedded(GTK_STATUS_ICON(icon)) != FALSE;
    }

    static void on_menu_item(GtkMenuItem* item, gpointer data) {
        auto* self = static_cast<StatusIconTray*>(data);
        const char* item_id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "teroa-item-id"));
        if (self->spec_.on_menu_event) self->spec_.on_menu_event(item_id != nullptr ? item_id : "");
    }

    static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<StatusIconTray*>(data);
        TrayIconEvent out;
        // GDK sends the double press in addition to the second ordinary one, so a double click
        // arrives as down, up, down, double_click, up.
        out.kind =
            event->type == GDK_2BUTTON_PRESS ? TrayIconEvent::Kind::double_click : TrayIconEvent::Kind::click;
        // Buttons above 2 are reported as right, the side buttons included.
        out.button = event->button == 1   ? TrayIconEvent::Button::left
                     : event->button == 2 ? TrayIconEvent::Button::middle
                                          : TrayIconEvent::Button::right;
        out.state = event->type == GDK_BUTTON_RELEASE ? TrayIconEvent::ButtonState::up
                                                      : TrayIconEvent::ButtonState::down;
        if (self->spec_.on_icon_event) self->spec_.on_icon_event(out);
        // Tests the raw number, so a side button reported as right opens no menu. A release or a
        // double press opens none either.
        bool opens_menu = event->type == GDK_BUTTON_PRESS &&
                          (event->button == 3 || (event->button == 1 && self->spec_.menu_on_left_click));
        if (opens_menu) gtk_menu_popup_at_pointer(GTK_MENU(self->menu_), reinterpret_cast<GdkEvent*>(event));
        // Ends the handling here, so GtkStatusIcon does not go on to its own activate and
        // popup-menu signals.
        return TRUE;
    }

    TraySpec spec_;
    GtkStatusIcon* icon_ = nullptr;
    GtkWidget* menu_ = nullptr;
    std::atomic<bool> embedded_{false};
};
G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

// Both ways out return an icon, not an error. An icon need not be visible yet: a status icon can
// wait for a tray manager, and shown() tells. The bus steps block the caller while they run.
Result<std::shared_ptr<TrayIcon>> create_tray_icon(TraySpec spec) {
    // A session bus only when one is announced: GLib would otherwise try to start one itself.
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string why = "no session bus";
    if (address != nullptr && *address != '\0') {
        GError* error = nullptr;
        // Gives a reference to the connection shared by the process; the tray made below takes it
        // over.
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (bus != nullptr) {
            // Losing the session bus ends the tray, not the program.
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            // Copied rather than moved, since the fallback still needs the spec if start() fails.
            auto tray = std::make_shared<SniTray>(spec);
            Status started = tray->start(bus);
            if (started.ok()) return std::shared_ptr<TrayIcon>(tray);
            // The failed tray is destroyed at the end of this block, which withdraws what it had
            // exported before the status icon is made.
            why = started.error();
        } else {
            why = std::string("no session bus: ") + (error != nullptr ? error->message : "");
            if (error != nullptr) g_error_free(error);
        }
    }
    std::fprintf(stderr, "tray: %s; using an XEmbed status icon\n", why.c_str());
    return std::shared_ptr<TrayIcon>(std::make_shared<StatusIconTray>(std::move(spec)));
}

}  // namespace teroa::platform::gtk
