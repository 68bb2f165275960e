/*
 * Exercises the settings store by way of its file on disk, then the check for file manager
 * commands on its own. Most tests put values into the one shared SettingsStore, call save or load,
 * and compare either the raw text of settings.json or the values held afterwards. The store
 * outlives a single test, so the fixture points XDG_CONFIG_HOME at a fresh folder and puts the
 * defaults back before each one. Files are built by plain string joining, with no JSON library, so
 * expected text must match to the byte.
 */
#include "settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// Joins the four values in without escaping, so a quote, backslash or NUL goes into the text raw.
// The result serves both as the expected output of save and as input for load, so its spacing and
// key order must stay those that save writes.
std::string settings_text(const std::string& language, const std::string& theme,
                          const std::string& root, const std::string& command) {
    return "{\n  \"language\": \"" + language + "\",\n  \"theme\": \"" + theme +
           "\",\n  \"projects_root\": \"" + root + "\",\n  \"file_manager_command\": \"" + command +
           "\"\n}\n";
}

bool same(const Settings& a, const Settings& b) {
    return a.language == b.language && a.theme == b.theme && a.projects_root == b.projects_root &&
           a.file_manager_command == b.file_manager_command;
}

std::string describe(const Settings& s) {
    return "{" + s.language + ", " + s.theme + ", " + s.projects_root + ", " +
           s.file_manager_command + "}";
}

// A directory_iterator skips "." and ".." and gives the rest in no fixed order, hence the sort. A
// temporary file left behind by save would show up here as an extra name.
std::vector<std::string> folder_entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets its own configuration folder and starts from the defaults.
class SettingsTest : public ::testing::Test {
  protected:
    // m_home is built before SetUp runs, so its path is ready for the environment variable. The
    // variable is set before the store is first touched, since the store's path depends on it. The
    // projects folder must exist because load refuses a root that is missing.
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", m_home.path().c_str(), 1);
        store().mutable_get() = Settings{};
        std::filesystem::create_directories(m_home / "projects");
    }
    void TearDown() override { store().mutable_get() = Settings{}; }

    static SettingsStore& store() { return SettingsStore::instance(); }
    std::string dir() const { return m_home / "Dustwren"; }
    std::string file() const { return dir() + "/settings.json"; }

    TempDir m_home;
};

