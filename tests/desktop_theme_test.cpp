/*
 * Checks two promises of desktop_theme: that prefers_dark takes the portal's colour scheme first
 * and the toolkit's settings second, and that watch runs its callback only for a scheme change
 * sent by the owner of the portal's name. The fixture keeps one virtual X server for the suite and
 * gives each case a private bus, on which a scripted fake portal may be started. The checks run in
 * a child, whose result the parent compares with 0. Inside the child the environment must be set
 * before GTK is initialised, and GTK must be initialised before its settings are changed.
 */
#include "desktop_theme.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app.h"
#include "private_session.h"
#include "settings.h"
#include "test_support.h"
#include "theme.h"

// Every case runs in a forked child: GIO's session bus and GTK's settings are process-wide, and
// each case needs its own bus address, display and portal. The parent only starts processes and
// never touches GLib, so forking stays safe.

namespace {

using test_support::in_child;
using test_support::Process;
using test_support::start_private_bus;
using test_support::start_reading_line;
using test_support::start_xvfb;

constexpr char kFakePortal[] = DUSTWREN_FAKES_DIR "/fake_portal.py";
constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
constexpr char kControlInterface[] = "org.dustwren.test.FakePortal";
// Bounds both a single bus call and a wait for a callback. It is an upper limit for failures: a
// wait ends as soon as its condition holds.
constexpr int kSignalTimeoutMs = 10000;

// --- Helpers for the child side (GLib allowed) ---

void use_toolkit_display(const std::string& display) {
    // Must run before gtk_init_check, because GDK reads these variables when it opens the display.
    setenv("DISPLAY", display.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    // The memory backend keeps the stored settings of the user running the tests out of the
    // results.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    unsetenv("WAYLAND_DISPLAY");
    // An inherited GTK_THEME would take precedence over the theme name that set_toolkit writes.
    unsetenv("GTK_THEME");
}

// Writes both properties each time, so nothing of the previous combination is left over. Needs an
// initialised toolkit: without a display there is no default settings object to write to.
void set_toolkit(bool prefer_dark, const char* theme_name) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 static_cast<gboolean>(prefer_dark), "gtk-theme-name", theme_name, nullptr);
}

// GIO hands out one shared connection per process and adds a reference for the caller, hence the
// g_autoptr at the call sites. The error is dropped and a failure shows as null, which callers
// check.
GDBusConnection* session_bus() {
    return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

// A second, independent connection to the same bus: another sender than the program's.
GDBusConnection* other_connection() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Opens a connection of its own, where g_bus_get_sync would return the shared one. The
    // message-bus flag makes GIO send the initial Hello, by which the bus assigns the unique name
    // that tells this sender apart.
    return g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// Makes a blocking call and consumes a floating `args`. Pass `result` only for methods whose reply
// is a single uint32; for others leave it null and only success is reported.
bool call_ok(GDBusConnection* conn, const char* dest, const char* path, const char* iface,
             const char* method, GVariant* args, guint32* result = nullptr) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_sync(conn, dest, path, iface, method, args, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, kSignalTimeoutMs, nullptr, &error);
    if (!reply) {
        std::fprintf(stderr, "%s.%s failed: %s\n", iface, method, error->message);
        return false;
    }
    if (result) g_variant_get(reply, "(u)", result);
    return true;
}

// Asks the fake portal itself to change the scheme, so the signal comes from the name's owner.
bool portal_set_scheme(guint32 scheme) {
    g_autoptr(GDBusConnection) bus = session_bus();
    return bus && call_ok(bus, kPortalName, kPortalPath, kControlInterface, "SetColorScheme",
                          g_variant_new("(u)", scheme));
}

// The value is sent as a variant, so a test can use whatever type suits the key: three doubles, a
// uint32 or a string.
bool portal_emit(const char* ns, const char* key, GVariant* value) {
    g_autoptr(GDBusConnection) bus = session_bus();
    return bus && call_ok(bus, kPortalName, kPortalPath, kControlInterface, "EmitSettingChanged",
                          g_variant_new("(ssv)", ns, key, value));
}

