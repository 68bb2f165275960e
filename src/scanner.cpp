// Measuring and listing. Every walk reads directories through their descriptors (openat,
// getdents64, fstatat on the open folder), so no path is built per entry, entries whose full
// path exceeds PATH_MAX are reached, and a folder swapped for a symbolic link mid-walk is not
// followed. Walks keep an explicit stack of open folders instead of recursing, so a deep tree
// costs heap, not thread stack.
//
// Sections: descriptors and directory reading · status queries · measurement · listing ·
// guarded forms.

#include "scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "paths.h"
#include "unique_fd.h"

namespace scanner {

namespace {

// [SECTION] descriptors and directory reading

// Whether a symbolic link as the last component of a folder's name is followed. Only the folder
// a listing starts from is reached through one (a category folder may be a link); nothing below
// it ever is.
enum class LastLink { Refuse, Follow };

// Opens a folder for reading. The access-time flag is refused (EPERM) for folders of other
// owners; the open is then repeated without it, as it is after any other failure, so that
// nothing is lost to the flag.
UniqueFd open_dir_at(int parent, const char* name, bool try_noatime, LastLink last) {
    const int flags =
        O_RDONLY | O_DIRECTORY | O_CLOEXEC | (last == LastLink::Refuse ? O_NOFOLLOW : 0);
    if (try_noatime) {
        const int fd = openat_retry(parent, name, flags | O_NOATIME);
        if (fd >= 0) return UniqueFd(fd);
    }
    return UniqueFd(openat_retry(parent, name, flags));
}

// One open folder and the entries read from it but not yet handed out. The buffer stays with
// the reader when the folder is closed, so a walk's stack of readers allocates once per level
// of depth, not once per folder.
class DirReader {
  public:
    struct Entry {
        const char* name;
        unsigned char type;  // DT_* from the folder itself; DT_UNKNOWN when it does not say
    };

    bool open_at(int parent, const char* name, bool try_noatime, LastLink last = LastLink::Refuse) {
        close();
        m_fd = open_dir_at(parent, name, try_noatime, last);
        if (m_fd.get() < 0) return false;
        if (!m_buf) {
            m_buf.reset(new (std::nothrow) char[kBufSize]);
            if (!m_buf) {
                m_fd.reset();
                return false;
            }
        }
        return true;
    }

    int fd() const { return m_fd.get(); }

    // The next entry other than "." and "..", or false at the end or after a read error (the
    // folder then counts as read up to there).
    bool next(Entry& out) {
        for (;;) {
            if (m_pos >= m_len) {
                if (m_fd.get() < 0) return false;
                ssize_t n;
                do {
                    n = ::getdents64(m_fd.get(), m_buf.get(), kBufSize);
                } while (n < 0 && errno == EINTR);
                if (n <= 0) {
                    close();
                    return false;
                }
                m_len = static_cast<size_t>(n);
                m_pos = 0;
            }
            const auto* d = reinterpret_cast<const struct dirent64*>(m_buf.get() + m_pos);
            m_pos += d->d_reclen;
            const char* n = d->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
            out = {n, d->d_type};
            return true;
        }
    }

    void close() {
        m_fd.reset();
        m_pos = m_len = 0;
    }

  private:
    static constexpr size_t kBufSize = 32 * 1024;
    UniqueFd m_fd;
    std::unique_ptr<char[]> m_buf;
    size_t m_pos = 0;
    size_t m_len = 0;
};

// The chain of folders a walk has open, root first. Readers are reused as the walk goes up and
// down; the number open at once is bounded by kMaxOpenLevels.
class DirStack {
  public:
    // Opens the folder `name` (relative to `parent`, or a path with AT_FDCWD) as the next level.
    // False when it cannot be opened, including when no descriptor is left or the stack is full;
    // the walk then treats the folder as unreadable.
    bool push(int parent, const char* name, bool try_noatime, LastLink last = LastLink::Refuse) {
        if (m_depth >= kMaxOpenLevels) return false;
        if (static_cast<size_t>(m_depth) == m_levels.size()) m_levels.emplace_back();
        if (!m_levels[m_depth].open_at(parent, name, try_noatime, last)) return false;
        ++m_depth;
        return true;
    }
    void pop() { m_levels[--m_depth].close(); }
    bool empty() const { return m_depth == 0; }
    int depth() const { return m_depth; }  // levels open; the top folder lies depth - 1 below
    DirReader& top() { return m_levels[m_depth - 1]; }

