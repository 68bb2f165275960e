/*
 * Checks how the home folder, the settings folder and the sandbox mapping of paths follow from
 * environment variables, the password database and marker files. Tests that need only variables
 * run a lambda through in_child and expect 0 back from it. The three sandbox tests go further:
 * they build a small root in a temporary folder, enter it, set the variables and only then ask the
 * first question. That order matters, because an answer computed once stays for the rest of the
 * process.
 */
#include "paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support.h"

using test_support::in_child;
using test_support::TempDir;

namespace {

// HOME is left alone here, so a test that depends on it has to set or unset it after this call.
void clear_sandbox_env() {
    for (const char* v : {"SNAP", "SNAP_NAME", "SNAP_REAL_HOME", "XDG_CONFIG_HOME"})
        unsetenv(v);
}

// Lays out a fake root holding the sandbox marker files. The flags are computed once per process,
// so the sandbox tests run in a fresh process that makes this folder its root.
void make_fake_root(const std::string& root, bool flatpak, bool hostfs) {
    std::filesystem::create_directories(root + "/home/ann/x");
    std::filesystem::create_directories(root + "/opt/sdk");
    if (flatpak) test_support::write_file(root + "/.flatpak-info", "[Application]\n");
    // The host view is created empty. The fake root's /opt/sdk has no counterpart inside it, so
    // the mapped paths expected below cannot depend on their target existing.
    if (hostfs) std::filesystem::create_directories(root + HOSTFS);
}

// The steps share one environment, so their order counts. An empty SNAP_REAL_HOME is treated like
// an unset one, and it must be removed again before HOME goes, or "/home/real" would still answer
// and the password database would never be reached.
TEST(paths_test, real_home_prefers_snap_real_home_then_home) {
    EXPECT_EQ(0, in_child([] {
                  clear_sandbox_env();
                  setenv("HOME", "/home/ann", 1);
                  CHILD_CHECK(real_home() == "/home/ann");
                  setenv("SNAP_REAL_HOME", "", 1);
                  CHILD_CHECK(real_home() == "/home/ann");
                  setenv("SNAP_REAL_HOME", "/home/real", 1);
                  CHILD_CHECK(real_home() == "/home/real");
                  unsetenv("SNAP_REAL_HOME");
                  unsetenv("HOME");
                  CHILD_CHECK(!real_home().empty());  // the password database: root's home here
                  return 0;
              }));
}

// Every table of the protected places and every category path is built from this text, so one
// home has one spelling. A relative value names no place at all: it moves with the working
// directory.
TEST(paths_test, real_home_is_absolute_and_tidy) {
    const struct passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    // Copied into a string because getpwuid returns static storage that a later lookup may
    // overwrite.
    const std::string account = pw->pw_dir;
    struct Case {
        const char* snap_real_home;  // null: unset
        const char* home;            // null: unset
        std::string expected;
    };
    // Each source is judged on its own and a relative one is passed over: "real" with HOME
    // "/home/cy/" gives "/home/cy", while "real" with "cy" falls through both to the account's
    // folder. Tidying drops repeated slashes, "." parts and a trailing slash, but the root keeps
    // its single slash.
    const Case cases[] = {
        {nullptr, "/home/cy/", "/home/cy"},
        {nullptr, "//home//cy//", "/home/cy"},
        {nullptr, "/home/./cy/.", "/home/cy"},
        {nullptr, "/", "/"},
        {nullptr, "//", "/"},
        {nullptr, "/./", "/"},
        // Only the system knows where ".." leads when a link comes before it.
        {nullptr, "/home/cy/link/..", "/home/cy/link/.."},
        {nullptr, "cy", account},
        {nullptr, "./home/cy", account},
        {nullptr, ".", account},
        {"/home/real/", "/home/cy", "/home/real"},
        {"real", "/home/cy/", "/home/cy"},
        {"real", "cy", account},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0, in_child([&] {
                      clear_sandbox_env();
                      if (c.snap_real_home) setenv("SNAP_REAL_HOME", c.snap_real_home, 1);
                      if (c.home) {
                          setenv("HOME", c.home, 1);
                      } else {
                          // An inherited HOME would otherwise stand in for the unset case, since
                          // clear_sandbox_env does not remove it.
                          unsetenv("HOME");
                      }
                      const std::string got = real_home();
                      // The parent compares only the returned number, so the values behind a
                      // mismatch are printed here.
                      if (got == c.expected) return 0;
                      std::fprintf(stderr, "SNAP_REAL_HOME %s, HOME %s: got %s, expected %s\n",
                                   c.snap_real_home ? c.snap_real_home : "(unset)",
                                   c.home ? c.home : "(unset)", got.c_str(), c.expected.c_str());
                      return 1;
                  }));
    }
}

TEST(paths_test, config_dir_creates_base_and_folder_owner_only) {
    TempDir tmp;
    EXPECT_EQ(0, in_child([&] {
                  clear_sandbox_env();
                  setenv("HOME", tmp.path().c_str(), 1);
                  const std::string dir = config_dir();
                  CHILD_CHECK(dir == tmp.path() + "/.config/Dustwren");
                  struct stat base, own;
                  CHILD_CHECK(::stat((tmp.path() + "/.config").c_str(), &base) == 0);
                  CHILD_CHECK(::stat(dir.c_str(), &own) == 0);
                  // The mask 07777 also covers the setuid, setgid and sticky bits, so exactly 0700
                  // is accepted.
                  CHILD_CHECK((base.st_mode & 07777) == 0700);
                  CHILD_CHECK((own.st_mode & 07777) == 0700);

                  // XDG_CONFIG_HOME replaces HOME's ".config" even though HOME is still set.
                  setenv("XDG_CONFIG_HOME", (tmp.path() + "/xdg").c_str(), 1);
                  CHILD_CHECK(config_dir() == tmp.path() + "/xdg/Dustwren");
                  CHILD_CHECK(std::filesystem::is_directory(tmp.path() + "/xdg/Dustwren"));

                  // With both variables gone config_dir answers "." and creates no folder,
                  // although real_home would still find a home in the password database.
                  unsetenv("XDG_CONFIG_HOME");
                  unsetenv("HOME");
                  const auto before = std::filesystem::current_path();
                  CHILD_CHECK(config_dir() == ".");
                  CHILD_CHECK(!std::filesystem::exists(before / "Dustwren"));
                  return 0;
              }));
}