// Emits a colour-scheme SettingChanged from `conn`, to everyone or only to `destination`, and
// returns once the bus has routed it (the bus handles one connection's messages in order).
bool emit_from(GDBusConnection* conn, const char* destination) {
    // The content is exactly that of a real change to dark (scheme 1), so only the sender can make
    // the difference. Emitting merely queues the message, which is why the Ping below has to
    // follow. A null destination broadcasts the signal.
    if (!g_dbus_connection_emit_signal(conn, destination, kPortalPath, kSettingsInterface,
                                       "SettingChanged",
                                       g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                     "color-scheme", g_variant_new_uint32(1)),
                                       nullptr)) {
        return false;
    }
    return call_ok(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                   "org.freedesktop.DBus.Peer", "Ping", nullptr);
}

// Runs the main context until `done` holds or the time-out passes.
bool run_until(const std::function<bool()>& done) {
    return test_support::run_until(done, kSignalTimeoutMs);
}

// Dispatches whatever is already queued, so a signal that arrived before the awaited one has had
// its chance to run the callback.
void drain() {
    // FALSE means do not block: the loop ends once nothing is ready and does not wait for messages
    // still on their way. Use it after run_until has seen a later signal arrive.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// The display is shared because starting it once is enough, while the bus and the portal are plain
// members: googletest builds a new fixture object for each test.
class DesktopThemeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_xvfb = new Process;
        std::string error;
        // The error is only stored here; SetUp asserts on it, so each case fails with the reason
        // instead of running without a display.
        if (!start_xvfb(*s_xvfb, s_display, error)) s_display_error = error;
    }
    static void TearDownTestSuite() {
        delete s_xvfb;
        s_xvfb = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_display_error.empty()) << "Xvfb: " << s_display_error;
        std::string error;
        ASSERT_TRUE(start_private_bus(m_bus, error)) << error;
    }
    void TearDown() override {
        // The portal is a client of the bus, so it is stopped first. Stopping is also reached when
        // a case started no portal or has stopped it already.
        m_portal.stop();
        m_bus.stop();
        // Otherwise the parent's environment would keep the address of a bus that has ended.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // Starts the fake portal with `options` and waits until it owns its name.
    void start_portal(const std::vector<std::string>& options) {
        std::vector<std::string> argv = {"/usr/bin/python3", kFakePortal};
        argv.insert(argv.end(), options.begin(), options.end());
        std::string line, error;
        ASSERT_TRUE(start_reading_line(argv, 1, false, m_portal, line, error)) << error;
        // rfind with position 0 can match only at the start, so this is a prefix test. A failed
        // ASSERT leaves just this helper, not the test that called it; callers therefore check
        // HasFatalFailure afterwards.
        ASSERT_EQ(line.rfind("READY ", 0), 0u) << line;
    }

    static std::string s_display;
    static std::string s_display_error;
    static Process* s_xvfb;
    Process m_bus;
    Process m_portal;
};

std::string DesktopThemeTest::s_display;
std::string DesktopThemeTest::s_display_error;
Process* DesktopThemeTest::s_xvfb = nullptr;

// Asks twice per portal answer, first with a light toolkit, then with a dark one. Equal
// expectations mean the portal decided; different ones mean the toolkit did. Scheme 1 is dark, 2
// is light and 0 is no preference: answer 2 gives false both times, answer 0 gives false and then
// true.
TEST_F(DesktopThemeTest, portal_answer_decides_before_the_toolkit) {
    struct Case {
        std::vector<std::string> portal;  // fake options
        bool light_toolkit;               // expected answer with a light toolkit
        bool dark_toolkit;                // expected answer with prefer-dark set
    };
    // Both wrappings of the same value must read the same, so the answers are listed with one and
    // with two layers.
    const Case cases[] = {
        {{"--answer", "1", "--wrap", "single"}, true, true},
        {{"--answer", "1", "--wrap", "double"}, true, true},
        {{"--answer", "2", "--wrap", "single"}, false, false},
        {{"--answer", "2", "--wrap", "double"}, false, false},
        {{"--answer", "0", "--wrap", "double"}, false, true},
        {{"--answer", "0", "--wrap", "single"}, false, true},
        {{"--answer", "none"}, false, true},
        // Slower than the 500 ms the program waits: taken as no answer.
        {{"--answer", "1", "--delay-ms", "5000"}, false, true},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& o : c.portal)
            label += o + " ";
        SCOPED_TRACE(label);
        start_portal(c.portal);
        if (HasFatalFailure()) return;
        const std::string display = s_display;
        EXPECT_EQ(in_child([&] {
                      use_toolkit_display(display);
                      CHILD_CHECK(gtk_init_check(nullptr, nullptr));
                      set_toolkit(false, "Adwaita");
                      CHILD_CHECK(desktop_theme::prefers_dark() == c.light_toolkit);
                      // Changed within the same child, so the second answer is right only if the
                      // toolkit's settings are read again on each call.
                      set_toolkit(true, "Adwaita");
                      CHILD_CHECK(desktop_theme::prefers_dark() == c.dark_toolkit);
                      return 0;
                  }),
                  0);
        // The next round starts another fake that must own the same name on the same bus.
        m_portal.stop();
    }
}

