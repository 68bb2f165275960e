#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "deadline.h"
#include "shared_files.h"

// Measuring how much disk space a path takes, alone or behind a deadline. Plain POSIX; every
// function may be called from any thread.
namespace scanner {

// The measurement of one path.
struct Measure {
    int64_t bytes = 0;        // allocated bytes: 512 x blocks of every counted entry
    time_t newest_mtime = 0;  // newest modification time met, links excluded; 0 when none
    // What deleting the path alone gives back: the blocks of every entry on the path's own file
    // system, a file with several links only when the walk met all of them. Never above bytes.
    int64_t frees = 0;
    int64_t other_fs_bytes = 0;   // of bytes, what lies on other mounted file systems inside it
    bool holds_other_fs = false;  // a mount (another file system or a bind mount) lies inside it
    SharedFiles shared{};         // the files of which it met some links but not all; may be null
};

// The files with several hard links that one measurement has already counted, keyed by the pair
// (device, inode), so no two distinct files can ever be taken for one. Lives for one measurement.
struct LinkSet {
    // True the first time a (dev, ino) pair is offered, false on every later offer.
    // May throw std::bad_alloc; measure() catches it.
    bool first_time(dev_t dev, ino_t ino);
    // first_time(), and when `inside` (the link lies on the measured path's own file system)
    // the link is counted among those seen of a file with `nlink` links and `bytes` bytes.
    bool offer(dev_t dev, ino_t ino, uint64_t nlink, int64_t bytes, bool inside);

    struct Key {
        uint64_t dev;
        uint64_t ino;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const noexcept;
    };
    struct Links {
        uint64_t nlink = 0;
        uint64_t seen = 0;  // links met on the measured path's own file system
        int64_t bytes = 0;
    };
    std::unordered_map<Key, Links, KeyHash> seen;
};

// Measures a display path: allocated blocks x 512, hard links once per call, symbolic links never
// followed and adding nothing (a link as the path gives {0, 0}), no file-system boundary
// respected, no depth limit. Beside it, what deleting the path alone frees (Measure::frees): a
// folder that is the root of a mount, or lies on another device than the path, is counted in
// other_fs_bytes instead, with everything below it, since a deletion never enters it. A folder that
// cannot be read adds only its own blocks, and so does one met when no descriptor is left (EMFILE).
// When a folder is moved elsewhere while the walk is below it, or no descriptor is left to go back
// up, what the folders above it had not yet given may be left out. The result is a lower bound.
// Returns the partial totals promptly when `cancel` is set. A large folder is walked by helper
// threads too (see set_measure_helpers), every one of which has left the measurement before the
// call returns; the result is the same as with none. Any thread; `cancel` may be null.
Measure measure(const std::string& path, const std::atomic<bool>* cancel);

// Sets how many helper threads all measurements of the process may run at once, beside the
// threads that call measure(), and returns the previous limit. 0 walks every measurement on its
// calling thread alone; a negative limit counts as 0. The default is one fewer than the
// processors the process may run on, and at most 15. A measurement whose walkers have had to
// read the storage (a cold cache) waits on it rather than on the processors: while the limit is
// above 0, it and the pool may then have up to 63 helpers whatever the limit. Helpers already at
// work finish it. Helper threads, once started, wait for the next measurement until the process
// ends. Any thread.
int set_measure_helpers(int limit);

// The bytes of measure().
int64_t size(const std::string& path, const std::atomic<bool>* cancel);

namespace detail {

// How many times a helper thread has joined a measurement since the process began.
uint64_t measure_helper_turns();

// How many helper threads the process's pool has started since the process began; they stay.
int measure_helper_threads();

// While `on`, every measurement that starts counts as bound by the storage from its first entry,
// as when one of its walkers has read from it; for tests, which cannot empty the kernel's caches.
// Any thread.
void treat_measurements_as_storage_bound(bool on);
// Whether measurements that start from now on look for mounts inside the path (one status query
// per folder that tells a mount's root) and so count frees and other_fs_bytes right; returns the
// previous setting. On by default; the scan benchmark turns it off to time what it costs. With it
// off, a mount inside the path counts as part of it. Any thread.
bool set_count_frees(bool on);

}  // namespace detail

// measure() behind a deadline: {0, 0} when the deadline passes first. The late measurement keeps
// its own copy of `path` and its share of `cancel`. `cancel` may be null; `started` as for
// with_deadline.
Measure measure_guarded(const std::string& path, double timeout_seconds, CancelFlag cancel,
                        bool* started = nullptr);

// The bytes of measure_guarded().
int64_t size_guarded(const std::string& path, double timeout_seconds, CancelFlag cancel);

}  // namespace scanner
