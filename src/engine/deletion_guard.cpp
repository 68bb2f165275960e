#include "deletion_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mounts.h"
#include "paths.h"
#include "strutil.h"
#include "sys_util.h"
#include "threads.h"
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
void add_user_dirs_from(const std::string& file, const std::vector<std::string>& homes,
                        std::unordered_set<std::string>& exact) {
    std::ifstream in(file);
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

void add_user_dirs(const std::vector<std::string>& homes, std::unordered_set<std::string>& exact) {
    for (const std::string& file : user_dirs_files(homes.front()))
        add_user_dirs_from(file, homes, exact);
}

// A file-system object by identity, the same under every name and through every mount of it.
struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    auto operator<=>(const Identity&) const = default;
};

Identity identity_of(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

// The identity of the folder at `path` (links followed, no automount triggered), or nothing.
std::optional<Identity> folder_identity(const std::string& path) {
    struct stat st;
    if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_NO_AUTOMOUNT) != 0 || !S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    return identity_of(st);
}

// What the guard protects, built once. A path text sees neither a bind mount nor a second name
// of a folder, so the places that exist are also known by identity:
//
// | table         | refused                                   | through a bind mount            |
// |---------------|-------------------------------------------|---------------------------------|
// | tree_roots    | the folder and everything below it        | alias of /usr, then share       |
// | exact_folders | the folder itself, not what lies inside   | alias of the home, Documents    |
// | entries       | the entry of that name in that folder,    | alias of the home, a .ssh made  |
// |               | also when it was made after start         | after start                     |
// | homes_folder  | every entry directly inside it            | alias of /home, then bob        |
struct Tables {
    std::vector<std::string> homes;  // real_home(), then where it really lies when that differs
    std::unordered_set<std::string> exact;
    std::set<Identity> tree_roots;
    std::set<Identity> exact_folders;                    // also every ancestor of the home
    std::set<std::pair<Identity, std::string>> entries;  // (folder, name) of each protected place
    std::optional<Identity> homes_folder;                // "/home"
};

// What one status query of a protected path found.
struct Probe {
    std::string resolved;            // resolve(path), or the path itself when it did not answer
    std::optional<Identity> folder;  // the folder at the path
    std::optional<Identity> parent;  // the folder that holds it
};

Probe probe(const std::string& path) {
    Probe out;
    out.resolved = resolve(path);
    out.folder = folder_identity(path);
    const std::string parent = su::parent_of(path);
    if (!parent.empty()) out.parent = folder_identity(parent);
    return out;
}

// How long the tables wait for the protected paths to answer. A file system that stops answering
// (a network share, a FUSE mount) may hold one of them: its path is then known by its text only,
// and the first deletion does not wait on it for ever.
constexpr std::chrono::seconds kProbeDeadline{10};

// Probes every path at once, one detached thread each, and waits for them together until
// kProbeDeadline. A path that did not answer in time, or whose thread could not be started, comes
// back as its own text with no identities; its thread is left to end by itself.
std::vector<Probe> probe_all(const std::vector<std::string>& paths) {
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        std::vector<std::optional<Probe>> results;
        size_t pending = 0;
    };
    auto shared = std::make_shared<Shared>();
    shared->results.resize(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(shared->m);
            ++shared->pending;
        }
        const bool started = sys::start_thread(thread, [shared, i, path = paths[i]] {
            Probe found = probe(path);
            {
                std::lock_guard<std::mutex> lock(shared->m);
                shared->results[i] = std::move(found);
                --shared->pending;
            }
            shared->cv.notify_one();
        });
        if (started) {
            thread.detach();
        } else {
            std::lock_guard<std::mutex> lock(shared->m);
            --shared->pending;
        }
    }
    std::vector<Probe> out(paths.size());
    std::unique_lock<std::mutex> lock(shared->m);
    shared->cv.wait_for(lock, kProbeDeadline, [&] { return shared->pending == 0; });
    for (size_t i = 0; i < paths.size(); ++i) {
        if (shared->results[i]) {
            out[i] = *shared->results[i];
        } else {
            out[i].resolved = paths[i];
        }
    }
    return out;
}

// The probes of `paths`, by path.
std::unordered_map<std::string, Probe> probe_map(const std::vector<std::string>& paths) {
    std::vector<Probe> found = probe_all(paths);
    std::unordered_map<std::string, Probe> out;
    for (size_t i = 0; i < paths.size(); ++i)
        out.emplace(paths[i], std::move(found[i]));
    return out;
}

void add_identities(Tables& t, const std::string& path, const Probe& p, std::set<Identity>& into) {
    if (p.folder) into.insert(*p.folder);
    if (p.parent) t.entries.insert({*p.parent, su::basename_of(path)});
}

