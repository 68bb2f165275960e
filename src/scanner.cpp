// Measuring and listing. Every walk reads directories through their descriptors (openat,
// getdents64, fstatat on the open folder), so no path is built per entry, entries whose full
// path exceeds PATH_MAX are reached, and a folder swapped for a symbolic link mid-walk is not
// followed. Walks keep an explicit chain of folders instead of recursing, so a deep tree costs
// heap, not thread stack, and at most kMaxOpenLevels descriptors per walking thread: below that
// the oldest folders of the chain are closed and reopened through ".." on the way back.
//
// Sections: system calls · directory reading and the chain of folders · status queries ·
// measurement (with its helper threads) · listing · guarded forms.

#include "scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <string_view>

#include "paths.h"
#include "strutil.h"
#include "sys_util.h"
#include "unique_fd.h"

namespace scanner {

namespace {

// [SECTION] system calls

// getdents64, repeated while a signal interrupts it: the bytes read, 0 at the end of the folder,
// or -1 with errno.
ssize_t getdents_retry(int fd, char* buf, size_t size) {
    return sys::retry_eintr([&] { return ::getdents64(fd, buf, size); });
}

// fstatat, repeated while a signal interrupts it: 0, or -1 with errno.
int fstatat_retry(int dir_fd, const char* name, struct stat* st, int flags) {
    return sys::retry_eintr([&] { return ::fstatat(dir_fd, name, st, flags); });
}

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

// [SECTION] directory reading and the chain of folders

// One open folder and the entries read from it but not yet handed out. A reader can also be
// parked: what is left of the folder is then held in memory and the descriptor closed, so that a
// deep walk can come back to the folder without keeping it open meanwhile.
class DirReader {
  public:
    struct Entry {
        const char* name;
        unsigned char type;  // DT_* from the folder itself; DT_UNKNOWN when it does not say
    };
    using Buffer = std::unique_ptr<char[]>;

    bool open_at(int parent, const char* name, bool try_noatime, LastLink last = LastLink::Refuse) {
        return adopt(open_dir_at(parent, name, try_noatime, last));
    }

