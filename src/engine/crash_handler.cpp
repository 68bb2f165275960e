#include "crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "build_info.h"

extern char** environ;

// What runs where:
//
//   install()            any allocation, getenv, uname, localtime_r; fills g_prepared
//   on_fatal_signal()    signal context: clock_gettime, open/fstat/ftruncate/write, backtrace,
//                        a raw clone, close, raise; the owner thread's static buffers only
//   the dialog child     dup2, close_range, sigprocmask, sigaction, execve of /bin/bash
//
// The handler never returns: it ends the process with the signal it received.

namespace crash_handler::detail {

FixedText::FixedText(char* buffer, size_t capacity) noexcept
    : m_buffer(buffer), m_capacity(capacity) {
    m_buffer[0] = '\0';
}

void FixedText::append(std::string_view text) noexcept {
    const size_t room = m_capacity - 1 - m_size;
    const size_t n = std::min(room, text.size());
    std::memcpy(m_buffer + m_size, text.data(), n);
    m_size += n;
    m_buffer[m_size] = '\0';
    if (n < text.size()) m_truncated = true;
}

void FixedText::append_char(char c) noexcept {
    append(std::string_view(&c, 1));
}

void FixedText::append_uint(uint64_t value, int min_digits) noexcept {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < 20);
    while (n < min_digits && n < 20)
        digits[n++] = '0';
    while (n > 0)
        append_char(digits[--n]);
}

const char* signal_name(int sig) noexcept {
    switch (sig) {
        case SIGILL:
            return "SIGILL (Illegal instruction)";
        case SIGTRAP:
            return "SIGTRAP (Trap — usually a fatal GLib/GTK error)";
        case SIGABRT:
            return "SIGABRT (Abort)";
        case SIGBUS:
            return "SIGBUS (Bus error)";
        case SIGFPE:
            return "SIGFPE (Floating point exception)";
        case SIGSEGV:
            return "SIGSEGV (Segmentation fault)";
        default:
            return "Unknown signal";
    }
}

void url_escape(std::string_view text, FixedText& out) noexcept {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                          (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '/' || b == '_' ||
                          b == '~';
        if (keep) {
            out.append_char(c);
        } else {
            const char escaped[3] = {'%', kHex[b >> 4], kHex[b & 0xF]};
            out.append(std::string_view(escaped, 3));
        }
    }
}

void shell_quote(std::string_view text, FixedText& out) noexcept {
    for (const char c : text) {
        if (c == '\'') {
            out.append("'\\''");
        } else {
            out.append_char(c);
        }
    }
}

void format_time(int64_t epoch_seconds, int64_t utc_offset, FixedText& out) noexcept {
    const int64_t t = epoch_seconds + utc_offset;
    int64_t days = t / 86400;
    int64_t secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // The proleptic Gregorian calendar from a day count, in eras of 400 years that start on
    // 1 March, so the leap day falls at the end of each counted year.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    if (year < 0) out.append_char('-');
    out.append_uint(static_cast<uint64_t>(year < 0 ? -year : year));
    out.append_char('-');
    out.append_uint(static_cast<uint64_t>(month), 2);
    out.append_char('-');
    out.append_uint(static_cast<uint64_t>(day), 2);
    out.append_char(' ');
    out.append_uint(static_cast<uint64_t>(secs / 3600), 2);
    out.append_char(':');
    out.append_uint(static_cast<uint64_t>(secs / 60 % 60), 2);
    out.append_char(':');
    out.append_uint(static_cast<uint64_t>(secs % 60), 2);
}

void mail_subject(int sig, std::string_view time_text, FixedText& out) noexcept {
    out.append(build_info::kProduct);
    out.append(" Crash: ");
    out.append(signal_name(sig));
    out.append(" - ");
    out.append(time_text);
}

const char* env_value(const char* const* env, std::string_view name) noexcept {
    if (env == nullptr) return nullptr;
    for (; *env != nullptr; ++env) {
        const char* entry = *env;
        size_t i = 0;
        while (i < name.size() && entry[i] == name[i])
            ++i;
        if (i == name.size() && entry[i] == '=') return entry + i + 1;
    }
    return nullptr;
}

bool wants_german(const char* const* env) noexcept {
    for (const char* name : {"LANG", "LC_ALL", "LANGUAGE"}) {
        const char* value = env_value(env, name);
        if (value != nullptr && value[0] == 'd' && value[1] == 'e') return true;
    }
    return false;
}