TEST_F(DesktopThemeTest, without_a_portal_the_toolkit_decides) {
    const std::string display = s_display;
    EXPECT_EQ(in_child([&] {
                  use_toolkit_display(display);
                  CHILD_CHECK(gtk_init_check(nullptr, nullptr));
                  // The premise: a missing portal is refused at once, not waited for.
                  g_autoptr(GDBusConnection) bus = session_bus();
                  CHILD_CHECK(bus);
                  g_autoptr(GError) error = nullptr;
                  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
                      bus, kPortalName, kPortalPath, kSettingsInterface, "Read",
                      g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), nullptr,
                      G_DBUS_CALL_FLAGS_NONE, 500, nullptr, &error);
                  CHILD_CHECK(!reply);
                  // Any other error, such as a time-out, would mean that the cases below measure
                  // waiting and not the plain absence of a portal.
                  CHILD_CHECK(g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN));

                  struct Case {
                      bool prefer_dark;
                      const char* theme_name;
                      bool expected;
                  };
                  // Dark follows from the preference or from the theme's name, in any letter case
                  // and also in the middle, as in Yaru-Dark-Blue. The last row repeats the first
                  // after a dark one, to show that the answer returns to light.
                  const Case cases[] = {
                      {false, "Adwaita", false},      {false, "Adwaita-dark", true},
                      {false, "ADWAITA-DARK", true},  {false, "Yaru-Dark-Blue", true},
                      {false, "HighContrast", false}, {true, "Adwaita", true},
                      {false, "Adwaita", false},
                  };
                  for (const Case& c : cases) {
                      set_toolkit(c.prefer_dark, c.theme_name);
                      if (desktop_theme::prefers_dark() != c.expected) {
                          // The parent sees only the child's result, so the failing combination is
                          // printed here.
                          std::fprintf(stderr, "theme %s, prefer dark %d: expected %d\n",
                                       c.theme_name, c.prefer_dark, c.expected);
                          return 1;
                      }
                  }
                  return 0;
              }),
              0);
}

// Choosing the theme writes the toolkit's dark preference, for its own title bar and dialogs;
// without a portal, "Automatic" must still follow the preference the toolkit had, not that echo
// of the button clicked before it.
TEST_F(DesktopThemeTest, automatic_without_a_portal_does_not_depend_on_the_choice_before_it) {
    struct Case {
        bool prefer_dark;  // the toolkit's own preference
        const char* theme_name;
        bool dark;  // what "auto" must give every time
    };
    const Case cases[] = {
        {false, "Adwaita", false},
        {true, "Adwaita", true},
        {false, "Adwaita-dark", true},
    };
    const std::string display = s_display;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.theme_name) + (c.prefer_dark ? ", prefer dark" : ""));
        EXPECT_EQ(in_child([&] {
                      use_toolkit_display(display);
                      CHILD_CHECK(gtk_init_check(nullptr, nullptr));
                      // Set before the App exists, so this is the preference the toolkit had
                      // before apply_theme could write its own.
                      set_toolkit(c.prefer_dark, c.theme_name);
                      App app;
                      // A reference into the settings singleton: assigning to it changes the
                      // setting, and apply_theme then puts it into force.
                      std::string& theme = SettingsStore::instance().mutable_get().theme;
                      // With a light toolkit, "dark" writes a dark preference and the following
                      // "auto" must still give light; with prefer-dark set, "light" is the step
                      // that could mislead it. Ending on "auto" covers two automatic choices in a
                      // row.
                      for (const char* before : {"dark", "light", "dark", "auto"}) {
                          theme = before;
                          app.apply_theme();
                          theme = "auto";
                          app.apply_theme();
                          // The flag and the palette are compared separately, since one could
                          // change without the other.
                          if (app.dark() != c.dark ||
                              app.palette().window != Palette::for_theme(c.dark).window) {
                              std::fprintf(stderr, "%s then auto: dark %d\n", before, app.dark());
                              return 1;
                          }
                      }
                      // The toolkit's own parts follow the palette in force.
                      theme = "dark";
                      app.apply_theme();
                      gboolean told = FALSE;
                      g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                                   &told, nullptr);
                      CHILD_CHECK(told);
                      theme = "light";
                      app.apply_theme();
                      g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                                   &told, nullptr);
                      // `told` is still TRUE from the check before, so FALSE can only have come
                      // from the property.
                      CHILD_CHECK(!told);
                      return 0;
                  }),
                  0);
    }
}

