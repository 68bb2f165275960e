// Listing: the items of a category, found by the category's ListingKind.
//
// Sections: listing · guarded form · keep markers.

#include "listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <unordered_set>

#include "deadline.h"
#include "paths.h"
#include "strutil.h"
#include "sys_util.h"
#include "unique_fd.h"
#include "walk.h"

namespace scanner {

// [SECTION] listing

namespace {

// The six folders the recursive search never enters, at any depth.
constexpr std::string_view kAlwaysSkip[] = {".git",   ".svn",   ".hg",
                                            ".cache", ".Trash", ".terraform"};

template <typename Names>
bool contains(const Names& names, std::string_view name) {
    for (const auto& n : names) {
        if (n == name) return true;
    }
    return false;
}

// The entries directly inside the category's folder, or with `dirs_only` its directories. In a
// ChildSubfolders category each directory stands for the folder def.subfolder inside it, named by
// the directory: a directory without that folder, or where it is a link, gives no item.
void children(const CategoryDef& def, bool dirs_only, std::vector<ScannedInfo>& out,
              const std::atomic<bool>* cancel) {
    const bool inner = def.listing == ListingKind::ChildSubfolders;
    const std::string base = to_scan_path(def.path);
    DirReader r;
    // The folder's owner is not known without a query; the flag is tried and may fall back.
    if (!r.open_at(AT_FDCWD, base.c_str(), true, LastLink::Follow)) return;
    DirReader::Entry e;
    const size_t first = out.size();
    bool marked = false;
    while (!cancelled(cancel) && r.next(e)) {
        // The folder's own keep marker is seen on the way, so it costs no query of its own.
        if (std::string_view(e.name) == kKeepMarker && e.type != DT_DIR) marked = true;
        if (e.name[0] == '.') continue;
        // The folder's own word saves a status query for entries that cannot qualify.
        if (e.type == DT_LNK) continue;
        if (dirs_only && e.type != DT_DIR && e.type != DT_UNKNOWN) continue;
        Stat s = stat_at(r.fd(), e.name);
        if (!s.ok || s.is_link || (dirs_only && !s.is_dir)) continue;
        std::string child = su::join_path(base, e.name);
        if (inner) {
            child = su::join_path(child, def.subfolder);
            s = lstat_of(child);
            if (!s.ok || s.is_link || !s.is_dir) continue;
        }
        ScannedInfo info;
        info.path = to_display_path(child);
        info.name = e.name;
        info.detail = info.path;
        info.modified = s.mtime;
        out.push_back(std::move(info));
    }
    // The folders between the category's folder and a subfolder's item were not read.
    const std::string base_display = to_display_path(base);
    for (size_t k = first; k < out.size(); ++k) {
        if (marked) out[k].keep_marker = base_display;
        if (!inner) out[k].read_from = base_display;
    }
}

void self_folder(const CategoryDef& def, std::vector<ScannedInfo>& out) {
    const Stat s = lstat_of(to_scan_path(def.path));
    if (s.ok && s.is_dir) out.push_back({def.path, su::basename_of(def.path), def.path, s.mtime});
}

// `path` is `dir` or lies below it, by whole components.
bool same_or_inside(std::string_view path, std::string_view dir) {
    if (dir.empty() || !su::starts_with(path, dir)) return false;
    return path.size() == dir.size() || dir.back() == '/' || path[dir.size()] == '/';
}

// What a tagged category's search leaves alone: the folders of the other categories, as scan
// paths. `on` only for a tagged category.
struct TagRules {
    bool on = false;
    std::vector<std::string> covered;

    // The folder is another category's, or lies inside one: neither an item nor searched.
    bool off_limits(std::string_view path) const {
        for (const std::string& c : covered) {
            if (same_or_inside(path, c)) return true;
        }
        return false;
    }

