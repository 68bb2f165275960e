#pragma once

// The desktop of the tests that talk to fake services: processes started and ended by the test,
// an Xvfb display and a private session bus, and a main loop run until something has happened.
// The including target defines DUSTWREN_FAKES_DIR, where the bus's configuration lives.

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// A process started by the test, ended by its pid when the holder goes. A process that a case
// stopped with SIGSTOP is continued first, or SIGTERM would wait for it forever.
class Process {
  public:
    Process() = default;
    explicit Process(pid_t pid) : m_pid(pid) {}
    ~Process() { stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    Process(Process&& other) noexcept : m_pid(std::exchange(other.m_pid, -1)) {}
    Process& operator=(Process&& other) noexcept {
        if (this != &other) {
            stop();
            m_pid = std::exchange(other.m_pid, -1);
        }
        return *this;
    }

    pid_t pid() const { return m_pid; }

    void stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGCONT);
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

  private:
    pid_t m_pid = -1;
};

// Starts `argv` (argv[0] an absolute path) with its descriptor `line_fd` on a pipe and waits up
// to 20 s for the first line written there. With `quiet` its stderr goes to /dev/null. On
// failure `error` says why and nothing is left running.
inline bool start_reading_line(const std::vector<std::string>& argv, int line_fd, bool quiet,
                               Process& proc, std::string& line, std::string& error) {
    constexpr int kStartTimeoutMs = 20000;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        ::dup2(fds[1], line_fd);
        if (quiet) {
            const int null_fd = ::open("/dev/null", O_WRONLY);
            if (null_fd >= 0) ::dup2(null_fd, 2);
        }
        ::execv(args[0], args.data());
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(fds[1]);
    proc = Process(pid);
    line.clear();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    bool done = false;
    while (!done) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            error = argv[0] + ": no line within the time-out";
            break;
        }
        struct pollfd p = {fds[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char c;
        const ssize_t n = ::read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = argv[0] + ": ended before writing a line";
            break;
        }
        if (c == '\n') {
            done = true;
        } else {
            line += c;
        }
    }
    ::close(fds[0]);
    if (!done) proc.stop();
    return done;
}

// Starts an Xvfb of 640 x 480 on a free display; `display` is its name (":N").
inline bool start_xvfb(Process& proc, std::string& display, std::string& error) {
    // -noreset: by default the server resets when its last client leaves, and a child that
    // connects during the reset is refused.
    if (!start_reading_line({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24",
                             "-nolisten", "tcp", "-noreset"},
                            3, true, proc, display, error)) {
        return false;
    }
    display = ":" + display;
    return true;
}

// Starts a private session bus and points DBUS_SESSION_BUS_ADDRESS at it.
inline bool start_private_bus(Process& proc, std::string& error) {
    std::string address;
    if (!start_reading_line(
            {"/usr/bin/dbus-daemon",
             std::string("--config-file=") + DUSTWREN_FAKES_DIR + "/session-bus.conf", "--nofork",
             "--print-address=1"},
            1, true, proc, address, error)) {
        return false;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
}

// GLib side: runs the default main context until `done` holds or `timeout_ms` pass; whether
// `done` holds.
inline bool run_until(const std::function<bool()>& done, int timeout_ms) {
    bool timed_out = false;
    const guint timer = g_timeout_add(
        timeout_ms,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timed_out);
    while (!done() && !timed_out)
        g_main_context_iteration(nullptr, TRUE);
    if (!timed_out) g_source_remove(timer);
    return done();
}

}  // namespace test_support
