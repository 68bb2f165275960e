/*
 * Gives the scan benchmarks their measuring tools: a monotonic clock, a child-process runner, a
 * headless application scan and a bare multi-threaded directory walk. The `du` and `gdu` wrappers
 * go through `run()`, so their times include starting the process, while the scan and the bare
 * walk are timed inside this process. A benchmark builds `Cpus` first, then chooses processors,
 * optionally drops the kernel's caches, and only then takes a measurement. Processor choice is
 * state of the whole process: it lasts until the next pinning call and passes to spawned children
 * and new threads.
 */
#include "bench_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "catalog.h"
#include "scan_session.h"
#include "session_access.h"

namespace bench {

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Changes the environment of the whole process, so children started later see this home too. The
// listed variables are removed because a value left over from the caller's shell could lead
// outside `home`.
void use_home(const std::string& home) {
    ::setenv("HOME", home.c_str(), 1);
    for (const char* v : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "ANDROID_HOME",
                          "ANDROID_SDK_ROOT", "SNAP", "SNAP_NAME", "SNAP_REAL_HOME"})
        ::unsetenv(v);
    catalog::set_projects_root("");
}

std::string cache_folder() {
    const char* env = std::getenv("DUSTWREN_BENCH_CACHE");
    return env && *env ? env : DUSTWREN_BENCH_CACHE;
}

bool get_home(const std::string& root, double scale, home_generator::Layout& out) {
    if (home_generator::reuse(root, scale, out)) return true;
    std::printf("generating %s (scale %.2f) ...\n", root.c_str(), scale);
    std::fflush(stdout);
    // Errors from clearing and creating the folder are not reported here; the result of
    // `generate()` decides whether the call succeeds.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::filesystem::create_directories(root, ec);
    const double t0 = now_seconds();
    if (!home_generator::generate(root, scale, out)) return false;
    std::printf("  %lld entries in %.1f s\n", static_cast<long long>(out.entries),
                now_seconds() - t0);
    return true;
}

RunResult run(const std::vector<std::string>& args) {
    RunResult r;
    int pipefd[2];
    // Close-on-exec keeps both pipe ends out of the program; only the copy that `adddup2` makes as
    // its descriptor 1 survives the exec.
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return r;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Spawned rather than forked: a fork copies this process's page tables and threads' state,
    // which grows with what the benchmark has scanned so far and would be charged to the program.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double t0 = now_seconds();
    pid_t pid = -1;
    // `posix_spawnp` searches PATH and returns the error number itself rather than setting
    // `errno`. On failure the result keeps `ok` false and zero seconds.
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        return r;
    }
    ::close(pipefd[1]);
    // The parent's write end has to be closed by now, or `read` would never report the end of the
    // output. Reading comes before waiting because a child that fills the pipe blocks until
    // somebody empties it.
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0)
        r.out.append(buf, static_cast<size_t>(n));
    ::close(pipefd[0]);
    int status = 0;
    struct rusage ru {};
    // `wait4` gives the resource usage of this one child, not a figure accumulated over all
    // children so far. A signal may interrupt the wait, so it is repeated.
    while (::wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    r.seconds = now_seconds() - t0;
    r.max_rss_kb = ru.ru_maxrss;
    // du exits with 1 after an unreadable folder but still reports; only a missing program fails.
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) != 127;
    return r;
}

RunResult du(const std::vector<std::string>& folders) {
    std::vector<std::string> args = {"du", "-s", "-B1", "-c"};
    args.insert(args.end(), folders.begin(), folders.end());
    return run(args);
}

int64_t du_total(const RunResult& r) {
    // With -c the last line is "<bytes>\ttotal".
    const size_t line = r.out.rfind('\n', r.out.size() >= 2 ? r.out.size() - 2 : 0);
    return std::atoll(r.out.c_str() + (line == std::string::npos ? 0 : line + 1));
}

bool have_gdu() {
    // The probe runs once per process and its answer is kept, so later calls start no child.
    static const bool found = run({"gdu", "--version"}).ok;
    return found;
}

RunResult gdu(const std::vector<std::string>& folders) {
    RunResult all;
    // Starts true so that one failed folder makes the whole result false; an empty list therefore
    // succeeds with zero seconds. Peak memory is not combined and stays 0.
    all.ok = true;
    for (const std::string& f : folders) {
        const RunResult r = run({"gdu", "-n", "-s", "-p", "--no-prefix", f});
        all.ok = all.ok && r.ok;
        all.seconds += r.seconds;
        all.out += r.out;
    }
    return all;
}

