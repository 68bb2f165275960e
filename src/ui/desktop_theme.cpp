#include "desktop_theme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <utility>

#include "strutil.h"

namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kColorScheme[] = "color-scheme";
constexpr int kReadTimeoutMs = 500;

constexpr char kBusName[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";

std::function<void()> g_callback;
// The connection watch() subscribed on; kept open until the process ends.
GDBusConnection* g_watch_bus = nullptr;
// The unique name that currently owns kPortalName, empty while nobody does. A subscription with a
// well-known sender is not enough on its own: a signal addressed to us directly by any other
// connection passes the bus's match rules, and GDBus of this age does not compare the sender
// with the name's owner itself.
std::string g_portal_owner;

// The toolkit's "gtk-application-prefer-dark-theme" as it stood before set_toolkit_dark wrote it;
// unset until then.
std::optional<bool> g_toolkit_own_dark;

enum class Scheme { Dark, Light, Unknown };

Scheme portal_scheme() {
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return Scheme::Unknown;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, kPortalName, kPortalPath, kSettingsInterface, "Read",
        g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kReadTimeoutMs, nullptr, nullptr);
    if (!reply) return Scheme::Unknown;

    g_autoptr(GVariant) value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // Portals differ in how many variants they wrap the number in.
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        value = inner;
    }
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return Scheme::Unknown;
    switch (g_variant_get_uint32(value)) {
        case 1:
            return Scheme::Dark;
        case 2:
            return Scheme::Light;
        default:
            return Scheme::Unknown;
    }
}

bool toolkit_prefers_dark() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return false;
    gboolean prefer_dark = FALSE;
    g_autofree gchar* theme_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme_name, nullptr);
    // Once the program has written the property, reading it back would only repeat the theme
    // chosen last.
    if (g_toolkit_own_dark ? *g_toolkit_own_dark : prefer_dark) return true;
    return theme_name && su::lower_ascii(theme_name).find("dark") != std::string::npos;
}

void on_name_owner_changed(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                           const gchar*, GVariant* parameters, gpointer) {
    if (g_strcmp0(sender, kBusName) != 0) return;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
    const gchar* name = nullptr;
    const gchar* old_owner = nullptr;
    const gchar* new_owner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
    if (g_strcmp0(name, kPortalName) == 0) g_portal_owner = new_owner;
}

void on_setting_changed(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                        const gchar*, GVariant* parameters, gpointer) {
    if (g_portal_owner.empty() || g_strcmp0(sender, g_portal_owner.c_str()) != 0) return;
    // The body is whatever the sender put there; unpacking a wrong shape would read garbage.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* ns = nullptr;
    const gchar* key = nullptr;
    g_autoptr(GVariant) value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
    if (g_strcmp0(ns, kAppearance) != 0 || g_strcmp0(key, kColorScheme) != 0) return;
    // A copy, so that a callback which installs a new watcher does not destroy itself mid-call.
    if (std::function<void()> callback = g_callback) callback();
}

std::string current_owner(GDBusConnection* bus) {
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, kBusName, kBusPath, kBusName, "GetNameOwner", g_variant_new("(s)", kPortalName),
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kReadTimeoutMs, nullptr, nullptr);
    if (!reply) return {};
    const gchar* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    return owner;
}

}  // namespace

namespace desktop_theme {

bool prefers_dark() {
    switch (portal_scheme()) {
        case Scheme::Dark:
            return true;
        case Scheme::Light:
            return false;
        case Scheme::Unknown:
            break;
    }
    return toolkit_prefers_dark();
}

void set_toolkit_dark(bool dark) {
    if (!gdk_display_get_default()) return;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    if (!g_toolkit_own_dark) {
        gboolean own = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &own, nullptr);
        g_toolkit_own_dark = own != FALSE;
    }
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

void watch(std::function<void()> on_change) {
    if (g_watch_bus) {
        // Subscribing again would run the callback twice per change.
        g_callback = std::move(on_change);
        return;
    }
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    g_watch_bus = bus;
    g_callback = std::move(on_change);

    // Subscribed before the owner is asked for, so that no change of owner falls in between.
    g_dbus_connection_signal_subscribe(bus, kBusName, kBusName, "NameOwnerChanged", kBusPath,
                                       kPortalName, G_DBUS_SIGNAL_FLAGS_NONE, on_name_owner_changed,
                                       nullptr, nullptr);
    g_portal_owner = current_owner(bus);
    g_dbus_connection_signal_subscribe(bus, kPortalName, kSettingsInterface, "SettingChanged",
                                       kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                       on_setting_changed, nullptr, nullptr);
}

}  // namespace desktop_theme
