#pragma once

#include <cerrno>
#include <string>
#include <thread>
#include <utility>

#include "crash_handler.h"

// Small system helpers shared by the walks, the workers and the stores. Any thread.
namespace sys {

// Calls `call` again while it fails with -1 (or any negative result) and errno EINTR; returns the
// last result, errno intact. Never use it for close(), which must not be retried.
template <typename Call>
auto retry_eintr(Call call) -> decltype(call()) {
    decltype(call()) rc;
    do {
        rc = call();
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// Lowers the calling thread's own scheduling priority to nice 10 (only this thread); a failure is
// ignored. Every scan and cleaning thread calls it first.
void be_nice();

// True when `path` is non-empty and a status query that follows symbolic links reports a
// directory.
bool is_directory(const std::string& path);

// Starts `body` on a new thread stored in `out`; the thread runs with an alternate signal stack
// of its own, so that even a stack overflow there leaves a crash report. False, with `out`
// untouched, when the system has no thread to give (std::system_error) or no memory for one;
// nothing escapes. Every thread the program starts is started here.
template <typename Body>
bool start_thread(std::thread& out, Body&& body) noexcept {
    try {
        out = std::thread([body = std::forward<Body>(body)]() mutable {
            CrashHandler::ThreadStack alt_stack;
            body();
        });
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace sys