    // Reads the folder `fd`, which another reader may have opened, from its first entry. False
    // when `fd` is not open or no buffer can be had; the descriptor is closed then.
    bool adopt(UniqueFd fd) {
        close();
        m_fd = std::move(fd);
        if (!m_fd) return false;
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
    // folder then counts as read up to there). Entry names stay valid until the reader is closed
    // or reads on; they lie on the heap, so moving the reader does not move them.
    bool next(Entry& out) {
        if (m_parked) return next_parked(out);
        for (;;) {
            if (m_pos >= m_len) {
                if (m_end || !fill()) return false;
            }
            const auto* d = reinterpret_cast<const struct dirent64*>(m_buf.get() + m_pos);
            m_pos += d->d_reclen;
            if (is_dot_or_dotdot(d->d_name)) continue;
            out = {d->d_name, d->d_type};
            return true;
        }
    }

    // Reads every entry not yet handed out into memory, closes the folder and gives up the
    // buffer. A read error ends the folder there, as it does in next(). A reader parked before,
    // and resumed since, keeps the entries it still holds. May throw std::bad_alloc; the reader
    // is then closed without its rest.
    Buffer park() {
        if (m_parked) {
            m_fd.reset();
            return std::move(m_buf);
        }
        std::vector<char> rest;
        try {
            for (;;) {
                while (m_pos < m_len) {
                    const auto* d = reinterpret_cast<const struct dirent64*>(m_buf.get() + m_pos);
                    m_pos += d->d_reclen;
                    if (is_dot_or_dotdot(d->d_name)) continue;
                    rest.push_back(static_cast<char>(d->d_type));
                    rest.insert(rest.end(), d->d_name, d->d_name + std::strlen(d->d_name) + 1);
                }
                if (m_end || !fill()) break;
            }
        } catch (const std::bad_alloc&) {
            close();
            throw;
        }
        m_fd.reset();
        m_pos = m_len = 0;
        m_rest = std::move(rest);
        m_rest_pos = 0;
        m_parked = true;
        return std::move(m_buf);
    }

    // Gives a parked reader its folder again, through `fd`; next() goes on where park() stopped
    // and needs no buffer.
    void resume(UniqueFd fd) { m_fd = std::move(fd); }

    // Closes the folder and forgets its entries. The buffer stays, for the next folder.
    void close() {
        m_fd.reset();
        m_pos = m_len = 0;
        m_end = m_parked = false;
        m_rest = std::vector<char>();
        m_rest_pos = 0;
    }

    bool has_buffer() const { return m_buf != nullptr; }
    Buffer take_buffer() { return std::move(m_buf); }
    void give_buffer(Buffer buf) { m_buf = std::move(buf); }

  private:
    static constexpr size_t kBufSize = 32 * 1024;

    static bool is_dot_or_dotdot(const char* n) {
        return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
    }

    // Reads the next batch of entries; false (and the folder ended) at the end or on an error.
    bool fill() {
        const ssize_t n = getdents_retry(m_fd.get(), m_buf.get(), kBufSize);
        if (n <= 0) {
            m_end = true;
            return false;
        }
        m_len = static_cast<size_t>(n);
        m_pos = 0;
        return true;
    }

    // Each parked entry is its type byte followed by its name and a NUL.
    bool next_parked(Entry& out) {
        if (m_rest_pos >= m_rest.size()) return false;
        const char* e = m_rest.data() + m_rest_pos;
        out = {e + 1, static_cast<unsigned char>(e[0])};
        m_rest_pos += 2 + std::strlen(e + 1);
        return true;
    }

    UniqueFd m_fd;
    Buffer m_buf;
    size_t m_pos = 0;
    size_t m_len = 0;
    bool m_end = false;  // the folder has no more entries to read
    bool m_parked = false;
    std::vector<char> m_rest;  // while parked and after: the entries left when it was parked
    size_t m_rest_pos = 0;
};

// The chain of folders a walk is in, root first, each level read through a DirReader. Only the
// newest kMaxOpenLevels levels hold a descriptor:
//
// | event                          | descriptors                                               |
// |--------------------------------|-----------------------------------------------------------|
// | a folder is entered            | its own is opened; at the bound the oldest open level is  |
// |                                | parked first: its unread entries kept, its (dev, ino)     |
// |                                | recorded, its descriptor closed                           |
// | a folder is finished           | closed; a parked level above it reopens through ".." of   |
// |                                | the finished folder, opened while that is still open      |
// | ".." is not the parked folder  | every level is closed: the walk ends with what it counted |
//
// So a walk holds at most kMaxOpenLevels descriptors, and one buffer for each. Remembering the
// unread entries, not a read offset, is what lets a reopened folder go on where it stopped: the
// offsets getdents64 hands out are the file system's own cookies, and not every file system
// promises that a cookie from one open means the same place in the next.
class DirStack {
  public:
    // Opens the folder `name` (relative to `parent`, or a path with AT_FDCWD) as the next level.
    // False when it cannot be opened, including when no descriptor is left; the walk then treats
    // the folder as unreadable. May throw std::bad_alloc.
    bool push(int parent, const char* name, bool try_noatime, LastLink last = LastLink::Refuse) {
        Level& l = make_room();
        if (!l.reader.open_at(parent, name, try_noatime, last)) return false;
        ++m_depth;
        return true;
    }
    // The open folder `fd` as the next level; false (and `fd` closed) when no buffer can be had.
    // May throw std::bad_alloc.
    bool adopt(UniqueFd fd) {
        Level& l = make_room();
        if (!l.reader.adopt(std::move(fd))) return false;
        ++m_depth;
        return true;
    }
    // Closes the top level, bringing back the level above it when that was parked. When it
    // cannot be brought back, every level is closed and the stack is empty.
    void pop();
    // Closes every level; the buffers stay.
    void clear() {
        while (m_depth > 0)
            close_level(m_levels[--m_depth]);
        m_first_open = 0;
    }
    bool empty() const { return m_depth == 0; }
    int depth() const { return m_depth; }  // levels in the chain; the top lies depth - 1 below
    // The folder read last. The reference stays valid while levels are added (a deque).
    DirReader& top() { return m_levels[m_depth - 1].reader; }