    // Another category's folder lies inside this one: listing it would offer that one twice.
    bool holds_covered(std::string_view path) const {
        for (const std::string& c : covered) {
            if (same_or_inside(c, path)) return true;
        }
        return false;
    }
};

TagRules tag_rules(const CategoryDef& def) {
    TagRules t;
    t.on = def.tagged;
    if (!t.on) return t;
    for (const std::string& c : def.covered) {
        if (!c.empty()) t.covered.push_back(to_scan_path(c));
    }
    return t;
}

// The item of a tagged folder.
ScannedInfo tagged_item(const std::string& path, time_t mtime) {
    ScannedInfo info;
    info.path = to_display_path(path);
    const std::string parent = su::parent_of(path);
    const std::string project = su::basename_of(parent);
    const std::string name = su::basename_of(path);
    info.name = project.empty() ? name : project + "/" + name;
    info.detail = to_display_path(parent);
    info.modified = mtime;
    return info;
}

// The folder just pushed on `stack` (at `dir`) is an item when it holds a cache tag and no other
// category's folder: it is listed and left again at once, for nothing inside it is searched.
bool take_if_tagged(const TagRules& tags, DirStack& stack, std::string& dir,
                    std::vector<size_t>& cut, std::vector<ScannedInfo>& out) {
    if (!has_cache_tag(stack.top().fd()) || tags.holds_covered(dir)) return false;
    struct stat st {};
    const time_t mtime = ::fstat(stack.top().fd(), &st) == 0 ? st.st_mtime : 0;
    out.push_back(tagged_item(dir, mtime));
    stack.pop();
    dir.resize(cut.back());
    cut.pop_back();
    return true;
}

// The tagged direct children of def.tagged_children_of that no other category covers and the
// search below the projects folder has not listed.
void tagged_children(const CategoryDef& def, const TagRules& tags, std::vector<ScannedInfo>& out,
                     const std::atomic<bool>* cancel) {
    if (def.tagged_children_of.empty()) return;
    const std::string base = to_scan_path(def.tagged_children_of);
    DirReader r;
    if (!r.open_at(AT_FDCWD, base.c_str(), true, LastLink::Follow)) return;
    DirReader::Entry e;
    while (!cancelled(cancel) && r.next(e)) {
        if (e.type != DT_DIR && e.type != DT_UNKNOWN) continue;
        const std::string child = su::join_path(base, e.name);
        if (tags.off_limits(child) || tags.holds_covered(child)) continue;
        UniqueFd fd(openat_retry(r.fd(), e.name,
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!fd || !has_cache_tag(fd.get())) continue;
        // A cache home inside the projects folder has had its folders searched already.
        ScannedInfo info = tagged_item(child, 0);
        bool listed = false;
        for (const ScannedInfo& o : out)
            listed = listed || o.path == info.path;
        if (listed) continue;
        struct stat st {};
        info.modified = ::fstat(fd.get(), &st) == 0 ? st.st_mtime : 0;
        out.push_back(std::move(info));
    }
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
    const TagRules tags = tag_rules(def);

    DirStack stack;
    if (!stack.push(AT_FDCWD, root.c_str(), true, LastLink::Follow)) return;
    // The scan path of the folder on top of the stack; each level remembers where its name began.
    std::string dir = root;
    std::vector<size_t> cut;
    // The folders read that hold a keep marker (scan paths): a folder's marker may come after its
    // matches in the read order, so the items learn of them once the walk is over.
    std::unordered_set<std::string> marked;
    const size_t first = out.size();
    DirReader::Entry e;
    while (!stack.empty()) {
        if (cancelled(cancel)) break;
        DirReader& r = stack.top();
        if (!r.next(e)) {
            stack.pop();
            if (!cut.empty()) {
                dir.resize(cut.back());
                cut.pop_back();
            }
            continue;
        }
        if (std::string_view(e.name) == kKeepMarker) {
            // A root given with a trailing "/" is noted as its parent_of form is.
            if (e.type != DT_DIR)
                marked.insert(dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1)
                                                                  : dir);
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
            const std::string child = su::join_path(dir, name);
            const std::string parent = su::parent_of(child);
            const std::string project = su::basename_of(parent);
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
        if (tags.on && tags.off_limits(su::join_path(dir, name))) continue;
        // Without a status query the owner is unknown: try the access-time flag and let the
        // open fall back when it is refused.
        if (!stack.push(r.fd(), e.name, s.ok ? noatime.worth_trying(s) : true)) continue;
        cut.push_back(dir.size());
        dir = su::join_path(dir, name);
        if (tags.on && take_if_tagged(tags, stack, dir, cut, out)) continue;
    }
    // Every folder from the root down to a match's parent was read on the way to it.
    const std::string root_display = to_display_path(root);
    for (size_t k = first; k < out.size(); ++k) {
        out[k].read_from = root_display;
        if (marked.empty()) continue;
        for (std::string up = su::parent_of(to_scan_path(out[k].path));; up = su::parent_of(up)) {
            if (marked.count(up) > 0) {
                out[k].keep_marker = to_display_path(up);
                break;
            }
            if (up.size() <= root.size() || up == "/") break;
        }
    }
}

}  // namespace

bool has_cache_tag(int dir_fd) {
    static constexpr char kSignature[] = "Signature: 8a477f597d28d172789f06886806bc55";
    constexpr size_t kLength = sizeof kSignature - 1;
    // Not blocking, so that a pipe of that name cannot hold the walk; it is refused below.
    UniqueFd fd(openat_retry(dir_fd, "CACHEDIR.TAG",
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    char head[kLength];
    size_t got = 0;
    while (got < kLength) {
        const ssize_t n =
            sys::retry_eintr([&] { return ::read(fd.get(), head + got, kLength - got); });
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return std::memcmp(head, kSignature, kLength) == 0;
}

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
            case ListingKind::ChildSubfolders:
                children(def, true, out, cancel);
                break;
            case ListingKind::SelfFolder:
                self_folder(def, out);
                break;
            case ListingKind::Recursive:
                recursive_find(to_scan_path(def.path), def, out, cancel);
                if (def.tagged) tagged_children(def, tag_rules(def), out, cancel);
                break;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory while collecting: the items found so far, as after a cancellation.
    }
    return out;
}

// [SECTION] guarded form

std::vector<ScannedInfo> list_guarded(const CategoryDef& def, double timeout_seconds,
                                      CancelFlag cancel, bool* started) {
    return with_deadline(
        timeout_seconds, std::vector<ScannedInfo>{},
        [def, cancel] { return list(def, cancel.get()); }, started, cancel.get());
}

// [SECTION] keep markers

namespace {

// The path without trailing slashes, "/" itself aside.
std::string trimmed(std::string p) {
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// Whether `path` is `folder` or lies below it; both trimmed.
bool at_or_below(const std::string& folder, const std::string& path) {
    if (folder.empty() || path.size() < folder.size()) return false;
    if (path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

}  // namespace

bool MarkerCache::holds(const std::string& folder) {
    const auto known = m_known.find(folder);
    if (known != m_known.end()) return known->second;
    const Stat s = lstat_of(su::join_path(to_scan_path(folder), kKeepMarker));
    const bool found = s.ok && !s.is_dir;
    m_known.emplace(folder, found);
    return found;
}

std::string marker_for(const std::string& path, MarkerCache& cache, const std::string& read_from) {
    const std::string item = trimmed(path);
    if (item.empty() || item[0] != '/') return {};
    if (cache.holds(item)) return item;
    const std::string home = trimmed(real_home());
    if (home.empty() || home == item || !at_or_below(home, item)) return {};
    const std::string read = trimmed(read_from);
    for (std::string up = su::parent_of(item); at_or_below(home, up); up = su::parent_of(up)) {
        if (!at_or_below(read, up) && cache.holds(up)) return up;
        if (up == home) break;
    }
    return {};
}

void find_markers(std::vector<ScannedInfo>& infos, MarkerCache& cache) {
    for (ScannedInfo& info : infos) {
        if (info.keep_marker.empty())
            info.keep_marker = marker_for(info.path, cache, info.read_from);
    }
}

}  // namespace scanner
