// Measurement: one path's allocated blocks, walked by the calling thread and, for a large
// tree, by helper threads of the process's pool.
//
// Sections: the link set · measurement (with its helper threads) · guarded forms.

#include "measure.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "deadline.h"
#include "paths.h"
#include "sys_util.h"
#include "threads.h"
#include "unique_fd.h"
#include "walk.h"

namespace scanner {

// [SECTION] the link set

bool LinkSet::first_time(dev_t dev, ino_t ino) {
    return seen.try_emplace(Key{static_cast<uint64_t>(dev), static_cast<uint64_t>(ino)}).second;
}

bool LinkSet::offer(dev_t dev, ino_t ino, uint64_t nlink, int64_t bytes, bool inside) {
    const auto [it, first] =
        seen.try_emplace(Key{static_cast<uint64_t>(dev), static_cast<uint64_t>(ino)});
    Links& l = it->second;
    if (first) {
        l.nlink = nlink;
        l.bytes = bytes;
    }
    if (inside) ++l.seen;
    return first;
}

size_t LinkSet::KeyHash::operator()(const Key& k) const noexcept {
    return file_key_hash(k.dev, k.ino);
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
// A walker that reads from the storage (a cold cache: the folder or the inodes were not in
// memory) spends its time waiting, not computing, and the storage answers faster the more requests
// it is given at once. So once any walker of a measurement has had to read the storage, the
// measurement is bound by it: it asks for helpers beyond the number of processors, up to
// kMaxStorageHelpers, and the pool lends that many. A walk in memory never reads the storage and
// keeps one walker per processor.
//
// Descriptors per measurement, whatever the depth of the tree: at most (1 + kMaxStorageHelpers)
// walkers with up to kMaxOpenLevels levels each (and one more while a walker climbs back to a
// parked level or duplicates a folder to hand part of it over), plus one per queued part, of
// which there are never more than kMaxStorageHelpers. With several measurements at once that can
// pass the usual soft limit of 1024 open files, so the first helper a pool lends beyond the
// processor count raises the soft limit to kStorageOpenFiles (never above the hard limit, never
// lower than it was): a folder met when no descriptor is left would count as unreadable.

namespace {

constexpr int kMaxHelpers = 15;      // helper threads of one measurement in memory
constexpr int64_t kHelpAfter = 300;  // entries the calling thread walks before asking for help
// Helper threads of one measurement, and of the pool, while the walkers wait on the storage.
constexpr int kMaxStorageHelpers = 63;
constexpr int64_t kLookEvery = 64;  // entries between two looks at whether a walker read storage
constexpr rlim_t kStorageOpenFiles = 4096;

// Raises the soft limit of open files to kStorageOpenFiles where the hard limit allows, never
// lowering it. The program waits on descriptors with poll, never select, so numbers above 1024
// are safe.
void allow_storage_descriptors() {
    struct rlimit rl;
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur >= kStorageOpenFiles) return;
    rl.rlim_cur =
        rl.rlim_max == RLIM_INFINITY ? kStorageOpenFiles : std::min(kStorageOpenFiles, rl.rlim_max);
    if (rl.rlim_cur > 0) ::setrlimit(RLIMIT_NOFILE, &rl);
}

std::atomic<bool> g_storage_bound_from_start{false};

// Blocks this thread has read from the storage since it began; -1 when the system does not say.
long storage_reads() {
    struct rusage ru;
    if (::getrusage(RUSAGE_THREAD, &ru) != 0) return -1;
    return ru.ru_inblock;
}

int default_helper_limit() {
    // The processors this process may run on, which a container or `taskset` may narrow.
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 0;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(n - 1, 0, kMaxHelpers);
}

std::atomic<bool> g_count_frees{true};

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

    // Threads started; they never end.
    int threads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

    // Asks for a helper to join `m`: a waiting one, a new one while fewer than the cap for `m`
    // (cap_for) exist, or else the first to finish its turn elsewhere. False when the limit is 0
    // or no thread exists or can be started; the pool then holds no more asks of `m` than before.
    bool lend(Measurement* m);
    // Drops the asks of `m` that no helper has taken yet: from then on no helper joins `m`.
    void withdraw(Measurement* m);

  private:
    HelperPool() = default;
    void thread_main() noexcept;
    // Drops one ask of `m` if there is one. Holds m_mutex.
    bool drop_ask(Measurement* m);
    // Helpers at work the pool allows while it serves `m`: `limit`, or, for a measurement that
    // waits on the storage, kMaxStorageHelpers when that is more (none when `limit` is 0).
    int cap_for(const Measurement* m) const;
    // The first ask that the caps let a thread take now, or m_asks.end(). Holds m_mutex.
    std::deque<Measurement*>::iterator next_ask();

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Measurement*> m_asks;      // one per helper asked for and not yet taken
    int m_threads = 0;                    // threads started
    int m_busy = 0;                       // threads at work in a measurement; see cap_for
    int m_waiting = 0;                    // threads waiting for an ask
    HelperPool* m_before_fork = nullptr;  // the parent's pool, whose threads this process lacks
    // allow_storage_descriptors() ran for this pool's first helper beyond the processor count.
    bool m_files_raised = false;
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
    int64_t frees = 0;  // entries of one link on the path's own file system; shared ones come last
    int64_t other_fs = 0;
    bool holds_other_fs = false;

    void add(const Totals& o) {
        bytes += o.bytes;
        if (o.newest > newest) newest = o.newest;
        frees += o.frees;
        other_fs += o.other_fs;
        holds_other_fs = holds_other_fs || o.holds_other_fs;
    }

    // The blocks of an entry counted for the first time: freed with the path, or left on the
    // mount it lies in.
    void count(int64_t b, bool apart) {
        bytes += b;
        if (apart) {
            other_fs += b;
        } else {
            frees += b;
        }
    }
};

// The status of the open folder `fd` as measuring needs it, and whether it is the root of a
// mount; a bind mount of a folder of the same file system keeps its device, and only this mark
// shows it. False when the system gives no status.
bool folder_status(int fd, Stat& out, bool& mount_root) {
    struct statx stx;
    if (sys::retry_eintr([&] { return ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &stx); }) !=
        0) {
        return false;
    }
    out = Stat{};
    out.ok = true;
    out.is_dir = S_ISDIR(stx.stx_mode);
    out.mtime = stx.stx_mtime.tv_sec;
    out.blocks = static_cast<int64_t>(stx.stx_blocks);
    out.dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    out.ino = stx.stx_ino;
    out.nlink = stx.stx_nlink;
    out.uid = stx.stx_uid;
    mount_root = (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                 (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return true;
}

class Walker;

// What the walkers of one measurement share. It lives on the stack of measure(), which joins
// every helper before it goes.
class Measurement {
  public:
    Measurement(const std::atomic<bool>* cancel, dev_t root_dev)
        : cancel(cancel), root_dev(root_dev), m_storage_bound(g_storage_bound_from_start.load()) {}
    Measurement(const Measurement&) = delete;
    Measurement& operator=(const Measurement&) = delete;

    // True the first time this measurement meets the file (dev, ino), which has `nlink` links
    // and `bytes` bytes; the link counts among those seen unless it lies `apart`, on another
    // mount. May throw std::bad_alloc.
    bool first_link(const struct stat& st, int64_t bytes, bool apart) {
        std::lock_guard<std::mutex> lock(m_links_mutex);
        return m_links.offer(st.st_dev, st.st_ino, st.st_nlink, bytes, !apart);
    }

    // Once every walker has left: adds to `frees` the files of several links whose every link
    // was met, and gives the others of which some were met. May throw std::bad_alloc.
    std::vector<SharedFile> settle_links(int64_t& frees) const;

    // Whether some walker waits for work that nobody has queued yet; a hint read without the
    // lock, once per entry.
    bool wanted() const { return m_wanted.load(std::memory_order_relaxed) > 0; }

    // Whether a walker of this measurement has had to read the storage. Any walker.
    bool storage_bound() const { return m_storage_bound.load(std::memory_order_relaxed); }
    // A walker has read the storage: from now on the measurement may have up to
    // kMaxStorageHelpers helpers, and the first time it asks for one more at once, so that the
    // chain of helpers that bring in the next goes on beyond kMaxHelpers. Any walker.
    void read_storage() {
        if (!m_storage_bound.exchange(true, std::memory_order_relaxed)) start_helper();
    }

    // Queues `part`, split off a walker's own walk, for a waiting walker.
    void hand_over(DirReader&& part);

    // Asks the pool for one more helper when the measurement may have one; false when it got
    // none.
    bool start_helper();

    // The calling thread, once its own walk is done: walks queued parts with `w` until every
    // walker waits, joins the helpers and adds their totals to `out`.
    void finish(Walker& w, Totals& out);

    const std::atomic<bool>* const cancel;
    const dev_t root_dev;  // the measured path's own file system
    const bool look_for_mounts = g_count_frees.load(std::memory_order_relaxed);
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
    std::atomic<bool> m_storage_bound;  // set once, never cleared

    alignas(64) std::mutex m_links_mutex;
    LinkSet m_links;
};

// One thread's walk: a stack of open folders and its own totals.
class Walker {
  public:
    // Only the calling thread of a measurement asks for helpers.
    Walker(Measurement& m, bool helper)
        : m_m(m),
          m_until_help(helper ? std::numeric_limits<int64_t>::max() : kHelpAfter),
          m_reads(storage_reads()) {}

    // Walks the measured folder `dir`, whose status is `s`. Totals so far survive a failure.
    void walk_root(const std::string& dir, const Stat& s) noexcept {
        if (cancelled(m_m.cancel)) return;
        try {
            if (m_stack.push(AT_FDCWD, dir.c_str(), m_m.noatime.worth_trying(s))) {
                m_stack.top().owner = s.uid;
                m_stack.top().apart = false;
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
            if (--m_until_look <= 0) look_at_storage();
            if (e.type == DT_DIR && enter(r, e.name)) continue;
            // The hot path reads the status as the system gives it, without a copy.
            if (!query_at(r.fd(), e.name, st)) continue;
            // A symbolic link adds neither its own blocks nor its target's.
            if (S_ISLNK(st.st_mode)) continue;
            if (st.st_mtim.tv_sec > totals.newest) totals.newest = st.st_mtim.tv_sec;
            const int64_t bytes = static_cast<int64_t>(st.st_blocks) * 512;
            const bool apart = r.apart;
            if (S_ISDIR(st.st_mode)) {
                // When it cannot be opened its own blocks stay counted and its content is not:
                // the lower bound the contract promises. A folder that enter() could not open
                // is not tried again.
                if (e.type != DT_DIR &&
                    m_stack.push(r.fd(), e.name, m_m.noatime.worth_trying(st.st_uid))) {
                    m_stack.top().owner = st.st_uid;
                    m_may_split = true;
                    totals.count(bytes, mark_apart(apart, st.st_dev, m_stack.top().fd()));
                } else {
                    totals.count(bytes, apart || st.st_dev != m_m.root_dev);
                }
                continue;
            }
            // The time of a second hard link still counts, as updated above; its blocks do not.
            // What it frees is known only once every link has been looked for.
            if (st.st_nlink > 1) {
                if (!m_m.first_link(st, bytes, apart)) continue;
                totals.bytes += bytes;
                if (apart) totals.other_fs += bytes;
                continue;
            }
            totals.count(bytes, apart);
        }
    }

    // Marks the folder just pushed (open as `fd`, on device `dev`, found in a folder `apart` or
    // not) and returns the mark: it lies apart when its parent does, when it lies on another
    // device, or when it is the root of a mount. Only for a folder whose entry did not say it is
    // one, which enter() does not take.
    bool mark_apart(bool apart, dev_t dev, int fd) {
        bool root = false;
        Stat s;
        if (!apart && dev == m_m.root_dev && m_m.look_for_mounts && folder_status(fd, s, root))
            apart = root;
        if (dev != m_m.root_dev) apart = true;
        m_stack.top().apart = apart;
        if (apart) totals.holds_other_fs = true;
        return apart;
    }

    // Opens the sub-folder `name` of `r`, which the folder itself says is one, as the next level,
    // and counts its own blocks and time from the open descriptor: one lookup of the name instead
    // of two. False, with nothing counted, when it cannot be opened as a folder or queried; the
    // query by name then decides what it is.
    bool enter(DirReader& r, const char* name) {
        const bool guess = m_m.noatime.worth_trying(r.owner);
        UniqueFd fd = open_dir_at(r.fd(), name, guess, LastLink::Refuse);
        if (!fd) return false;
        Stat s;
        bool mount_root = false;
        if (m_m.look_for_mounts) {
            if (!folder_status(fd.get(), s, mount_root)) return false;
        } else {
            struct stat st;
            if (fstat_retry(fd.get(), &st) != 0) return false;
            s = stat_of(st);
        }
        // The flag was guessed from the parent's owner; the folder's own owner may allow it.
        if (!guess && m_m.noatime.worth_trying(s)) ::fcntl(fd.get(), F_SETFL, O_NOATIME);
        if (s.mtime > totals.newest) totals.newest = s.mtime;
        // A deletion never enters another mount: what lies there stays.
        const bool apart = r.apart || mount_root || s.dev != m_m.root_dev;
        if (apart) totals.holds_other_fs = true;
        totals.count(s.blocks * 512, apart);
        if (m_stack.adopt(std::move(fd), s.uid)) {
            m_stack.top().apart = apart;
            m_may_split = true;
        }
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

    // Tells the measurement when this thread has read the storage since the last look. Once
    // the measurement knows, nobody looks again.
    void look_at_storage() {
        if (m_m.storage_bound()) {
            m_until_look = std::numeric_limits<int64_t>::max();
            return;
        }
        m_until_look = kLookEvery;
        const long reads = storage_reads();
        if (m_reads >= 0 && reads > m_reads) m_m.read_storage();
        m_reads = reads;
    }

    Measurement& m_m;
    DirStack m_stack;
    bool m_may_split = true;  // the walk may have something to hand over
    int64_t m_until_help;
    int64_t m_until_look = kLookEvery;
    long m_reads;  // storage_reads() at the last look
};

std::vector<SharedFile> Measurement::settle_links(int64_t& frees) const {
    std::vector<SharedFile> shared;
    for (const auto& [key, l] : m_links.seen) {
        if (l.seen == 0) continue;
        if (l.seen >= l.nlink) {
            frees += l.bytes;
        } else {
            shared.push_back({key.dev, key.ino, l.nlink, l.seen, l.bytes});
        }
    }
    return shared;
}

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
        if (m_done || m_asked >= (storage_bound() ? kMaxStorageHelpers : kMaxHelpers)) return false;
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

int HelperPool::cap_for(const Measurement* m) const {
    const int cap = limit.load(std::memory_order_relaxed);
    return cap > 0 && m->storage_bound() ? std::max(cap, kMaxStorageHelpers) : cap;
}

std::deque<Measurement*>::iterator HelperPool::next_ask() {
    return std::find_if(m_asks.begin(), m_asks.end(),
                        [this](const Measurement* m) { return m_busy < cap_for(m); });
}

bool HelperPool::lend(Measurement* m) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const int cap = cap_for(m);
    if (cap <= 0) return false;
    if (cap > limit.load(std::memory_order_relaxed) && !m_files_raised) {
        allow_storage_descriptors();
        m_files_raised = true;
    }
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
        m_cv.wait(lock, [this] { return next_ask() != m_asks.end(); });
        --m_waiting;
        const auto ask = next_ask();
        Measurement* m = *ask;
        m_asks.erase(ask);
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

int measure_helper_threads() {
    return HelperPool::instance().threads();
}

void treat_measurements_as_storage_bound(bool on) {
    g_storage_bound_from_start.store(on);
}

bool set_count_frees(bool on) {
    return g_count_frees.exchange(on);
}

}  // namespace detail

Measure measure(const std::string& path, const std::atomic<bool>* cancel) {
    const std::string scan = to_scan_path(path);
    const Stat s = lstat_of(scan);
    if (!s.ok || s.is_link) return {};
    Totals t{s.blocks * 512, s.mtime};
    Measure out;
    if (s.is_dir) {
        t.frees = t.bytes;
        Measurement m(cancel, s.dev);
        Walker w(m, false);
        w.walk_root(scan, s);
        m.finish(w, t);
        t.add(w.totals);
        try {
            std::vector<SharedFile> shared = m.settle_links(t.frees);
            if (!shared.empty())
                out.shared = std::make_shared<const std::vector<SharedFile>>(std::move(shared));
        } catch (const std::bad_alloc&) {
            // Without the list a selection frees what each item frees alone: still a lower bound.
        }
    } else if (s.nlink > 1) {
        out.shared = std::make_shared<const std::vector<SharedFile>>(
            std::vector<SharedFile>{{static_cast<uint64_t>(s.dev), static_cast<uint64_t>(s.ino),
                                     static_cast<uint64_t>(s.nlink), 1, t.bytes}});
    } else {
        t.frees = t.bytes;
    }
    out.bytes = t.bytes;
    out.newest_mtime = t.newest;
    // A file met twice, through a bind mount of a folder of the path inside it, is counted once.
    out.frees = std::min(t.frees, t.bytes - t.other_fs);
    out.other_fs_bytes = t.other_fs;
    out.holds_other_fs = t.holds_other_fs;
    return out;
}

int64_t size(const std::string& path, const std::atomic<bool>* cancel) {
    return measure(path, cancel).bytes;
}

// [SECTION] guarded forms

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
