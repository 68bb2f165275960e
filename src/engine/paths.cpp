/*
 * Finds the user's home and the configuration folder from the environment, and translates between
 * paths as the user sees them and paths as the process opens them. The home that real_home() finds
 * decides which folders count as reachable directly, and both to_scan_path() and
 * is_writable_location() rest on that answer. The sandbox checks keep their result in
 * function-local statics, while the home is worked out again on every call. A HOME changed at run
 * time therefore takes effect at once, but a changed SNAP does not after the first check.
 */
#include "paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "strutil.h"

namespace {

// The trailing "/" makes a prefix match end at a whole component: "/mnt/usb" matches, "/mntx" does
// not. The bare folders therefore need their own comparison in reachable_directly().
constexpr const char* kMedia[] = {"/media/", "/mnt/", "/run/media/"};

bool reachable_directly(const std::string& p) {
    const std::string h = real_home();
    // Adding "/" keeps "/home/ann2" from counting as inside "/home/ann".
    if (!h.empty() && (p == h || su::starts_with(p, h + "/"))) return true;
    for (const char* prefix : kMedia) {
        if (su::starts_with(p, prefix)) return true;
    }
    return p == "/media" || p == "/mnt" || p == "/run/media";
}

// An absolute path with runs of "/", "." components and trailing "/" removed ("/" stays "/"), or
// empty for a relative one. ".." stays: after a link only the system knows where it leads.
std::string tidy_home(std::string_view path) {
    if (path.empty() || path[0] != '/') return {};
    std::string out;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(pos, end - pos);
        // Steps past the "/", beyond the end after the last component, which ends the loop.
        // "/home//ann/./" yields "home", "", "ann" and ".", and so becomes "/home/ann".
        pos = end + 1;
        if (component.empty() || component == ".") continue;
        out += '/';
        out += component;
    }
    return out.empty() ? "/" : out;
}

}  // namespace

const char* env_or_null(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

std::string real_home() {
    // A relative value names a different folder after every change of directory: no home.
    for (const char* name : {"SNAP_REAL_HOME", "HOME"}) {
        if (const char* v = env_or_null(name)) {
            std::string home = tidy_home(v);
            if (!home.empty()) return home;
        }
    }
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, hence the fallback size.
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    // A user without an entry gives 0 with `found` null, so both are tested. The strings of `pw`
    // lie in `buf`, so the result has to be a copy made before `buf` goes.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir) {
        return tidy_home(found->pw_dir);
    }
    return {};
}

std::string config_dir() {
    std::string base;
    if (const char* v = env_or_null("XDG_CONFIG_HOME")) {
        base = v;
    } else if (const char* h = env_or_null("HOME")) {
        base = std::string(h) + "/.config";
    } else {
        return ".";
    }
    // mkdir makes one level at a time, so the base has to come before the folder inside it.
    const std::string dir = base + "/Dustwren";
    ::mkdir(base.c_str(), 0700);
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

std::vector<std::string> user_dirs_files(const std::string& home) {
    if (home.empty()) return {};
    std::vector<std::string> files = {home + "/.config/user-dirs.dirs"};
    if (running_in_snap() || running_in_flatpak()) return files;
    const char* config = env_or_null("XDG_CONFIG_HOME");
    if (!config || config[0] != '/') return files;
    std::string base = config;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // With trailing "/" stripped, "/home/ann/.config/" equals the default folder and the same file
    // is not listed twice.
    if (base != home + "/.config") files.push_back(base + "/user-dirs.dirs");
    return files;
}

bool running_in_snap() {
    static const bool flag = env_or_null("SNAP") && env_or_null("SNAP_NAME");
    return flag;
}

bool running_in_flatpak() {
    static const bool flag = [] {
        struct stat st;
        return ::stat("/.flatpak-info", &st) == 0;
    }();
    return flag;
}

bool hostfs_available() {
    static const bool flag = [] {
        if (!running_in_snap()) return false;
        DIR* d = ::opendir(HOSTFS);
        if (!d) return false;
        ::closedir(d);
        return true;
    }();
    return flag;
}

std::string to_scan_path(const std::string& display_path) {
    if (!hostfs_available()) return display_path;
    if (display_path.empty() || display_path[0] != '/') return display_path;
    if (reachable_directly(display_path)) return display_path;
    const std::string hostfs = HOSTFS;
    // A path already under the host view stays as it is; without this a second call would add the
    // prefix again.
    if (display_path == hostfs || su::starts_with(display_path, hostfs + "/")) return display_path;
    return hostfs + display_path;
}

std::string to_display_path(const std::string& scan_path) {
    if (!su::starts_with(scan_path, HOSTFS)) return scan_path;
    // sizeof counts the terminating null as well, hence the 1 taken off.
    std::string rest = scan_path.substr(sizeof(HOSTFS) - 1);
    // A sibling such as /var/lib/snapd/hostfsx is not under the host view.
    if (!rest.empty() && rest[0] != '/') return scan_path;
    return rest.empty() ? "/" : rest;
}

bool is_writable_location(const std::string& display_path) {
    if (!running_in_snap()) return true;
    return reachable_directly(display_path);
}