  private:
    // Parking the oldest open level never touches the top one, whose entry is being entered.
    static_assert(kMaxOpenLevels >= 2);

    struct Level {
        DirReader reader;
        bool identified = false;  // dev and ino were recorded when the level was parked
        dev_t dev = 0;
        ino_t ino = 0;
    };

    // The level for the next push, with a buffer: parks the oldest open level first when the
    // bound is reached.
    Level& make_room() {
        if (m_depth - m_first_open >= kMaxOpenLevels) park(m_levels[m_first_open++]);
        if (static_cast<size_t>(m_depth) == m_levels.size()) m_levels.emplace_back();
        Level& l = m_levels[m_depth];
        if (!l.reader.has_buffer() && !m_spare.empty()) {
            l.reader.give_buffer(std::move(m_spare.back()));
            m_spare.pop_back();
        }
        return l;
    }

    void park(Level& l) {
        struct stat st {};
        l.identified = fstatat_retry(l.reader.fd(), "", &st, AT_EMPTY_PATH) == 0;
        l.dev = st.st_dev;
        l.ino = st.st_ino;
        keep_buffer(l.reader.park());
    }

    void close_level(Level& l) {
        l.reader.close();
        keep_buffer(l.reader.take_buffer());
    }

    void keep_buffer(DirReader::Buffer buf) {
        if (buf) m_spare.push_back(std::move(buf));
    }

