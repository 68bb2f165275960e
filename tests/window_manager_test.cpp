/*
 * Checks how window geometry is written to disk, read back and chosen for a maximized window. The
 * fixture points XDG_CONFIG_HOME at a temporary directory, and the tests then drive the
 * WindowManager singleton, comparing the file's bytes after a save or the fields that load()
 * returns. The choice of size is tested apart from the store, by feeding window reports to
 * normal_geometry::observe and asking normal_geometry::to_save for the result. Loads that could
 * block or never end, and a save under a file-size limit, run in a child process that must return
 * 0.
 */
#include "window_manager.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "test_support.h"

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

namespace {

class window_manager_test : public ::testing::Test {
  protected:
    // The last argument makes setenv replace a value left by the session or by an earlier test.
    // The singleton outlives a single test, so it has to follow this variable afresh rather than
    // keep an old path.
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_dir.path().c_str(), 1); }
    std::string file() const { return m_dir / "Dustwren/geometry.json"; }
    WindowGeometry load_text(const std::string& text) {
        write_file(file(), text);
        return WindowManager::instance().load();
    }
    TempDir m_dir;
};

// The arguments go in as x, y, width, height, while the file lists width and height first; four
// different numbers expose any swap.
TEST_F(window_manager_test, save_writes_the_seven_lines_exactly) {
    WindowManager::instance().save(100, 50, 1280, 800, false);
    EXPECT_EQ(read_file(file()),
              "{\n  \"width\": 1280,\n  \"height\": 800,\n  \"x\": 100,\n  \"y\": 50,\n"
              "  \"maximized\": false\n}\n");
    EXPECT_FALSE(std::filesystem::exists(file() + ".tmp"));

    WindowManager::instance().save(-20, -3, 1100, 720, true);
    EXPECT_EQ(read_file(file()),
              "{\n  \"width\": 1100,\n  \"height\": 720,\n  \"x\": -20,\n  \"y\": -3,\n"
              "  \"maximized\": true\n}\n");
}

TEST_F(window_manager_test, small_windows_are_not_stored_unless_maximized) {
    WindowManager::instance().save(100, 50, 1280, 800, false);
    const std::string before = read_file(file());
    // Each of these two calls falls short in one dimension only: 1000 is below the minimum width
    // of 1100, and 719 is one below the minimum height of 720. The save is skipped as a whole, not
    // rounded up, so the earlier file stays byte for byte.
    WindowManager::instance().save(100, 50, 1000, 800, false);
    WindowManager::instance().save(100, 50, 1280, 719, false);
    EXPECT_EQ(read_file(file()), before);

    // With the maximized flag set, the size check does not apply and the width is stored as given,
    // since the flag itself is worth keeping.
    WindowManager::instance().save(0, 0, 1000, 600, true);
    EXPECT_NE(read_file(file()).find("\"width\": 1000"), std::string::npos);
    EXPECT_NE(read_file(file()).find("\"maximized\": true"), std::string::npos);
}

TEST_F(window_manager_test, round_trip) {
    WindowManager::instance().save(100, 50, 1280, 800, false);
    const WindowGeometry g = WindowManager::instance().load();
    EXPECT_TRUE(g.valid);
    EXPECT_EQ(g.width, 1280);
    EXPECT_EQ(g.height, 800);
    EXPECT_EQ(g.x, 100);
    EXPECT_EQ(g.y, 50);
    EXPECT_TRUE(g.has_position);
    EXPECT_FALSE(g.maximized);
}

// A missing file gives zeros, not the minimum size. That differs from a file with unusable text,
// which still loads as valid with 1100x720.
TEST_F(window_manager_test, no_file_is_not_valid) {
    const WindowGeometry g = WindowManager::instance().load();
    EXPECT_FALSE(g.valid);
    EXPECT_EQ(g.width, 0);
    EXPECT_EQ(g.height, 0);
    EXPECT_FALSE(g.has_position);
}