int64_t count_entries(const std::string& dir) {
    int64_t n = 0;
    std::error_code ec;
    // An iteration error ends the loop, and the count reached so far is returned; a `dir` that
    // cannot be opened gives 0.
    for (auto it = std::filesystem::recursive_directory_iterator(
             dir, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// Keeps the order of first appearance and drops repeats: {"/a", "/a/b", "/ab", "/a"} becomes
// {"/a", "/ab"}. The slash added to `q` is what keeps "/ab" from counting as inside "/a".
std::vector<std::string> cover(const std::vector<std::string>& all) {
    std::vector<std::string> out;
    for (const std::string& p : all) {
        bool inside = false;
        for (const std::string& q : all) {
            if (q != p && p.compare(0, q.size() + 1, q + "/") == 0) inside = true;
        }
        if (!inside && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    }
    return out;
}

ScanOutcome full_scan() {
    ScanSession session;
    // Set once, by the scan thread that publishes first; read after the worker is joined.
    std::atomic<double> first{0};
    double t0 = 0;
    ScanSessionTestAccess::observe(session, [&first, &t0](const std::vector<CatState>& cats) {
        if (first.load(std::memory_order_relaxed) > 0) return;
        for (const CatState& c : cats) {
            if (c.did_scan) {
                first.store(now_seconds() - t0, std::memory_order_relaxed);
                return;
            }
        }
    });
    // Has to be set before `start_scan()`, because the observer subtracts it on the scan thread.
    t0 = now_seconds();
    session.start_scan();
    // Sleeping between checks leaves the processors to the scan, at the price of about one sleep
    // interval added to the measured time.
    while (session.worker_running())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    session.poll();
    ScanOutcome o;
    o.seconds = now_seconds() - t0;
    o.first_published = first.load();
    for (const CatState& c : session.categories()) {
        o.items += c.items().size();
        o.bytes += c.total_size();
    }
    return o;
}

std::string self_exe() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // `readlink` writes no terminating zero, so the string is built from the returned length.
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

namespace {

// Busy and total ticks per processor from /proc/stat.
std::vector<std::pair<long long, long long>> cpu_ticks(int cpus) {
    // Indexed by processor number, not by position in the file; a processor without a line keeps
    // {0, 0}.
    std::vector<std::pair<long long, long long>> out(static_cast<size_t>(cpus), {0, 0});
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line)) {
        // Skips the summary line, whose "cpu" is followed by a space. A line "cpu2 100 0 50 800
        // 50" gives total 1000, idle 850 and so busy 150 at index 2.
        if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] == ' ') continue;
        std::istringstream fields(line.substr(3));
        int cpu = -1;
        fields >> cpu;
        if (cpu < 0 || cpu >= cpus) continue;
        long long v, total = 0, idle = 0;
        for (int k = 0; fields >> v; ++k) {
            total += v;
            if (k == 3 || k == 4) idle += v;  // idle and iowait
        }
        out[static_cast<size_t>(cpu)] = {total - idle, total};
    }
    return out;
}

// Every thread of the process, the measurements' waiting helpers among them, and every thread
// and child started afterwards.
void pin(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus)
        CPU_SET(c, &set);
    // With an error code the loop is simply empty if the task folder cannot be read, and the call
    // after it still pins the calling thread. Threads need separate calls because affinity belongs
    // to a thread, not to the process.
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec))
        ::sched_setaffinity(std::atoi(task.path().filename().c_str()), sizeof set, &set);
    ::sched_setaffinity(0, sizeof set, &set);
}

}  // namespace

// Takes the calling thread's current affinity as the full set, so it has to run before any
// pinning; otherwise `use_all()` would restore only the narrowed set.
Cpus::Cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &set)) m_all.push_back(c);
        }
    }
    if (m_all.empty()) m_all.push_back(0);
    // One more than the highest allowed number, since `cpu_ticks` indexes by number: processors
    // {2, 5} need 6 slots.
    const int n = m_all.back() + 1;
    const auto before = cpu_ticks(n);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto after = cpu_ticks(n);
    std::vector<std::pair<double, int>> load;
    for (int c : m_all) {
        const auto& a = before[static_cast<size_t>(c)];
        const auto& b = after[static_cast<size_t>(c)];
        const double total = static_cast<double>(b.second - a.second);
        // The counters run since boot, so only the difference between the two samples shows
        // current load: 30 busy of 120 ticks gives 0.25. Without any elapsed ticks the load counts
        // as 0.
        load.emplace_back(total > 0 ? static_cast<double>(b.first - a.first) / total : 0, c);
    }
    // Pairs compare by load first and then by processor number, so equally busy processors come in
    // ascending order.
    std::stable_sort(load.begin(), load.end());
    for (const auto& [busy, c] : load)
        m_by_quiet.push_back(c);
}

void Cpus::use_all() const {
    pin(m_all);
}

// An `n` above the number of processors takes them all. It should be at least 1: the kernel
// refuses an empty set and the earlier pinning stays.
void Cpus::use_quietest(int n) const {
    pin(std::vector<int>(
        m_by_quiet.begin(),
        m_by_quiet.begin() + std::min<size_t>(static_cast<size_t>(n), m_by_quiet.size())));
}

std::string Cpus::quietest_text(int n) const {
    std::string out;
    for (int k = 0; k < n && k < count(); ++k)
        out += (k ? "," : "") + std::to_string(m_by_quiet[static_cast<size_t>(k)]);
    return out;
}

