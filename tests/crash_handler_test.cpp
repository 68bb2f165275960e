#include "crash_handler.h"
#include "threads.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "build_info.h"
#include "test_support.h"

#ifndef DUSTWREN_FAKES_DIR
#error "DUSTWREN_FAKES_DIR names the folder of the fake zenity and xdg-open"
#endif

// Under a sanitizer the allocator is the sanitizer's, which offers hooks on every allocation;
// elsewhere the test program replaces malloc itself, as an allocator library would.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CRASH_TEST_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CRASH_TEST_SANITIZER_ALLOCATOR 1
#endif
#endif

// The ways to die, each a real fault where the machine has one. They have external linkage and
// are never inlined, and the test program exports its symbols, so the report's backtrace can
// name them. The sanitizers would stop a null write or a division by zero on their own.
int* volatile g_null = nullptr;
volatile int g_zero = 0;
volatile int g_seven = 7;
volatile int g_sink = 0;
volatile int g_depth_limit = 0;  // 0: none, so the compiler cannot prove the recursion endless

extern "C" {

__attribute__((noinline, no_sanitize("undefined"))) void crash_test_null_write() {
    *g_null = 1;
}

// Called through a pointer the compiler cannot see into, so the call is no tail call and the
// backtrace's return address still lies inside this function.
void (*volatile g_abort)() = std::abort;

__attribute__((noinline)) void crash_test_abort() {
    g_abort();
    g_sink = 1;
}

__attribute__((noinline, no_sanitize("undefined"))) void crash_test_divide_by_zero() {
#if defined(__x86_64__) || defined(__i386__)
    g_sink = g_seven / g_zero;
#else
    // Integer division by zero does not trap on this machine.
    g_sink = g_seven / (g_zero + 1);
    ::raise(SIGFPE);
#endif
}

__attribute__((noinline)) void crash_test_illegal_instruction() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_trap();  // ud2
#elif defined(__aarch64__)
    asm volatile(".inst 0x00000000");  // udf #0
#else
    ::raise(SIGILL);
#endif
}

__attribute__((noinline)) void crash_test_trap() {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("int3");  // what a fatal GLib error executes; __builtin_trap is ud2 here
#else
    __builtin_trap();
#endif
}

__attribute__((noinline)) void crash_test_bus_error() {
    char path[] = "/tmp/bus-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0 || ::ftruncate(fd, 4096) != 0) return;
    void* map = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED || ::ftruncate(fd, 0) != 0) return;
    g_sink = *static_cast<volatile char*>(map);
}

__attribute__((noinline)) int crash_test_recurse(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (g_depth_limit != 0 && depth >= g_depth_limit) return frame[0];
    return crash_test_recurse(depth + 1) + frame[0];
}

__attribute__((noinline)) void crash_test_recurse_forever() {
    g_sink = crash_test_recurse(0);
}

// On a thread started the way the program starts every thread of its own, which gives it an
// alternate stack.
__attribute__((noinline)) void crash_test_overflow_on_worker() {
    std::thread worker;
    if (sys::start_thread(worker, [] { crash_test_recurse_forever(); })) worker.join();
}

// A fault on a worker while another thread keeps allocating and freeing.
__attribute__((noinline)) void crash_test_fault_beside_an_allocator() {
    std::atomic<bool> looping{false};
    std::thread churn([&looping] {
        CrashHandler::ThreadStack alt_stack;
        for (unsigned i = 0;; ++i) {
            void* p = std::malloc(16 + i % 4096);
            looping.store(true);
            g_sink = static_cast<volatile char*>(p)[0];
            std::free(p);
        }
    });
    while (!looping.load()) {
    }
    std::thread([] {
        CrashHandler::ThreadStack alt_stack;
        crash_test_null_write();
    }).join();
    churn.join();
}

}  // extern "C"

// An allocator that faults while it holds its lock, the worst place a crash can come from. Armed
// in a crash child only: from then on the first allocation takes the lock and writes through a
// null pointer, and every later one waits on the lock for good. Like allocator libraries, it
// takes its lock around fork() too.
std::atomic<bool> g_allocator_armed{false};
pthread_mutex_t g_allocator_lock = PTHREAD_MUTEX_INITIALIZER;

extern "C" __attribute__((noinline, no_sanitize("undefined"))) void crash_test_allocator_gate() {
    ::pthread_mutex_lock(&g_allocator_lock);
    *g_null = 2;
}

#ifdef CRASH_TEST_SANITIZER_ALLOCATOR
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
void crash_test_malloc_hook(const volatile void*, size_t) {
    if (g_allocator_armed.load(std::memory_order_relaxed)) crash_test_allocator_gate();
}
void crash_test_free_hook(const volatile void*) {
    if (g_allocator_armed.load(std::memory_order_relaxed)) crash_test_allocator_gate();
}
#else
extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);

void* malloc(size_t n) noexcept {
    if (g_allocator_armed.load(std::memory_order_relaxed)) crash_test_allocator_gate();
    return __libc_malloc(n);
}
void free(void* p) noexcept {
    if (g_allocator_armed.load(std::memory_order_relaxed)) crash_test_allocator_gate();
    __libc_free(p);
}
void* calloc(size_t n, size_t size) noexcept {
    if (g_allocator_armed.load(std::memory_order_relaxed)) crash_test_allocator_gate();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) noexcept {
    if (g_allocator_armed.load(std::memory_order_relaxed)) crash_test_allocator_gate();
    return __libc_realloc(p, n);
}
}  // extern "C"
#endif

