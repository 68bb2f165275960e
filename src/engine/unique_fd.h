#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "sys_util.h"

// The one owner of a file descriptor: closes it on destruction, moves but never copies. Every
// descriptor the walks open lives in one of these, so each early return closes what it opened.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }
    // Gives up ownership; the caller closes the descriptor.
    int release() noexcept { return std::exchange(m_fd, -1); }
    void reset() noexcept {
        // close is never retried: on Linux the descriptor is gone even when it reports EINTR.
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd = -1;
};

// openat, repeated while it is interrupted by a signal. Returns the descriptor or -1 with errno.
inline int openat_retry(int dir_fd, const char* name, int flags) {
    return sys::retry_eintr([&] { return ::openat(dir_fd, name, flags); });
}
