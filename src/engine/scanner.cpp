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
#include <limits>
#include <new>
#include <string_view>
#include <vector>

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

// A status query of `name` in the folder `dir_fd` that does not follow a symbolic link, with
// the retry after a signal kept off the usual path.
inline bool query_at(int dir_fd, const char* name, struct stat& st) {
    return ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ||
           (errno == EINTR && fstatat_retry(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0);
}

// fstat, the same way.
int fstat_retry(int fd, struct stat* st) {
    return sys::retry_eintr([&] { return ::fstat(fd, st); });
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

    // Reads every entry not yet handed out into memory and gives up the buffer; the folder stays
    // open, and next() goes on from memory. A read error ends the folder there, as it does in
    // next(). Nothing is read again for a reader whose entries are in memory already. May throw
    // std::bad_alloc; the reader is then closed without its rest.
    Buffer load_rest() {
        if (m_parked) return std::move(m_buf);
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
        m_pos = m_len = 0;
        m_rest = std::move(rest);
        m_rest_pos = 0;
        m_parked = true;
        return std::move(m_buf);
    }

    // load_rest(), then closes the folder: a deep walk can come back to it without keeping it
    // open meanwhile. A reader parked before, and resumed since, keeps the entries it still holds.
    Buffer park() {
        Buffer buf = load_rest();
        m_fd.reset();
        return buf;
    }

    // Among the entries in memory and not yet handed out: how many, and how many may be folders.
    struct Left {
        size_t entries = 0;
        size_t folders = 0;
    };
    Left left() const {
        Left l;
        for (size_t p = m_rest_pos; p < m_rest.size();
             p += 2 + std::strlen(m_rest.data() + p + 1)) {
            ++l.entries;
            if (may_be_folder(static_cast<unsigned char>(m_rest[p]))) ++l.folders;
        }
        return l;
    }

    // Moves about half of the entries left, folders and others alike and the first folder among
    // them, to `out`, which reads them from memory through a duplicate of this folder's
    // descriptor. Only for a reader whose entries are in memory (load_rest) and whose folder is
    // open. False, with nothing moved, when no duplicate can be had. May throw std::bad_alloc.
    bool split(DirReader& out) {
        UniqueFd dup(::fcntl(m_fd.get(), F_DUPFD_CLOEXEC, 0));
        if (!dup) return false;
        std::vector<char> keep, give;
        keep.reserve(m_rest.size() - m_rest_pos);
        give.reserve((m_rest.size() - m_rest_pos) / 2 + 64);
        size_t folders = 0, others = 0;
        for (size_t p = m_rest_pos; p < m_rest.size();) {
            const size_t len = 2 + std::strlen(m_rest.data() + p + 1);
            const bool folder = may_be_folder(static_cast<unsigned char>(m_rest[p]));
            const bool to_give = folder ? folders++ % 2 == 0 : others++ % 2 == 1;
            std::vector<char>& to = to_give ? give : keep;
            to.insert(to.end(), m_rest.begin() + static_cast<ptrdiff_t>(p),
                      m_rest.begin() + static_cast<ptrdiff_t>(p + len));
            p += len;
        }
        out.close();
        out.owner = owner;
        out.m_fd = std::move(dup);
        out.m_rest = std::move(give);
        out.m_parked = true;
        m_rest = std::move(keep);
        m_rest_pos = 0;
        return true;
    }

    // Gives a parked reader its folder again, through `fd`; next() goes on where park() stopped
    // and needs no buffer.
    void resume(UniqueFd fd) { m_fd = std::move(fd); }

    // Closes the folder and forgets its entries. The buffer stays, for the next folder.
    void close() {
        m_fd.reset();
        m_pos = m_len = 0;
        m_end = false;
        if (m_parked) {
            m_parked = false;
            m_rest = std::vector<char>();
            m_rest_pos = 0;
        }
    }

    bool has_buffer() const { return m_buf != nullptr; }

    uid_t owner = 0;  // the folder's owner: whether its sub-folders are worth opening without atime
    bool in_memory() const { return m_parked; }
    Buffer take_buffer() { return std::move(m_buf); }
    void give_buffer(Buffer buf) { m_buf = std::move(buf); }

  private:
    static constexpr size_t kBufSize = 32 * 1024;

    static bool is_dot_or_dotdot(const char* n) {
        return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
    }
    static bool may_be_folder(unsigned char type) { return type == DT_DIR || type == DT_UNKNOWN; }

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
    // Entries of files alone that are worth another walker's while: about as long as handing
    // them over takes.
    static constexpr size_t kWorthSplitting = 64;

    // Opens the folder `name` (relative to `parent`, or a path with AT_FDCWD) as the next level.
    // False when it cannot be opened, including when no descriptor is left; the walk then treats
    // the folder as unreadable. May throw std::bad_alloc.
    bool push(int parent, const char* name, bool try_noatime, LastLink last = LastLink::Refuse) {
        Level& l = make_room();
        if (!l.reader.open_at(parent, name, try_noatime, last)) return false;
        ++m_depth;
        return true;
    }
    // The open folder `fd`, owned by `owner`, as the next level; false (and `fd` closed) when no
    // buffer can be had. May throw std::bad_alloc.
    bool adopt(UniqueFd fd, uid_t owner) {
        Level& l = make_room();
        if (!l.reader.adopt(std::move(fd))) return false;
        l.reader.owner = owner;
        ++m_depth;
        return true;
    }
    // The folder `reader` reads, handed over by another walker, as the next level. May throw
    // std::bad_alloc.
    void adopt(DirReader&& reader) {
        Level& l = make_room();
        keep_buffer(l.reader.take_buffer());
        l.reader = std::move(reader);
        ++m_depth;
    }
    // Moves part of what the walk has not read yet to `out`, for another walker: from the
    // shallowest folder that has a sub-folder left, where the most work waits, as long as the
    // walk keeps a sub-folder too, or else from the one with the most entries left, when that is
    // at least kWorthSplitting. Folders are read to their end for it; only those that hold a
    // descriptor can be split. False when nothing is worth handing over. May throw
    // std::bad_alloc.
    bool split(DirReader& out);
    // Closes the top level, bringing back the level above it when that was parked. When it
    // cannot be brought back, every level is closed and the stack is empty.
    void pop();
    // Closes every level; the buffers stay.
    void clear() {
        while (m_depth > 0) {
            --m_depth;
            close_level(m_depth);
        }
        m_first_open = 0;
    }
    bool empty() const { return m_depth == 0; }
    int depth() const { return m_depth; }  // levels in the chain; the top lies depth - 1 below
    // The folder read last. The reference stays valid while levels are added.
    DirReader& top() { return m_levels[m_depth - 1]->reader; }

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
        if (m_depth - m_first_open >= kMaxOpenLevels) park(*m_levels[m_first_open++]);
        if (static_cast<size_t>(m_depth) == m_levels.size())
            m_levels.push_back(std::make_unique<Level>());
        Level& l = *m_levels[m_depth];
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

    // Closes level `k`. The first kMaxOpenLevels levels keep their buffers for the next folder
    // at their depth, deeper ones hand theirs on, so a walk holds no more than two sets of them
    // however deep it went.
    void close_level(int k) {
        DirReader& r = m_levels[k]->reader;
        r.close();
        if (k >= kMaxOpenLevels) keep_buffer(r.take_buffer());
    }

    void keep_buffer(DirReader::Buffer buf) {
        if (buf) m_spare.push_back(std::move(buf));
    }

    std::vector<std::unique_ptr<Level>> m_levels;  // reused as the walk goes up and down
    int m_depth = 0;
    int m_first_open = 0;  // levels above this index are parked
    std::vector<DirReader::Buffer> m_spare;
};

bool DirStack::split(DirReader& out) {
    DirReader* shallowest = nullptr;  // the first with a folder left
    DirReader* most = nullptr;        // the one with the most entries left
    size_t folders = 0, most_entries = 0;
    for (int k = m_first_open; k < m_depth; ++k) {
        DirReader& r = m_levels[k]->reader;
        keep_buffer(r.load_rest());
        const DirReader::Left left = r.left();
        if (left.folders > 0 && !shallowest) shallowest = &r;
        folders += left.folders;
        if (left.entries > most_entries) {
            most = &r;
            most_entries = left.entries;
        }
    }
    // A walk left with files alone would soon ask for work itself; on a chain of single folders
    // the last one would only go back and forth.
    if (folders >= 2) return shallowest->split(out);
    return most && most_entries >= kWorthSplitting && most->split(out);
}

void DirStack::pop() {
    const int t = m_depth - 1;
    if (t > 0 && t == m_first_open) {
        // The level above is parked: reopen it from the finished folder, which is still open, and
        // make sure it is the folder that was parked. A folder of the chain moved elsewhere since
        // would otherwise make the walk read a place that is not below the measured path.
        Level& above = *m_levels[t - 1];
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
    --m_depth;
    close_level(m_depth);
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

Stat stat_of(const struct stat& st) {
    Stat s;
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

Stat stat_at(int dirfd, const char* name) {
    struct stat st;
    if (fstatat_retry(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Stat{};
    return stat_of(st);
}

Stat lstat_of(const std::string& path) {
    return stat_at(AT_FDCWD, path.c_str());
}

// The kernel refuses O_NOATIME on folders of other owners unless the caller may override
// ownership checks; root usually may, so it always tries.
struct NoatimePolicy {
    uid_t euid = ::geteuid();
    bool worth_trying(uid_t owner) const { return euid == 0 || owner == euid; }
    bool worth_trying(const Stat& s) const { return worth_trying(s.uid); }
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
// A measurement is walked by its calling thread alone until that thread has met kHelpAfter
// entries; then it asks the process's pool of helper threads for one, and every helper that gets
// work asks for the next, so that a large tree soon has one walker per processor and a small one
// never pays for more. An ask that finds every helper at work waits for the first to come free. A
// walker with nothing left asks for work and waits. Work is handed over on demand only: while some
// walker waits, the others look once per entry, and the first to see it splits what it has not read
// yet (DirStack::split) and queues the part for the waiting one. A split gives away about half of
// what is left of the shallowest folder that still has sub-folders, so one hand-over moves a large
// share of the tree, and the walkers meet only about as often as one of them runs dry. Each walker
// keeps its own totals; only multi-link files meet, in the one LinkSet of the measurement. A
// handed-over part starts a chain of its own in the walker that takes it: the bound on open levels
// is per walker and the walk has no depth limit, so who walks what never changes the result.
//
// The calling thread's course:
//   walks alone        until kHelpAfter entries; then asks for the first helper, and asks again
//                      every kHelpAfter entries while helpers are switched off
//   splits             its own walk whenever a walker waits for work
//   takes from queue   once its own walk is done, like the helpers, until every walker waits
//   waits              for every helper to leave the measurement, and adds their totals
//
// Descriptors per measurement, whatever the depth of the tree: at most (1 + kMaxHelpers) walkers
// with up to kMaxOpenLevels levels each (and one more while a walker climbs back to a parked
// level or duplicates a folder to hand part of it over), plus one per queued part, of which
// there are never more than kMaxHelpers.

namespace {

constexpr int kMaxHelpers = 15;      // helper threads of one measurement
constexpr int64_t kHelpAfter = 300;  // entries the calling thread walks before asking for help

int default_helper_limit() {
    // The processors this process may run on, which a container or `taskset` may narrow.
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 0;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(n - 1, 0, kMaxHelpers);
}

class Measurement;

// The helper threads of all measurements of the process. A thread is started when a measurement
// asks for a helper, none waits and fewer than `limit` exist; it then stays, waiting between
// measurements: making a thread costs here about as much as walking a hundred entries, and far
// more while other threads of the process run, whereas a scan asks for helpers again and again.
// At most `limit` helpers work at once, all measurements together, so that six measurements at
// once do not take six times as many threads as there are processors; asks beyond it are served
// in turn as helpers come free.
class HelperPool {
  public:
    // The pool of this process; a child made by fork starts with a pool of its own.
    static HelperPool& instance();

    std::atomic<int> limit{default_helper_limit()};
    std::atomic<uint64_t> turns{0};  // helpers that took part in a measurement, ever

    // Asks for a helper to join `m`: a waiting one, a new one while fewer than `limit` threads
    // exist, or else the first to finish its turn elsewhere. False when the limit is 0 or no
    // thread exists or can be started; the pool then holds no more asks of `m` than before.
    bool lend(Measurement* m);
    // Drops the asks of `m` that no helper has taken yet: from then on no helper joins `m`.
    void withdraw(Measurement* m);

  private:
    HelperPool() = default;
    void thread_main() noexcept;
    // Drops one ask of `m` if there is one. Holds m_mutex.
    bool drop_ask(Measurement* m);

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Measurement*> m_asks;      // one per helper asked for and not yet taken
    int m_threads = 0;                    // threads started
    int m_busy = 0;                       // threads at work in a measurement; at most `limit`
    int m_waiting = 0;                    // threads waiting for an ask
    HelperPool* m_before_fork = nullptr;  // the parent's pool, whose threads this process lacks
};

HelperPool* g_pool = nullptr;

HelperPool& HelperPool::instance() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_pool = new HelperPool;
        // Only the forking thread lives on in a child, so the parent's waiting threads and asks
        // mean nothing there. The parent's pool is locked across the fork, so that the child
        // copies it whole, and kept, unused, beside the child's own.
        ::pthread_atfork([] { g_pool->m_mutex.lock(); }, [] { g_pool->m_mutex.unlock(); },
                         [] {
                             HelperPool* fresh = new HelperPool;
                             fresh->limit.store(g_pool->limit.load());
                             fresh->turns.store(g_pool->turns.load());
                             fresh->m_before_fork = g_pool;
                             g_pool = fresh;
                         });
    });
    return *g_pool;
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

    // Whether some walker waits for work that nobody has queued yet; a hint read without the
    // lock, once per entry.
    bool wanted() const { return m_wanted.load(std::memory_order_relaxed) > 0; }

    // Queues `part`, split off a walker's own walk, for a waiting walker.
    void hand_over(DirReader&& part);

    // Asks the pool for one more helper when the measurement may have one; false when it got
    // none.
    bool start_helper();

    // The calling thread, once its own walk is done: walks queued parts with `w` until every
    // walker waits, joins the helpers and adds their totals to `out`.
    void finish(Walker& w, Totals& out);

    const std::atomic<bool>* const cancel;
    const NoatimePolicy noatime;

    // A helper of the pool: joins, walks what it is given until the measurement is done, and
    // leaves. The pool calls attach() for it, holding its own lock, before it runs.
    void attach();
    void helper_main() noexcept;

  private:
    // Takes queued parts until the measurement is done. The walker counts as working on entry.
    void work(Walker& w, bool helper);

    std::mutex m_mutex;  // guards everything below, down to m_totals
    std::condition_variable m_cv;
    std::vector<DirReader> m_queue;  // handed over, not yet taken
    int m_waiting = 0;               // walkers waiting for a part
    int m_working = 1;               // walkers with work of their own; the caller from the start
    bool m_done = false;             // every walker ran out of work: nothing more can come
    int m_asked = 0;                 // helpers the pool lent, or may still lend, to this one
    int m_attached = 0;              // helpers that joined and have not left yet
    Totals m_totals;                 // of the helpers that have left

    // Waiting walkers less queued parts; written under m_mutex, read by every walker without it,
    // so it has a cache line of its own.
    alignas(64) std::atomic<int> m_wanted{0};

    alignas(64) std::mutex m_links_mutex;
    LinkSet m_links;
};

// One thread's walk: a stack of open folders and its own totals.
class Walker {
  public:
    // Only the calling thread of a measurement asks for helpers.
    Walker(Measurement& m, bool helper)
        : m_m(m), m_until_help(helper ? std::numeric_limits<int64_t>::max() : kHelpAfter) {}

    // Walks the measured folder `dir`, whose status is `s`. Totals so far survive a failure.
    void walk_root(const std::string& dir, const Stat& s) noexcept {
        if (cancelled(m_m.cancel)) return;
        try {
            if (m_stack.push(AT_FDCWD, dir.c_str(), m_m.noatime.worth_trying(s))) {
                m_stack.top().owner = s.uid;
                walk();
            }
        } catch (const std::bad_alloc&) {
            // The link set or the chain could not grow: what was counted is still a lower bound.
        }
        m_stack.clear();
    }

    // Walks a part handed over by another walker.
    void walk_part(DirReader&& part) noexcept {
        if (cancelled(m_m.cancel)) return;
        try {
            m_stack.adopt(std::move(part));
            m_may_split = true;
            walk();
        } catch (const std::bad_alloc&) {
        }
        m_stack.clear();
    }

    Totals totals;

  private:
    // Reads the folders on the stack until it is empty.
    void walk() {
        DirReader::Entry e;
        struct stat st;
        while (!m_stack.empty()) {
            if (cancelled(m_m.cancel)) return;
            if (m_may_split && m_m.wanted()) split();
            DirReader& r = m_stack.top();
            if (!r.next(e)) {
                m_stack.pop();
                continue;
            }
            if (--m_until_help <= 0) ask_for_help();
            if (e.type == DT_DIR && enter(r, e.name)) continue;
            // The hot path reads the status as the system gives it, without a copy.
            if (!query_at(r.fd(), e.name, st)) continue;
            // A symbolic link adds neither its own blocks nor its target's.
            if (S_ISLNK(st.st_mode)) continue;
            if (st.st_mtim.tv_sec > totals.newest) totals.newest = st.st_mtim.tv_sec;
            const int64_t bytes = static_cast<int64_t>(st.st_blocks) * 512;
            if (S_ISDIR(st.st_mode)) {
                totals.bytes += bytes;
                // When it cannot be opened its own blocks stay counted and its content is not:
                // the lower bound the contract promises. A folder that enter() could not open
                // is not tried again.
                if (e.type != DT_DIR &&
                    m_stack.push(r.fd(), e.name, m_m.noatime.worth_trying(st.st_uid))) {
                    m_stack.top().owner = st.st_uid;
                    m_may_split = true;
                }
                continue;
            }
            // The time of a second hard link still counts, as updated above; its blocks do not.
            if (st.st_nlink > 1 && !m_m.first_link(st.st_dev, st.st_ino)) continue;
            totals.bytes += bytes;
        }
    }

    // Opens the sub-folder `name` of `r`, which the folder itself says is one, as the next level,
    // and counts its own blocks and time from the open descriptor: one lookup of the name instead
    // of two. False, with nothing counted, when it cannot be opened as a folder or queried; the
    // query by name then decides what it is.
    bool enter(DirReader& r, const char* name) {
        const bool guess = m_m.noatime.worth_trying(r.owner);
        UniqueFd fd = open_dir_at(r.fd(), name, guess, LastLink::Refuse);
        if (!fd) return false;
        struct stat st;
        if (fstat_retry(fd.get(), &st) != 0) return false;
        const Stat s = stat_of(st);
        // The flag was guessed from the parent's owner; the folder's own owner may allow it.
        if (!guess && m_m.noatime.worth_trying(s)) ::fcntl(fd.get(), F_SETFL, O_NOATIME);
        if (s.mtime > totals.newest) totals.newest = s.mtime;
        totals.bytes += s.blocks * 512;
        if (m_stack.adopt(std::move(fd), s.uid)) m_may_split = true;
        return true;
    }

    // Hands part of this walk to the waiting walker. When nothing is worth handing over, the
    // walk does not look again until it enters another folder, the only way it gains work.
    void split() {
        DirReader part;
        if (m_stack.split(part))
            m_m.hand_over(std::move(part));
        else
            m_may_split = false;
    }

    // The calling thread asks for the first helper; when it got none, it asks again after
    // another stretch alone.
    void ask_for_help() {
        m_until_help = m_m.start_helper() ? std::numeric_limits<int64_t>::max() : kHelpAfter;
    }

    Measurement& m_m;
    DirStack m_stack;
    bool m_may_split = true;  // the walk may have something to hand over
    int64_t m_until_help;
};

void Measurement::hand_over(DirReader&& part) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(part));
    m_wanted.store(m_waiting - static_cast<int>(m_queue.size()), std::memory_order_relaxed);
    const bool wake = m_waiting > 0;
    lock.unlock();
    if (wake) m_cv.notify_one();
}

bool Measurement::start_helper() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_done || m_asked == kMaxHelpers) return false;
        ++m_asked;
    }
    if (HelperPool::instance().lend(this)) return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_asked;
    return false;
}