TEST_F(SettingsTest, path_lies_in_the_created_configuration_folder) {
    // The fixture makes the home and its projects folder but not this one, so the stat below
    // succeeds only if the store itself created the folder.
    EXPECT_EQ(store().path(), file());
    struct stat st;
    ASSERT_EQ(::stat(dir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(SettingsTest, no_file_keeps_the_defaults) {
    store().load();
    EXPECT_TRUE(same(store().get(), Settings{"auto", "light", "", ""})) << describe(store().get());
}

TEST_F(SettingsTest, save_writes_exactly_six_lines_and_leaves_no_temporary_file) {
    store().mutable_get() = Settings{"de", "dark", "", ""};
    store().save();
    EXPECT_EQ(read_file(file()),
              "{\n"
              "  \"language\": \"de\",\n"
              "  \"theme\": \"dark\",\n"
              "  \"projects_root\": \"\",\n"
              "  \"file_manager_command\": \"\"\n"
              "}\n");
    EXPECT_EQ(folder_entries(dir()), std::vector<std::string>{"settings.json"});

    // A second save replaces the first completely, also when the new text is shorter.
    const std::string root = m_home / "projects";
    store().mutable_get() = Settings{"auto", "light", root, "nautilus --new-window"};
    store().save();
    EXPECT_EQ(read_file(file()), settings_text("auto", "light", root, "nautilus --new-window"));
    store().mutable_get() = Settings{"fr", "auto", "", ""};
    store().save();
    EXPECT_EQ(read_file(file()), settings_text("fr", "auto", "", ""));
    EXPECT_EQ(folder_entries(dir()), std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsTest, values_are_written_verbatim_and_read_back_as_the_reader_finds_them) {
    // The literal holds one backslash, and the file gets that one undoubled. The reader must
    // likewise take it as an ordinary character for the folder to be found again.
    const std::string backslash_root = m_home / "back\\slash";
    const std::string quoted_root = m_home / "projects\"x";
    std::filesystem::create_directories(backslash_root);
    std::filesystem::create_directories(quoted_root);

    store().mutable_get() = Settings{"de", "dark", backslash_root, "thunar"};
    store().save();
    // Going back to the defaults between save and load makes sure that the values compared below
    // came from the file.
    store().mutable_get() = Settings{};
    store().load();
    EXPECT_TRUE(same(store().get(), Settings{"de", "dark", backslash_root, "thunar"}))
        << describe(store().get());

    // Cut at the quote: "<home>/projects" exists, so the shortened path is taken.
    store().mutable_get() = Settings{"de", "dark", quoted_root, "thunar"};
    store().save();
    EXPECT_EQ(read_file(file()), settings_text("de", "dark", quoted_root, "thunar"));
    store().mutable_get() = Settings{};
    store().load();
    EXPECT_EQ(store().get().projects_root, m_home / "projects");
    // After the cut at the quote, the rest of the root, x and its closing quote, still stands in
    // the text. It must not upset the search for the next key.
    EXPECT_EQ(store().get().file_manager_command, "thunar");
}

TEST_F(SettingsTest, a_command_that_fails_the_check_is_saved_empty) {
    // One command for each kind of refusal: a quote, a backslash, a line break, 301 characters
    // where 300 is the limit, and blanks alone. Save writes an empty command in its place and
    // still writes the other three values.
    for (const std::string& command :
         {std::string("nautilus \"x\""), std::string("C:\\fm"), std::string("fm\n--x"),
          std::string(301, 'a'), std::string(" \t ")}) {
        SCOPED_TRACE(command);
        store().mutable_get() = Settings{"auto", "light", "", command};
        store().save();
        EXPECT_EQ(read_file(file()), settings_text("auto", "light", "", ""));
    }
}

TEST_F(SettingsTest, each_refused_value_keeps_the_one_held) {
    const std::string root = m_home / "projects";
    const std::string regular_file = m_home / "plain.txt";
    write_file(regular_file, "x");
    std::filesystem::create_symlink(root, m_home / "link-to-projects");
    // Differs from the defaults in all four fields, so a load that fell back to a default instead
    // of keeping the held value would be noticed.
    const Settings held{"de", "dark", root, "nautilus"};

    struct Case {
        const char* what;
        std::string content;
        Settings expected;
    };
    // A row with one bad value repeats the held ones for the rest. The row with theme "auto" shows
    // that the fields are judged one by one: the theme is taken although the language, root and
    // command beside it are refused. Strings with a NUL are given a length, as in 5 for the NUL
    // plus "/etc", because a string built from a plain literal would end at the NUL.
    const std::vector<Case> cases = {
        {"unknown language", settings_text("xx", "dark", root, "nautilus"), held},
        {"empty language", settings_text("", "dark", root, "nautilus"), held},
        {"capitalised language", settings_text("DE", "dark", root, "nautilus"), held},
        {"capitalised theme", settings_text("de", "Dark", root, "nautilus"), held},
        {"empty theme", settings_text("de", "", root, "nautilus"), held},
        {"relative root", settings_text("de", "dark", "projects", "nautilus"), held},
        {"missing root", settings_text("de", "dark", m_home / "gone", "nautilus"), held},
        {"root is a file", settings_text("de", "dark", regular_file, "nautilus"), held},
        {"command only blanks", settings_text("de", "dark", root, "   "), held},
        {"command too long", settings_text("de", "dark", root, std::string(301, 'x')), held},
        {"all bad at once", settings_text("xx", "Dark", "rel", "\t"), held},
        // A status query stops at the NUL and finds the folder before it; every later use of
        // the root would carry the rest.
        {"root with a NUL",
         settings_text("de", "dark", m_home.path() + std::string("\0/etc", 5), "nautilus"), held},
        {"a NUL in every value",
         settings_text(std::string("fr\0", 3), std::string("auto\0", 5),
                       m_home.path() + std::string(1, '\0'), std::string("thunar\0", 7)),
         held},
        {"keys missing", "{\n}\n", held},
        {"garbage", "\"language\" \"theme\": \"", held},
        {"empty file", "", held},
        {"one good value among bad ones", settings_text("xx", "auto", "rel", ""),
         Settings{"de", "auto", root, "nautilus"}},
        {"auto language and a linked root",
         settings_text("auto", "light", m_home / "link-to-projects", "xdg-open"),
         Settings{"auto", "light", m_home / "link-to-projects", "xdg-open"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file(), c.content);
        // Set again for every case, because the last two rows change what the store holds.
        store().mutable_get() = held;
        store().load();
        EXPECT_TRUE(same(store().get(), c.expected)) << describe(store().get());
    }
}

TEST_F(SettingsTest, layout_order_and_extra_keys_do_not_matter) {
    const std::string root = m_home / "projects";
    const Settings expected{"ja", "auto", root, "dolphin --select"};
    // The same four values three times: without spaces, in reverse order with blanks and line
    // breaks around the colons, and among foreign keys. In the third, "dark" belongs to "extra"
    // and must not be taken for the theme.
    const std::vector<std::string> files = {
        "{\"language\":\"ja\",\"theme\":\"auto\",\"projects_root\":\"" + root +
            "\",\"file_manager_command\":\"dolphin --select\"}",
        "{\n \"file_manager_command\" : \"dolphin --select\",\n\t\"projects_root\":\n\"" + root +
            "\", \"theme\"  :  \"auto\",\n \"language\": \"ja\"\n}",
        "{ \"version\": \"3\", \"language\": \"ja\", \"window\": {\"x\": 1}, \"theme\": \"auto\","
        " \"projects_root\": \"" +
            root + "\", \"file_manager_command\": \"dolphin --select\", \"extra\": \"dark\" }",
    };
    for (const std::string& content : files) {
        SCOPED_TRACE(content);
        write_file(file(), content);
        store().mutable_get() = Settings{};
        store().load();
        EXPECT_TRUE(same(store().get(), expected)) << describe(store().get());
    }
}

TEST_F(SettingsTest, a_failed_save_leaves_the_previous_file) {
    const std::string old_text = settings_text("de", "dark", "", "nautilus");
    write_file(file(), old_text);
    // Differs from the text on disk, so a save that went through would be seen in the file.
    store().mutable_get() = Settings{"fr", "light", "", "thunar"};

    {
        SCOPED_TRACE("folder not writable");
        // Permission bits do not hold back root, so the folder goes to another user and the save
        // runs in a child that has dropped its privileges. Mode 0555 then keeps any new file from
        // being created there.
        test_support::give_to_nobody(m_home.path());
        ASSERT_EQ(::chmod(dir().c_str(), 0555), 0);
        EXPECT_EQ(test_support::in_child([] {
                      CHILD_CHECK(test_support::drop_privileges());
                      SettingsStore::instance().save();
                      return 0;
                  }),
                  0);
        ASSERT_EQ(::chmod(dir().c_str(), 0700), 0);
        EXPECT_EQ(read_file(file()), old_text);
        EXPECT_EQ(folder_entries(dir()), std::vector<std::string>{"settings.json"});
    }
    {
        SCOPED_TRACE("write fails");
        // Every write to /dev/full fails with ENOSPC; the rename must not follow.
        std::filesystem::create_symlink("/dev/full", file() + ".tmp");
        store().save();
        struct stat st;
        // Uses lstat because a rename that went ahead would leave the link to /dev/full under this
        // name, and stat would look through it. The assertion also stops the test before read_file
        // could read that device, which yields zeros without end.
        ASSERT_EQ(::lstat(file().c_str(), &st), 0);
        ASSERT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(read_file(file()), old_text);
        std::filesystem::remove(file() + ".tmp");
    }
    {
        SCOPED_TRACE("rename fails");
        const std::string moved = m_home / "old.json";
        std::filesystem::rename(file(), moved);
        // A file cannot be renamed onto a folder, so the last step of save fails here. The listing
        // below then shows that the temporary file was cleared away.
        std::filesystem::create_directories(file() + "/occupied");
        store().save();
        EXPECT_TRUE(std::filesystem::is_directory(file()));
        EXPECT_EQ(folder_entries(dir()), std::vector<std::string>{"settings.json"});
    }
}

TEST(settings_util_test, valid_file_manager_command) {
    struct Case {
        std::string cmd;
        bool valid;
    };
    // The pairs sit on both sides of each limit: 300 characters pass and 301 fail, 0x7e passes
    // while 0x1f and 0x7f fail as control characters.
    const std::vector<Case> cases = {
        {"nautilus", true},
        {std::string(300, 'a'), true},
        {"nemo --no-desktop '%s'", true},
        {"\tthunar", false},  // a tab is a control character too
        {"dolphin --select", true},
        {"x", true},
        {"caja\x7e", true},
        {"", false},
        {std::string(301, 'a'), false},
        {"   ", false},
        {" \t \t", false},
        {"nautilus \"x\"", false},
        {"C:\\fm", false},
        {"fm\n", false},
        {"fm\r", false},
        {std::string("fm\0x", 4), false},
        {"fm\x1f", false},
        {"fm\x7f", false},
        {"fm\x1b[0m", false},
    };
    for (const Case& c : cases) {
        // The size tells apart commands whose blanks, control characters or NUL do not show in the
        // output.
        SCOPED_TRACE("[" + c.cmd + "] size " + std::to_string(c.cmd.size()));
        EXPECT_EQ(settings_util::valid_file_manager_command(c.cmd), c.valid);
    }
}

}  // namespace