std::string report_path_for(const char* runtime_dir) {
    // An empty value names no folder; taken literally it would put the report in "/".
    std::string path = runtime_dir != nullptr && *runtime_dir != '\0' ? runtime_dir : "/tmp";
    path += '/';
    path += build_info::kProduct;
    path += "_crash.txt";
    return path;
}

}  // namespace crash_handler::detail

namespace {

using crash_handler::detail::FixedText;

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL, SIGTRAP};
constexpr int kMaxFrames = 32;
// The report's descriptor as the script sees it.
constexpr int kScriptFd = 3;
// Room for the unwinder and the symbol lookup, with sanitizer instrumentation as well.
constexpr size_t kAltStackSize = 128 * 1024;

constexpr const char* kDisplayVars[] = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"};
constexpr size_t kDisplayCount = sizeof kDisplayVars / sizeof kDisplayVars[0];

// The address goes into the script between double quotes and into a mailto: URI unescaped, so
// a build setting that could break either is refused here rather than in a user's crash.
constexpr bool plain_address(const char* s) {
    int at = 0;
    for (; *s != '\0'; ++s) {
        const char c = *s;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == '+' ||
                        c == '@';
        if (!ok) return false;
        if (c == '@') ++at;
    }
    return at == 1;
}
static_assert(plain_address(build_info::kSupportEmail),
              "the support address must be a plain name@domain");

// The dialog's texts; [0] English, [1] German.
struct DialogTexts {
    const char* title_tail;   // after the product name
    const char* send;         // confirm button
    const char* cancel;       // cancel button
    const char* body_prefix;  // shell words, with their own quotes
};
constexpr DialogTexts kDialog[2] = {
    {" - Can you describe when the error occurred?", "Send crash report", "Don't send",
     "'Please attach this file: '"},
    {" - Können Sie beschreiben, wann der Fehler aufgetreten ist?", "Absturzbericht senden",
     "Nicht senden", "'Bitte die Datei anhaengen: '"},
};

// Everything the handler writes or runs that does not depend on the signal, the time or the
// display: prepared by install() while any call is still allowed.
struct Prepared {
    char head[4096];  // lines "=== ... ===", "Version:", "Snap revision:" if any
    size_t head_size = 0;
    char context[4096];  // lines "System:" if known, "Desktop:", "Snap:", "\nBacktrace:"
    size_t context_size = 0;
    char path[4096];             // the report file
    bool path_ok = false;        // false when the path did not fit: no report at all
    char script_start[2][4096];  // per language: the script up to "?subject="
    size_t script_start_size[2] = {0, 0};
    char script_end[16384];  // "&body=" with the escaped path to the end
    size_t script_end_size = 0;
    bool script_ok = false;    // false when a piece did not fit: no dialog
    char env_text[64 * 1024];  // the environment at installation, display variables left out
    char* envp[1024 + kDisplayCount + 1];
    size_t env_count = 0;
    int64_t utc_offset = 0;  // seconds east of UTC at installation
};

Prepared g_prepared;
std::atomic<bool> g_ready{false};
// Set by set_headless: no dialog, the report's path on standard error instead.
std::atomic<bool> g_headless{false};
// The thread writing the report, 0 until a signal arrives; later arrivals step aside.
std::atomic<pid_t> g_owner{0};
std::atomic<int> g_owner_signal{0};

// Filled in by the owner thread only.
char g_script[sizeof Prepared::script_start[0] + 1024 + sizeof Prepared::script_end];
char g_display[kDisplayCount][1024];

// AddressSanitizer calls into its runtime before every call that does not return, and that
// runtime allocates (it reads /proc/self/maps to find the stack). The functions of the handler
// that make such calls are left uninstrumented, so every call in signal context stays ours.
#define CRASH_NOT_INSTRUMENTED __attribute__((no_sanitize("address")))

[[noreturn]] CRASH_NOT_INSTRUMENTED void exit_now(int status) {
    // The raw call: no atexit handlers, no sanitizer exit hooks in a half-dead process.
    ::syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

void reset_to_default(int sig) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
}

// Ends the process with `sig`. The handler was entered with `sig` blocked: raising it leaves it
// pending, and unblocking delivers it at once with its default action.
[[noreturn]] CRASH_NOT_INSTRUMENTED void end_with(int sig) {
    reset_to_default(sig);
    ::raise(sig);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    // Reached only when something above this process (a debugger) swallowed the signal.
    exit_now(128 + sig);
}

void write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void write_text(int fd, std::string_view text) {
    write_all(fd, text.data(), text.size());
}