Tables build_tables() {
    Tables t;
    const std::string home = real_home();
    if (!home.empty()) {
        t.homes.push_back(home);
        // A home reached through a link (/home/ann -> /data/ann) has its folders at a second,
        // real place; folders made there after start are known only by that spelling.
        std::string real = probe_all({home}).front().resolved;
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

    std::vector<std::string> ancestors;
    for (const std::string& h : t.homes) {
        for (std::string a = su::parent_of(h); !a.empty(); a = su::parent_of(a))
            ancestors.push_back(a);
    }
    std::vector<std::string> asked(t.exact.begin(), t.exact.end());
    asked.insert(asked.end(), std::begin(kProtectedTrees), std::end(kProtectedTrees));
    asked.insert(asked.end(), ancestors.begin(), ancestors.end());
    asked.push_back("/home");
    std::unordered_map<std::string, Probe> probes = probe_map(asked);

    // Resolved paths are compared with this set, so each entry is also there as it resolves now.
    std::vector<std::string> real_forms;
    for (const std::string& e : t.exact) {
        const std::string& r = probes[e].resolved;
        if (r != e && t.exact.count(r) == 0) real_forms.push_back(r);
    }
    std::unordered_map<std::string, Probe> real_probes = probe_map(real_forms);
    t.exact.insert(real_forms.begin(), real_forms.end());
    probes.merge(real_probes);

    for (const char* tree : kProtectedTrees)
        add_identities(t, tree, probes[tree], t.tree_roots);
    for (const std::string& e : t.exact)
        add_identities(t, e, probes[e], t.exact_folders);
    for (const std::string& a : ancestors)
        add_identities(t, a, probes[a], t.exact_folders);
    t.homes_folder = probes["/home"].folder;
    return t;
}

const Tables& tables() {
    static const Tables t = build_tables();
    return t;
}

bool is_mount_point(const std::string& path) {
    return mounts::is_point(path);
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

// A path that crosses a mount may name an entry that really lies somewhere protected: a bind of
// /usr/local/share shows its entries under another name, an overlay removes from its upper layer.
// The mount table tells those places without asking the file system, and each is judged as a
// resolved path is.
const char* check_other_places(const std::string& r) {
    if (r.empty() || r[0] != '/') return nullptr;
    for (const std::string& place : mounts::other_places(r)) {
        if (const char* reason = check_resolved(place)) return reason;
    }
    return nullptr;
}

// Where the entry named by a normalised path really lies: its resolved folder and its own name.
// For a symbolic link this is the place that deleting it changes, whatever the link points to.
std::string real_location(const std::string& p) {
    const std::string parent = su::parent_of(p);
    if (parent.empty()) return p;
    return su::join_path(resolve(parent), su::basename_of(p));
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
        if (loc != p) {
            if (const char* reason = check_resolved(loc)) return reason;
        }
        return check_other_places(loc);
    }
    const std::string r = resolve(p);
    if (r != p) {
        if (const char* reason = check_resolved(r)) return reason;
    }
    return check_other_places(r);
}

// Opens a canonical folder component by component without following a link, so that a component
// swapped for a link after resolution is refused rather than followed. Each folder on the way is
// compared with the roots of the protected trees, which a bind mount shows under any name.
// Returns the reason for a refusal; `out` stays closed when the folder cannot be opened.
const char* open_folder(const std::string& canonical, UniqueFd& out) {
    if (canonical.empty() || canonical[0] != '/') return nullptr;
    UniqueFd fd(openat_retry(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    size_t pos = 1;
    for (;;) {
        struct stat st;
        if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
        if (tables().tree_roots.count(identity_of(st)) > 0) return kProtectedSystem;
        if (pos >= canonical.size()) break;
        size_t end = canonical.find('/', pos);
        if (end == std::string::npos) end = canonical.size();
        const std::string component = canonical.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty()) continue;
        fd = UniqueFd(openat_retry(fd.get(), component.c_str(),
                                   O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    out = std::move(fd);
    return nullptr;
}

// Judges the entry `name` of an open folder by identity: the protected folder itself under
// another name, a protected place's name in its folder, or a home beside the others.
const char* check_identity(int dir_fd, const Identity& dir, const std::string& name) {
    const Tables& t = tables();
    struct stat st;
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0 &&
        S_ISDIR(st.st_mode)) {
        const Identity item = identity_of(st);
        if (t.tree_roots.count(item) > 0 || t.exact_folders.count(item) > 0) {
            return kProtectedSystem;
        }
    }
    if (t.entries.count({dir, name}) > 0) return kProtectedSystem;
    if (t.homes_folder && *t.homes_folder == dir) return kOtherUsersHome;
    return nullptr;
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
    const std::string name = su::basename_of(p);
    // Judged again here, from the same resolution as the identity below: a folder swapped
    // between the checks above and this point cannot slip a protected place past the guard.
    if (const char* reason = check_resolved(su::join_path(resolved, name))) return reason;
    UniqueFd dir;
    if (const char* reason = open_folder(resolved, dir)) return reason;
    struct stat st;
    if (!dir || ::fstat(dir.get(), &st) != 0) return nullptr;
    if (const char* reason = check_identity(dir.get(), identity_of(st), name)) return reason;
    folder.path = resolved;
    folder.dev = st.st_dev;
    folder.ino = st.st_ino;
    folder.found = true;
    return nullptr;
}

}  // namespace deletion_guard
