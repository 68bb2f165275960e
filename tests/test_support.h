#pragma once

// Small helpers shared by the unit tests: temporary trees, child processes with their own
// environment, and dropping root privileges for permission cases.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog.h"

namespace test_support {

// Makes `home` the home every catalogue path starts from: HOME points there, the variables that
// would move a category elsewhere (the XDG folders, an Android SDK, a snap's home) are unset, and
// the projects folder is the default one again.
inline void use_home(const std::string& home) {
    for (const char* v : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "ANDROID_HOME",
                          "ANDROID_SDK_ROOT", "SNAP", "SNAP_NAME", "SNAP_REAL_HOME"}) {
        unsetenv(v);
    }
    setenv("HOME", home.c_str(), 1);
    catalog::set_projects_root("");
}

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
  public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/dustwren-test-XXXXXX";
        char* made = mkdtemp(tmpl.data());
        if (made) m_path = made;
    }
    ~TempDir() {
        if (m_path.empty()) return;
        std::error_code ec;
        // Permission cases leave folders without bits; give them back before removing.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 m_path, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
        }
        ::chmod(m_path.c_str(), 0700);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

  private:
    std::string m_path;
};

// Makes `root` the file-system root of this process until destruction, so a test can lay out
// marker files such as /.flatpak-info without touching the real root. Only in a fresh process or
// a child; tests run as root.
class ChrootScope {
  public:
    explicit ChrootScope(const std::string& root)
        : m_old_root(::open("/", O_RDONLY | O_DIRECTORY)) {
        m_ok = m_old_root >= 0 && ::chroot(root.c_str()) == 0 && ::chdir("/") == 0;
    }
    ~ChrootScope() {
        if (m_old_root < 0) return;
        if (m_ok && ::fchdir(m_old_root) == 0 && ::chroot(".") == 0) {
        }
        ::close(m_old_root);
    }
    ChrootScope(const ChrootScope&) = delete;
    ChrootScope& operator=(const ChrootScope&) = delete;
    bool ok() const { return m_ok; }

  private:
    int m_old_root;
    bool m_ok = false;
};

// Creates the parent folders and writes `content` into the file at `path`.
inline void write_file(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

// The whole content of a file, or empty text when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

// What `du -s -B1` reports for `paths` together (a file hard-linked between them counted once),
// or -1 when it printed nothing.
inline int64_t du_bytes(const std::vector<std::string>& paths) {
    std::string cmd = "du -s -c -B1";
    for (const std::string& p : paths)
        cmd += " '" + p + "'";
    cmd += " 2>/dev/null | tail -n1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    long long n = -1;
    if (std::fscanf(p, "%lld", &n) != 1) n = -1;
    ::pclose(p);
    return n;
}
// The same for one path.
inline int64_t du_bytes(const std::string& path) {
    return du_bytes(std::vector<std::string>{path});
}

// Waits for the child `pid` to end and returns its exit status, or 128 + the signal that ended
// it. Only an interrupted wait is repeated; any other failure fails the test and gives 127.
inline int wait_for_child(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            ADD_FAILURE() << "waitpid(" << pid << "): " << std::strerror(errno);
            return 127;
        }
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 127;
}

// Runs `body` in a forked child and returns its exit status (or 128 + signal). Use it for
// process-wide state that is computed once (sandbox flags, protected tables, GLib's language
// names): the child sets its environment first. The body returns 0 for success; print the reason
// of a failure to stderr before returning non-zero.
inline int in_child(const std::function<int()>& body) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) return 127;
    if (pid == 0) {
        int rc = body();
        std::fflush(nullptr);
        ::_exit(rc);
    }
    return wait_for_child(pid);
}

// in_child for a body that, when the code under test is faulty, would wait forever or take all
// the memory it can: the child is ended by SIGALRM after `seconds` and, outside the sanitizers
// (which reserve far more address space themselves), refused memory beyond 1 GiB, so the fault
// fails the test instead of stalling or starving the machine.
inline int in_bounded_child(const std::function<int()>& body, unsigned seconds = 30) {
    return in_child([&] {
        ::alarm(seconds);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        const struct rlimit limit = {rlim_t{1} << 30, rlim_t{1} << 30};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return 126;
#endif
        // An exception must not carry the child back into the test runner.
        try {
            return body();
        } catch (...) {
            std::fputs("the child's body threw\n", stderr);
            return 125;
        }
    });
}

// The variable that marks a fresh run and carries its argument.
inline constexpr char kFreshProcessVar[] = "DUSTWREN_TEST_FRESH";

// Inside the fresh process that rerun_in_fresh_process() started: the argument it was given;
// null in the ordinary run.
inline const char* fresh_process_arg() {
    return std::getenv(kFreshProcessVar);
}

// True inside the fresh process that rerun_in_fresh_process() started.
inline bool in_fresh_process() {
    return fresh_process_arg() != nullptr;
}

// Runs the current test again in a new process (this test program, filtered to the test), which
// finds `arg` through fresh_process_arg(), and returns its exit status (or 128 + signal). Values
// that a process computes once (the sandbox flags, say) start unset there, which a forked child
// cannot guarantee once the parent has computed them; nor does it inherit the threads of earlier
// tests (ThreadSanitizer forbids starting threads after a multi-threaded fork).
inline int rerun_in_fresh_process(const std::string& arg = "1") {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) return 127;
    if (pid == 0) {
        ::setenv(kFreshProcessVar, arg.c_str(), 1);
        char self[] = "/proc/self/exe";
        char* argv[] = {self, const_cast<char*>(filter.c_str()), nullptr};
        ::execv(self, argv);
        ::_exit(127);
    }
    return wait_for_child(pid);
}

// Opens a test whose body must run in a fresh process: outside it, reruns the test there and
// expects success.
#define IN_FRESH_PROCESS()                                        \
    do {                                                          \
        if (!test_support::in_fresh_process()) {                  \
            EXPECT_EQ(0, test_support::rerun_in_fresh_process()); \
            return;                                               \
        }                                                         \
    } while (0)

// Becomes the unprivileged user "nobody" (group "nogroup") for permission cases; tests run as
// root, where mode bits do not stop anything. Call only in a child. False when it fails.
inline bool drop_privileges() {
    struct passwd* pw = ::getpwnam("nobody");
    if (!pw) return false;
    gid_t gid = pw->pw_gid;
    if (struct group* gr = ::getgrnam("nogroup")) gid = gr->gr_gid;
    if (::setgroups(0, nullptr) != 0 && ::geteuid() == 0) return false;
    if (::setgid(gid) != 0 || ::setuid(pw->pw_uid) != 0) return false;
    return ::geteuid() != 0;
}

// Hands `path` and everything below it to "nobody", so that a child that dropped privileges can
// create and delete there.
inline void give_to_nobody(const std::string& path) {
    struct passwd* pw = ::getpwnam("nobody");
    if (!pw) return;
    for (auto& e : std::filesystem::recursive_directory_iterator(path)) {
        ::lchown(e.path().c_str(), pw->pw_uid, pw->pw_gid);
    }
    ::lchown(path.c_str(), pw->pw_uid, pw->pw_gid);
}

// Sets or unsets one environment variable for the life of the scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

}  // namespace test_support

// Fails the enclosing child body with a message when `cond` is false.
#define CHILD_CHECK(cond)                                                                 \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            return 1;                                                                     \
        }                                                                                 \
    } while (0)