  private:
    std::vector<DirReader> m_levels;
    int m_depth = 0;
};

bool cancelled(const std::atomic<bool>* c) {
    return c && c->load(std::memory_order_relaxed);
}

// [SECTION] status queries

// One status query that does not follow symbolic links. On failure every field is zero or false.
struct Stat {
    bool ok = false;
    bool is_dir = false;
    bool is_link = false;
    bool is_regular = false;
    time_t mtime = 0;    // whole seconds
    time_t atime = 0;    // whole seconds; not used by the scanner
    int64_t blocks = 0;  // 512-byte blocks allocated
    dev_t dev = 0;
    ino_t ino = 0;
    nlink_t nlink = 0;
    uid_t uid = 0;  // decides whether the access-time flag is worth trying on a folder
};

Stat stat_at(int dirfd, const char* name) {
    struct stat st;
    int rc;
    do {
        rc = ::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW);
    } while (rc != 0 && errno == EINTR);
    Stat s;
    if (rc != 0) return s;
    s.ok = true;
    s.is_dir = S_ISDIR(st.st_mode);
    s.is_link = S_ISLNK(st.st_mode);
    s.is_regular = S_ISREG(st.st_mode);
    s.mtime = st.st_mtim.tv_sec;
    s.atime = st.st_atim.tv_sec;
    s.blocks = static_cast<int64_t>(st.st_blocks);
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.nlink = st.st_nlink;
    s.uid = st.st_uid;
    return s;
}

Stat lstat_of(const std::string& path) {
    return stat_at(AT_FDCWD, path.c_str());
}

// The kernel refuses O_NOATIME on folders of other owners unless the caller may override
// ownership checks; root usually may, so it always tries.
struct NoatimePolicy {
    uid_t euid = ::geteuid();
    bool worth_trying(const Stat& s) const { return euid == 0 || s.uid == euid; }
};

}  // namespace

bool LinkSet::first_time(dev_t dev, ino_t ino) {
    return seen.insert(Key{static_cast<uint64_t>(dev), static_cast<uint64_t>(ino)}).second;
}

size_t LinkSet::KeyHash::operator()(const Key& k) const noexcept {
    // Mix the device into the inode with a 64-bit multiplicative step; equality still compares
    // both halves, so a shared hash value only costs a probe.
    uint64_t h = k.ino ^ (k.dev * 0x9E3779B97F4A7C15ull);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<size_t>(h);
}

// [SECTION] measurement

namespace {

void walk_size(const std::string& dir, const Stat& dir_stat, LinkSet& links, int64_t& total,
               time_t& newest, const std::atomic<bool>* cancel) {
    if (cancelled(cancel)) return;
    const NoatimePolicy noatime;
    DirStack stack;
    if (!stack.push(AT_FDCWD, dir.c_str(), noatime.worth_trying(dir_stat))) return;
    DirReader::Entry e;
    while (!stack.empty()) {
        if (cancelled(cancel)) return;
        DirReader& r = stack.top();
        if (!r.next(e)) {
            stack.pop();
            continue;
        }
        const Stat s = stat_at(r.fd(), e.name);
        // A symbolic link adds neither its own blocks nor its target's.
        if (!s.ok || s.is_link) continue;
        if (s.mtime > newest) newest = s.mtime;
        if (s.is_dir) {
            total += s.blocks * 512;
            // When the folder cannot be opened its own blocks stay counted and its content is
            // not: the lower bound the contract promises.
            stack.push(r.fd(), e.name, noatime.worth_trying(s));
            continue;
        }
        // The time of a second hard link still counts, as updated above; its blocks do not.
        if (s.nlink > 1 && !links.first_time(s.dev, s.ino)) continue;
        total += s.blocks * 512;
    }
}

}  // namespace