    std::deque<Level> m_levels;  // reused as the walk goes up and down
    int m_depth = 0;
    int m_first_open = 0;  // levels above this index are parked
    std::vector<DirReader::Buffer> m_spare;
};

void DirStack::pop() {
    const int t = m_depth - 1;
    if (t > 0 && t == m_first_open) {
        // The level above is parked: reopen it from the finished folder, which is still open, and
        // make sure it is the folder that was parked. A folder of the chain moved elsewhere since
        // would otherwise make the walk read a place that is not below the measured path.
        Level& above = m_levels[t - 1];
        UniqueFd up(openat_retry(top().fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st;
        if (!up || !above.identified || fstatat_retry(up.get(), "", &st, AT_EMPTY_PATH) != 0 ||
            st.st_dev != above.dev || st.st_ino != above.ino) {
            clear();
            return;
        }
        above.reader.resume(std::move(up));
        --m_first_open;
    }
    close_level(m_levels[--m_depth]);
}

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
    Stat s;
    if (fstatat_retry(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return s;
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
//
// A measurement is walked by its calling thread alone until that thread has met kSplitAfter
// entries. From then on every walker of the measurement hands the sub-folders it meets to a
// short queue while the queue has room, and helper threads, started on demand within a
// process-wide budget, take folders from it and walk them the same way. Each walker keeps its
// own totals; only multi-link files meet, in the one LinkSet of the measurement. A handed-over
// folder starts a chain of its own in the walker that takes it: the bound on open levels is per
// walker and the walk has no depth limit, so who walks what never changes the result.
//
// The calling thread's course:
//   walks alone        until kSplitAfter entries, and again for as long after an offer that
//                      found no helper to be had
//   hands over         sub-folders while the queue has room; an offer may start a helper
//   takes from queue   once its own walk is done, like the helpers, until the queue is empty
//                      and no walker is inside a folder
//   joins              every helper it started, and adds their totals
//
// Descriptors per measurement, whatever the depth of the tree: at most (1 + kMaxHelpers) walkers
// with up to kMaxOpenLevels levels each (and one more while a walker hands a folder over or
// climbs back to a parked level), plus kQueueSize queued folders.

namespace {

constexpr int kMaxHelpers = 7;         // helper threads of one measurement
constexpr size_t kQueueSize = 8;       // folders waiting for a walker, each one descriptor
constexpr int64_t kSplitAfter = 1000;  // entries the calling thread walks before asking for help

int default_helper_limit() {
    // The processors this process may run on, which a container or `taskset` may narrow.
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 0;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(0, n - 1);
}

// The helper threads of all measurements together, so that six measurements at once do not
// start six times as many threads as there are processors.
struct HelperBudget {
    std::atomic<int> limit{default_helper_limit()};
    std::atomic<int> running{0};
    std::atomic<uint64_t> started{0};

    bool acquire() {
        int n = running.load(std::memory_order_relaxed);
        do {
            if (n >= limit.load(std::memory_order_relaxed)) return false;
        } while (!running.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
        return true;
    }
    void release() { running.fetch_sub(1, std::memory_order_relaxed); }
};

HelperBudget& helper_budget() {
    static HelperBudget budget;
    return budget;
}

struct Totals {
    int64_t bytes = 0;
    time_t newest = 0;

    void add(const Totals& o) {
        bytes += o.bytes;
        if (o.newest > newest) newest = o.newest;
    }
};

class Walker;

// What the walkers of one measurement share. It lives on the stack of measure(), which joins
// every helper before it goes.
class Measurement {
  public:
    explicit Measurement(const std::atomic<bool>* cancel) : cancel(cancel) {}
    Measurement(const Measurement&) = delete;
    Measurement& operator=(const Measurement&) = delete;

    // True the first time this measurement meets the file (dev, ino). May throw std::bad_alloc.
    bool first_link(dev_t dev, ino_t ino) {
        std::lock_guard<std::mutex> lock(m_links_mutex);
        return m_links.first_time(dev, ino);
    }

    // Whether the queue may have room; a hint read without the lock.
    bool queue_has_room() const { return m_queued.load(std::memory_order_relaxed) < kQueueSize; }

    enum class Offer {
        Queued,  // another walker will read the folder
        Full,    // the queue had no room after all; `folder` stays with the caller
        Alone,   // no helper runs or could be started; `folder` stays with the caller
    };
    // Queues the open folder `folder`, none of whose entries is read yet and whose own blocks
    // and time are counted, for another walker; starts a helper when none is idle.
    Offer offer(UniqueFd& folder);

    // The calling thread, once its own walk is done: walks queued folders with `w` until none is
    // left and none can come, joins the helpers and adds their totals to `out`.
    void finish(Walker& w, Totals& out);

    const std::atomic<bool>* const cancel;
    const NoatimePolicy noatime;

  private:
    void start_helper();
    void helper_main() noexcept;
    // Takes queued folders until the measurement is done. The walker counts as idle on entry.
    void work(Walker& w);

    std::mutex m_mutex;  // guards everything below, down to m_totals
    std::condition_variable m_cv;
    std::array<UniqueFd, kQueueSize> m_queue;
    size_t m_head = 0;
    size_t m_count = 0;
    std::atomic<size_t> m_queued{0};  // m_count, for lock-free peeks
    int m_busy = 1;                   // walkers inside a folder; the caller from the start
    int m_idle = 0;                   // walkers between folders: starting, waiting or done
    bool m_no_more_helpers = false;   // a thread could not be started
    std::array<std::thread, kMaxHelpers> m_helpers;
    int m_started = 0;
    Totals m_totals;  // of the helpers that have ended

    std::mutex m_links_mutex;
    LinkSet m_links;
};

// One thread's walk: a stack of open folders and its own totals.
class Walker {
  public:
    // A helper exists only once the measurement has turned out large, so it may hand over at once.
    Walker(Measurement& m, bool helper) : m_m(m), m_may_split(helper) {}

    // Walks the measured folder `dir`, whose status is `s`. Totals so far survive a failure.
    void walk_root(const std::string& dir, const Stat& s) noexcept {
        if (cancelled(m_m.cancel)) return;
        try {
            if (m_stack.push(AT_FDCWD, dir.c_str(), m_m.noatime.worth_trying(s))) walk();
        } catch (const std::bad_alloc&) {
            // The link set or the chain could not grow: what was counted is still a lower bound.
        }
        m_stack.clear();
    }

    // Walks a folder handed over by another walker.
    void walk_task(UniqueFd folder) noexcept {
        if (cancelled(m_m.cancel)) return;
        try {
            if (m_stack.adopt(std::move(folder))) walk();
        } catch (const std::bad_alloc&) {
        }
        m_stack.clear();
    }

    Totals totals;

  private:
    // Reads the folders on the stack until it is empty.
    void walk() {
        DirReader::Entry e;
        while (!m_stack.empty()) {
            if (cancelled(m_m.cancel)) return;
            DirReader& r = m_stack.top();
            if (!r.next(e)) {
                m_stack.pop();
                continue;
            }
            const Stat s = stat_at(r.fd(), e.name);
            // A symbolic link adds neither its own blocks nor its target's.
            if (!s.ok || s.is_link) continue;
            if (!m_may_split && --m_until_split <= 0) m_may_split = true;
            if (s.mtime > totals.newest) totals.newest = s.mtime;
            if (s.is_dir) {
                totals.bytes += s.blocks * 512;
                enter(r.fd(), e.name, s);
                continue;
            }
            // The time of a second hard link still counts, as updated above; its blocks do not.
            if (s.nlink > 1 && !m_m.first_link(s.dev, s.ino)) continue;
            totals.bytes += s.blocks * 512;
        }
    }

    // Reads the sub-folder `name` of the top folder on this stack or hands it to another walker.
    // When it cannot be opened its own blocks stay counted and its content is not: the lower
    // bound the contract promises.
    void enter(int parent, const char* name, const Stat& s) {
        const bool noatime = m_m.noatime.worth_trying(s);
        if (!m_may_split || !m_m.queue_has_room()) {
            m_stack.push(parent, name, noatime);
            return;
        }
        UniqueFd folder = open_dir_at(parent, name, noatime, LastLink::Refuse);
        if (!folder) return;
        const Measurement::Offer offered = m_m.offer(folder);
        if (offered == Measurement::Offer::Queued) return;
        m_stack.adopt(std::move(folder));
        // With no helper to be had, the calling thread asks again after another stretch alone.
        if (offered == Measurement::Offer::Alone) {
            m_may_split = false;
            m_until_split = kSplitAfter;
        }
    }

    Measurement& m_m;
    DirStack m_stack;
    bool m_may_split;  // sub-folders may be handed over
    int64_t m_until_split = kSplitAfter;
};

Measurement::Offer Measurement::offer(UniqueFd& folder) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_count == kQueueSize) return Offer::Full;
    if (m_idle == 0) start_helper();
    if (m_started == 0) return Offer::Alone;
    m_queue[(m_head + m_count) % kQueueSize] = std::move(folder);
    m_queued.store(++m_count, std::memory_order_relaxed);
    const bool wake = m_idle > 0;
    lock.unlock();
    if (wake) m_cv.notify_one();
    return Offer::Queued;
}

void Measurement::start_helper() {
    if (m_no_more_helpers || m_started == kMaxHelpers) return;
    HelperBudget& budget = helper_budget();
    if (!budget.acquire()) return;
    try {
        m_helpers[m_started] = std::thread([this] { helper_main(); });
    } catch (const std::exception&) {
        // No thread now (std::system_error, or std::bad_alloc for its state): the queued
        // folders are walked by the threads already at work.
        budget.release();
        m_no_more_helpers = true;
        return;
    }
    budget.started.fetch_add(1, std::memory_order_relaxed);
    ++m_started;
    ++m_idle;
}

void Measurement::helper_main() noexcept {
    // Like every scan thread, a helper gives way to the interface.
    sys::be_nice();
    Walker w(*this, true);
    work(w);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_totals.add(w.totals);
    }
    helper_budget().release();
}

void Measurement::work(Walker& w) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_count > 0) {
            UniqueFd folder = std::move(m_queue[m_head]);
            m_head = (m_head + 1) % kQueueSize;
            m_queued.store(--m_count, std::memory_order_relaxed);
            --m_idle;
            ++m_busy;
            lock.unlock();
            w.walk_task(std::move(folder));
            lock.lock();
            --m_busy;
            ++m_idle;
            continue;
        }
        if (m_busy == 0) {
            // Only a walker inside a folder can queue one: nothing more will come.
            lock.unlock();
            m_cv.notify_all();
            return;
        }
        m_cv.wait(lock);
    }
}

void Measurement::finish(Walker& w, Totals& out) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_busy;
        ++m_idle;
    }
    work(w);
    int started;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        started = m_started;
    }
    for (int k = 0; k < started; ++k)
        m_helpers[k].join();
    std::lock_guard<std::mutex> lock(m_mutex);
    out.add(m_totals);
}

}  // namespace

