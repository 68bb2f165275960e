#include "deletion_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mounts.h"
#include "paths.h"
#include "strutil.h"
#include "unique_fd.h"

namespace deletion_guard {

namespace {

constexpr const char kProtectedSystem[] = "Protected system location";
constexpr const char kOtherUsersHome[] = "Another user's home directory";
constexpr const char kReadOnly[] = "Read-only location";

constexpr const char* kProtectedTrees[] = {
    "/boot", "/bin",  "/sbin", "/lib", "/lib32", "/lib64", "/libx32",        "/usr",
    "/etc",  "/proc", "/sys",  "/dev", "/run",   "/snap",  "/var/lib/snapd",
};

constexpr const char* kFileSystemAreas[] = {
    "/", "/home", "/root", "/var", "/opt", "/srv", "/tmp", "/media", "/mnt",
};

constexpr const char* kHomeFolders[] = {
    "Desktop", "Documents", "Downloads",    "Music",  "Pictures", "Videos", "Templates", "Public",
    ".config", ".local",    ".local/share", ".cache", ".ssh",     ".gnupg", ".var",      "snap",
};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The value of one line of user-dirs.dirs, or nothing for a comment or a line without "=". Read
// as the desktop's own lookup reads it, only more generously, since a line misread here leaves a
// folder of the user's unprotected: blanks around the name and "=" are skipped, a quoted value
// runs to its closing quote (or the line's end) with backslash escapes and what follows it is
// ignored, an unquoted one runs to the line's end less trailing blanks.
std::optional<std::string> user_dir_value(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t i = 0;
    while (i < line.size() && is_blank(line[i]))
        ++i;
    if (i == line.size() || line[i] == '#') return std::nullopt;
    const size_t eq = line.find('=', i);
    if (eq == std::string_view::npos) return std::nullopt;
    i = eq + 1;
    while (i < line.size() && is_blank(line[i]))
        ++i;
    std::string value;
    if (i < line.size() && line[i] == '"') {
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            value.push_back(line[i]);
        }
        return value;
    }
    size_t end = line.size();
    while (end > i && is_blank(line[end - 1]))
        --end;
    return std::string(line.substr(i, end - i));
}

// The folder a value names: $HOME or ${HOME} followed by nothing or "/..." lies in the home, an
// absolute value is taken as it is; nothing for any other value.
std::optional<std::string> user_dir_folder(const std::string& value, const std::string& home) {
    for (const std::string_view var : {"$HOME", "${HOME}"}) {
        if (!su::starts_with(value, var)) continue;
        const std::string rest = value.substr(var.size());
        if (rest.empty() || rest[0] == '/') return home + rest;
    }
    if (su::starts_with(value, "/")) return value;
    return std::nullopt;
}

// The user's folder configuration: each XDG_*_DIR line names a folder that is the user's own. The
// key is not looked at; any line that names a folder protects it, under each spelling of the home.
void add_user_dirs(const std::vector<std::string>& homes, std::unordered_set<std::string>& exact) {
    std::ifstream in(homes.front() + "/.config/user-dirs.dirs");
    if (!in) return;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // A file saved by an editor that marks its encoding starts with a byte-order mark.
        if (first && su::starts_with(line, "\xEF\xBB\xBF")) line.erase(0, 3);
        first = false;
        const std::optional<std::string> value = user_dir_value(line);
        if (!value) continue;
        for (const std::string& home : homes) {
            if (std::optional<std::string> folder = user_dir_folder(*value, home)) {
                exact.insert(normalize(*folder));
            }
        }
    }
}

// What the guard protects, built once.
struct Tables {
    std::vector<std::string> homes;  // real_home(), then where it really lies when that differs
    std::unordered_set<std::string> exact;
};

Tables build_tables() {
    Tables t;
    const std::string home = real_home();
    if (!home.empty()) {
        t.homes.push_back(home);
        // A home reached through a link (/home/ann -> /data/ann) has its folders at a second,
        // real place; folders made there after start are known only by that spelling.
        std::string real = resolve(home);
        if (real != home) t.homes.push_back(std::move(real));
    }
    for (const char* area : kFileSystemAreas)
        t.exact.insert(area);
    for (const std::string& h : t.homes) {
        t.exact.insert(h);
        for (const char* folder : kHomeFolders)
            t.exact.insert(normalize(h + "/" + folder));
    }
    if (!t.homes.empty()) add_user_dirs(t.homes, t.exact);
    // Resolved paths are compared with this set, so each entry is also there as it resolves now.
    std::vector<std::string> real_forms;
    for (const std::string& e : t.exact) {
        std::string r = resolve(e);
        if (r != e) real_forms.push_back(std::move(r));
    }
    t.exact.insert(real_forms.begin(), real_forms.end());
    return t;
}

const Tables& tables() {
    static const Tables t = build_tables();
    return t;
}

const std::unordered_set<std::string>& mount_points() {
    static const std::unordered_set<std::string> points = [] {
        std::unordered_set<std::string> out;
        for (const mounts::Mount& m : mounts::all())
            out.insert(normalize(m.point));
        return out;
    }();
    return points;
}

bool is_mount_point(const std::string& path) {
    return mount_points().count(path) > 0;
}

