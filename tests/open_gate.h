#pragma once

// A fanotify gate for tests that must catch a walk in the middle: it holds the opening of one
// folder until the test lets it go.

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace test_support {

// Holds the opening of one folder until the test allows it, through a fanotify permission mark.
// Needs CAP_SYS_ADMIN; available() is false without it. Destroy it before the folder's TempDir:
// closing the group allows every pending open.
class OpenGate {
  public:
    explicit OpenGate(const std::string& dir) {
        m_fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
        if (m_fd < 0) return;
        if (::fanotify_mark(m_fd, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_CLOSE_NOWRITE | FAN_ONDIR,
                            AT_FDCWD, dir.c_str()) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~OpenGate() {
        allow();
        if (m_held >= 0) ::close(m_held);
        if (m_fd >= 0) ::close(m_fd);
    }
    OpenGate(const OpenGate&) = delete;
    OpenGate& operator=(const OpenGate&) = delete;

    bool available() const { return m_fd >= 0; }

    // Waits until some thread is held in the open; false after 30 s.
    bool wait_held() {
        struct fanotify_event_metadata ev;
        while (next_event(ev)) {
            if (ev.mask & FAN_OPEN_PERM) {
                m_held = ev.fd;
                return true;
            }
            ::close(ev.fd);
        }
        return false;
    }

    // Waits until the folder has been closed again, by whoever opened it; false after 30 s.
    bool wait_closed() {
        struct fanotify_event_metadata ev;
        while (next_event(ev)) {
            ::close(ev.fd);
            if (ev.mask & FAN_CLOSE_NOWRITE) return true;
        }
        return false;
    }

    // Lets the held open go on. The event's descriptor stays open until the gate goes, so that
    // closing it cannot be taken for the walk's own close.
    void allow() {
        if (m_held < 0 || m_allowed) return;
        struct fanotify_response r = {m_held, FAN_ALLOW};
        if (::write(m_fd, &r, sizeof r) < 0) std::perror("fanotify response");
        m_allowed = true;
    }

  private:
    bool next_event(struct fanotify_event_metadata& ev) {
        struct pollfd p = {m_fd, POLLIN, 0};
        if (::poll(&p, 1, 30000) != 1) return false;
        return ::read(m_fd, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev);
    }

    int m_fd = -1;
    int m_held = -1;
    bool m_allowed = false;
};

}  // namespace test_support