int set_measure_helpers(int limit) {
    return helper_budget().limit.exchange(std::max(0, limit));
}

namespace detail {

uint64_t measure_helpers_started() {
    return helper_budget().started.load(std::memory_order_relaxed);
}

}  // namespace detail

Measure measure(const std::string& path, const std::atomic<bool>* cancel) {
    const std::string scan = to_scan_path(path);
    const Stat s = lstat_of(scan);
    if (!s.ok || s.is_link) return {};
    Totals t{s.blocks * 512, s.mtime};
    if (s.is_dir) {
        Measurement m(cancel);
        Walker w(m, false);
        w.walk_root(scan, s);
        m.finish(w, t);
        t.add(w.totals);
    }
    return {t.bytes, t.newest};
}

int64_t size(const std::string& path, const std::atomic<bool>* cancel) {
    return measure(path, cancel).bytes;
}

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
        info.path = to_display_path(su::join_path(base, e.name));
        info.name = e.name;
        info.detail = info.path;
        info.modified = s.mtime;
        out.push_back(std::move(info));
    }
}

void self_folder(const CategoryDef& def, std::vector<ScannedInfo>& out) {
    const Stat s = lstat_of(to_scan_path(def.path));
    if (s.ok && s.is_dir) out.push_back({def.path, su::basename_of(def.path), def.path, s.mtime});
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
        // Without a status query the owner is unknown: try the access-time flag and let the
        // open fall back when it is refused.
        if (!stack.push(r.fd(), e.name, s.ok ? noatime.worth_trying(s) : true)) continue;
        cut.push_back(dir.size());
        dir = su::join_path(dir, name);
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
                                      CancelFlag cancel, bool* started) {
    return with_deadline(
        timeout_seconds, std::vector<ScannedInfo>{},
        [def, cancel = std::move(cancel)] { return list(def, cancel.get()); }, started);
}

Measure measure_guarded(const std::string& path, double timeout_seconds, CancelFlag cancel,
                        bool* started) {
    return with_deadline(
        timeout_seconds, Measure{},
        [path, cancel = std::move(cancel)] { return measure(path, cancel.get()); }, started);
}

int64_t size_guarded(const std::string& path, double timeout_seconds, CancelFlag cancel) {
    return measure_guarded(path, timeout_seconds, std::move(cancel)).bytes;
}

}  // namespace scanner