bool is_inside(const std::string& path, const std::string& tree) {
    if (tree.empty()) return false;
    if (tree == "/" || path == tree) return true;
    return su::starts_with(path, tree + "/");
}

bool is_direct_child(const std::string& path, const std::string& parent) {
    if (parent.empty() || path.size() <= parent.size() + 1) return false;
    if (!su::starts_with(path, parent) || path[parent.size()] != '/') return false;
    return path.find('/', parent.size() + 1) == std::string::npos;
}

bool is_symlink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool in_protected_tree(const std::string& path) {
    for (const char* tree : kProtectedTrees) {
        if (is_inside(path, tree)) return true;
    }
    return false;
}

// Deleting an ancestor of the home deletes the home, under either of its spellings.
bool is_ancestor_of_home(const std::string& path) {
    for (const std::string& h : tables().homes) {
        if (path != h && is_inside(h, path)) return true;
    }
    return false;
}

// An absolute normalised path with "." dropped and each ".." taking away the component before
// it. Only a second opinion: a link on the way can make ".." lead somewhere else.
std::string lexical(const std::string& path) {
    std::vector<std::string_view> parts;
    const std::string_view view(path);
    size_t pos = 1;
    while (pos <= view.size()) {
        size_t end = view.find('/', pos);
        if (end == std::string_view::npos) end = view.size();
        const std::string_view part = view.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

// The tests a resolved location must also pass; writability is judged on the path as the user
// gave it.
const char* check_resolved(const std::string& r) {
    if (tables().exact.count(r) > 0 || in_protected_tree(r)) return kProtectedSystem;
    if (is_direct_child(r, "/home")) return kOtherUsersHome;
    if (is_mount_point(r)) return kProtectedSystem;
    if (is_ancestor_of_home(r)) return kProtectedSystem;
    return nullptr;
}

std::string join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Where the entry named by a normalised path really lies: its resolved folder and its own name.
// For a symbolic link this is the place that deleting it changes, whatever the link points to.
std::string real_location(const std::string& p) {
    const std::string parent = su::parent_of(p);
    if (parent.empty()) return p;
    return join(resolve(parent), su::basename_of(p));
}

const char* classify(const std::string& raw_path) {
    const std::string p = normalize(raw_path);
    if (p.empty() || p[0] != '/') return kProtectedSystem;
    // The system reads a path only up to a NUL, so such a text names another place than the one
    // these tests would judge.
    if (p.find('\0') != std::string::npos) return kProtectedSystem;
    if (is_mount_point(p)) return kProtectedSystem;
    if (!is_writable_location(p)) return kReadOnly;
    if (tables().exact.count(p) > 0) return kProtectedSystem;
    if (in_protected_tree(p)) return kProtectedSystem;
    if (is_direct_child(p, "/home")) return kOtherUsersHome;
    if (is_ancestor_of_home(p) || is_ancestor_of_home(lexical(p))) return kProtectedSystem;
    if (is_symlink(p)) {
        // Only the link is removed, so its target does not matter; but a link reached through a
        // linked folder (home/sys -> /usr, then home/sys/bin/tool) lies inside that folder.
        const std::string loc = real_location(p);
        return loc == p ? nullptr : check_resolved(loc);
    }
    const std::string r = resolve(p);
    if (r == p) return nullptr;
    return check_resolved(r);
}

// Device and inode of a canonical folder, opening each component without following a link, so
// that a component swapped for a link after resolution is refused rather than followed.
bool identify(const std::string& canonical, dev_t& dev, ino_t& ino) {
    if (canonical.empty() || canonical[0] != '/') return false;
    UniqueFd fd(openat_retry(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return false;
    size_t pos = 1;
    while (pos < canonical.size()) {
        size_t end = canonical.find('/', pos);
        if (end == std::string::npos) end = canonical.size();
        const std::string component = canonical.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty()) continue;
        UniqueFd next(openat_retry(fd.get(), component.c_str(),
                                   O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return false;
        fd = std::move(next);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    dev = st.st_dev;
    ino = st.st_ino;
    return true;
}

}  // namespace

std::string normalize(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

std::string resolve(const std::string& path) {
    char* canonical = ::realpath(path.c_str(), nullptr);
    if (!canonical) return path;
    std::string out = normalize(canonical);
    std::free(canonical);
    return out;
}

const char* reason_key(const std::string& path) {
    return classify(path);
}

bool is_protected(const std::string& path) {
    return classify(path) != nullptr;
}

const char* locate(const std::string& path, Folder& folder) {
    folder = Folder{};
    if (const char* reason = classify(path)) return reason;
    const std::string p = normalize(path);
    const std::string parent = su::parent_of(p);
    if (parent.empty()) return nullptr;
    const std::string resolved = resolve(parent);
    // Judged again here, from the same resolution as the identity below: a folder swapped
    // between the checks above and this point cannot slip a protected place past the guard.
    if (const char* reason = check_resolved(join(resolved, su::basename_of(p)))) return reason;
    Folder found;
    found.path = resolved;
    found.found = identify(resolved, found.dev, found.ino);
    if (found.found) folder = std::move(found);
    return nullptr;
}

}  // namespace deletion_guard