TEST_F(window_manager_test, reading_is_tolerant_key_by_key) {
    struct Case {
        const char* text;
        int32_t width, height;
        bool has_position, maximized;
    };
    // Each bad or missing key falls back alone: a width of 99999999999 does not fit in 32 bits and
    // becomes 1100, while the height of 800 beside it is kept. A position counts only when both x
    // and y are usable. Numbers may have extra spaces or a plus sign, but the maximized flag is
    // matched more strictly, so a writer that changes its spacing or case would lose it.
    const Case cases[] = {
        {"{\"width\": 900, \"height\": 500}", 1100, 720, false, false},  // raised to minimum
        {"{\"width\": 99999999999, \"height\": 800, \"x\": 1, \"y\": 2}", 1100, 800, true, false},
        {"{\"height\": 800, \"x\": 1, \"y\": 2}", 1100, 800, true, false},       // width missing
        {"{\"width\": 1300, \"y\": 2}", 1300, 720, false, false},                // x missing
        {"{\"width\": 1300, \"x\": \"a\", \"y\": 2}", 1300, 720, false, false},  // x not a number
        {"{\"x\": -1000000, \"y\": 5}", 1100, 720, false, false},                // the "none" value
        {"{\"x\": -5, \"y\": -7, \"maximized\": true}", 1100, 720, true, true},
        {"{\"maximized\":true}", 1100, 720, false, false},  // no space: false
        {"{\"maximized\": TRUE}", 1100, 720, false, false},
        {"{\"width\":   1400  ,\n\"height\":+900}", 1400, 900, false, false},
        {"garbage", 1100, 720, false, false},
    };
    for (const Case& c : cases) {
        const WindowGeometry g = load_text(c.text);
        EXPECT_TRUE(g.valid) << c.text;
        EXPECT_EQ(g.width, c.width) << c.text;
        EXPECT_EQ(g.height, c.height) << c.text;
        EXPECT_EQ(g.has_position, c.has_position) << c.text;
        EXPECT_EQ(g.maximized, c.maximized) << c.text;
    }
    // The table checks only that a position exists, so the negative values themselves are compared
    // here.
    const WindowGeometry neg = load_text("{\"x\": -5, \"y\": -7}");
    EXPECT_EQ(neg.x, -5);
    EXPECT_EQ(neg.y, -7);
}