TEST_F(DesktopThemeTest, without_a_display_the_fallback_answers_light) {
    // Runs one question in a child without any display and returns the child's result, 0 when the
    // answer was `expected`.
    auto headless = [](bool expected) {
        return in_child([expected] {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            CHILD_CHECK(!gtk_init_check(nullptr, nullptr));
            // The premise of this test: there is no settings object at all, so prefers_dark has to
            // cope with a null one.
            CHILD_CHECK(gtk_settings_get_default() == nullptr);
            CHILD_CHECK(desktop_theme::prefers_dark() == expected);
            return 0;
        });
    };
    {
        SCOPED_TRACE("no portal");
        EXPECT_EQ(headless(false), 0);
    }
    {
        SCOPED_TRACE("portal without preference");
        start_portal({"--answer", "0"});
        EXPECT_EQ(headless(false), 0);
        m_portal.stop();
    }
    {
        SCOPED_TRACE("portal answering dark");
        start_portal({"--answer", "1"});
        // The portal is asked over the bus and needs no display, so its answer still counts here.
        EXPECT_EQ(headless(true), 0);
        m_portal.stop();
    }
    {
        SCOPED_TRACE("no session bus at all");
        EXPECT_EQ(in_child([] {
                      // Set in the child only; the parent keeps the address of the case's own bus.
                      setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dustwren-bus", 1);
                      unsetenv("DISPLAY");
                      unsetenv("WAYLAND_DISPLAY");
                      CHILD_CHECK(!desktop_theme::prefers_dark());
                      // Watching must simply return when there is no bus to connect to. A callback
                      // that aborts turns any call into a failure of the child.
                      desktop_theme::watch([] { std::abort(); });
                      drain();
                      return 0;
                  }),
                  0);
    }
}

TEST_F(DesktopThemeTest, a_new_colour_scheme_runs_the_callback) {
    start_portal({"--answer", "2"});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(in_child([] {
                  std::vector<bool> seen;  // what the callback read back each time
                  // The callback asks again while the signal is being handled, so this also proves
                  // that the new scheme can already be read at that moment: true after scheme 1,
                  // false after scheme 2.
                  desktop_theme::watch([&] { seen.push_back(desktop_theme::prefers_dark()); });
                  CHILD_CHECK(portal_set_scheme(1));
                  CHILD_CHECK(run_until([&] { return seen.size() == 1; }));
                  CHILD_CHECK(seen[0]);
                  CHILD_CHECK(portal_set_scheme(2));
                  CHILD_CHECK(run_until([&] { return seen.size() == 2; }));
                  CHILD_CHECK(!seen[1]);
                  drain();
                  // Two changes, two calls: a change reported twice would show up here.
                  CHILD_CHECK(seen.size() == 2);
                  return 0;
              }),
              0);
}

TEST_F(DesktopThemeTest, other_settings_do_not_run_the_callback) {
    start_portal({"--answer", "2"});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(in_child([] {
                  int calls = 0;
                  desktop_theme::watch([&] { ++calls; });
                  // Three near misses follow: two other keys in the right namespace, then the
                  // right key in another namespace.
                  CHILD_CHECK(portal_emit("org.freedesktop.appearance", "accent-color",
                                          g_variant_new("(ddd)", 1.0, 0.3, 0.6)));
                  CHILD_CHECK(portal_emit("org.freedesktop.appearance", "contrast",
                                          g_variant_new_uint32(1)));
                  CHILD_CHECK(portal_emit("org.gnome.desktop.interface", "color-scheme",
                                          g_variant_new_string("prefer-dark")));
                  // The one change that counts; everything above was dispatched before it.
                  CHILD_CHECK(portal_set_scheme(1));
                  CHILD_CHECK(run_until([&] { return calls >= 1; }));
                  drain();
                  // Nothing can be proven by waiting for silence, so the real change serves as a
                  // marker: a callback run for one of the earlier signals would raise the count
                  // above 1.
                  CHILD_CHECK(calls == 1);
                  return 0;
              }),
              0);
}