TEST(paths_test, outside_a_sandbox_nothing_is_mapped_and_everything_is_writable) {
    EXPECT_EQ(
        0, in_child([] {
            clear_sandbox_env();
            setenv("HOME", "/home/ann", 1);
            setenv("SNAP", "/snap/x/1", 1);  // SNAP alone does not make a Snap
            setenv("SNAP_NAME", "", 1);
            CHILD_CHECK(!running_in_snap());
            CHILD_CHECK(!hostfs_available());
            CHILD_CHECK(to_scan_path("/opt/sdk") == "/opt/sdk");
            CHILD_CHECK(is_writable_location("/opt/x"));
            // The reverse mapping applies everywhere.
            CHILD_CHECK(to_display_path("/var/lib/snapd/hostfs") == "/");
            // The prefix counts only as a whole path component: "hostfs/opt/sdk" loses it,
            // "hostfsx/y" keeps its text. The bare prefix becomes "/", not an empty string.
            CHILD_CHECK(to_display_path("/var/lib/snapd/hostfs/opt/sdk") == "/opt/sdk");
            CHILD_CHECK(to_display_path("/var/lib/snapd/hostfsx/y") == "/var/lib/snapd/hostfsx/y");
            CHILD_CHECK(to_display_path("/home/ann") == "/home/ann");
            return 0;
        }));
}

TEST(paths_test, snap_with_host_view_maps_host_paths_only) {
    IN_FRESH_PROCESS();
    TempDir tmp;
    clear_sandbox_env();
    // Built before the chroot, because tmp.path() names a place in the outer root.
    make_fake_root(tmp.path(), false, true);
    test_support::ChrootScope jail(tmp.path());
    // Stops the test if the root was not changed, since the checks below would then look at the
    // machine's real folders.
    ASSERT_TRUE(jail.ok());
    setenv("HOME", "/home/ann", 1);
    setenv("SNAP", "/snap/dustwren/1", 1);
    setenv("SNAP_NAME", "dustwren", 1);
    EXPECT_TRUE(running_in_snap());
    EXPECT_FALSE(running_in_flatpak());
    EXPECT_TRUE(hostfs_available());

    struct Case {
        const char* display;
        const char* scan;
        bool writable;
    };
    // Home and the media folders keep their path and are writable; other absolute paths move under
    // the host view and are not. Matching is by component, so "/home/annex" is not inside
    // "/home/ann", nor "/mediafoo" inside "/media". A path already under the host view is not
    // prefixed twice, and relative or empty text passes through unchanged but is not writable.
    const Case cases[] = {
        {"/opt/sdk", "/var/lib/snapd/hostfs/opt/sdk", false},
        {"/var/lib/snapd/hostfs/opt/sdk", "/var/lib/snapd/hostfs/opt/sdk", false},
        {"/home/ann", "/home/ann", true},
        {"/home/ann/x", "/home/ann/x", true},
        {"/home/annex", "/var/lib/snapd/hostfs/home/annex", false},
        {"/media", "/media", true},
        {"/run/media/ann/usb", "/run/media/ann/usb", true},
        {"/mediafoo", "/var/lib/snapd/hostfs/mediafoo", false},
        {"relative/x", "relative/x", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_scan_path(c.display), c.scan) << c.display;
        EXPECT_EQ(is_writable_location(c.display), c.writable) << c.display;
    }
}

TEST(paths_test, snap_without_host_view_maps_nothing) {
    IN_FRESH_PROCESS();
    TempDir tmp;
    clear_sandbox_env();
    make_fake_root(tmp.path(), false, false);
    test_support::ChrootScope jail(tmp.path());
    ASSERT_TRUE(jail.ok());
    setenv("HOME", "/home/ann", 1);
    setenv("SNAP", "/snap/dustwren/1", 1);
    setenv("SNAP_NAME", "dustwren", 1);
    EXPECT_TRUE(running_in_snap() && !hostfs_available());
    EXPECT_TRUE(to_scan_path("/opt/sdk") == "/opt/sdk");
    // Being a Snap is enough to refuse the write; the missing host view changes only the mapping.
    EXPECT_TRUE(!is_writable_location("/opt/sdk"));
}

TEST(paths_test, flatpak_is_recognised_and_may_write_anywhere) {
    IN_FRESH_PROCESS();
    TempDir tmp;
    clear_sandbox_env();
    // Both markers are present, yet the host view must count as unavailable, because without
    // SNAP_NAME the process is not a Snap. Paths therefore stay unmapped.
    make_fake_root(tmp.path(), true, true);
    test_support::ChrootScope jail(tmp.path());
    ASSERT_TRUE(jail.ok());
    setenv("HOME", "/home/ann", 1);
    EXPECT_TRUE(running_in_flatpak());
    EXPECT_TRUE(!running_in_snap() && !hostfs_available());
    EXPECT_TRUE(is_writable_location("/opt/x"));
    EXPECT_TRUE(to_scan_path("/opt/x") == "/opt/x");
}

}  // namespace