// Opens the report for writing, or -1. The fixed name in /tmp can be made in advance by another
// user: as a symbolic link to one of our files (O_NOFOLLOW refuses it), as a hard link to one
// (a second link), as a file of theirs or a FIFO (O_NONBLOCK keeps the open from waiting for a
// reader). Only a regular file of our own with one link is emptied, and only after the checks,
// so a refused file keeps its content.
int open_report(const char* path) {
    int fd;
    do {
        fd =
            ::open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_nlink != 1 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    // An earlier report of ours may have been made readable by others; this one is not.
    ::fchmod(fd, 0600);
    return fd;
}

// The environment as it is at the crash, for the display and language variables. getenv is not
// async-signal-safe because another thread may change the block meanwhile; reading `environ`
// directly takes no lock (the crashed thread may hold the one setenv takes). The C library
// never frees the strings it puts into the block and the program sets no variable once it
// runs, so a racing change could at worst hide a value or, replacing the array, cost the
// dialog: never the report, which is written before.
const char* const* live_environment() {
    return const_cast<const char* const*>(environ);
}

void add_display_variables(char** envp, size_t& count) {
    for (size_t i = 0; i < kDisplayCount; ++i) {
        const char* value = crash_handler::detail::env_value(live_environment(), kDisplayVars[i]);
        if (value == nullptr) continue;
        FixedText entry(g_display[i], sizeof g_display[i]);
        entry.append(kDisplayVars[i]);
        entry.append_char('=');
        entry.append(value);
        // A cut value would name another display; leave the variable out instead.
        if (!entry.truncated()) envp[count++] = g_display[i];
    }
    envp[count] = nullptr;
}

// The child: the script runs with the report as descriptor 3, no signal blocked or ignored, and
// the prepared environment. Only async-signal-safe calls until execve.
[[noreturn]] CRASH_NOT_INSTRUMENTED void run_script(int report_fd, const char* script,
                                                    char* const* envp) {
    if (report_fd == kScriptFd) {
        ::fcntl(kScriptFd, F_SETFD, 0);
    } else if (::dup2(report_fd, kScriptFd) < 0) {
        exit_now(0);
    }
#ifdef SYS_close_range
    // The program's other descriptors (the display connection, the session bus) are not the
    // dialog's business.
    ::syscall(SYS_close_range, kScriptFd + 1, ~0U, 0);
#endif
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals stay ignored across execve; the dialog should not inherit that.
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction old;
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            old.sa_handler = SIG_DFL;
            ::sigaction(s, &old, nullptr);
        }
    }
    char bash[] = "bash";
    char dash_c[] = "-c";
    char* argv[] = {bash, dash_c, const_cast<char*>(script), nullptr};
    ::execve("/bin/bash", argv, envp);
    exit_now(0);
}

// Offers the dialog in a child made with the raw clone system call: fork() would run the
// handlers registered with pthread_atfork (an allocator's among them) and take the locks they
// take, which the crashed thread may hold.
CRASH_NOT_INSTRUMENTED void offer_dialog(int report_fd, int sig, std::string_view time_text) {
    const Prepared& p = g_prepared;
    if (!p.script_ok) return;
    const int lang = crash_handler::detail::wants_german(live_environment()) ? 1 : 0;

    FixedText script(g_script, sizeof g_script);
    script.append(std::string_view(p.script_start[lang], p.script_start_size[lang]));
    char subject_buf[512];
    FixedText subject(subject_buf, sizeof subject_buf);
    crash_handler::detail::mail_subject(sig, time_text, subject);
    crash_handler::detail::url_escape(subject.view(), script);
    script.append(std::string_view(p.script_end, p.script_end_size));
    if (script.truncated()) return;

    size_t count = p.env_count;
    add_display_variables(g_prepared.envp, count);

    const long pid = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (pid == 0) run_script(report_fd, script.c_str(), g_prepared.envp);
}