TEST_F(DesktopThemeTest, signals_from_other_connections_are_ignored) {
    start_portal({"--answer", "2"});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(in_child([] {
                  int calls = 0;
                  desktop_theme::watch([&] { ++calls; });
                  g_autoptr(GDBusConnection) bus = session_bus();
                  g_autoptr(GDBusConnection) intruder = other_connection();
                  CHILD_CHECK(bus && intruder);
                  // The broadcast form, which the bus passes on only to connections with a
                  // matching rule.
                  CHILD_CHECK(emit_from(intruder, nullptr));
                  // Addressed to the program directly, this passes every match rule of the bus.
                  CHILD_CHECK(emit_from(intruder, g_dbus_connection_get_unique_name(bus)));
                  CHILD_CHECK(portal_set_scheme(1));
                  CHILD_CHECK(run_until([&] { return calls >= 1; }));
                  drain();
                  // Both foreign signals were routed before the portal's own, so accepting either
                  // would have made this 2 or 3.
                  CHILD_CHECK(calls == 1);
                  return 0;
              }),
              0);
}

// Uses no fake portal: two bare connections take turns at owning the name, so the same sender can
// be tested before, during and after its ownership.
TEST_F(DesktopThemeTest, the_sender_must_own_the_portal_name_at_that_moment) {
    EXPECT_EQ(in_child([] {
                  int calls = 0;
                  // Watching starts while the name has no owner, so an owner that appears later
                  // must be recognised too.
                  desktop_theme::watch([&] { ++calls; });
                  g_autoptr(GDBusConnection) bus = session_bus();
                  g_autoptr(GDBusConnection) first = other_connection();
                  g_autoptr(GDBusConnection) second = other_connection();
                  CHILD_CHECK(bus && first && second);
                  // The string belongs to the connection and stays valid as long as `bus` holds
                  // it.
                  const char* me = g_dbus_connection_get_unique_name(bus);
                  auto own = [](GDBusConnection* c, const char* method) {
                      // Stays 0 when the call fails. Both methods answer with a uint32 in which 1
                      // means success, so one check serves for taking and for giving up the name.
                      guint32 result = 0;
                      const bool ok =
                          call_ok(c, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", method,
                                  std::strcmp(method, "RequestName") == 0
                                      ? g_variant_new("(su)", kPortalName, 4u)  // do not queue
                                      : g_variant_new("(s)", kPortalName),
                                  &result);
                      return ok && result == 1;  // primary owner / released
                  };

                  CHILD_CHECK(emit_from(first, me));  // nobody owns the name yet
                  CHILD_CHECK(own(first, "RequestName"));
                  CHILD_CHECK(emit_from(first, nullptr));  // the owner now
                  CHILD_CHECK(run_until([&] { return calls >= 1; }));
                  drain();
                  // Two signals were sent and one counts: the one from before the name was taken
                  // must have been dropped.
                  CHILD_CHECK(calls == 1);

                  // Has to come before the second connection's request, which would be refused
                  // while the name is taken because it asks not to be queued.
                  CHILD_CHECK(own(first, "ReleaseName"));
                  CHILD_CHECK(emit_from(first, me));  // a former owner
                  CHILD_CHECK(own(second, "RequestName"));
                  CHILD_CHECK(emit_from(first, me));  // still not the owner
                  // The marker for this half: it is sent last and by the current owner, so waiting
                  // for it also covers the two signals before it.
                  CHILD_CHECK(emit_from(second, me));
                  CHILD_CHECK(run_until([&] { return calls >= 2; }));
                  drain();
                  // Of the three signals since the last check only the one from `second` may
                  // count, taking the total from 1 to 2.
                  CHILD_CHECK(calls == 2);
                  return 0;
              }),
              0);
}

}  // namespace