bool same_rect(const WindowRect& a, const WindowRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Gives text such as 1150x740+300+200 for failure messages; a negative x of -20 shows as +-20.
std::string describe(const WindowRect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
           "+" + std::to_string(r.y);
}

TEST_F(window_manager_test, a_maximized_window_is_saved_with_the_size_it_had_before) {
    const WindowRect normal{300, 200, 1150, 740};
    const WindowRect moved{40, 30, 1150, 740};
    const WindowRect larger{60, 50, 1400, 900};
    // A toolkit may report this size before it sets the maximized flag, so the latest unmaximized
    // report is not always the size to restore.
    const WindowRect screen{0, 0, 1280, 800};
    struct Report {
        WindowRect rect;
        bool maximized;
    };
    struct Case {
        const char* what;
        std::vector<Report> reports;  // the toolkit's reports, in order
        WindowRect now;               // the window at the save
        bool maximized;               // at the save
        WindowRect saved;
    };
    // In the second case the screen rectangle arrives unflagged after 1150x740+300+200. Because
    // the window is maximized at that same rectangle when saved, the earlier one must be returned.
    // The long case shows that a later real resize to 1400x900 replaces the remembered size.
    const std::vector<Case> cases = {
        // The first report may be the saved geometry of a window that opens maximized.
        {"marked maximized, then resized", {{normal, false}, {screen, true}}, screen, true, normal},
        {"resized to the screen, then marked maximized",
         {{normal, false}, {screen, false}},
         screen,
         true,
         normal},
        {"moved, then maximized",
         {{normal, false}, {moved, false}, {screen, true}},
         screen,
         true,
         moved},
        {"maximized, restored, enlarged, maximized again",
         {{normal, false},
          {screen, false},
          {screen, true},
          {normal, false},
          {larger, false},
          {screen, false},
          {screen, true}},
         screen,
         true,
         larger},
        {"not maximized: as it is now", {{normal, false}, {larger, false}}, larger, false, larger},
        {"no report: as it is now", {}, screen, true, screen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reports build up in this state, so each case starts with a new one and replays its
        // reports in order.
        NormalGeometry n;
        for (const Report& r : c.reports)
            normal_geometry::observe(n, r.rect, r.maximized);
        const WindowRect saved = normal_geometry::to_save(n, c.now, c.maximized);
        EXPECT_TRUE(same_rect(saved, c.saved)) << describe(saved);
    }

    // Through the store: the next start restores the earlier size when it is un-maximized.
    NormalGeometry n;
    // 1150x740 lies above the minimum, so load() returns it unaltered, and it differs from the
    // 1280x800 screen, so storing the wrong rectangle would show.
    normal_geometry::observe(n, normal, false);
    normal_geometry::observe(n, screen, false);
    const WindowRect r = normal_geometry::to_save(n, screen, true);
    WindowManager::instance().save(r.x, r.y, r.width, r.height, true);
    const WindowGeometry g = WindowManager::instance().load();
    EXPECT_TRUE(g.maximized);
    EXPECT_EQ(g.width, 1150);
    EXPECT_EQ(g.height, 740);
}

TEST_F(window_manager_test, a_failed_save_keeps_the_old_file) {
    WindowManager::instance().save(100, 50, 1280, 800, false);
    const std::string before = read_file(file());
    // Past the file-size limit every write fails with EFBIG.
    EXPECT_EQ(test_support::in_child([] {
                  // The default action of SIGXFSZ ends the process; ignoring it lets the write
                  // return an error that save() has to handle.
                  std::signal(SIGXFSZ, SIG_IGN);
                  // Sixteen bytes is less than the full text, so the new file cannot be completed.
                  // The limit is set in the child and leaves the parent's own writes alone.
                  const struct rlimit limit = {16, 16};
                  CHILD_CHECK(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
                  WindowManager::instance().save(1, 2, 1500, 900, false);
                  return 0;
              }),
              0);
    EXPECT_EQ(read_file(file()), before);
    // One entry means that only the old geometry file remains, with no partial file left beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir / "Dustwren"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(window_manager_test, a_save_never_writes_through_a_link_planted_beside_the_file) {
    const std::string victim = m_dir / "victim";
    write_file(victim, "precious");
    // Called for its side effect: the directory must exist before a link can be created in it.
    WindowManager::instance().path();
    std::filesystem::create_symlink(victim, file() + ".tmp");
    WindowManager::instance().save(100, 50, 1280, 800, false);
    EXPECT_EQ(read_file(victim), "precious");
    // The save must also succeed despite the occupied name, not merely leave the link's target
    // alone.
    EXPECT_EQ(WindowManager::instance().load().width, 1280);
}

TEST_F(window_manager_test, only_a_regular_file_of_a_sane_size_is_read) {
    const std::string good =
        "{\n  \"width\": 1300,\n  \"height\": 800,\n  \"x\": 1,\n  \"y\": 2,\n"
        "  \"maximized\": false\n}\n";
    const std::string elsewhere = m_dir / "dotfiles-geometry.json";
    write_file(elsewhere, good);
    WindowManager::instance().path();
    struct Case {
        const char* what;
        std::function<void()> plant;
        bool valid;
    };
    // Opening a FIFO for reading can block until a writer appears, and /dev/zero never reaches an
    // end. The sparse file starts with good text, so only its size can rule it out. A link to an
    // ordinary file is still followed, which suits settings kept elsewhere.
    const std::vector<Case> cases = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }, false},
        {"a link to an endless file", [&] { std::filesystem::create_symlink("/dev/zero", file()); },
         false},
        {"a sparse file of 1 GiB",
         [&] {
             write_file(file(), good);
             ASSERT_EQ(::truncate(file().c_str(), off_t{1} << 30), 0);
         },
         false},
        {"a link to a regular file", [&] { std::filesystem::create_symlink(elsewhere, file()); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes a link itself and not its target, so the shared good file survives, and frees
        // the name for the next plant.
        std::filesystem::remove_all(file());
        c.plant();
        // A failed ASSERT inside the lambda returns from the lambda alone, so the test has to stop
        // here itself.
        if (HasFatalFailure()) return;
        const bool valid = c.valid;
        EXPECT_EQ(test_support::in_bounded_child([valid] {
                      const WindowGeometry g = WindowManager::instance().load();
                      CHILD_CHECK(g.valid == valid);
                      CHILD_CHECK(g.width == (valid ? 1300 : 0));
                      return 0;
                  }),
                  0);
    }
}

}  // namespace
