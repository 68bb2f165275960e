#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "threads.h"

// Bounding a piece of work by a deadline, so that a walk stuck in the kernel (a hung network
// mount, a dying disk) cannot hold a scan. Every function may be called from any thread.
namespace scanner {

// A cancel flag that a scan thread reads. Deadline threads own a share of it, so a walk that
// outlives its caller never reads a freed flag.
using CancelFlag = std::shared_ptr<const std::atomic<bool>>;

namespace detail {

// How long with_deadline still waits for a cancelled work's partial result, and how often it
// looks at the cancel flag meanwhile.
inline constexpr std::chrono::milliseconds kCancelGrace{250};
inline constexpr std::chrono::milliseconds kCancelSlice{50};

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

}  // namespace scanner
