#pragma once

#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalog.h"
#include "sys_util.h"

// Measuring how much disk space a path takes, listing a category's items, and bounding both by
// deadlines. Plain POSIX; every function may be called from any thread.

// One listed item of a category.
struct ScannedInfo {
    std::string path;     // display path, the item's identity
    std::string name;     // label of the row
    std::string detail;   // second line: where the item lies
    time_t modified = 0;  // the item's own modification time (links not followed)
};

namespace scanner {

// A cancel flag that a scan thread reads. Deadline threads own a share of it, so a walk that
// outlives its caller never reads a freed flag.
using CancelFlag = std::shared_ptr<const std::atomic<bool>>;

// The measurement of one path.
struct Measure {
    int64_t bytes = 0;        // allocated bytes: 512 x blocks of every counted entry
    time_t newest_mtime = 0;  // newest modification time met, links excluded; 0 when none
};

// The files with several hard links that one measurement has already counted, keyed by the pair
// (device, inode), so no two distinct files can ever be taken for one. Lives for one measurement.
struct LinkSet {
    // True the first time a (dev, ino) pair is offered, false on every later offer.
    // May throw std::bad_alloc; measure() catches it.
    bool first_time(dev_t dev, ino_t ino);

    struct Key {
        uint64_t dev;
        uint64_t ino;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const noexcept;
    };
    std::unordered_set<Key, KeyHash> seen;
};

// The most folders one walking thread keeps open at once, one descriptor each; each helper of a
// measurement has a chain of its own. Walks go deeper than this without more descriptors, so
// several of them at once leave most of the usual soft limit of 1024 open files to the rest of
// the process.
inline constexpr int kMaxOpenLevels = 32;

// Measures a display path: allocated blocks x 512, hard links once per call, symbolic links never
// followed and adding nothing (a link as the path gives {0, 0}), no file-system boundary
// respected, no depth limit. A folder that cannot be read adds only its own blocks, and so does
// one met when no descriptor is left (EMFILE). When a folder is moved elsewhere while the walk is
// below it, or no descriptor is left to go back up, what the folders above it had not yet given
// may be left out. The result is a lower bound. Returns the partial totals promptly when
// `cancel` is set.
// A large folder is walked by helper threads too (see set_measure_helpers), every one of which
// has left the measurement before the call returns; the result is the same as with none. Any
// thread; `cancel` may be null.
Measure measure(const std::string& path, const std::atomic<bool>* cancel);

// Sets how many helper threads all measurements of the process may run at once, beside the
// threads that call measure(), and returns the previous limit. 0 walks every measurement on its
// calling thread alone; a negative limit counts as 0. The default is one fewer than the
// processors the process may run on, and at most 15. Helpers already at work finish it. Helper
// threads, once started, wait for the next measurement until the process ends. Any thread.
int set_measure_helpers(int limit);

// The bytes of measure().
int64_t size(const std::string& path, const std::atomic<bool>* cancel);

// Lists a category's items by its ListingKind, in directory-read order; paths in the results are
// display paths. Folders that cannot be read are skipped silently. Returns what was found so far
// when `cancel` is set. Any thread; `cancel` may be null.
std::vector<ScannedInfo> list(const CategoryDef& def, const std::atomic<bool>* cancel);

namespace detail {

// How long with_deadline still waits for a cancelled work's partial result, and how often it
// looks at the cancel flag meanwhile.
inline constexpr std::chrono::milliseconds kCancelGrace{250};
inline constexpr std::chrono::milliseconds kCancelSlice{50};

// How many times a helper thread has joined a measurement since the process began.
uint64_t measure_helper_turns();

// Whole milliseconds of `seconds`, cut toward zero. NaN and values <= 0 give 0; values beyond
// ten years are held there, so the conversion never overflows.
inline int64_t deadline_millis(double seconds) {
    constexpr int64_t kMax = int64_t{10} * 365 * 24 * 3600 * 1000;
    if (!(seconds > 0)) return 0;
    const double ms = seconds * 1000.0;
    if (ms >= static_cast<double>(kMax)) return kMax;
    return static_cast<int64_t>(ms);
}

}  // namespace detail

// Runs `work` on a detached thread and returns its result, or `fallback` when `seconds` pass
// first (cut to whole milliseconds, measured on the monotonic clock from when the wait begins).
// A late work runs on and its result is dropped; `work` must own everything it touches, since it
// may outlive the call. When no thread can be started, or `work` throws, the result is
// `fallback` at once: the work is not run on the calling thread, whose wait must stay bounded.
// `started`, when given, says whether the work's thread could be started, so that a caller can
// tell a fallback for want of a thread from a real result. `cancel`, when given, is the flag the
// work itself watches: once it is set the call waits only `kCancelGrace` more for the work's
// partial result, then returns `fallback`, so a walk stuck in the kernel cannot hold a cancelling
// caller for the whole deadline. No exception leaves this function.
template <typename T, typename Work>
T with_deadline(double seconds, T fallback, Work work, bool* started = nullptr,
                const std::atomic<bool>* cancel = nullptr) {
    if (started) *started = false;
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;    // the work has ended; `value` holds its result unless `failed`
        bool failed = false;  // the work threw
        T value{};
    };
    try {
        auto shared = std::make_shared<Shared>();
        std::thread thread;
        const bool ok = sys::start_thread(thread, [shared, work = std::move(work)]() mutable {
            T result{};
            bool failed = false;
            try {
                result = work();
            } catch (...) {
                failed = true;
            }
            {
                std::lock_guard<std::mutex> lock(shared->m);
                shared->value = std::move(result);
                shared->failed = failed;
                shared->done = true;
            }
            shared->cv.notify_one();
        });
        if (!ok) return fallback;
        thread.detach();
        if (started) *started = true;

        std::unique_lock<std::mutex> lock(shared->m);
        auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(detail::deadline_millis(seconds));
        bool grace = false;
        while (!shared->done) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) break;
            // Nobody signals the condition when the flag is set, so the wait is cut in slices
            // that look at it.
            if (cancel && !grace && cancel->load(std::memory_order_relaxed)) {
                grace = true;
                deadline = std::min(deadline, now + detail::kCancelGrace);
            }
            const auto until =
                cancel && !grace ? std::min(deadline, now + detail::kCancelSlice) : deadline;
            shared->cv.wait_until(lock, until);
        }
        if (shared->done && !shared->failed) return std::move(shared->value);
    } catch (...) {
    }
    return fallback;
}

// list() behind a deadline: an empty list when the deadline passes first. The late listing keeps
// its own copy of `def` and its share of `cancel`. `cancel` may be null; `started` as for
// with_deadline.
std::vector<ScannedInfo> list_guarded(const CategoryDef& def, double timeout_seconds,
                                      CancelFlag cancel, bool* started = nullptr);

// measure() behind a deadline: {0, 0} when the deadline passes first. The late measurement keeps
// its own copy of `path` and its share of `cancel`. `cancel` may be null; `started` as for
// with_deadline.
Measure measure_guarded(const std::string& path, double timeout_seconds, CancelFlag cancel,
                        bool* started = nullptr);

// The bytes of measure_guarded().
int64_t size_guarded(const std::string& path, double timeout_seconds, CancelFlag cancel);

}  // namespace scanner
