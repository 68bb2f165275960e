#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The fatal-signal handler: when the program dies from SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL or
// SIGTRAP it writes a plain-text crash report, starts a small shell script that offers the user
// to describe the crash and mail the report, and ends the process with the signal it received.
// Plain POSIX. Everything the handler needs is prepared by install(); in signal context it only
// fills in the signal and the time, writes with write(2), forks with a raw system call and
// execs, so a crash inside the allocator, the C library's locks or a worker thread still gets
// its report.

class CrashHandler {
  public:
    CrashHandler() = delete;

    // Prepares the report and the script from the environment, the system name and the time
    // zone's UTC offset as they are now, gives the calling thread an alternate signal stack for
    // the rest of the process, and installs the handler for the six signals (reset to the
    // default action on entry, run on the alternate stack). Calling it again prepares everything
    // afresh. Call it first thing in main, on the main thread, before any other thread starts.
    static void install();

    // For a run without the window (the command-line report): on a crash the report is written
    // as always, but no dialog is offered; one line on standard error names the report's path
    // instead. Any thread, before or after install().
    static void set_headless(bool headless);

    // An alternate signal stack for the calling thread while the object lives, so that a stack
    // overflow on that thread is still reported. Construct it first thing in a thread's body:
    //     std::thread([] { CrashHandler::ThreadStack alt_stack; ...work... });
    // The destructor puts back the stack the thread had before and frees its own only once the
    // thread no longer uses it. When no memory is left the thread simply runs without one.
    class ThreadStack {
      public:
        ThreadStack() noexcept;
        ~ThreadStack();
        ThreadStack(const ThreadStack&) = delete;
        ThreadStack& operator=(const ThreadStack&) = delete;

        // True when the stack is in place for this thread.
        bool active() const noexcept { return m_base != nullptr; }

      private:
        void* m_base = nullptr;  // the mapping: one guard page, then the stack
        size_t m_length = 0;     // bytes of the whole mapping
        stack_t m_previous{};    // what the thread had before, restored on destruction
    };
};

// The pure pieces of the handler, exposed for tests. None of them allocates or locks, so each
// may run in signal context; any thread.
namespace crash_handler::detail {

// A text built in a buffer the caller owns. An append that does not fit is cut at the capacity
// and marks the text as truncated; the text is always NUL-terminated.
class FixedText {
  public:
    FixedText(char* buffer, size_t capacity) noexcept;  // capacity includes the NUL; at least 1

    void append(std::string_view text) noexcept;
    void append_char(char c) noexcept;
    // Decimal digits of `value`, padded with zeros to at least `min_digits`.
    void append_uint(uint64_t value, int min_digits = 1) noexcept;

    std::string_view view() const noexcept { return {m_buffer, m_size}; }
    const char* c_str() const noexcept { return m_buffer; }
    size_t size() const noexcept { return m_size; }
    bool truncated() const noexcept { return m_truncated; }

  private:
    char* m_buffer;
    size_t m_capacity;
    size_t m_size = 0;
    bool m_truncated = false;
};

// The report's name for a signal, such as "SIGSEGV (Segmentation fault)" for 11; "Unknown
// signal" for any signal but the six.
const char* signal_name(int sig) noexcept;

// Appends `text` escaped for a URL: ASCII letters and digits and "-./_~" stay, every other byte
// becomes "%" and two upper-case hexadecimal digits.
void url_escape(std::string_view text, FixedText& out) noexcept;

// Appends `text` so that, placed between two single quotes, the shell reads it back unchanged:
// each single quote becomes '\'' (close, escaped quote, open).
void shell_quote(std::string_view text, FixedText& out) noexcept;

// Appends the wall-clock time of `epoch_seconds` at `utc_offset` seconds east of UTC, as
// "YYYY-MM-DD HH:MM:SS" (the year without padding).
void format_time(int64_t epoch_seconds, int64_t utc_offset, FixedText& out) noexcept;

// Appends the mail subject: "Dustwren Crash: ", the signal's name, " - " and `time_text`.
void mail_subject(int sig, std::string_view time_text, FixedText& out) noexcept;

// The value of `name` in an environment block laid out like `environ` ("NAME=value" entries up
// to a null pointer), or null when it is not there. Reads the block as it is, without a lock.
const char* env_value(const char* const* env, std::string_view name) noexcept;

// True when LANG, LC_ALL or LANGUAGE in `env` begins with "de": the dialog speaks German.
bool wants_german(const char* const* env) noexcept;

// Where the report goes for this value of XDG_RUNTIME_DIR (null when unset):
// "<dir>/Dustwren_crash.txt", or "/tmp/Dustwren_crash.txt" when it is unset or empty.
std::string report_path_for(const char* runtime_dir);

}  // namespace crash_handler::detail