void Measurement::attach() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_attached;
    ++m_working;
}

void Measurement::helper_main() noexcept {
    Walker w(*this, true);
    work(w, true);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_totals.add(w.totals);
    --m_attached;
    // Under the lock: once it is released the caller may return, and this measurement is gone.
    m_cv.notify_all();
}

void Measurement::work(Walker& w, bool helper) {
    bool first = helper;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (!m_queue.empty()) {
            DirReader part = std::move(m_queue.back());
            m_queue.pop_back();
            m_wanted.store(m_waiting - static_cast<int>(m_queue.size()), std::memory_order_relaxed);
            lock.unlock();
            // A helper that found work brings in the next one: the tree is large enough.
            if (first) start_helper();
            first = false;
            w.walk_part(std::move(part));
            lock.lock();
            continue;
        }
        if (m_done) return;
        if (--m_working == 0) {
            // Only a walker at work can queue a part: nothing more will come.
            m_done = true;
            m_wanted.store(0, std::memory_order_relaxed);
            lock.unlock();
            m_cv.notify_all();
            return;
        }
        ++m_waiting;
        m_wanted.store(m_waiting - static_cast<int>(m_queue.size()), std::memory_order_relaxed);
        m_cv.wait(lock, [this] { return m_done || !m_queue.empty(); });
        --m_waiting;
        if (m_done) return;
        ++m_working;
    }
}