CRASH_NOT_INSTRUMENTED void on_fatal_signal(int sig) {
    struct timespec now;
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) now.tv_sec = 0;

    const pid_t self = ::gettid();
    pid_t owner = 0;
    if (!g_owner.compare_exchange_strong(owner, self)) {
        // A fault inside this handler: end with the signal that started it, report unfinished.
        if (owner == self) {
            const int first = g_owner_signal.load();
            end_with(first != 0 ? first : sig);
        }
        // Another thread is writing the report and will end the process; give it a few seconds,
        // so that one stuck there cannot keep the process alive.
        for (int i = 0; i < 100; ++i) {
            struct timespec pause = {0, 50 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
        end_with(sig);
    }
    g_owner_signal.store(sig);
    // Already done on entry (SA_RESETHAND); said again so that a second fault surely ends it.
    reset_to_default(sig);

    if (!g_ready.load(std::memory_order_acquire) || !g_prepared.path_ok) end_with(sig);
    const Prepared& p = g_prepared;
    const int fd = open_report(p.path);
    if (fd < 0) end_with(sig);

    char line[256];
    FixedText signal_line(line, sizeof line);
    signal_line.append("Signal: ");
    signal_line.append(crash_handler::detail::signal_name(sig));
    signal_line.append(" (");
    signal_line.append_uint(static_cast<uint64_t>(sig));
    signal_line.append(")\n");

    char time_buf[64];
    FixedText time_text(time_buf, sizeof time_buf);
    crash_handler::detail::format_time(now.tv_sec, p.utc_offset, time_text);

    write_all(fd, p.head, p.head_size);
    write_text(fd, signal_line.view());
    write_text(fd, "Time: ");
    write_text(fd, time_text.view());
    write_text(fd, "\n");
    write_all(fd, p.context, p.context_size);
    void* frames[kMaxFrames];
    const int depth = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, depth, fd);
    write_text(fd, "\n=== End Report ===\n");

    if (g_headless.load()) {
        write_text(STDERR_FILENO, "dustwren: crashed; the report is in ");
        write_text(STDERR_FILENO, std::string_view(p.path));
        write_text(STDERR_FILENO, "\n");
    } else {
        offer_dialog(fd, sig, time_text.view());
    }
    ::close(fd);
    end_with(sig);
}

size_t alt_stack_size() {
    size_t size = kAltStackSize;
#ifdef _SC_SIGSTKSZ
    const long minimum = ::sysconf(_SC_SIGSTKSZ);
    if (minimum > 0) size = std::max(size, static_cast<size_t>(minimum) * 4);
#endif
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

void prepare_report(Prepared& p) {
    FixedText head(p.head, sizeof p.head);
    head.append("=== ");
    head.append(build_info::kProduct);
    head.append(" Crash Report ===\nVersion: ");
    head.append(build_info::kVersion);
    head.append(" (Build ");
    head.append(build_info::kBuild);
    head.append(")\n");
    const char* revision = std::getenv("SNAP_REVISION");
    if (revision != nullptr && *revision != '\0') {
        head.append("Snap revision: ");
        head.append(revision);
        head.append("\n");
    }
    p.head_size = head.size();

    FixedText context(p.context, sizeof p.context);
    struct utsname un;
    if (::uname(&un) == 0) {
        context.append("System: ");
        context.append(un.sysname);
        context.append(" ");
        context.append(un.release);
        context.append(" ");
        context.append(un.machine);
        context.append("\n");
    }
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const char* session = std::getenv("XDG_SESSION_TYPE");
    context.append("Desktop: ");
    context.append(desktop != nullptr ? desktop : "unknown");
    context.append(" (");
    context.append(session != nullptr ? session : "unknown");
    context.append(")\n");
    if (const char* snap = std::getenv("SNAP_VERSION")) {
        context.append("Snap: yes (v");
        context.append(snap);
        context.append(")\n");
    } else {
        context.append("Snap: no\n");
    }
    context.append("\nBacktrace:\n");
    p.context_size = context.size();

    const std::string path = crash_handler::detail::report_path_for(std::getenv("XDG_RUNTIME_DIR"));
    FixedText path_text(p.path, sizeof p.path);
    path_text.append(path);
    p.path_ok = !path_text.truncated();
}

// The script, seven lines, run by bash with the report open as descriptor 3:
//   1  DESC=$(zenity ... the dialog ...)      the user's text; the dialog gets no descriptor 3
//   2  if [ $? -ne 0 ]; then exit 0; fi       cancelled, closed or no zenity: stop
//   3-5 an empty line, "User description:" and the text, appended through descriptor 3
//   6  BODY=<the body prefix>
//   7  xdg-open "mailto:...?subject=...&body=${BODY}<path>"
// The appends go through the descriptor the handler checked and wrote, not through the path:
// by the time the user has typed, the name may be a link planted to one of the user's files.
// printf rather than echo for the text, which echo would take for options when it begins with
// "-n" or "-e".
void prepare_script(Prepared& p) {
    bool ok = true;
    for (int lang = 0; lang < 2; ++lang) {
        const DialogTexts& t = kDialog[lang];
        FixedText s(p.script_start[lang], sizeof p.script_start[lang]);
        s.append("DESC=$(zenity --text-info --editable --title='");
        crash_handler::detail::shell_quote(build_info::kProduct, s);
        crash_handler::detail::shell_quote(t.title_tail, s);
        s.append("' --width=500 --height=250 --ok-label='");
        crash_handler::detail::shell_quote(t.send, s);
        s.append("' --cancel-label='");
        crash_handler::detail::shell_quote(t.cancel, s);
        s.append("' 2>/dev/null 3>&-)\n");
        s.append("if [ $? -ne 0 ]; then exit 0; fi\n");
        s.append("echo '' >&3\n");
        s.append("echo 'User description:' >&3\n");
        s.append("printf '%s\\n' \"$DESC\" >&3\n");
        s.append("BODY=");
        s.append(t.body_prefix);
        s.append("\nxdg-open \"mailto:");
        s.append(build_info::kSupportEmail);
        s.append("?subject=");
        p.script_start_size[lang] = s.size();
        ok = ok && !s.truncated();
    }
    FixedText end(p.script_end, sizeof p.script_end);
    end.append("&body=${BODY}");
    crash_handler::detail::url_escape(std::string_view(p.path), end);
    end.append("\" 2>/dev/null 3>&- || true\n");
    p.script_end_size = end.size();
    p.script_ok = ok && !end.truncated() && p.path_ok;
}

bool is_display_variable(const char* entry) {
    for (const char* name : kDisplayVars) {
        const size_t n = std::strlen(name);
        if (std::strncmp(entry, name, n) == 0 && entry[n] == '=') return true;
    }
    return false;
}

// The dialog's environment: the block as it is now, without the display variables, which the
// handler adds as they are when it runs. Entries that no longer fit are left out.
void prepare_environment(Prepared& p) {
    constexpr size_t kMaxEntries = sizeof p.envp / sizeof p.envp[0] - kDisplayCount - 1;
    size_t used = 0;
    p.env_count = 0;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (is_display_variable(*e)) continue;
        const size_t n = std::strlen(*e) + 1;
        if (p.env_count == kMaxEntries) break;
        if (n > sizeof p.env_text - used) continue;
        std::memcpy(p.env_text + used, *e, n);
        p.envp[p.env_count++] = p.env_text + used;
        used += n;
    }
    p.envp[p.env_count] = nullptr;
}