bool can_drop_caches(std::string& why) {
    if (::geteuid() != 0) {
        why = "not root";
        return false;
    }
    // Being root is not enough: in a container /proc/sys is often mounted read-only.
    if (::access("/proc/sys/vm/drop_caches", W_OK) != 0) {
        why = "/proc/sys/vm/drop_caches is not writable here";
        return false;
    }
    return true;
}

// The sync comes first because the kernel discards only clean pages; dirty ones would stay cached.
bool drop_caches() {
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, "3", 1) == 1;
    ::close(fd);
    return ok;
}

namespace {

// The folders still to read of one bare walk, shared by its threads.
class BareQueue {
  public:
    explicit BareQueue(const std::vector<std::string>& roots) : m_todo(roots) {}

    // The next folder, waiting while another thread may still find some; false when the walk is
    // over. `read_one`: the calling thread has read the folder it took last.
    bool take(std::string& out, bool read_one) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_started; });
        // Giving up the last folder only here, after `add()` has queued its sub-folders, keeps
        // other threads from seeing an empty queue with `m_busy` at 0 while work is still to come.
        if (read_one) --m_busy;
        ++m_idle;
        m_cv.wait(lock, [this] { return !m_todo.empty() || m_busy == 0; });
        --m_idle;
        if (m_todo.empty()) {
            // An empty queue at this point means the walk has ended. The other waiters must be
            // woken to see that too, as no further `add()` will do it.
            lock.unlock();
            m_cv.notify_all();
            return false;
        }
        // Taking the newest folder goes depth first, which tends to keep the queue shorter than
        // going level by level.
        out = std::move(m_todo.back());
        m_todo.pop_back();
        ++m_busy;
        return true;
    }
    // The sub-folders found in the folder read last; called before the next take().
    void add(std::vector<std::string>& found) {
        if (found.empty()) return;
        int wake;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (std::string& f : found)
                m_todo.push_back(std::move(f));
            // Threads busy reading need no wake-up, as they check the queue in their next
            // `take()`. With 3 idle threads and 10 new folders, 3 are woken.
            wake = std::min(m_idle, static_cast<int>(found.size()));
        }
        found.clear();
        // One waiting thread per new folder: waking all of them for each would cost the
        // processors more than the walk itself.
        for (int k = 0; k < wake; ++k)
            m_cv.notify_one();
    }
    void start() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_started = true;
        }
        m_cv.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_todo;
    int m_busy = 0;  // folders taken and not yet read to their end
    int m_idle = 0;  // threads waiting for a folder
    bool m_started = false;
};

// Reads the folder `path`: one status query per entry; its sub-folders go to `found`.
int64_t bare_read(const std::string& path, std::vector<char>& buf,
                  std::vector<std::string>& found) {
    // A folder that cannot be opened, or a path that is a symbolic link, contributes 0 entries and
    // the walk goes on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    int64_t n = 0;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, fd, buf.data(), buf.size());
        if (got <= 0) break;
        for (long pos = 0; pos < got;) {
            const auto* d = reinterpret_cast<const struct dirent64*>(buf.data() + pos);
            // Records vary in length. The position moves on before the checks below, whose
            // `continue` would otherwise repeat the same record forever.
            pos += d->d_reclen;
            const char* name = d->d_name;
            // Following "." or ".." would send the walk round in circles or out of the tree.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            struct stat st;
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            ++n;
            if (S_ISDIR(st.st_mode)) found.push_back(path + "/" + name);
        }
    }
    ::close(fd);
    return n;
}

}  // namespace

BareWalk bare_walk(const std::vector<std::string>& folders, int threads) {
    BareQueue queue(folders);
    std::atomic<int64_t> entries{0};
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k) {
        // If the system refuses another thread, the walk runs with those already started.
        try {
            pool.emplace_back([&] {
                std::vector<char> buf(32 * 1024);
                std::vector<std::string> found;
                std::string dir;
                int64_t n = 0;
                // The first `take()` passes false because this thread holds no folder yet; every
                // later one hands back the folder just read.
                for (bool read_one = false; queue.take(dir, read_one); read_one = true) {
                    n += bare_read(dir, buf, found);
                    queue.add(found);
                }
                // Added once per thread at the end, so the threads do not contend for the counter
                // during the walk.
                entries.fetch_add(n);
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    BareWalk out;
    // The threads wait in `take()` until `start()`, which keeps the cost of creating them out of
    // the measured time.
    const double t0 = now_seconds();
    queue.start();
    for (std::thread& t : pool)
        t.join();
    if (pool.empty()) return out;
    out.seconds = now_seconds() - t0;
    out.entries = entries.load();
    return out;
}

// Takes a copy, so sorting leaves the caller's round order intact; per-round ratios pair timings
// by index.
Spread spread(std::vector<double> v) {
    Spread s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // An even count averages the two middle values: {4, 1, 3, 2} gives median 2.5, low 1 and high
    // 4.
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.low = v.front();
    s.high = v.back();
    return s;
}

}  // namespace bench