void Measurement::finish(Walker& w, Totals& out) {
    work(w, false);
    HelperPool::instance().withdraw(this);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_attached == 0; });
    out.add(m_totals);
}

bool HelperPool::lend(Measurement* m) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const int cap = limit.load(std::memory_order_relaxed);
    if (cap <= 0) return false;
    m_asks.push_back(m);
    // A waiting thread for every ask queued, this one included, or no room for another thread:
    // the ask is taken as soon as the limit lets a thread take it.
    if (m_waiting >= static_cast<int>(m_asks.size()) || m_threads >= cap) {
        lock.unlock();
        m_cv.notify_one();
        return true;
    }
    ++m_threads;
    lock.unlock();
    std::thread t;
    if (sys::start_thread(t, [this] { thread_main(); })) {
        t.detach();
        return true;
    }
    // No thread now: a helper that exists takes the ask when it is free; with none, the
    // measurement goes on with the walkers it has.
    lock.lock();
    --m_threads;
    if (m_threads > 0 || !drop_ask(m)) return true;
    return false;
}

void HelperPool::withdraw(Measurement* m) {
    std::lock_guard<std::mutex> lock(m_mutex);
    while (drop_ask(m)) {
    }
}

bool HelperPool::drop_ask(Measurement* m) {
    const auto it = std::find(m_asks.rbegin(), m_asks.rend(), m);
    if (it == m_asks.rend()) return false;
    m_asks.erase(std::next(it).base());
    return true;
}