Measure measure(const std::string& path, const std::atomic<bool>* cancel) {
    const std::string scan = to_scan_path(path);
    const Stat s = lstat_of(scan);
    if (!s.ok || s.is_link) return {};
    Measure m{s.blocks * 512, s.mtime};
    if (s.is_dir) {
        LinkSet links;
        try {
            walk_size(scan, s, links, m.bytes, m.newest_mtime, cancel);
        } catch (const std::bad_alloc&) {
            // The link set could not grow: what was counted so far is still a lower bound.
        }
    }
    return m;
}

int64_t size(const std::string& path, const std::atomic<bool>* cancel) {
    return measure(path, cancel).bytes;
}

// [SECTION] listing

namespace {

// The six folders the recursive search never enters, at any depth.
constexpr std::string_view kAlwaysSkip[] = {".git",   ".svn",   ".hg",
                                            ".cache", ".Trash", ".terraform"};

// Everything before the last "/"; "/" when that "/" is the first byte; empty when there is none.
std::string parent_of(const std::string& path) {
    const size_t i = path.rfind('/');
    if (i == std::string::npos) return {};
    if (i == 0) return "/";
    return path.substr(0, i);
}

// Everything after the last "/" (empty when the path ends with one); the whole text otherwise.
std::string basename_of(const std::string& path) {
    const size_t i = path.rfind('/');
    return i == std::string::npos ? path : path.substr(i + 1);
}

// `dir` + "/" + `name`, without doubling the slash of a folder such as "/".
std::string join(const std::string& dir, std::string_view name) {
    std::string out;
    out.reserve(dir.size() + 1 + name.size());
    out = dir;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

template <typename Names>
bool contains(const Names& names, std::string_view name) {
    for (const auto& n : names) {
        if (n == name) return true;
    }
    return false;
}

void children(const CategoryDef& def, bool dirs_only, std::vector<ScannedInfo>& out,
              const std::atomic<bool>* cancel) {
    const std::string base = to_scan_path(def.path);
    DirReader r;
    // The folder's owner is not known without a query; the flag is tried and may fall back.
    if (!r.open_at(AT_FDCWD, base.c_str(), true, LastLink::Follow)) return;
    DirReader::Entry e;
    while (!cancelled(cancel) && r.next(e)) {
        if (e.name[0] == '.') continue;
        // The folder's own word saves a status query for entries that cannot qualify.
        if (e.type == DT_LNK) continue;
        if (dirs_only && e.type != DT_DIR && e.type != DT_UNKNOWN) continue;
        const Stat s = stat_at(r.fd(), e.name);
        if (!s.ok || s.is_link || (dirs_only && !s.is_dir)) continue;
        ScannedInfo info;
        info.path = to_display_path(join(base, e.name));
        info.name = e.name;
        info.detail = info.path;
        info.modified = s.mtime;
        out.push_back(std::move(info));
    }
}

void self_folder(const CategoryDef& def, std::vector<ScannedInfo>& out) {
    const Stat s = lstat_of(to_scan_path(def.path));
    if (s.ok && s.is_dir) out.push_back({def.path, basename_of(def.path), def.path, s.mtime});
}

// Depth-first search below the projects root for folders named one of def.names. The root is
// depth 0; folders down to def.max_depth are read, so a match lies at most max_depth + 1 levels
// below the root. Matches, claimed names, kAlwaysSkip and (at the root only) the top-level skip
// list are never entered.
void recursive_find(const std::string& root, const CategoryDef& def, std::vector<ScannedInfo>& out,
                    const std::atomic<bool>* cancel) {
    if (def.max_depth < 0 || cancelled(cancel)) return;
    const std::vector<std::string>& top_skip = catalog::recursive_skip();
    const std::vector<std::string>& claimed = catalog::recursive_claimed();
    const NoatimePolicy noatime;

    DirStack stack;
    if (!stack.push(AT_FDCWD, root.c_str(), true, LastLink::Follow)) return;
    // The scan path of the folder on top of the stack; each level remembers where its name began.
    std::string dir = root;
    std::vector<size_t> cut;
    DirReader::Entry e;
    while (!stack.empty()) {
        if (cancelled(cancel)) return;
        DirReader& r = stack.top();
        if (!r.next(e)) {
            stack.pop();
            if (!cut.empty()) {
                dir.resize(cut.back());
                cut.pop_back();
            }
            continue;
        }
        // Files and links are never items and never entered; only an unknown type needs asking.
        if (e.type != DT_DIR && e.type != DT_UNKNOWN) continue;
        Stat s;
        if (e.type == DT_UNKNOWN) {
            s = stat_at(r.fd(), e.name);
            if (!s.ok || s.is_link || !s.is_dir) continue;
        }
        const int depth = stack.depth() - 1;
        const std::string_view name = e.name;
        if (depth == 0 && contains(top_skip, name)) continue;
        if (contains(kAlwaysSkip, name)) continue;
        if (contains(def.names, name)) {
            if (!s.ok) {
                s = stat_at(r.fd(), e.name);
                if (!s.ok || s.is_link || !s.is_dir) continue;
            }
            const std::string child = join(dir, name);
            const std::string parent = parent_of(child);
            const std::string project = basename_of(parent);
            ScannedInfo info;
            info.path = to_display_path(child);
            info.name = project.empty() ? std::string(name) : project + "/" + std::string(name);
            info.detail = to_display_path(parent);
            info.modified = s.mtime;
            out.push_back(std::move(info));
            continue;
        }
        if (contains(claimed, name)) continue;
        if (depth + 1 > def.max_depth) continue;
        // Without a status query the owner is unknown: try the access-time flag and let the
        // open fall back when it is refused.
        if (!stack.push(r.fd(), e.name, s.ok ? noatime.worth_trying(s) : true)) continue;
        cut.push_back(dir.size());
        if (dir.empty() || dir.back() != '/') dir += '/';
        dir += name;
    }
}

}  // namespace

std::vector<ScannedInfo> list(const CategoryDef& def, const std::atomic<bool>* cancel) {
    std::vector<ScannedInfo> out;
    try {
        switch (def.listing) {
            case ListingKind::ChildDirectories:
                children(def, true, out, cancel);
                break;
            case ListingKind::ChildItems:
                children(def, false, out, cancel);
                break;
            case ListingKind::SelfFolder:
                self_folder(def, out);
                break;
            case ListingKind::Recursive:
                recursive_find(to_scan_path(def.path), def, out, cancel);
                break;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory while collecting: the items found so far, as after a cancellation.
    }
    return out;
}

// [SECTION] guarded forms

std::vector<ScannedInfo> list_guarded(const CategoryDef& def, double timeout_seconds,
                                      CancelFlag cancel) {
    return with_deadline(timeout_seconds, std::vector<ScannedInfo>{},
                         [def, cancel = std::move(cancel)] { return list(def, cancel.get()); });
}

Measure measure_guarded(const std::string& path, double timeout_seconds, CancelFlag cancel) {
    return with_deadline(timeout_seconds, Measure{}, [path, cancel = std::move(cancel)] {
        return measure(path, cancel.get());
    });
}

int64_t size_guarded(const std::string& path, double timeout_seconds, CancelFlag cancel) {
    return measure_guarded(path, timeout_seconds, std::move(cancel)).bytes;
}

}  // namespace scanner
