#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "home_generator.h"

// What the scan benchmarks share: timing, running the disk-usage tools, pointing the catalogue at
// a home, the application's own headless scan, and pinning the process to some of its
// processors. Main thread only.

namespace bench {

// Seconds on the monotonic clock.
double now_seconds();

// Points the catalogue at `home` the way the application would see it there.
void use_home(const std::string& home);

// The benchmark folder: DUSTWREN_BENCH_CACHE from the environment when set, else the build's.
std::string cache_folder();

// The synthetic home generated once below `root` for `scale`, generating it when missing; false
// when the file system refused something.
bool get_home(const std::string& root, double scale, home_generator::Layout& out);

struct RunResult {
    bool ok = false;
    double seconds = 0;
    std::string out;      // what it printed
    long max_rss_kb = 0;  // its peak resident memory
};

// Runs a program with its output captured, timing it from fork to exit. The child inherits the
// calling thread's processors.
RunResult run(const std::vector<std::string>& args);

// `du -s -B1 -c` over the folders, once.
RunResult du(const std::vector<std::string>& folders);
// The total line of du's output.
int64_t du_total(const RunResult& r);

// Whether the Go disk analyzer gdu is installed.
bool have_gdu();
// gdu's non-interactive summary of each folder in turn; the time is the sum.
RunResult gdu(const std::vector<std::string>& folders);

// Entries below `dir` (not counting `dir`), links not followed; what either walker visits.
int64_t count_entries(const std::string& dir);

// Folders of `all` that no other folder of `all` contains: what a walk over all of them visits.
std::vector<std::string> cover(const std::vector<std::string>& all);

struct ScanOutcome {
    double seconds = 0;
    size_t items = 0;
    int64_t bytes = 0;
    double first_published = 0;  // from the start to the first category published as scanned
};

// The application's own scan, headless: start_scan, then wait for its worker.
ScanOutcome full_scan();

// This program's own path.
std::string self_exe();

// The processors the process may run on, and pinning the whole process (every thread it has, and
// every thread and child started afterwards) to all of them or to the least busy `n`.
class Cpus {
  public:
    Cpus();
    int count() const { return static_cast<int>(m_all.size()); }
    // All of them again.
    void use_all() const;
    // The `n` that were least busy over a short look when the benchmark began.
    void use_quietest(int n) const;
    // Which ones use_quietest(n) takes, as text.
    std::string quietest_text(int n) const;

  private:
    std::vector<int> m_all;
    std::vector<int> m_by_quiet;  // least busy first
};

// Whether this process may drop the kernel's caches (root, and /proc/sys/vm/drop_caches
// writable); false with the reason in `why`.
bool can_drop_caches(std::string& why);
// Writes back what is dirty and drops the page cache, the dentries and the inodes, so that the
// next walk reads every folder and inode from the storage. False when the kernel refused.
bool drop_caches();

// The limit a scan is measured against: a walk of the folders that only reads each folder and
// queries each entry once (one fstatat per entry, one open and reads per folder, nothing else),
// with `threads` threads on one shared queue of folders, so that up to that many requests wait on
// the storage at once. Bench code, independent of the engine. Entries visited, links not followed;
// 0 seconds when no thread could be started.
struct BareWalk {
    double seconds = 0;
    int64_t entries = 0;
};
BareWalk bare_walk(const std::vector<std::string>& folders, int threads);

// The median and range of some timings or ratios.
struct Spread {
    double median = 0, low = 0, high = 0;
};
Spread spread(std::vector<double> v);

}  // namespace bench
