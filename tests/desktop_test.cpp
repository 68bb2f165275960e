#include "desktop.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "actions.h"
#include "app.h"
#include "build_info.h"
#include "gobject_ptr.h"
#include "i18n.h"
#include "input.h"
#include "private_session.h"
#include "settings.h"
#include "test_support.h"

// Every case calls the desktop from a forked child: GIO's session bus, its application database
// and GTK are process-wide, and each case needs its own bus, fake services and default
// applications. The parent only lays out files, starts processes and reads what they recorded;
// it never touches GLib, so forking stays safe.
//
// What was started is proven by recording scripts of the test's own: the user's command, the
// default folder application and the default browser are all the same small shell script under
// different names, which writes its name and its arguments, one per line, into a file of its own
// in the records folder.

namespace {

using test_support::in_child;
using test_support::Process;
using test_support::read_file;
using test_support::start_private_bus;
using test_support::start_reading_line;
using test_support::start_xvfb;
using test_support::TempDir;
using test_support::write_file;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

constexpr char kFakeFileManager[] = DUSTWREN_FAKES_DIR "/fake_file_manager.py";
constexpr char kFakeChooser[] = DUSTWREN_FAKES_DIR "/fake_file_chooser.py";
constexpr int kWaitMs = 10000;
// A child that hangs (a chooser nobody answers, a call without a time-out) is killed rather
// than left to stall the suite.
constexpr unsigned kChildAlarmSeconds = 60;

constexpr char kRecorder[] =
    "#!/bin/sh\n"
    "out=\"$DUSTWREN_TEST_RECORD_DIR/${0##*/}.$$\"\n"
    "printf '%s\\n' \"${0##*/}\" \"$@\" > \"$out.part\" && mv \"$out.part\" \"$out\"\n";
const char* const kRecorderNames[] = {"nemo", "dolphin", "fm", "record-files", "record-browser"};

Lines split_lines(const std::string& text) {
    Lines out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The finished records in `dir` (a script renames its file into place when it is complete).
std::vector<std::string> record_files(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == ".." || name.ends_with(".part")) continue;
            out.push_back(dir + "/" + name);
        }
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What the calls of the fake file manager look like in its log.
std::string fm_call(const std::string& method, const std::string& uri) {
    return "{\"method\": \"" + method + "\", \"startup_id\": \"\", \"uris\": [\"" + uri + "\"]}";
}

// Child side (GLib allowed): runs the main context until `done` holds or `timeout_ms` pass.
bool run_until(const std::function<bool()>& done, int timeout_ms = kWaitMs) {
    return test_support::run_until(done, timeout_ms);
}

// Counts the turns of the main loop: a timer that ticks every 20 ms while nothing blocks it.
class LoopTicker {
  public:
    LoopTicker()
        : m_source(g_timeout_add(
              20,
              [](gpointer ticks) -> gboolean {
                  ++*static_cast<int*>(ticks);
                  return G_SOURCE_CONTINUE;
              },
              &m_ticks)) {}
    ~LoopTicker() { g_source_remove(m_source); }
    LoopTicker(const LoopTicker&) = delete;
    LoopTicker& operator=(const LoopTicker&) = delete;
    int ticks() const { return m_ticks; }

