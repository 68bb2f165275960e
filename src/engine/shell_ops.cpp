#include "shell_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "deletion_guard.h"
#include "i18n.h"
#include "mounts.h"
#include "paths.h"
#include "strutil.h"
#include "sys_util.h"
#include "threads.h"
#include "unique_fd.h"
#include "walk.h"

namespace shell_ops {

namespace {

constexpr const char kReadOnly[] = "Read-only location";
constexpr const char kNoAccess[] = "No access from inside this app";
constexpr const char kNotDeleted[] = "The item could not be deleted";
constexpr const char kNoAnswer[] = "The folder did not answer in time";

std::function<void(int, const std::string&)>& after_status_hook() {
    static std::function<void(int, const std::string&)> hook;
    return hook;
}

void after_status(int dir_fd, const std::string& name) {
    if (after_status_hook()) after_status_hook()(dir_fd, name);
}

// True when the entry is gone: removed now, or already missing.
bool unlink_at(int dir_fd, const std::string& name, int flags) {
    const int rc = sys::retry_eintr([&] { return ::unlinkat(dir_fd, name.c_str(), flags); });
    return rc == 0 || errno == ENOENT;
}

// What the walk knows of an entry: its kind, identity and mount.
struct Node {
    mode_t mode = 0;
    scanner::FolderId id;  // device, inode and mount
    bool mount_root = false;
};

// A status query that never follows a symbolic link nor triggers an automount. `err` holds
// errno when it fails.
bool query(int dir_fd, const char* name, int flags, Node& out, int& err) {
    struct statx stx;
    const int rc = sys::retry_eintr([&] {
        return ::statx(dir_fd, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                       STATX_TYPE | STATX_INO | STATX_MNT_ID, &stx);
    });
    if (rc != 0) {
        err = errno;
        return false;
    }
    out.mode = stx.stx_mode;
    out.id.dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    out.id.ino = stx.stx_ino;
    out.id.has_mnt_id = (stx.stx_mask & STATX_MNT_ID) != 0;
    out.id.mnt_id = stx.stx_mnt_id;
    out.mount_root = (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                     (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return true;
}

bool query_fd(int fd, Node& out) {
    int err = 0;
    return query(fd, "", AT_EMPTY_PATH, out, err);
}

// A bind mount of the same disk keeps st_dev; only the mount id or the mount-root mark shows it.
bool is_other_mount(const Node& entry, const Node& dir) {
    if (entry.mount_root) return true;
    if (entry.id.has_mnt_id && dir.id.has_mnt_id && entry.id.mnt_id != dir.id.mnt_id) return true;
    // Files on some overlay set-ups report the device of the layer beneath, so only folders are
    // judged by their device; a file cannot be entered, and one that is mounted on will not unlink.
    return S_ISDIR(entry.mode) && entry.id.dev != dir.id.dev;
}

// What the waiting caller and an item's deleting thread share: the steps taken, so that a walk
// that goes on is not mistaken for one that hangs, and the word to stop once it is given up.
struct Watch {
    std::atomic<uint64_t> steps{0};
    std::atomic<bool> abandoned{false};
};

// Removes one entry and everything below it, bottom-up, through the walk's chain of folders
// (scanner::DirStack), so that the depth of the tree costs neither stack nor more than
// scanner::kMaxOpenLevels descriptors.
//
// | event                    | descriptors                                                  |
// |--------------------------|--------------------------------------------------------------|
// | a directory is entered   | its own is opened and checked; past the bound the oldest     |
// |                          | level is parked; its entries are read into memory at once    |
// | a directory is finished  | closed, the level above reopened through ".." when parked,   |
// |                          | then the directory is removed through the level above        |
// | ".." is not that level   | the walk stops and leaves all that is left in place          |
class Remover {
  public:
    // `parent_path` is where the folder of `parent_fd` lies, to look entries up in the mount
    // table; `watch` counts the steps and says when to give up.
    Remover(int parent_fd, std::string parent_path, Watch& watch)
        : m_parent_fd(parent_fd), m_parent_path(std::move(parent_path)), m_watch(watch) {}

    // Removes `name` of the parent folder with all below it; false when anything stays. May throw
    // std::bad_alloc.
    bool run(const std::string& name) {
        Node parent;
        if (!query_fd(m_parent_fd, parent)) return false;
        switch (visit(m_parent_fd, parent, m_parent_path, name)) {
            case Step::Gone:
                return true;
            case Step::Failed:
                return false;
            case Step::Entered:
                break;
        }
        scanner::DirReader::Entry e;
        while (!m_stack.empty()) {
            if (m_stack.top().next(e)) {
                const size_t top = m_levels.size() - 1;
                const Node node = m_levels[top].node;
                const std::string path = m_levels[top].path;
                if (visit(m_stack.top().fd(), node, path, e.name) == Step::Failed) {
                    m_levels[top].failed = true;
                }
                continue;
            }
            if (!finish_top()) return false;
        }
        return m_item_removed;
    }

  private:
    enum class Step { Gone, Failed, Entered };

    // What the walk keeps of each folder of the chain beside its reader.
    struct Level {
        std::string path;     // where the directory lies, from the item's folder on
        std::string name;     // the entry name in the level above
        Node node;            // identity and mount of this directory, for its entries' checks
        bool failed = false;  // something below stays in place
    };

    // Handles one entry of an open directory: removes what is not a directory, enters a
    // directory by pushing its level. A mount is never entered nor removed. Once the caller has
    // given the item up, nothing more is touched.
    Step visit(int dir_fd, const Node& dir, const std::string& dir_path, const std::string& name) {
        if (m_watch.abandoned.load()) return Step::Failed;
        m_watch.steps.fetch_add(1);
        // A mount point the table knows is left without a status query: a file system that
        // stopped answering would hold the first one for ever.
        const std::string path = su::join_path(dir_path, name);
        if (!dir_path.empty() && mounts::is_point(path)) return Step::Failed;
        Node node;
        int err = 0;
        const bool found = query(dir_fd, name.c_str(), 0, node, err);
        after_status(dir_fd, name);
        if (!found) return err == ENOENT ? Step::Gone : Step::Failed;
        if (is_other_mount(node, dir)) return Step::Failed;
        if (!S_ISDIR(node.mode)) return unlink_at(dir_fd, name, 0) ? Step::Gone : Step::Failed;

        UniqueFd fd(
            openat_retry(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) return Step::Failed;
        // A folder renamed into the place of the one just queried is not the one to empty.
        Node opened;
        if (!query_fd(fd.get(), opened) || !opened.id.same_as(node.id)) return Step::Failed;
        if (!m_stack.adopt(std::move(fd), 0)) return Step::Failed;
        m_levels.push_back({dir_path.empty() ? std::string() : path, name, opened, false});
        // Removals must not disturb the reading, so each folder is read whole before the first.
        if (!m_stack.load_top()) {
            m_levels.pop_back();
            m_stack.pop();
            return Step::Failed;
        }
        return Step::Entered;
    }

    // Pops the finished top level and removes its directory when nothing below it stayed.
    // False when the walk must stop because the level above is no longer where it was.
    bool finish_top() {
        const Level done = std::move(m_levels.back());
        m_levels.pop_back();
        m_stack.pop();
        if (m_levels.empty()) {
            m_item_removed = !done.failed && unlink_at(m_parent_fd, done.name, AT_REMOVEDIR);
            return true;
        }
        // The stack closes every level when ".." of the finished folder is not the parked one.
        if (m_stack.empty()) return false;
        if (done.failed || !unlink_at(m_stack.top().fd(), done.name, AT_REMOVEDIR)) {
            m_levels.back().failed = true;
        }
        return true;
    }

    int m_parent_fd;
    std::string m_parent_path;  // empty when unknown: then the table is not consulted
    Watch& m_watch;
    scanner::DirStack m_stack;    // the folders entered, the item's own first
    std::vector<Level> m_levels;  // one per level of m_stack
    bool m_item_removed = false;
};

bool remove_recursive(int parent_fd, const std::string& parent_path, const std::string& name,
                      Watch& watch) {
    try {
        Remover remover(parent_fd, parent_path, watch);
        return remover.run(name);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Deletes one path; null when it is gone, else the reason key of the failure.
const char* delete_one(const std::string& p, Watch& watch) {
    deletion_guard::Folder folder;
    if (const char* reason = deletion_guard::locate(p, folder)) return reason;
    watch.steps.fetch_add(1);
    if (!is_writable_location(p)) return kReadOnly;
    const std::string parent = su::parent_of(p);
    const std::string name = su::basename_of(p);
    // "." and ".." name no entry of the folder: removing them would empty the folder itself or
    // the one above it.
    if (parent.empty() || name.empty() || name == "." || name == "..") return kNotDeleted;
    // Every call below would see the path only up to a NUL, somewhere the guard never judged.
    if (p.find('\0') != std::string::npos) return kNotDeleted;
    after_status(AT_FDCWD, parent);

    UniqueFd dir(
        openat_retry(AT_FDCWD, to_scan_path(parent).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return kNoAccess;
    // The folder opened must be the one the guard judged: a component swapped for a link or
    // another folder since then would start the walk somewhere else.
    struct stat st;
    if (!folder.found || scanner::fstat_retry(dir.get(), &st) != 0 || st.st_dev != folder.dev ||
        st.st_ino != folder.ino) {
        return kNotDeleted;
    }
    const bool ok = remove_recursive(dir.get(), folder.path, name, watch);
    dir.reset();
    if (ok && !scanner::stat_at(AT_FDCWD, p.c_str()).ok) return nullptr;
    return kNotDeleted;
}

// delete_one on a thread of its own, waited for while it makes progress (see
// delete_permanently). The thread co-owns what it shares with the caller, so one left behind
// never touches freed memory.
const char* delete_watched(const std::string& p, double deadline_seconds) {
    struct Shared {
        Watch watch;
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        const char* reason = nullptr;
    };
    auto shared = std::make_shared<Shared>();
    std::thread thread;
    const bool started = sys::start_thread(thread, [shared, p] {
        const char* reason = delete_one(p, shared->watch);
        {
            std::lock_guard<std::mutex> lock(shared->m);
            shared->reason = reason;
            shared->done = true;
        }
        shared->cv.notify_one();
    });
    if (!started) return kNotDeleted;
    thread.detach();
    const auto slice = std::chrono::milliseconds(
        static_cast<int64_t>(deadline_seconds > 0 ? deadline_seconds * 1000.0 : 0));
    std::unique_lock<std::mutex> lock(shared->m);
    uint64_t seen = shared->watch.steps.load();
    while (!shared->cv.wait_for(lock, slice, [&] { return shared->done; })) {
        const uint64_t now = shared->watch.steps.load();
        if (now == seen) {
            shared->watch.abandoned.store(true);
            return kNoAnswer;
        }
        seen = now;
    }
    return shared->reason;
}

}  // namespace

DeleteResult delete_permanently(const std::vector<std::string>& paths,
                                const std::function<void()>& done, const DeleteLimits& limits) {
    DeleteResult result;
    bool stopped = false;
    for (const std::string& p : paths) {
        const char* reason = stopped ? kNoAnswer : delete_watched(p, limits.item_deadline);
        if (reason == kNoAnswer && limits.stop_after_stall && limits.stop_after_stall->load()) {
            stopped = true;
        }
        if (done) done();
        if (!reason) {
            result.deleted.push_back(p);
            continue;
        }
        std::string text = I18n::instance().tr(reason);
        ++result.failed_count;
        result.failed.push_back(p);
        if (result.error.empty()) result.error = text;
        result.failed_reasons.push_back(std::move(text));
    }
    return result;
}

namespace test_hooks {

void set_after_status(std::function<void(int dir_fd, const std::string& name)> hook) {
    after_status_hook() = std::move(hook);
}

}  // namespace test_hooks

}  // namespace shell_ops