void HelperPool::thread_main() noexcept {
    // Like every scan thread, a helper gives way to the interface.
    sys::be_nice();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        ++m_waiting;
        m_cv.wait(lock, [this] {
            return !m_asks.empty() && m_busy < limit.load(std::memory_order_relaxed);
        });
        --m_waiting;
        Measurement* m = m_asks.front();
        m_asks.pop_front();
        // Joined under the pool's lock, so that a measurement that withdraws its asks knows
        // every helper that will ever join it.
        m->attach();
        turns.fetch_add(1, std::memory_order_relaxed);
        ++m_busy;
        lock.unlock();
        m->helper_main();
        lock.lock();
        --m_busy;
    }
}

}  // namespace

int set_measure_helpers(int limit) {
    return HelperPool::instance().limit.exchange(std::max(0, limit));
}

namespace detail {

uint64_t measure_helper_turns() {
    return HelperPool::instance().turns.load(std::memory_order_relaxed);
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
    while (!cancelled(cancel) && r.next(e)) {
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
            case ListingKind::ChildSubfolders:
                children(def, true, out, cancel);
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
        [def, cancel] { return list(def, cancel.get()); }, started, cancel.get());
}

Measure measure_guarded(const std::string& path, double timeout_seconds, CancelFlag cancel,
                        bool* started) {
    return with_deadline(
        timeout_seconds, Measure{}, [path, cancel] { return measure(path, cancel.get()); }, started,
        cancel.get());
}

int64_t size_guarded(const std::string& path, double timeout_seconds, CancelFlag cancel) {
    return measure_guarded(path, timeout_seconds, std::move(cancel)).bytes;
}

}  // namespace scanner