int64_t current_utc_offset() {
    ::tzset();
    const time_t now = ::time(nullptr);
    struct tm local;
    if (::localtime_r(&now, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

}  // namespace

void CrashHandler::set_headless(bool headless) {
    g_headless.store(headless);
}

void CrashHandler::install() {
    g_ready.store(false, std::memory_order_release);
    Prepared& p = g_prepared;
    prepare_report(p);
    prepare_script(p);
    prepare_environment(p);
    p.utc_offset = current_utc_offset();
    // The first backtrace loads the unwinder, which may allocate; never let that be in a crash.
    void* frames[kMaxFrames];
    ::backtrace(frames, kMaxFrames);
    g_ready.store(true, std::memory_order_release);

    // The main thread's stack stays for the life of the process.
    static ThreadStack* const main_stack = new ThreadStack();
    (void)main_stack;

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (const int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
}

CrashHandler::ThreadStack::ThreadStack() noexcept {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t size = alt_stack_size();
    void* base = ::mmap(nullptr, page + size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (base == MAP_FAILED) return;
    // A guard page below, so a handler that outgrows the stack faults instead of writing over
    // whatever lies there.
    ::mprotect(base, page, PROT_NONE);
    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ss.ss_sp = static_cast<char*>(base) + page;
    ss.ss_size = size;
    ss.ss_flags = 0;
    if (::sigaltstack(&ss, &m_previous) != 0) {
        ::munmap(base, page + size);
        return;
    }
    m_base = base;
    m_length = page + size;
}

CrashHandler::ThreadStack::~ThreadStack() {
    if (m_base == nullptr) return;
    stack_t current;
    if (::sigaltstack(nullptr, &current) != 0) return;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    if (current.ss_sp == static_cast<char*>(m_base) + page && !(current.ss_flags & SS_DISABLE)) {
        stack_t restore = m_previous;
        restore.ss_flags = (m_previous.ss_flags & SS_DISABLE) ? SS_DISABLE : 0;
        // Refused while the thread runs on the stack (a handler that never returned): then the
        // memory stays mapped rather than being freed under it.
        if (::sigaltstack(&restore, nullptr) != 0) return;
    }
    ::munmap(m_base, m_length);
}
