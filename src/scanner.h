#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalog.h"

// One listed item of a category.
struct ScannedInfo {
    std::string path;    // display path, the item's identity
    std::string name;    // label of the row
    std::string detail;  // second line: where the item lies
    time_t modified = 0; // the item's own modification time (links not followed)
};

namespace scanner {

// A cancel flag that a scan thread reads. Deadline threads own a share of it, so a walk that
// outlives its caller never reads a freed flag.
using CancelFlag = std::shared_ptr<const std::atomic<bool>>;

// The measurement of one path.
struct Measure {
    int64_t bytes = 0;       // allocated bytes: 512 x blocks of every counted entry
    time_t newest_mtime = 0; // newest modification time met, links excluded; 0 when none
};

// Measures a display path: allocated blocks x 512, hard links once, symbolic links never followed
// (a link as the path gives {0, 0}). Returns the partial totals promptly when `cancel` is set.
// Any thread; `cancel` may be null.
Measure measure(const std::string& path, const std::atomic<bool>* cancel);

// The bytes of measure().
int64_t size(const std::string& path, const std::atomic<bool>* cancel);

// Lists a category's items by its ListingKind, in directory-read order. Returns what was found so
// far when `cancel` is set. Any thread; `cancel` may be null.
std::vector<ScannedInfo> list(const CategoryDef& def, const std::atomic<bool>* cancel);

// Runs `work` on a detached thread and returns its result, or `fallback` when `seconds` pass
// first (cut to whole milliseconds, measured on the monotonic clock from when the wait begins).
// A late work runs on and its result is dropped; `work` must own everything it touches.
template <typename T, typename Work>
T with_deadline(double seconds, T fallback, Work work) {
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        T value{};
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, work = std::move(work)]() mutable {
        T result = work();
        {
            std::lock_guard<std::mutex> lock(shared->m);
            shared->value = std::move(result);
            shared->done = true;
        }
        shared->cv.notify_one();
    }).detach();

    std::unique_lock<std::mutex> lock(shared->m);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0));
    shared->cv.wait_until(lock, deadline, [&] { return shared->done; });
    if (shared->done) return std::move(shared->value);
    return fallback;
}

// list() behind a deadline: an empty list when the deadline passes first.
std::vector<ScannedInfo> list_guarded(const CategoryDef& def, double timeout_seconds,
                                      CancelFlag cancel);

// measure() behind a deadline: {0, 0} when the deadline passes first.
Measure measure_guarded(const std::string& path, double timeout_seconds, CancelFlag cancel);

// The bytes of measure_guarded().
int64_t size_guarded(const std::string& path, double timeout_seconds, CancelFlag cancel);

}  // namespace scanner
