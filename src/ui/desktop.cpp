#include "desktop.h"

#include <gio/gio.h>

#include <fstream>
#include <utility>
#include <vector>

#include "gobject_ptr.h"
#include "i18n.h"
#include "settings.h"
#include "strutil.h"
#include "sys_util.h"

namespace shell_ops {

namespace desktop_detail {

// Shared by the handle and the pending D-Bus callbacks; whichever goes last frees it. An empty
// `done` means the lookup has answered or was revoked.
struct LookupState {
    std::function<void(std::string)> done;
    GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
};

}  // namespace desktop_detail

namespace {

using desktop_detail::LookupState;
using LookupRef = std::shared_ptr<LookupState>;

constexpr int kTimeoutMs = 2000;

constexpr char kBusName[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";
constexpr char kFileManagerName[] = "org.freedesktop.FileManager1";
constexpr char kFileManagerPath[] = "/org/freedesktop/FileManager1";
constexpr char kFolderType[] = "inode/directory";

GVariant* owner_pid_query() {
    return g_variant_new("(s)", kFileManagerName);
}

// The kernel's short name of process `pid`, tidied for display; empty for pid 0 or when the
// process is gone.
std::string display_name_of_process(guint32 pid) {
    if (pid == 0) return {};
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!comm || !std::getline(comm, name)) return {};
    while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
        name.pop_back();
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
        name[0] = static_cast<char>(name[0] - 32);
    return name;
}

std::string name_from_pid_reply(GVariant* reply) {
    if (!reply) return {};
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    return display_name_of_process(pid);
}

std::string default_folder_app_name() {
    GObjectPtr<GAppInfo> app(g_app_info_get_default_for_type(kFolderType, FALSE));
    if (!app) return {};
    const char* name = g_app_info_get_display_name(app.get());
    return name ? name : "";
}

std::string owner_process_name() {
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) return {};
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), kBusName, kBusPath, kBusName, "GetConnectionUnixProcessID", owner_pid_query(),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, nullptr));
    return name_from_pid_reply(reply.get());
}

// Takes the callback out first, so that the lookup counts as answered even if `done` starts a
// new lookup or destroys the handle.
void answer(LookupState& state, std::string name) {
    if (name.empty()) name = default_folder_app_name();
    std::function<void(std::string)> done = std::exchange(state.done, nullptr);
    if (done) done(std::move(name));
}

// The two steps of the asynchronous lookup. Each callback owns one reference to the state and
// runs even after a revocation (with a cancelled result), so it checks `done` before going on.
void on_pid_reply(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<LookupRef> ref(static_cast<LookupRef*>(data));
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
    if (!(*ref)->done) return;
    answer(**ref, name_from_pid_reply(reply.get()));
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<LookupRef> ref(static_cast<LookupRef*>(data));
    GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, nullptr));
    LookupState& state = **ref;
    if (!state.done) return;
    if (!bus) {
        answer(state, {});
        return;
    }
    g_dbus_connection_call(bus.get(), kBusName, kBusPath, kBusName, "GetConnectionUnixProcessID",
                           owner_pid_query(), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                           kTimeoutMs, state.cancellable.get(), on_pid_reply, ref.release());
}

// Replaces each "%s" in `arg` with `path`, searching on after the inserted text so that a path
// holding "%s" stays as it is. True when there was at least one.
bool substitute_path(std::string& arg, const std::string& path) {
    bool found = false;
    for (size_t at = arg.find("%s"); at != std::string::npos; at = arg.find("%s", at)) {
        arg.replace(at, 2, path);
        at += path.size();
        found = true;
    }
    return found;
}

// What is wrong with the user's command, for the one who wrote it.
std::string command_problem(const std::string& command, const GError* error) {
    const I18n& i18n = I18n::instance();
    const std::string quoted = i18n.ltr(command);
    if (error && error->domain == G_SHELL_ERROR && error->code == G_SHELL_ERROR_BAD_QUOTING) {
        // %s: the file-manager command as the user wrote it
        return i18n.trf("The file-manager command “%s” has a quote that is never closed.",
                        quoted.c_str());
    }
    // %s: the file-manager command as the user wrote it
    return i18n.trf("The file-manager command “%s” could not be started.", quoted.c_str());
}