  private:
    int m_ticks = 0;
    guint m_source;
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class desktop_test : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_xvfb = new Process;
        std::string error;
        if (!start_xvfb(*s_xvfb, s_display, error)) s_display_error = error;
    }
    static void TearDownTestSuite() {
        delete s_xvfb;
        s_xvfb = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_display_error.empty()) << "Xvfb: " << s_display_error;
        ASSERT_FALSE(m_tmp.path().empty());
        for (const char* dir : {"home", "config", "data/applications", "system-data", "no-config",
                                "cache", "runtime", "bin", "records"}) {
            std::filesystem::create_directories(m_tmp / dir);
        }
        // The machine's shared data without its applications: the toolkit needs the MIME
        // database to load its own icons and the schemas for the chooser's settings.
        for (const char* shared : {"mime", "icons", "glib-2.0", "themes"}) {
            const std::string target = std::string("/usr/share/") + shared;
            if (std::filesystem::exists(target))
                std::filesystem::create_directory_symlink(
                    target, m_tmp / ("system-data/" + std::string(shared)));
        }
        ::chmod((m_tmp / "runtime").c_str(), 0700);
        for (const char* name : kRecorderNames) {
            const std::string script = m_tmp / (std::string("bin/") + name);
            write_file(script, kRecorder);
            ::chmod(script.c_str(), 0755);
        }
        std::string error;
        ASSERT_TRUE(start_private_bus(m_bus, error)) << error;
    }
    void TearDown() override {
        m_service.stop();
        m_bus.stop();
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    std::string home() const { return m_tmp / "home"; }
    std::string records_dir() const { return m_tmp / "records"; }
    std::string fm_log() const { return m_tmp / "file-manager.log"; }
    std::string chooser_log() const { return m_tmp / "chooser.log"; }

    // Starts a fake service (`script` with `options`) and waits until it owns its name. Only one
    // runs at a time; starting another ends the previous one.
    void start_service(const char* script, const std::vector<std::string>& options) {
        m_service.stop();
        std::vector<std::string> argv = {"/usr/bin/python3", script};
        argv.insert(argv.end(), options.begin(), options.end());
        std::string line, error;
        ASSERT_TRUE(start_reading_line(argv, 1, false, m_service, line, error)) << error;
        ASSERT_EQ(line.rfind("READY ", 0), 0u) << line;
    }
    void start_file_manager(std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"--log", fm_log()});
        start_service(kFakeFileManager, options);
    }

    // Makes record-files the default application for folders (named "Test Files", given a path)
    // and record-browser the default for https links, as a desktop's settings would.
    void install_default_apps() const {
        write_file(m_tmp / "data/applications/dustwren-test-files.desktop",
                   "[Desktop Entry]\nType=Application\nName=Test Files\nExec=" + m_tmp / "bin" +
                       "/record-files %f\nMimeType=inode/directory;\n");
        write_file(m_tmp / "data/applications/dustwren-test-browser.desktop",
                   "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" + m_tmp / "bin" +
                       "/record-browser %u\nMimeType=x-scheme-handler/https;\n");
        write_file(m_tmp / "config/mimeapps.list",
                   "[Default Applications]\ninode/directory=dustwren-test-files.desktop\n"
                   "x-scheme-handler/https=dustwren-test-browser.desktop\n");
    }

    // Child side: a desktop of the test's own (its folders, its applications, its PATH), then
    // the toolkit on the test's display when `toolkit` is set.
    bool enter_desktop(bool toolkit) const {
        ::alarm(kChildAlarmSeconds);
        setenv("HOME", home().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_tmp / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_tmp / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (m_tmp / "cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_tmp / "runtime").c_str(), 1);
        // No application of the machine may answer in place of the test's own.
        setenv("XDG_DATA_DIRS", (m_tmp / "system-data").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (m_tmp / "no-config").c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP");
        setenv("GIO_USE_VFS", "local", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("DUSTWREN_TEST_RECORD_DIR", records_dir().c_str(), 1);
        const char* path = std::getenv("PATH");
        setenv("PATH", (m_tmp / "bin" + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        if (::chdir(home().c_str()) != 0) return false;
        if (!toolkit) return true;
        setenv("DISPLAY", s_display.c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("GTK_THEME");
        if (m_use_portal) {
            setenv("GTK_USE_PORTAL", "1", 1);
        } else {
            unsetenv("GTK_USE_PORTAL");
        }
        if (gtk_init_check(nullptr, nullptr)) return true;
        std::fprintf(stderr, "cannot open the display %s\n", s_display.c_str());
        return false;
    }

    // Runs `body` in a child inside the test's desktop; true when it returned 0.
    bool in_desktop(bool toolkit, const std::function<int()>& body) const {
        return in_child([&] {
                   CHILD_CHECK(enter_desktop(toolkit));
                   return body();
               }) == 0;
    }

    // Reveals `path` in a child and returns what reveal_in_file_manager said; nullopt when the
    // child failed. `command` is the user's file-manager command.
    std::optional<bool> reveal(const std::string& path, const std::string& command = {}) const {
        const int rc = in_child([&] {
            if (!enter_desktop(true)) return 2;
            SettingsStore::instance().mutable_get().file_manager_command = command;
            return shell_ops::reveal_in_file_manager(path) ? 1 : 0;
        });
        if (rc > 1) return std::nullopt;
        return rc == 1;
    }

    // The detected name, asked in a child with or without blocking.
    std::string detect(bool async) const {
        const std::string file = m_tmp / "detected";
        EXPECT_EQ(in_child([&] {
                      CHILD_CHECK(enter_desktop(false));
                      std::string name;
                      if (async) {
                          bool called = false;
                          auto lookup = shell_ops::detect_file_manager_async([&](std::string n) {
                              called = true;
                              name = std::move(n);
                          });
                          CHILD_CHECK(!called);
                          CHILD_CHECK(run_until([&] { return called; }));
                      } else {
                          name = shell_ops::detect_file_manager();
                      }
                      write_file(file, name);
                      return 0;
                  }),
                  0);
        return read_file(file);
    }

    // Waits for `n` finished records and returns each one's lines, ordered by file name.
    std::vector<Lines> wait_for_records(size_t n) const {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
        while (record_files(records_dir()).size() < n && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<Lines> out;
        for (const std::string& f : record_files(records_dir()))
            out.push_back(split_lines(read_file(f)));
        return out;
    }

    void clear_records() const {
        for (const std::string& f : record_files(records_dir()))
            std::filesystem::remove(f);
    }

    // Proves that an earlier call started nothing (no command, no default folder application):
    // opens a link afterwards and waits until the browser has recorded it. Whatever was started
    // before it has had the same time to record itself, and is the only other record there.
    void expect_nothing_started() const {
        ASSERT_TRUE(in_desktop(true, [] {
            shell_ops::open_url("https://sentinel.invalid/");
            return 0;
        }));
        const Lines sentinel = {"record-browser", "https://sentinel.invalid/"};
        std::vector<Lines> records;
        const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::find(records.begin(), records.end(), sentinel) == records.end() &&
               Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            records = wait_for_records(1);
        }
        EXPECT_EQ(records, std::vector<Lines>{sentinel});
        clear_records();
    }

    Lines fm_calls() const { return split_lines(read_file(fm_log())); }

    static std::string s_display;
    static std::string s_display_error;
    static Process* s_xvfb;
    TempDir m_tmp;
    bool m_use_portal = false;  // the toolkit asks the desktop portal for its chooser
    Process m_bus;
    Process m_service;
};

std::string desktop_test::s_display;
std::string desktop_test::s_display_error;
Process* desktop_test::s_xvfb = nullptr;

// --- Naming the file manager ---

TEST_F(desktop_test, the_name_is_the_service_owners_process_name_else_the_default_app) {
    struct Case {
        std::optional<std::string> comm;  // the fake's process name; none: no fake at all
        bool default_app;                 // a default application for folders is installed
        const char* expected;
    };
    const Case cases[] = {
        {"nemo", true, "Nemo"},
        {"Thunar", true, "Thunar"},
        {"pcmanfm-qt", false, "Pcmanfm-qt"},
        {"nemo  ", true, "Nemo"},  // trailing spaces are dropped
        {"9fm", true, "9fm"},
        {"", true, "Test Files"},  // an empty short name counts as no name
        {"", false, ""},
        {std::nullopt, true, "Test Files"},
        {std::nullopt, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("comm '" + c.comm.value_or("(no service)") + "', default app " +
                     std::to_string(c.default_app));
        std::filesystem::remove(m_tmp / "config/mimeapps.list");
        std::filesystem::remove_all(m_tmp / "data/applications");
        std::filesystem::create_directories(m_tmp / "data/applications");
        if (c.default_app) install_default_apps();
        m_service.stop();
        if (c.comm) start_file_manager({"--comm", *c.comm});
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(detect(false), c.expected);
        EXPECT_EQ(detect(true), c.expected) << "the lookup without blocking";
    }
}

TEST_F(desktop_test, a_lookup_answers_later_while_the_main_loop_keeps_turning) {
    install_default_apps();
    start_file_manager({"--comm", "nemo"});
    ASSERT_FALSE(HasFatalFailure());
    const pid_t bus_pid = m_bus.pid();
    EXPECT_TRUE(in_desktop(false, [bus_pid] {
        // Connected before the bus is held, so only the question itself has to wait.
        GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        CHILD_CHECK(bus);
        CHILD_CHECK(::kill(bus_pid, SIGSTOP) == 0);
        LoopTicker ticker;
        int calls = 0;
        std::string name;
        auto lookup = shell_ops::detect_file_manager_async([&](std::string n) {
            ++calls;
            name = std::move(n);
        });
        CHILD_CHECK(run_until([&] { return ticker.ticks() >= 10; }));
        CHILD_CHECK(calls == 0);
        CHILD_CHECK(lookup.pending());
        CHILD_CHECK(::kill(bus_pid, SIGCONT) == 0);
        CHILD_CHECK(run_until([&] { return calls > 0; }));
        CHILD_CHECK(name == "Nemo");
        CHILD_CHECK(!lookup.pending());
        run_until([] { return false; }, 200);
        CHILD_CHECK(calls == 1);
        return 0;
    }));
}

TEST_F(desktop_test, a_bus_that_never_answers_is_given_up_after_two_seconds) {
    install_default_apps();
    start_file_manager({"--comm", "nemo"});
    ASSERT_FALSE(HasFatalFailure());
    const pid_t bus_pid = m_bus.pid();
    EXPECT_TRUE(in_desktop(false, [bus_pid] {
        GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        CHILD_CHECK(bus);
        CHILD_CHECK(::kill(bus_pid, SIGSTOP) == 0);

        // Left to their own, the toolkit's calls would wait 25 s.
        auto start = Clock::now();
        CHILD_CHECK(shell_ops::detect_file_manager() == "Test Files");
        CHILD_CHECK(seconds_since(start) < 10);

        start = Clock::now();
        LoopTicker ticker;
        std::string name;
        bool called = false;
        auto lookup = shell_ops::detect_file_manager_async([&](std::string n) {
            called = true;
            name = std::move(n);
        });
        CHILD_CHECK(run_until([&] { return called; }));
        CHILD_CHECK(name == "Test Files");
        CHILD_CHECK(seconds_since(start) < 10);
        // The loop turned all the while: ticks kept coming during the wait of about 2 s.
        CHILD_CHECK(ticker.ticks() >= 10);
        ::kill(bus_pid, SIGCONT);
        return 0;
    }));
}

TEST_F(desktop_test, a_revoked_lookup_never_calls_back) {
    install_default_apps();
    start_file_manager({"--comm", "nemo"});
    ASSERT_FALSE(HasFatalFailure());
    const pid_t bus_pid = m_bus.pid();
    EXPECT_TRUE(in_desktop(false, [bus_pid] {
        GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        CHILD_CHECK(bus);
        int stale_calls = 0;

        // An owner that goes away while its question is out, as a window closed meanwhile.
        struct Owner {
            std::string name;
            shell_ops::FileManagerLookup lookup;
        };
        auto owner = std::make_unique<Owner>();
        Owner* raw = owner.get();
        owner->lookup = shell_ops::detect_file_manager_async([raw, &stale_calls](std::string n) {
            ++stale_calls;
            raw->name = std::move(n);
        });
        owner.reset();

        // Revoked by hand, while the bus holds the answer back; what the callback captured is
        // released at once.
        auto token = std::make_shared<int>(0);
        CHILD_CHECK(::kill(bus_pid, SIGSTOP) == 0);
        auto revoked = shell_ops::detect_file_manager_async(
            [token, &stale_calls](std::string) { ++stale_calls; });
        CHILD_CHECK(token.use_count() == 2);
        run_until([] { return false; }, 100);
        revoked.cancel();
        CHILD_CHECK(token.use_count() == 1);
        CHILD_CHECK(!revoked.pending());

        // Replaced by another lookup: the first one is revoked, the second answers.
        int replaced_calls = 0;
        std::string name;
        auto kept = shell_ops::detect_file_manager_async([&](std::string) { ++replaced_calls; });
        kept = shell_ops::detect_file_manager_async([&](std::string n) { name = std::move(n); });
        CHILD_CHECK(::kill(bus_pid, SIGCONT) == 0);
        CHILD_CHECK(run_until([&] { return !name.empty(); }));
        CHILD_CHECK(name == "Nemo");
        // Whatever the revoked lookups had still queued has run by now.
        run_until([] { return false; }, 300);
        CHILD_CHECK(stale_calls == 0);
        CHILD_CHECK(replaced_calls == 0);
        return 0;
    }));
}

// --- Showing a path ---

TEST_F(desktop_test, folders_are_shown_as_folders_and_everything_else_as_items) {
    install_default_apps();
    const std::string dir = home() + "/dir with space";
    std::filesystem::create_directories(dir);
    write_file(dir + "/file.txt", "x");
    std::filesystem::create_directory_symlink(dir, home() + "/link-to-dir");
    std::filesystem::create_symlink(dir + "/file.txt", home() + "/link-to-file");
    std::filesystem::create_symlink(home() + "/nowhere", home() + "/dangling");
    start_file_manager();
    ASSERT_FALSE(HasFatalFailure());
    const std::string base = "file://" + home();
    struct Case {
        std::string path;
        const char* method;
        std::string uri;
    };
    const Case cases[] = {
        {dir, "ShowFolders", base + "/dir%20with%20space"},
        {home() + "/link-to-dir", "ShowFolders",
         base + "/link-to-dir"},  // the link, not its target
        {dir + "/file.txt", "ShowItems", base + "/dir%20with%20space/file.txt"},
        {home() + "/link-to-file", "ShowItems", base + "/link-to-file"},
        {dir + "/missing.txt", "ShowItems", base + "/dir%20with%20space/missing.txt"},
        {home() + "/dangling", "ShowItems", base + "/dangling"},
    };
    size_t calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(reveal(c.path), true);
        const Lines log = fm_calls();
        ASSERT_EQ(log.size(), ++calls);
        EXPECT_EQ(log.back(), fm_call(c.method, c.uri));
    }
    expect_nothing_started();
}

TEST_F(desktop_test, without_an_answer_the_folder_opens_in_the_default_application) {
    install_default_apps();
    const std::string dir = home() + "/dir with space";
    std::filesystem::create_directories(dir);
    write_file(dir + "/file.txt", "x");
    const std::string dir_uri = "file://" + home() + "/dir%20with%20space";
    struct Case {
        std::optional<const char*> answer;  // the fake's --answer; none: no service at all
        std::string path;
        std::string call;  // what the fake should have seen, if it runs
    };
    const Case cases[] = {
        {std::nullopt, dir, ""},
        {std::nullopt, dir + "/missing.txt", ""},  // its folder opens
        {"error", dir + "/file.txt", fm_call("ShowItems", dir_uri + "/file.txt")},
        {"error", dir, fm_call("ShowFolders", dir_uri)},
        {"never", dir + "/missing.txt", fm_call("ShowItems", dir_uri + "/missing.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " with answer " + c.answer.value_or("(no service)"));
        std::filesystem::remove(fm_log());
        m_service.stop();
        if (c.answer) start_file_manager({"--answer", *c.answer});
        ASSERT_FALSE(HasFatalFailure());
        const auto start = Clock::now();
        EXPECT_EQ(reveal(c.path), true);
        // A service that never answers is waited for 2 s, not for the 25 s of GIO's default.
        EXPECT_LT(seconds_since(start), 10);
        const std::vector<Lines> records = wait_for_records(1);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0], (Lines{"record-files", dir}));
        clear_records();
        EXPECT_EQ(fm_calls(), c.call.empty() ? Lines{} : Lines{c.call});
    }
}

TEST_F(desktop_test, nothing_to_reach_gives_false) {
    std::filesystem::create_directories(home() + "/dir");
    {
        SCOPED_TRACE("no service and no default application");
        EXPECT_EQ(reveal(home() + "/dir"), false);
    }
    install_default_apps();
    start_file_manager();
    ASSERT_FALSE(HasFatalFailure());
    for (const char* path : {"relative-name", ""}) {
        SCOPED_TRACE(std::string("path '") + path + "'");
        // No file URI can be made of it and it has no folder to open.
        EXPECT_EQ(reveal(path), false);
    }
    EXPECT_TRUE(fm_calls().empty());
    expect_nothing_started();
}

TEST_F(desktop_test, the_users_command_gets_the_path_as_whole_arguments) {
    install_default_apps();
    start_file_manager();
    ASSERT_FALSE(HasFatalFailure());
    const std::string spaced = home() + "/x y";
    const std::string placeholder = home() + "/a%sb";
    const std::string hostile = home() + "/$(touch pwned); `touch pwned` 'q\" | touch pwned";
    struct Case {
        std::string command;
        std::string path;
        bool started;
        Lines record;  // the program's name, then its arguments
    };
    const Case cases[] = {
        {"nemo %s", spaced, true, {"nemo", spaced}},
        {"dolphin --select", spaced, true, {"dolphin", "--select", spaced}},
        {"fm --open=%s --select %s", spaced, true, {"fm", "--open=" + spaced, "--select", spaced}},
        {"fm %s%s", spaced, true, {"fm", spaced + spaced}},
        {"fm 'two words' '%s'", spaced, true, {"fm", "two words", spaced}},
        {"nemo %s", placeholder, true, {"nemo", placeholder}},
        {"nemo --x=%s", placeholder, true, {"nemo", "--x=" + placeholder}},
        {"nemo %s", hostile, true, {"nemo", hostile}},
        {"dolphin", hostile, true, {"dolphin", hostile}},
        {"nemo 'unbalanced %s", spaced, false, {}},
        {"no-such-file-manager-here %s", spaced, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("command '" + c.command + "', path '" + c.path + "'");
        EXPECT_EQ(reveal(c.path, c.command), c.started);
        if (c.started) {
            const std::vector<Lines> records = wait_for_records(1);
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0], c.record);
            clear_records();
        } else {
            // Nothing else is tried: neither the file manager's service nor the default folder
            // application.
            expect_nothing_started();
        }
        EXPECT_TRUE(fm_calls().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(home() + "/pwned"));
}

// A command that cannot run says which one and why, in the words the dialog shows; nothing else
// is tried in its place.
TEST_F(desktop_test, a_broken_command_is_named_with_what_is_wrong_with_it) {
    install_default_apps();
    start_file_manager();
    ASSERT_FALSE(HasFatalFailure());
    std::filesystem::create_directories(home() + "/dir");
    struct Case {
        std::string command;
        std::string problem;
    };
    const Case cases[] = {
        {"nemo 'unbalanced %s",
         "The file-manager command “nemo 'unbalanced %s” has a quote that is never closed."},
        {"fm --open=\"%s",
         "The file-manager command “fm --open=\"%s” has a quote that is never "
         "closed."},
        {"no-such-file-manager-here %s",
         "The program “no-such-file-manager-here” of the file-manager command was not found."},
        {home() + "/dir --select",  // a folder, not a program
         "The file-manager command “" + home() + "/dir --select” could not be started."},
    };
    const std::string out = m_tmp / "problem";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::filesystem::remove(out);
        EXPECT_TRUE(in_desktop(true, [&] {
            I18n::instance().set_language("en");
            SettingsStore::instance().mutable_get().file_manager_command = c.command;
            std::string problem;
            CHILD_CHECK(!shell_ops::reveal_in_file_manager(home() + "/dir", &problem));
            write_file(out, problem);
            return 0;
        }));
        EXPECT_EQ(read_file(out), c.problem);
        expect_nothing_started();
        EXPECT_TRUE(fm_calls().empty());
    }
}

// --- The folder chooser and links ---

TEST_F(desktop_test, the_folder_chooser_returns_the_portals_answer) {
    const std::string chosen = home() + "/chosen folder";
    std::filesystem::create_directories(chosen);
    struct Case {
        std::vector<std::string> answer;  // the fake portal's options
        std::string expected;
    };
    m_use_portal = true;
    const Case cases[] = {
        {{"--uri", "file://" + home() + "/chosen%20folder"}, chosen},
        {{"--cancel"}, ""},
        {{"--uri", "sftp://example.org/srv"}, ""},  // not a local folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.back());
        std::filesystem::remove(chooser_log());
        std::vector<std::string> options = {"--log", chooser_log()};
        options.insert(options.end(), c.answer.begin(), c.answer.end());
        start_service(kFakeChooser, options);
        ASSERT_FALSE(HasFatalFailure());
        const std::string result_file = m_tmp / "picked";
        std::filesystem::remove(result_file);
        EXPECT_TRUE(in_desktop(true, [&] {
            GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            gtk_widget_show(window);
            write_file(result_file, shell_ops::pick_folder(window));
            gtk_widget_destroy(window);
            return 0;
        }));
        EXPECT_EQ(read_file(result_file), c.expected);
        const Lines log = split_lines(read_file(chooser_log()));
        ASSERT_EQ(log.size(), 1u);
        for (const char* part :
             {"\"title\": \"Choose folder\"", "\"accept_label\": \"Choose\"", "\"directory\": true",
              "\"modal\": true", "\"parent_window\": \"x11:"}) {
            EXPECT_NE(log[0].find(part), std::string::npos) << part << " in " << log[0];
        }
    }
}

TEST_F(desktop_test, a_link_opens_in_the_default_browser) {
    install_default_apps();
    EXPECT_TRUE(in_desktop(true, [] {
        CHILD_CHECK(shell_ops::open_url("https://example.org/a/b?c=d"));
        return 0;
    }));
    const std::vector<Lines> records = wait_for_records(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (Lines{"record-browser", "https://example.org/a/b?c=d"}));
    clear_records();
    // Without a handler nothing happens, and the caller is told.
    EXPECT_TRUE(in_desktop(true, [] {
        CHILD_CHECK(!shell_ops::open_url("gopher://example.org/"));
        return 0;
    }));
}

// With no handler for links on the desktop, the About card's link says so and puts the address
// on the clipboard when asked, where another program can paste it from.
TEST_F(desktop_test, a_link_without_a_handler_offers_its_address_on_the_clipboard) {
    const std::string copied = m_tmp / "copied";
    EXPECT_TRUE(in_desktop(true, [&] {
        I18n::instance().set_language("en");
        App app;
        app.view().m_overlay = Overlay::About;
        actions::perform(app, Act::LinkWebsite, 0, false);
        CHILD_CHECK(app.view().m_overlay == Overlay::Dialog);
        CHILD_CHECK(app.view().m_dialog_title == "Could not open the link");
        actions::perform(app, Act::DialogButton, kDialogCopyAddress, false);
        CHILD_CHECK(app.view().m_overlay == Overlay::None);
        write_file(copied, app.clipboard_text());
        return 0;
    }));
    EXPECT_EQ(read_file(copied), build_info::kWebsite);
}

}  // namespace