extern "C" __attribute__((noinline)) void crash_test_fault_inside_malloc() {
    ::pthread_atfork([] { ::pthread_mutex_lock(&g_allocator_lock); },
                     [] { ::pthread_mutex_unlock(&g_allocator_lock); },
                     [] { ::pthread_mutex_unlock(&g_allocator_lock); });
#ifdef CRASH_TEST_SANITIZER_ALLOCATOR
    __sanitizer_install_malloc_and_free_hooks(crash_test_malloc_hook, crash_test_free_hook);
#endif
    g_allocator_armed.store(true);
    void* p = std::malloc(64);
    g_sink = static_cast<volatile char*>(p)[0];
}

namespace {

using crash_handler::detail::FixedText;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

std::string url_escaped(std::string_view text) {
    char buf[4096];
    FixedText out(buf, sizeof buf);
    crash_handler::detail::url_escape(text, out);
    return std::string(out.view());
}

std::string shell_quoted(std::string_view text) {
    char buf[4096];
    FixedText out(buf, sizeof buf);
    crash_handler::detail::shell_quote(text, out);
    return std::string(out.view());
}

std::string formatted(int64_t t, int64_t offset) {
    char buf[64];
    FixedText out(buf, sizeof buf);
    crash_handler::detail::format_time(t, offset, out);
    return std::string(out.view());
}

// The wall clock of `t` at `offset` as the C library writes it, the oracle for format_time.
std::string strftime_at(time_t t, int64_t offset) {
    const time_t shifted = t + offset;
    struct tm tm;
    if (!::gmtime_r(&shifted, &tm)) return "(gmtime failed)";
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// The clock the handler reads; time() may lag it by a tick, across a second's boundary.
time_t wall_clock() {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The bytes of a regular file, or nothing when the path is missing or anything else (a FIFO
// must not be opened here: that would wait for a writer).
std::optional<std::string> regular_file(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return read_file(path);
}

uid_t nobody_uid() {
    const struct passwd* pw = ::getpwnam("nobody");
    return pw ? pw->pw_uid : 65534;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

void apply(const Env& env) {
    for (const auto& [name, value] : env) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

// The offset of the zone every crash child runs in, five and a half hours east of UTC, so that
// a report written in UTC or off by the half hour shows.
constexpr const char* kZone = "XST-5:30";
constexpr int64_t kZoneOffset = 5 * 3600 + 30 * 60;

// One crash in a child process that sees a folder of ours as /tmp, in a mount namespace of its
// own: the report, the fakes' logs and the script's writes all land there. The fake zenity and
// xdg-open are copied to /tmp/bin, first on PATH.
class CrashRoom {
  public:
    CrashRoom() : m_root(m_tmp / "tmp") {
        std::filesystem::create_directories(m_root + "/bin");
        std::filesystem::create_directories(m_root + "/fakes");
        std::filesystem::create_directories(m_root + "/run");
        ::chmod((m_root + "/run").c_str(), 0700);
        for (const char* fake : {"zenity", "xdg-open"}) {
            const std::string to = m_root + "/bin/" + fake;
            write_file(to, read_file(std::string(DUSTWREN_FAKES_DIR) + "/" + fake));
            ::chmod(to.c_str(), 0755);
        }
    }

    // The path outside the child of a path that the child sees under /tmp.
    std::string host(const std::string& child_path) const {
        return m_root + child_path.substr(std::strlen("/tmp"));
    }

    struct Scene {
        Env env;        // set before install(), over the defaults below; nullopt unsets
        Env env_after;  // changed between install() and the crash
        void (*crash)() = crash_test_abort;
    };

    struct Outcome {
        bool ended = false;                 // the child ended within the time limit
        int signal = 0;                     // the signal that ended it; 0 when it exited or hung
        int exit_code = -1;                 // its status when it exited
        bool script_ended = false;          // everything it left behind ended within the time limit
        std::string time_low;               // the wall clock in the child's zone before the crash
        std::string time_high;              // and after it
        std::optional<std::string> zenity;  // the fake zenity's log, if it ran
        std::optional<std::string> xdg_open;  // the fake xdg-open's log, if it ran
    };

    Outcome crash(const Scene& scene) const {
        // Orphans of the crash (the script and the fakes it runs) come to this process, so the
        // test can wait until they are done instead of guessing.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        Outcome out;
        out.time_low = strftime_at(wall_clock(), kZoneOffset);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            struct rlimit no_core = {0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(m_root.c_str(), "/tmp", nullptr, MS_BIND, nullptr) != 0) {
                std::perror("crash room");
                ::_exit(120);
            }
            ::clearenv();
            apply({{"PATH", "/tmp/bin:/usr/bin:/bin"},
                   {"FAKE_LOG_DIR", "/tmp/fakes"},
                   {"TZ", kZone},
                   {"LANG", "C.UTF-8"},
                   {"DISPLAY", ":1"},
                   {"XDG_RUNTIME_DIR", "/tmp/run"}});
            apply(scene.env);
            // A descriptor the program forgot to mark close-on-exec; the dialog must not get it.
            if (::open("/dev/null", O_RDONLY) < 0) ::_exit(122);
            CrashHandler::install();
            apply(scene.env_after);
            scene.crash();
            ::_exit(121);
        }
        int status = 0;
        out.ended = wait_for(pid, status);
        out.time_high = strftime_at(wall_clock(), kZoneOffset);
        if (out.ended && WIFSIGNALED(status)) out.signal = WTERMSIG(status);
        if (out.ended && WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
        out.script_ended = reap_orphans();
        out.zenity = regular_file(m_root + "/fakes/zenity.log");
        out.xdg_open = regular_file(m_root + "/fakes/xdg-open.log");
        ::unlink((m_root + "/fakes/zenity.log").c_str());
        ::unlink((m_root + "/fakes/xdg-open.log").c_str());
        return out;
    }

  private:
    // A crash that hangs fails the test after this long instead of holding up the suite.
    static constexpr auto kLimit = std::chrono::seconds(20);

    static bool wait_for(pid_t pid, int& status) {
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        for (;;) {
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) return true;
            if (r < 0 && errno != EINTR) return false;
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    static bool reap_orphans() {
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        for (;;) {
            int status;
            const pid_t r = ::waitpid(-1, &status, WNOHANG);
            if (r > 0) continue;
            if (r < 0 && errno == ECHILD) return true;
            if (std::chrono::steady_clock::now() > deadline) {
                kill_children();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Ends what a failed crash left behind, so that it cannot hold up the next case or the
    // suite's output. Each one killed hands its own children to this process, so it goes round
    // until none is left.
    static void kill_children() {
        for (int round = 0; round < 100; ++round) {
            bool any = false;
            for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
                std::istringstream children(read_file(task.path().string() + "/children"));
                pid_t child;
                while (children >> child) {
                    any = true;
                    ::kill(child, SIGKILL);
                    ::waitpid(child, nullptr, 0);
                }
            }
            if (!any) return;
        }
    }

    TempDir m_tmp;
    std::string m_root;
};

// The fake zenity's log of a dialog on these displays with these texts, holding no descriptor
// beyond the standard three.
std::string zenity_log(const std::string& display, const std::string& wayland,
                       const std::string& xauthority, const std::string& title,
                       const std::string& send, const std::string& cancel) {
    return "DISPLAY=" + display + "\nWAYLAND_DISPLAY=" + wayland + "\nXAUTHORITY=" + xauthority +
           "\nFDS=\nARG=--text-info\nARG=--editable\nARG=--title=" + title +
           "\nARG=--width=500\nARG=--height=250\nARG=--ok-label=" + send +
           "\nARG=--cancel-label=" + cancel + "\n";
}

const std::string kEnglishTitle =
    std::string(build_info::kProduct) + " - Can you describe when the error occurred?";
const std::string kGermanTitle = std::string(build_info::kProduct) +
                                 " - Können Sie beschreiben, wann der Fehler aufgetreten ist?";

// What one report must hold, line by line; the time and the backtrace go by pattern.
struct ReportShape {
    std::string signal_line;
    std::optional<std::string> revision;  // the "Snap revision:" line's value
    std::string desktop_line;
    std::string snap_line;
    std::string frame_function;            // a function the backtrace must name
    std::vector<std::string> description;  // lines after "User description:"; empty: none
};

std::string system_line() {
    struct utsname un;
    if (::uname(&un) != 0) return "(uname failed)";
    return std::string("System: ") + un.sysname + " " + un.release + " " + un.machine;
}

// Checks the report against its shape and returns its "Time:" value.
std::string expect_report(const std::string& report, const ReportShape& shape,
                          const CrashRoom::Outcome& out) {
    const std::vector<std::string> lines = lines_of(report);
    std::vector<std::string> head = {
        "=== " + std::string(build_info::kProduct) + " Crash Report ===",
        "Version: " + std::string(build_info::kVersion) + " (Build " + build_info::kBuild + ")"};
    if (shape.revision) head.push_back("Snap revision: " + *shape.revision);
    head.push_back(shape.signal_line);
    size_t i = 0;
    for (; i < head.size(); ++i) {
        if (i >= lines.size()) break;
        EXPECT_EQ(head[i], lines[i]) << "line " << i + 1;
    }
    std::string time;
    if (i < lines.size()) {
        const std::regex time_line(R"(Time: (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d))");
        std::smatch m;
        if (std::regex_match(lines[i], m, time_line)) {
            time = m[1];
            EXPECT_LE(out.time_low, time) << "the time is the crash's, in the local zone";
            EXPECT_GE(out.time_high, time) << "the time is the crash's, in the local zone";
        } else {
            ADD_FAILURE() << "line " << i + 1 << " is no time line: " << lines[i];
        }
        ++i;
    }
    const std::vector<std::string> context = {system_line(), shape.desktop_line, shape.snap_line,
                                              "", "Backtrace:"};
    for (const std::string& expected : context) {
        if (i >= lines.size()) break;
        EXPECT_EQ(expected, lines[i]) << "line " << i + 1;
        ++i;
    }
    const std::regex frame(R"((.*\(.*\))?\[0x[0-9a-f]+\])");
    size_t frames = 0;
    bool named = false;
    for (; i < lines.size() && !lines[i].empty(); ++i, ++frames) {
        EXPECT_TRUE(std::regex_match(lines[i], frame)) << "backtrace line: " << lines[i];
        if (lines[i].find("(" + shape.frame_function + "+") != std::string::npos) named = true;
    }
    EXPECT_GE(frames, 1u);
    EXPECT_LE(frames, 32u);
    EXPECT_TRUE(named) << "no backtrace line names " << shape.frame_function << "\n" << report;
    std::vector<std::string> tail = {"", "=== End Report ==="};
    if (!shape.description.empty()) {
        tail.push_back("");
        tail.push_back("User description:");
        tail.insert(tail.end(), shape.description.begin(), shape.description.end());
    }
    const std::vector<std::string> rest(
        lines.begin() + static_cast<long>(std::min(i, lines.size())), lines.end());
    EXPECT_EQ(tail, rest);
    EXPECT_EQ('\n', report.empty() ? '\0' : report.back()) << "the report ends with a line feed";
    return time;
}

// The time as it stands in the mail subject.
std::string escaped_time(std::string time) {
    std::string out;
    for (const char c : time) {
        if (c == ' ') {
            out += "%20";
        } else if (c == ':') {
            out += "%3A";
        } else {
            out += c;
        }
    }
    return out;
}

TEST(crash_handler_test, signal_names_as_the_report_writes_them) {
    const std::vector<std::pair<int, std::string>> cases = {
        {4, "SIGILL (Illegal instruction)"},
        {5, "SIGTRAP (Trap — usually a fatal GLib/GTK error)"},
        {6, "SIGABRT (Abort)"},
        {7, "SIGBUS (Bus error)"},
        {8, "SIGFPE (Floating point exception)"},
        {11, "SIGSEGV (Segmentation fault)"},
        {0, "Unknown signal"},
        {9, "Unknown signal"},
        {15, "Unknown signal"},
        {64, "Unknown signal"},
    };
    for (const auto& [sig, name] : cases)
        EXPECT_EQ(name, crash_handler::detail::signal_name(sig)) << "signal " << sig;
}

TEST(crash_handler_test, url_escape_table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Dustwren Crash: SIGABRT (Abort) - 2024-05-01 10:00:00",
         "Dustwren%20Crash%3A%20SIGABRT%20%28Abort%29%20-%202024-05-01%2010%3A00%3A00"},
        {"/run/user/1000/Dustwren_crash.txt", "/run/user/1000/Dustwren_crash.txt"},
        {"/tmp/it's here/~x", "/tmp/it%27s%20here/~x"},
        {"a&b=c?d#e+f%g\"h\\i", "a%26b%3Dc%3Fd%23e%2Bf%25g%22h%5Ci"},
        // Bytes above 0x7F are escaped by value, not as negative chars.
        {"Trap — usually", "Trap%20%E2%80%94%20usually"},
        {std::string("\x01\x7f\xff", 3), "%01%7F%FF"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(out, url_escaped(in)) << in;
}

TEST(crash_handler_test, shell_quote_table_read_back_by_bash) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Don't send", "Don'\\''t send"},
        {"Nicht senden", "Nicht senden"},
        {"Send crash report", "Send crash report"},
        {kGermanTitle, kGermanTitle},
        {"''", "'\\'''\\''"},
        {"/tmp/it's/Dustwren_crash.txt", "/tmp/it'\\''s/Dustwren_crash.txt"},
        {"$(touch x) `id` \"$HOME\" \\n", "$(touch x) `id` \"$HOME\" \\n"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(out, shell_quoted(in)) << in;
        // The oracle: the shell itself reads the quoted word back to the original text.
        const std::string script = "printf %s '" + shell_quoted(in) + "'";
        ::setenv("CRASH_TEST_SCRIPT", script.c_str(), 1);
        FILE* p = ::popen("/bin/bash -c \"$CRASH_TEST_SCRIPT\"", "r");
        ASSERT_NE(nullptr, p);
        std::string back;
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            back.append(buf, n);
        EXPECT_EQ(0, ::pclose(p)) << script;
        EXPECT_EQ(in, back) << script;
        ::unsetenv("CRASH_TEST_SCRIPT");
    }
}

TEST(crash_handler_test, time_is_formatted_without_the_c_library) {
    // 1 May 2024 10:00:00 UTC.
    const int64_t may_first = 1714557600;
    const std::vector<std::tuple<int64_t, int64_t, std::string>> cases = {
        {may_first, 0, "2024-05-01 10:00:00"},
        {may_first, 5 * 3600 + 1800, "2024-05-01 15:30:00"},
        {may_first, -11 * 3600, "2024-04-30 23:00:00"},
        {0, 0, "1970-01-01 00:00:00"},
        {951868800, 0, "2000-03-01 00:00:00"},
        {1709251199, 0, "2024-02-29 23:59:59"},
        {4107542400, 0, "2100-03-01 00:00:00"},
        {1735689599, 3600, "2025-01-01 00:59:59"},
    };
    for (const auto& [t, offset, text] : cases)
        EXPECT_EQ(text, formatted(t, offset)) << t << " at " << offset;
    // Against the C library over four centuries and every kind of offset.
    uint64_t x = 88172645463325252u;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const int64_t t = static_cast<int64_t>(x % 13000000000u);
        const int64_t offset = static_cast<int64_t>(x % (26 * 4 + 1)) * 900 - 12 * 3600;
        ASSERT_EQ(strftime_at(t, offset), formatted(t, offset)) << t << " at " << offset;
    }
}

TEST(crash_handler_test, mail_subject_of_an_abort_on_the_first_of_may) {
    char buf[256];
    FixedText subject(buf, sizeof buf);
    crash_handler::detail::mail_subject(SIGABRT, formatted(1714557600, 0), subject);
    EXPECT_EQ("Dustwren Crash: SIGABRT (Abort) - 2024-05-01 10:00:00", subject.view());
    EXPECT_EQ("Dustwren%20Crash%3A%20SIGABRT%20%28Abort%29%20-%202024-05-01%2010%3A00%3A00",
              url_escaped(subject.view()));
}

TEST(crash_handler_test, environment_lookups_and_the_dialog_language) {
    struct Case {
        std::vector<const char*> env;
        bool german;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{"LANG=C.UTF-8"}, false},
        {{"LANG=de_DE.UTF-8"}, true},
        {{"LANG=en_US.UTF-8", "LANGUAGE=de"}, true},
        {{"LC_ALL=de_AT.UTF-8", "LANG=en_GB.UTF-8"}, true},
        {{"LANGUAGE=en:de"}, false},
        {{"LANG=d"}, false},
        {{"LANGX=de", "XLANG=de", "LANG"}, false},
        {{"LANG=", "LC_ALL="}, false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> env = c.env;
        env.push_back(nullptr);
        std::string shown;
        for (const char* e : c.env)
            shown += std::string(e) + " ";
        EXPECT_EQ(c.german, crash_handler::detail::wants_german(env.data())) << shown;
    }
    const char* env[] = {
        "DISPLAYX=:9", "DISPLAY", "XAUTHORITY=", "DISPLAY=:3", "DISPLAY=:4", nullptr};
    EXPECT_STREQ(":3", crash_handler::detail::env_value(env, "DISPLAY"));
    EXPECT_STREQ("", crash_handler::detail::env_value(env, "XAUTHORITY"));
    EXPECT_EQ(nullptr, crash_handler::detail::env_value(env, "WAYLAND_DISPLAY"));
    EXPECT_EQ(nullptr, crash_handler::detail::env_value(nullptr, "DISPLAY"));
}

TEST(crash_handler_test, report_path_and_fixed_text_limits) {
    using crash_handler::detail::report_path_for;
    EXPECT_EQ("/tmp/Dustwren_crash.txt", report_path_for(nullptr));
    EXPECT_EQ("/tmp/Dustwren_crash.txt", report_path_for(""));
    EXPECT_EQ("/run/user/1000/Dustwren_crash.txt", report_path_for("/run/user/1000"));
    EXPECT_EQ("/tmp/it's/Dustwren_crash.txt", report_path_for("/tmp/it's"));

    // A text that does not fit is cut, marked, and still terminated.
    char buf[8];
    FixedText t(buf, sizeof buf);
    t.append("abc");
    t.append_uint(7, 3);
    EXPECT_EQ("abc007", t.view());
    EXPECT_FALSE(t.truncated());
    t.append("xyz");
    EXPECT_EQ("abc007x", t.view());
    EXPECT_STREQ("abc007x", t.c_str());
    EXPECT_TRUE(t.truncated());
}

// Each signal, caused for real: the report as the table gives it, the end by that very signal,
// and the script run with the display as it was at the crash, not at installation.
TEST(crash_handler_test, each_signal_leaves_its_report_and_offers_it) {
    struct Case {
        int sig;
        void (*crash)();
        const char* function;
    };
    const std::vector<Case> cases = {
        {SIGSEGV, crash_test_null_write, "crash_test_null_write"},
        {SIGABRT, crash_test_abort, "crash_test_abort"},
        {SIGFPE, crash_test_divide_by_zero, "crash_test_divide_by_zero"},
        {SIGILL, crash_test_illegal_instruction, "crash_test_illegal_instruction"},
        {SIGBUS, crash_test_bus_error, "crash_test_bus_error"},
        {SIGTRAP, crash_test_trap, "crash_test_trap"},
    };
    CrashRoom room;
    const std::string answer =
        "It broke when I pressed 'Delete'.\n$(touch /tmp/pwned) `touch /tmp/pwned`";
    for (const Case& c : cases) {
        SCOPED_TRACE(crash_handler::detail::signal_name(c.sig));
        CrashRoom::Scene scene;
        scene.crash = c.crash;
        scene.env = {{"XDG_CURRENT_DESKTOP", "GNOME"},
                     {"XAUTHORITY", "/tmp/xauth-at-start"},
                     {"FAKE_ZENITY_ANSWER", answer}};
        scene.env_after = {{"DISPLAY", ":7"}, {"WAYLAND_DISPLAY", "wayland-3"}, {"XAUTHORITY", {}}};
        ::unlink(room.host("/tmp/run/Dustwren_crash.txt").c_str());
        const CrashRoom::Outcome out = room.crash(scene);
        ASSERT_TRUE(out.ended) << "the crashed process hung";
        EXPECT_EQ(c.sig, out.signal) << "exit code " << out.exit_code;
        EXPECT_TRUE(out.script_ended);

        const std::string path = "/tmp/run/Dustwren_crash.txt";
        const std::optional<std::string> report = regular_file(room.host(path));
        ASSERT_TRUE(report.has_value());
        ReportShape shape;
        shape.signal_line = "Signal: " + std::string(crash_handler::detail::signal_name(c.sig)) +
                            " (" + std::to_string(c.sig) + ")";
        shape.desktop_line = "Desktop: GNOME (unknown)";
        shape.snap_line = "Snap: no";
        shape.frame_function = c.function;
        shape.description = {"It broke when I pressed 'Delete'.",
                             "$(touch /tmp/pwned) `touch /tmp/pwned`"};
        const std::string time = expect_report(*report, shape, out);
        EXPECT_FALSE(exists(room.host("/tmp/pwned"))) << "the description was run as commands";

        EXPECT_EQ(zenity_log(":7", "wayland-3", "(unset)", kEnglishTitle, "Send crash report",
                             "Don't send"),
                  out.zenity.value_or("(zenity did not run)"));
        std::string subject = url_escaped(shape.signal_line.substr(std::strlen("Signal: ")));
        subject = subject.substr(0, subject.rfind("%20%28"));  // without " (11)"
        EXPECT_EQ("DISPLAY=:7\nARG=mailto:" + std::string(build_info::kSupportEmail) +
                      "?subject=Dustwren%20Crash%3A%20" + subject + "%20-%20" + escaped_time(time) +
                      "&body=Please attach this file: " + path + "\n",
                  out.xdg_open.value_or("(xdg-open did not run)"));
    }
}

// The report's context lines and the dialog's language and answers.
TEST(crash_handler_test, context_lines_language_and_answers) {
    struct Case {
        const char* what;
        Env env;
        std::optional<std::string> revision;
        std::string desktop_line;
        std::string snap_line;
        bool german;
        std::vector<std::string> description;  // empty: the user cancels
    };
    const std::vector<Case> cases = {
        {"outside a snap, the user cancels",
         {},
         std::nullopt,
         "Desktop: unknown (unknown)",
         "Snap: no",
         false,
         {}},
        {"in a snap, German by LANGUAGE",
         {{"SNAP_VERSION", "2.1"},
          {"SNAP_REVISION", "77"},
          {"XDG_CURRENT_DESKTOP", "KDE"},
          {"XDG_SESSION_TYPE", "wayland"},
          {"LANG", "en_US.UTF-8"},
          {"LANGUAGE", "de"},
          {"FAKE_ZENITY_ANSWER", "Beim Löschen"}},
         "77",
         "Desktop: KDE (wayland)",
         "Snap: yes (v2.1)",
         true,
         {"Beim Löschen"}},
        {"empty snap variables, German by LANG",
         {{"SNAP_VERSION", ""},
          {"SNAP_REVISION", ""},
          {"LANG", "de_CH.UTF-8"},
          {"FAKE_ZENITY_ANSWER", "x"}},
         std::nullopt,
         "Desktop: unknown (unknown)",
         "Snap: yes (v)",
         true,
         {"x"}},
        // echo would take this text for its option and write nothing.
        {"a description that looks like an option",
         {{"FAKE_ZENITY_ANSWER", "-n"}},
         std::nullopt,
         "Desktop: unknown (unknown)",
         "Snap: no",
         false,
         {"-n"}},
    };
    CrashRoom room;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrashRoom::Scene scene;
        scene.env = c.env;
        ::unlink(room.host("/tmp/run/Dustwren_crash.txt").c_str());
        const CrashRoom::Outcome out = room.crash(scene);
        ASSERT_TRUE(out.ended);
        EXPECT_EQ(SIGABRT, out.signal);
        EXPECT_TRUE(out.script_ended);
        const std::optional<std::string> report =
            regular_file(room.host("/tmp/run/Dustwren_crash.txt"));
        ASSERT_TRUE(report.has_value());
        ReportShape shape;
        shape.signal_line = "Signal: SIGABRT (Abort) (6)";
        shape.revision = c.revision;
        shape.desktop_line = c.desktop_line;
        shape.snap_line = c.snap_line;
        shape.frame_function = "crash_test_abort";
        shape.description = c.description;
        expect_report(*report, shape, out);
        EXPECT_EQ(c.german ? zenity_log(":1", "(unset)", "(unset)", kGermanTitle,
                                        "Absturzbericht senden", "Nicht senden")
                           : zenity_log(":1", "(unset)", "(unset)", kEnglishTitle,
                                        "Send crash report", "Don't send"),
                  out.zenity.value_or("(zenity did not run)"));
        if (c.description.empty()) {
            EXPECT_FALSE(out.xdg_open.has_value()) << "a cancelled dialog sends nothing";
        } else {
            const std::string body =
                c.german ? "Bitte die Datei anhaengen: " : "Please attach this file: ";
            EXPECT_NE(std::string::npos, out.xdg_open.value_or("").find(
                                             "&body=" + body + "/tmp/run/Dustwren_crash.txt\n"))
                << out.xdg_open.value_or("(xdg-open did not run)");
        }
    }
}

// Where the report goes, and where it must not: the fixed name in /tmp can be prepared by
// another user, and nothing may be written through it.
TEST(crash_handler_test, report_path_table) {
    enum class Plant {
        None,
        OwnOldReport,
        LinkToCanary,
        HardLinkToCanary,
        OthersFile,
        Fifo,
        FifoWithReader
    };
    struct Case {
        const char* what;
        std::optional<std::string> runtime_dir;  // XDG_RUNTIME_DIR; nullopt: unset
        Plant plant;
    };
    const std::vector<Case> cases = {
        {"runtime folder unset", std::nullopt, Plant::None},
        {"runtime folder set", "/tmp/run", Plant::None},
        {"runtime folder with a quote and a space", "/tmp/it's here", Plant::None},
        {"an earlier report of ours", std::nullopt, Plant::OwnOldReport},
        {"a symbolic link to a file of ours", std::nullopt, Plant::LinkToCanary},
        {"a second hard link to a file of ours", std::nullopt, Plant::HardLinkToCanary},
        {"a file of another user", std::nullopt, Plant::OthersFile},
        {"a FIFO nobody reads", std::nullopt, Plant::Fifo},
        {"a FIFO someone reads", std::nullopt, Plant::FifoWithReader},
    };
    const std::string canary_text = "export PATH=/usr/bin\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrashRoom room;
        const std::string dir = c.runtime_dir.value_or("/tmp");
        const std::string path = dir + "/Dustwren_crash.txt";
        const std::string host_path = room.host(path);
        std::filesystem::create_directories(room.host(dir));
        const std::string canary = room.host("/tmp/canary");
        write_file(canary, canary_text);
        int reader = -1;
        switch (c.plant) {
            case Plant::None:
                break;
            case Plant::OwnOldReport:
                write_file(host_path, std::string(10000, 'o'));
                ::chmod(host_path.c_str(), 0644);
                break;
            case Plant::LinkToCanary:
                ASSERT_EQ(0, ::symlink(canary.c_str(), host_path.c_str()));
                break;
            case Plant::HardLinkToCanary:
                ASSERT_EQ(0, ::link(canary.c_str(), host_path.c_str()));
                break;
            case Plant::OthersFile:
                write_file(host_path, canary_text);
                ASSERT_EQ(0, ::chown(host_path.c_str(), nobody_uid(), static_cast<gid_t>(-1)));
                break;
            case Plant::Fifo:
                ASSERT_EQ(0, ::mkfifo(host_path.c_str(), 0666));
                break;
            case Plant::FifoWithReader:
                ASSERT_EQ(0, ::mkfifo(host_path.c_str(), 0666));
                reader = ::open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                ASSERT_LE(0, reader);
                break;
        }
        CrashRoom::Scene scene;
        scene.env = {{"XDG_RUNTIME_DIR", c.runtime_dir}, {"FAKE_ZENITY_ANSWER", "what happened"}};
        const CrashRoom::Outcome out = room.crash(scene);
        ASSERT_TRUE(out.ended) << "the crashed process hung";
        EXPECT_EQ(SIGABRT, out.signal);
        EXPECT_TRUE(out.script_ended);
        EXPECT_EQ(canary_text, read_file(canary)) << "the canary was written";

        const bool refused = c.plant != Plant::None && c.plant != Plant::OwnOldReport;
        if (refused) {
            EXPECT_FALSE(out.zenity.has_value()) << "no report, so no dialog";
            if (c.plant == Plant::OthersFile) {
                EXPECT_EQ(canary_text, read_file(host_path)) << "another user's file changed";
            }
            if (c.plant == Plant::HardLinkToCanary) {
                struct stat st;
                ASSERT_EQ(0, ::stat(canary.c_str(), &st));
                EXPECT_EQ(2u, st.st_nlink);
            }
            if (reader >= 0) {
                char buf[64];
                EXPECT_GE(0, ::read(reader, buf, sizeof buf)) << "the report went into the FIFO";
                ::close(reader);
            }
            continue;
        }
        const std::optional<std::string> report = regular_file(host_path);
        ASSERT_TRUE(report.has_value()) << host_path;
        ReportShape shape;
        shape.signal_line = "Signal: SIGABRT (Abort) (6)";
        shape.desktop_line = "Desktop: unknown (unknown)";
        shape.snap_line = "Snap: no";
        shape.frame_function = "crash_test_abort";
        shape.description = {"what happened"};
        expect_report(*report, shape, out);
        struct stat st;
        ASSERT_EQ(0, ::stat(host_path.c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 07777);
        EXPECT_NE(std::string::npos,
                  out.xdg_open.value_or("").find(
                      "&body=Please attach this file: " + url_escaped(path) + "\n"))
            << out.xdg_open.value_or("(xdg-open did not run)");
    }
}

// A link planted at the report's name while the dialog is open does not redirect the user's
// description.
TEST(crash_handler_test, description_is_not_written_through_a_link_planted_later) {
    CrashRoom room;
    const std::string canary_text = "alias ls='ls --color'\n";
    write_file(room.host("/tmp/canary"), canary_text);
    CrashRoom::Scene scene;
    scene.env = {{"XDG_RUNTIME_DIR", {}},
                 {"FAKE_ZENITY_ANSWER", "appended"},
                 {"FAKE_ZENITY_RUN",
                  "rm -f /tmp/Dustwren_crash.txt && ln -s /tmp/canary /tmp/Dustwren_crash.txt"}};
    const CrashRoom::Outcome out = room.crash(scene);
    ASSERT_TRUE(out.ended);
    EXPECT_EQ(SIGABRT, out.signal);
    EXPECT_TRUE(out.script_ended);
    ASSERT_TRUE(out.zenity.has_value());
    struct stat st;
    ASSERT_EQ(0, ::lstat(room.host("/tmp/Dustwren_crash.txt").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the fake did not plant its link";
    EXPECT_EQ(canary_text, read_file(room.host("/tmp/canary")));
    EXPECT_TRUE(out.xdg_open.has_value());
}

// A fault on a worker while another thread allocates and frees without pause: every round ends
// by the signal with a whole report.
TEST(crash_handler_test, fault_on_a_worker_while_another_thread_allocates) {
    CrashRoom room;
    CrashRoom::Scene scene;
    scene.crash = crash_test_fault_beside_an_allocator;
    int failed = 0;
    for (int round = 0; round < 100 && failed < 3; ++round) {
        ::unlink(room.host("/tmp/run/Dustwren_crash.txt").c_str());
        const CrashRoom::Outcome out = room.crash(scene);
        const std::string report =
            regular_file(room.host("/tmp/run/Dustwren_crash.txt")).value_or("");
        const bool ok = out.ended && out.signal == SIGSEGV && out.script_ended &&
                        report.find("(crash_test_null_write+") != std::string::npos &&
                        report.ends_with("\n=== End Report ===\n") && out.zenity.has_value();
        if (!ok) {
            ++failed;
            ADD_FAILURE() << "round " << round << ": ended " << out.ended << ", signal "
                          << out.signal << ", script ended " << out.script_ended << "\n"
                          << report;
        }
    }
}

// The allocator faults while it holds its lock: the handler must get by without allocating,
// and the child that runs the script must start without the allocator's fork handler.
TEST(crash_handler_test, fault_inside_the_allocator_holding_its_lock) {
    CrashRoom room;
    CrashRoom::Scene scene;
    scene.crash = crash_test_fault_inside_malloc;
    scene.env = {{"FAKE_ZENITY_ANSWER", "in malloc"}};
    const CrashRoom::Outcome out = room.crash(scene);
    ASSERT_TRUE(out.ended) << "the crashed process hung";
    EXPECT_EQ(SIGSEGV, out.signal);
    EXPECT_TRUE(out.script_ended);
    const std::optional<std::string> report =
        regular_file(room.host("/tmp/run/Dustwren_crash.txt"));
    ASSERT_TRUE(report.has_value());
    ReportShape shape;
    shape.signal_line = "Signal: SIGSEGV (Segmentation fault) (11)";
    shape.desktop_line = "Desktop: unknown (unknown)";
    shape.snap_line = "Snap: no";
    shape.frame_function = "crash_test_allocator_gate";
    shape.description = {"in malloc"};
    expect_report(*report, shape, out);
    EXPECT_TRUE(out.zenity.has_value());
    EXPECT_TRUE(out.xdg_open.has_value());
}

// Endless recursion on the main thread and on a worker: the handler runs on the alternate
// stack and still writes the report.
TEST(crash_handler_test, stack_overflow_is_reported_on_main_and_worker_threads) {
    CrashRoom room;
    for (void (*crash)() : {crash_test_recurse_forever, crash_test_overflow_on_worker}) {
        SCOPED_TRACE(crash == crash_test_recurse_forever ? "main thread" : "worker");
        CrashRoom::Scene scene;
        scene.crash = crash;
        scene.env = {{"FAKE_ZENITY_ANSWER", "deep"}};
        ::unlink(room.host("/tmp/run/Dustwren_crash.txt").c_str());
        const CrashRoom::Outcome out = room.crash(scene);
        ASSERT_TRUE(out.ended) << "the crashed process hung";
        EXPECT_EQ(SIGSEGV, out.signal);
        EXPECT_TRUE(out.script_ended);
        const std::optional<std::string> report =
            regular_file(room.host("/tmp/run/Dustwren_crash.txt"));
        ASSERT_TRUE(report.has_value()) << "no report";
        ReportShape shape;
        shape.signal_line = "Signal: SIGSEGV (Segmentation fault) (11)";
        shape.desktop_line = "Desktop: unknown (unknown)";
        shape.snap_line = "Snap: no";
        shape.frame_function = "crash_test_recurse";
        shape.description = {"deep"};
        expect_report(*report, shape, out);
    }
}

stack_t current_alt_stack() {
    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ::sigaltstack(nullptr, &ss);
    return ss;
}

// The thread's own stack comes and goes with the object, and what the thread had before (none,
// or a sanitizer's) is back afterwards, also when two are nested.
TEST(crash_handler_test, thread_stack_puts_back_what_was_there) {
    std::thread([] {
        const stack_t before = current_alt_stack();
        {
            CrashHandler::ThreadStack outer;
            ASSERT_TRUE(outer.active());
            const stack_t mine = current_alt_stack();
            EXPECT_FALSE(mine.ss_flags & SS_DISABLE);
            EXPECT_GE(mine.ss_size, 64u * 1024);
            EXPECT_NE(before.ss_sp, mine.ss_sp);
            {
                CrashHandler::ThreadStack inner;
                EXPECT_NE(mine.ss_sp, current_alt_stack().ss_sp);
            }
            EXPECT_EQ(mine.ss_sp, current_alt_stack().ss_sp);
            // The stack is usable memory of that size.
            std::memset(static_cast<char*>(mine.ss_sp), 0x5a, mine.ss_size);
        }
        const stack_t after = current_alt_stack();
        EXPECT_EQ(before.ss_flags & SS_DISABLE, after.ss_flags & SS_DISABLE);
        if (!(before.ss_flags & SS_DISABLE)) {
            EXPECT_EQ(before.ss_sp, after.ss_sp);
            EXPECT_EQ(before.ss_size, after.ss_size);
        }
    }).join();
}

}  // namespace