// The user's own command. The path goes into the argument vector, never into a text that a
// shell would read, so no quote, space or "$(...)" in it can change what runs. What went wrong
// goes to `problem`, when given.
bool spawn_custom(const std::string& command, const std::string& path, std::string* problem) {
    g_auto(GStrv) parsed = nullptr;
    GError* raw = nullptr;
    const bool split = g_shell_parse_argv(command.c_str(), nullptr, &parsed, &raw);
    const GErrorPtr parse_error(raw);
    if (!split || !parsed || !parsed[0]) {
        if (problem) *problem = command_problem(command, parse_error.get());
        return false;
    }
    std::vector<std::string> args;
    bool placeholder = false;
    for (gchar** p = parsed; *p; ++p) {
        args.emplace_back(*p);
        placeholder = substitute_path(args.back(), path) || placeholder;
    }
    if (!placeholder) args.push_back(path);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Without DO_NOT_REAP_CHILD the child is reaped for us, so no zombie is left behind.
    raw = nullptr;
    const bool started = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                       nullptr, nullptr, &raw);
    const GErrorPtr spawn_error(raw);
    if (started || !problem) return started;
    if (spawn_error && spawn_error.get()->domain == G_SPAWN_ERROR &&
        spawn_error.get()->code == G_SPAWN_ERROR_NOENT) {
        // %s: the program the file-manager command starts, its first word
        *problem =
            I18n::instance().trf("The program “%s” of the file-manager command was not found.",
                                 I18n::instance().ltr(parsed[0]).c_str());
    } else {
        *problem = command_problem(command, spawn_error.get());
    }
    return false;
}

bool show_over_dbus(const std::string& path, bool folder) {
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!bus || !uri) return false;
    const gchar* uris[] = {uri.get(), nullptr};
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), kFileManagerName, kFileManagerPath, kFileManagerName,
        folder ? "ShowFolders" : "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, nullptr));
    return static_cast<bool>(reply);
}

bool open_with_default_handler(const char* uri) {
    // Without a display there is no desktop to hand the link to (and the toolkit would not
    // clean up after its failed attempt).
    if (!gdk_display_get_default()) return false;
    GError* raw = nullptr;
    const bool ok = gtk_show_uri_on_window(nullptr, uri, gtk_get_current_event_time(), &raw);
    const GErrorPtr error(raw);
    return ok;
}

bool open_folder(const std::string& folder) {
    if (folder.empty()) return false;
    GCharPtr uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
    return uri && open_with_default_handler(uri.get());
}

}  // namespace

std::string detect_file_manager() {
    std::string name = owner_process_name();
    return name.empty() ? default_folder_app_name() : name;
}

void FileManagerLookup::cancel() noexcept {
    if (!m_state) return;
    // Dropping the callback now releases what it captures while its owner still exists.
    m_state->done = nullptr;
    g_cancellable_cancel(m_state->cancellable.get());
    m_state.reset();
}

bool FileManagerLookup::pending() const noexcept {
    return m_state && m_state->done;
}

FileManagerLookup detect_file_manager_async(std::function<void(std::string)> done) {
    auto state = std::make_shared<LookupState>();
    state->done = std::move(done);
    g_bus_get(G_BUS_TYPE_SESSION, state->cancellable.get(), on_bus, new LookupRef(state));
    return FileManagerLookup(std::move(state));
}

bool reveal_in_file_manager(const std::string& path, std::string* problem) {
    const std::string command = SettingsStore::instance().get().file_manager_command;
    if (!command.empty()) return spawn_custom(command, path, problem);
    const bool folder = sys::is_directory(path);
    if (show_over_dbus(path, folder)) return true;
    return open_folder(folder ? path : su::parent_of(path));
}

std::string pick_folder(GtkWidget* parent) {
    GtkWidget* top = parent ? gtk_widget_get_toplevel(parent) : nullptr;
    GtkWindow* window = top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
    const I18n& i18n = I18n::instance();
    GObjectPtr<GtkFileChooserNative> chooser(gtk_file_chooser_native_new(
        i18n.tr("Choose folder"), window, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, i18n.tr("Choose"),
        i18n.tr("Cancel")));
    GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(chooser.get());
    gtk_native_dialog_set_modal(dialog, TRUE);
    if (gtk_native_dialog_run(dialog) != GTK_RESPONSE_ACCEPT) return {};
    GCharPtr folder(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser.get())));
    return folder ? std::string(folder.get()) : std::string();
}

bool open_url(const std::string& url) {
    return open_with_default_handler(url.c_str());
}

}  // namespace shell_ops
