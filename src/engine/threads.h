#pragma once

#include <thread>
#include <utility>

#include "crash_handler.h"

namespace sys {

// Starts `body` on a new thread stored in `out`; the thread runs with an alternate signal stack
// of its own, so that even a stack overflow there leaves a crash report. False, with `out`
// untouched, when the system has no thread to give (std::system_error) or no memory for one;
// nothing escapes. Every thread the program starts is started here. Any thread.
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
