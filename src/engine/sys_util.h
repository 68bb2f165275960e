#pragma once

#include <cerrno>
#include <string>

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

}  // namespace sys
