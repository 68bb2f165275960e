#pragma once

// The gate file system of tests/fakes/gate_fs.py mounted on a folder for a test: a FUSE mount of
// our own whose answers are held while its gate is closed, so that whoever asks it about anything
// waits in the kernel, as on a network share or a FUSE mount that stopped answering.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "test_support.h"

namespace test_support {

// Starts gate_fs.py on `mountpoint` (which must exist) in the calling process's mount namespace,
// closed or open, and waits until it is mounted. Root only; ready() is false when it could not be
// started or did not report in 30 s. Destroying it ends the file system: the kernel then fails
// whatever still waits on it, so no thread of the test hangs for good. It also ends when the
// thread that started it does, and after kLifetime in any case.
class GateMount {
  public:
    GateMount(const std::string& mountpoint, const std::string& log, bool closed) : m_log(log) {
        const std::string script = std::string(DUSTWREN_FAKES_DIR) + "/gate_fs.py";
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            // A test that dies (its alarm, a crash) takes the file system with it, so that its
            // held requests fail and nothing waits on the mount for good.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            ::dup2(out[1], STDOUT_FILENO);
            if (closed) {
                ::execl("/usr/bin/timeout", "timeout", kLifetime, "/usr/bin/python3",
                        script.c_str(), "--log", log.c_str(), "--closed", mountpoint.c_str(),
                        static_cast<char*>(nullptr));
            } else {
                ::execl("/usr/bin/timeout", "timeout", kLifetime, "/usr/bin/python3",
                        script.c_str(), "--log", log.c_str(), mountpoint.c_str(),
                        static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
        ::close(out[1]);
        std::string said;
        struct pollfd p = {out[0], POLLIN, 0};
        while (m_pid > 0 && said.find('\n') == std::string::npos && ::poll(&p, 1, 30000) == 1) {
            char buf[64];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            said.append(buf, static_cast<size_t>(n));
        }
        ::close(out[0]);
        m_ready = said.rfind("READY", 0) == 0;
    }
    ~GateMount() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    GateMount(const GateMount&) = delete;
    GateMount& operator=(const GateMount&) = delete;

    bool ready() const { return m_ready; }
    // True while the file system still runs: what it held is held still.
    bool running() const {
        int status = 0;
        return m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == 0;
    }
    // How many requests were held at the closed gate so far.
    int held() const {
        int n = 0;
        const std::string log = read_file(m_log);
        for (size_t at = log.find("HELD"); at != std::string::npos; at = log.find("HELD", at + 1))
            ++n;
        return n;
    }

  private:
    // The file system ends by itself after this many seconds, whatever the test does: a thread
    // whose request the gate holds cannot even be killed, so a test of a program that still hangs
    // fails then instead of hanging for good.
    static constexpr const char* kLifetime = "100";

    std::string m_log;
    pid_t m_pid = -1;
    bool m_ready = false;
};

}  // namespace test_support
