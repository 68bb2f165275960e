/*
 * Checks how the shared settings store writes its values to a small text file, reads them back,
 * and what it refuses in either direction. A test puts values in the store or plants a file, runs
 * save() or load(), and then compares the file's text, the folder's entries or the values held.
 * The rules differ by key: a refused language, theme, root or command leaves the held value alone,
 * while stale_days falls back to 90 and the kept list is replaced by whatever the file yields.
 * Because the store is one instance for the whole process, the fixture resets it around each test
 * and points it at a fresh folder. Loads that could hang, and saves under reduced rights or
 * limits, run in child processes.
 */
#include "settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// Builds the exact text a save should produce, with an empty kept list. Values go in without any
// escaping, as the store writes them, so a quote, a backslash or a NUL in an argument lands in the
// text unchanged. `stale` is a string so that tests can plant things that are not numbers.
std::string settings_text(const std::string& language, const std::string& theme,
                          const std::string& root, const std::string& command,
                          const std::string& stale = "90") {
    return "{\n  \"language\": \"" + language + "\",\n  \"theme\": \"" + theme +
           "\",\n  \"projects_root\": \"" + root + "\",\n  \"file_manager_command\": \"" + command +
           "\",\n  \"stale_days\": " + stale + ",\n  \"kept\": []\n}\n";
}

// Compares the four text values only. A difference in stale_days or kept goes unnoticed here, so
// the tests for those two compare them directly.
bool same(const Settings& a, const Settings& b) {
    return a.language == b.language && a.theme == b.theme && a.projects_root == b.projects_root &&
           a.file_manager_command == b.file_manager_command;
}

std::string describe(const Settings& s) {
    return "{" + s.language + ", " + s.theme + ", " + s.projects_root + ", " +
           s.file_manager_command + "}";
}

std::vector<std::string> folder_entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // A directory iterator gives entries in no fixed order, so they are sorted to make the
    // comparison with a literal list stable.
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets its own configuration folder and starts from the defaults.
class SettingsTest : public ::testing::Test {
  protected:
    // The variable must be set before the test's first call that needs the path, and the store
    // must be reset because it outlives the fixture. The configuration folder itself is not made
    // here; "projects" is, because a root is accepted only when it names an existing folder.
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", m_home.path().c_str(), 1);
        store().mutable_get() = Settings{};
        std::filesystem::create_directories(m_home / "projects");
    }
    void TearDown() override { store().mutable_get() = Settings{}; }

    static SettingsStore& store() { return SettingsStore::instance(); }
    std::string dir() const { return m_home / "Dustwren"; }
    std::string file() const { return dir() + "/settings.json"; }

    // The test framework builds a new fixture object for each test, so each one has its own
    // folder.
    TempDir m_home;
};

// SetUp leaves the configuration folder out, so finding it on disk right after path() shows that
// asking for the path creates it.
TEST_F(SettingsTest, path_lies_in_the_created_configuration_folder) {
    EXPECT_EQ(store().path(), file());
    struct stat st;
    ASSERT_EQ(::stat(dir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(SettingsTest, no_file_keeps_the_defaults) {
    store().load();
    // The literal pins the defaults themselves; comparing with Settings{} would still pass if a
    // default changed.
    EXPECT_TRUE(same(store().get(), Settings{"auto", "light", "", ""})) << describe(store().get());
}

TEST_F(SettingsTest, save_writes_exactly_eight_lines_and_leaves_no_temporary_file) {
    // Only the four text values are given, so the 90 and the empty list expected below come from
    // the defaults of the remaining members.
    store().mutable_get() = Settings{"de", "dark", "", ""};
    store().save();
    EXPECT_EQ(read_file(file()),
              "{\n"
              "  \"language\": \"de\",\n"
              "  \"theme\": \"dark\",\n"
              "  \"projects_root\": \"\",\n"
              "  \"file_manager_command\": \"\",\n"
              "  \"stale_days\": 90,\n"
              "  \"kept\": []\n"
              "}\n");
    // The listing covers the whole folder, so a leftover temporary file under whatever name would
    // show up.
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
    const std::string backslash_root = m_home / "back\\slash";
    const std::string quoted_root = m_home / "projects\"x";
    // Both folders have to exist, or the load would refuse the root for being missing and the test
    // would say nothing about backslashes or quotes.
    std::filesystem::create_directories(backslash_root);
    std::filesystem::create_directories(quoted_root);

    store().mutable_get() = Settings{"de", "dark", backslash_root, "thunar"};
    store().save();
    // Back to the defaults before loading, so that the values compared can only have come from the
    // file.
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
    // The cut leaves a stray x" in the text after the root's value; the key that follows is still
    // found and read in full.
    EXPECT_EQ(store().get().file_manager_command, "thunar");
}

TEST_F(SettingsTest, a_command_that_fails_the_check_is_saved_empty) {
    // One command for each ground of refusal: a double quote, a backslash, a control character,
    // one byte over the 300 allowed, and nothing but blanks. The save still goes through, with the
    // command left empty.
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
    // None of these four values is a default, so a load that reset a refused value instead of
    // keeping it would be caught.
    const Settings held{"de", "dark", root, "nautilus"};

    struct Case {
        const char* what;
        std::string content;
        Settings expected;
    };
    // Strings holding a NUL are built with an explicit length, since construction from a plain
    // literal stops at the first NUL: "\0/etc" counts 5 bytes, the NUL and four more. In the case
    // with one good value only the theme changes; the empty command there does not clear the held
    // "nautilus". A linked root is kept as the link's own path, not as the folder it leads to.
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
        // Set again for each case, because an earlier load may have changed the store.
        store().mutable_get() = held;
        store().load();
        EXPECT_TRUE(same(store().get(), c.expected)) << describe(store().get());
    }
}

TEST_F(SettingsTest, layout_order_and_extra_keys_do_not_matter) {
    const std::string root = m_home / "projects";
    const Settings expected{"ja", "auto", root, "dolphin --select"};
    // The same four values as one compact line, in reverse order with blanks and line breaks
    // around the colons, and among unknown keys. The last text also holds a nested object and an
    // unknown key whose value, "dark", would be a valid theme, so a value must be matched to its
    // own key.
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

// The idle days before a project counts as stale: one of the four choices, else the default,
// whatever the store held before; the other keys are read as ever beside it.
TEST_F(SettingsTest, stale_days_is_one_of_the_four_choices_or_the_default) {
    const std::string root = m_home / "projects";
    const std::string without_key = "{\n  \"language\": \"de\",\n  \"theme\": \"dark\"\n}\n";
    struct Case {
        const char* what;
        std::string content;
        int expected;
    };
    // Several refused values begin or end like a valid choice: "30x" and "30.5" would pass as 30
    // if reading stopped at the first odd character, and 18000000000000000365 is too large for a
    // signed 64-bit integer yet ends in 365.
    const std::vector<Case> cases = {
        {"missing", without_key, 90},
        {"30", settings_text("de", "dark", root, "", "30"), 30},
        {"90", settings_text("de", "dark", root, "", "90"), 90},
        {"180", settings_text("de", "dark", root, "", "180"), 180},
        {"365", settings_text("de", "dark", root, "", "365"), 365},
        {"0", settings_text("de", "dark", root, "", "0"), 90},
        {"45", settings_text("de", "dark", root, "", "45"), 90},
        {"a text", settings_text("de", "dark", root, "", "\"x\""), 90},
        {"a quoted choice", settings_text("de", "dark", root, "", "\"30\""), 90},
        {"negative", settings_text("de", "dark", root, "", "-30"), 90},
        {"a choice with a tail", settings_text("de", "dark", root, "", "30x"), 90},
        {"a fraction", settings_text("de", "dark", root, "", "30.5"), 90},
        {"a huge number", settings_text("de", "dark", root, "", "18000000000000000365"), 90},
        {"empty", settings_text("de", "dark", root, "", ""), 90},
        {"compact, last key", "{\"theme\":\"dark\",\"stale_days\":180}", 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file(), c.content);
        // Neither held value is the default, so a result of 90 cannot be a leftover. Using two of
        // them also shows that a result of 30 or 365 was read from the file, as it comes out the
        // same from either start.
        for (const int held : {30, 365}) {
            store().mutable_get() = Settings{};
            store().mutable_get().stale_days = held;
            store().load();
            EXPECT_EQ(store().get().stale_days, c.expected);
            // The default theme is "light", so "dark" proves that a bad stale_days does not stop
            // the rest of the file from being read.
            EXPECT_EQ(store().get().theme, "dark");
        }
    }

    // Written back as it is held; a value the program never offers is written as the default.
    for (const int days : {30, 90, 180, 365}) {
        store().mutable_get() = Settings{"auto", "light", "", ""};
        store().mutable_get().stale_days = days;
        store().save();
        EXPECT_EQ(read_file(file()), settings_text("auto", "light", "", "", std::to_string(days)));
        // Moves the held value away from what was saved, so that for 90, 180 and 365 the load has
        // to bring it back from the file.
        store().mutable_get().stale_days = 30;
        store().load();
        EXPECT_EQ(store().get().stale_days, days);
    }
    store().mutable_get().stale_days = 7;
    store().save();
    EXPECT_EQ(read_file(file()), settings_text("auto", "light", "", "", "90"));
}

TEST_F(SettingsTest, a_failed_save_leaves_the_previous_file) {
    const std::string old_text = settings_text("de", "dark", "", "nautilus");
    write_file(file(), old_text);
    store().mutable_get() = Settings{"fr", "light", "", "thunar"};

    {
        SCOPED_TRACE("folder not writable");
        test_support::give_to_nobody(m_home.path());
        // Without write permission on the folder no entry can be created or renamed in it, while
        // the file inside stays readable.
        ASSERT_EQ(::chmod(dir().c_str(), 0555), 0);
        EXPECT_EQ(test_support::in_child([] {
                      // Permission bits do not hold back root, so the save runs without
                      // privileges. Dropping them in a child leaves the test process able to
                      // restore the mode and carry on.
                      CHILD_CHECK(test_support::drop_privileges());
                      SettingsStore::instance().save();
                      return 0;
                  }),
                  0);
        // The two parts below need to create entries in this folder again.
        ASSERT_EQ(::chmod(dir().c_str(), 0700), 0);
        EXPECT_EQ(read_file(file()), old_text);
        EXPECT_EQ(folder_entries(dir()), std::vector<std::string>{"settings.json"});
    }
    {
        SCOPED_TRACE("write fails");
        // Past the file-size limit every write fails with EFBIG; the rename must not follow, and
        // the temporary file goes with the failed save.
        EXPECT_EQ(test_support::in_child([] {
                      // By default SIGXFSZ ends the process at the limit; ignored, it lets write()
                      // return the error that save() has to handle.
                      std::signal(SIGXFSZ, SIG_IGN);
                      // At most 16 bytes fit, far less than the full text, so a save cannot
                      // complete. The limit is set in the child because it would otherwise apply
                      // to every file the test process writes afterwards.
                      const struct rlimit limit = {16, 16};
                      CHILD_CHECK(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
                      SettingsStore::instance().save();
                      return 0;
                  }),
                  0);
        struct stat st;
        // lstat does not follow links, so a link left in the file's place would fail the next
        // check.
        ASSERT_EQ(::lstat(file().c_str(), &st), 0);
        ASSERT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(read_file(file()), old_text);
        EXPECT_EQ(folder_entries(dir()), std::vector<std::string>{"settings.json"});
    }
    {
        SCOPED_TRACE("rename fails");
        const std::string moved = m_home / "old.json";
        std::filesystem::rename(file(), moved);
        // Puts a folder with something in it where the file belongs. A file cannot be renamed over
        // a directory, so this save fails at its very last step, after the text has been written.
        std::filesystem::create_directories(file() + "/occupied");
        store().save();
        EXPECT_TRUE(std::filesystem::is_directory(file()));
        // The single entry is now that folder; the temporary file is gone although its rename
        // failed.
        EXPECT_EQ(folder_entries(dir()), std::vector<std::string>{"settings.json"});
    }
}

TEST_F(SettingsTest, only_a_regular_file_of_a_sane_size_is_read) {
    const std::string good = settings_text("de", "dark", "", "nautilus");
    const Settings loaded{"de", "dark", "", "nautilus"};
    const std::string dotfiles = m_home / "dotfiles";
    write_file(dotfiles + "/settings.json", good);
    ASSERT_EQ(::mkfifo((dotfiles + "/fifo").c_str(), 0600), 0);
    // Called for its side effect: it creates the folder that the cases below plant their files in.
    store().path();

    // Blanks after the closing brace do not change what is read, so size is the only difference
    // between the padded cases. `size` must not be below good.size(), or the unsigned subtraction
    // wraps.
    auto padded = [&](size_t size) { return good + std::string(size - good.size(), ' '); };
    struct Case {
        const char* what;
        std::function<void()> plant;
        Settings expected;
    };
    const std::vector<Case> cases = {
        // Opening a FIFO waits for a writer that never comes.
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }, Settings{}},
        {"a link to a FIFO", [&] { std::filesystem::create_symlink(dotfiles + "/fifo", file()); },
         Settings{}},
        {"a link to an endless file", [&] { std::filesystem::create_symlink("/dev/zero", file()); },
         Settings{}},
        {"a folder", [&] { std::filesystem::create_directory(file()); }, Settings{}},
        {"a sparse file of 1 GiB",
         [&] {
             // The file begins with valid settings and is then stretched to 1073741824 bytes.
             // Getting the defaults therefore shows that it was refused for its size, not for its
             // content.
             write_file(file(), good);
             ASSERT_EQ(::truncate(file().c_str(), off_t{1} << 30), 0);
         },
         Settings{}},
        {"one byte over 64 KiB", [&] { write_file(file(), padded(65537)); }, Settings{}},
        {"exactly 64 KiB", [&] { write_file(file(), padded(65536)); }, loaded},
        {"a link to a regular file kept elsewhere",
         [&] { std::filesystem::create_symlink(dotfiles + "/settings.json", file()); }, loaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case planted. A link is removed without touching its target, so
        // the files under "dotfiles" last through all cases.
        std::filesystem::remove_all(file());
        c.plant();
        // An ASSERT inside a plant function returns only from that function, so a failed setup has
        // to be noticed here.
        if (HasFatalFailure()) return;
        const Settings expected = c.expected;
        // A load that waited on the FIFO or read /dev/zero without end would hang the whole run,
        // so it happens in a child, which reports a mismatch through its exit status.
        EXPECT_EQ(test_support::in_bounded_child([&] {
                      SettingsStore::instance().mutable_get() = Settings{};
                      SettingsStore::instance().load();
                      if (!same(SettingsStore::instance().get(), expected)) {
                          std::fprintf(stderr, "loaded %s\n",
                                       describe(SettingsStore::instance().get()).c_str());
                          return 1;
                      }
                      return 0;
                  }),
                  0);
    }
}

TEST_F(SettingsTest, a_save_never_writes_through_a_link_planted_beside_the_file) {
    const std::string victim = m_home / "victim";
    const std::string absent = m_home / "absent";
    write_file(victim, "precious");
    store().mutable_get() = Settings{"fr", "dark", "", "thunar"};
    // Two kinds of target: writing through the link would overwrite the existing file, or create
    // the absent one.
    for (const std::string& target : {victim, absent}) {
        SCOPED_TRACE(target);
        // Starts each round from an empty folder; the path() call after it makes the folder again
        // so that the link can be planted.
        std::filesystem::remove_all(dir());
        store().path();
        std::filesystem::create_symlink(target, file() + ".tmp");
        store().save();
        EXPECT_EQ(read_file(victim), "precious");
        EXPECT_FALSE(std::filesystem::exists(absent));
        // The planted link must not block the save either: the settings file is written in full,
        // and the link is left where it was.
        EXPECT_EQ(read_file(file()), settings_text("fr", "dark", "", "thunar"));
        EXPECT_TRUE(std::filesystem::is_symlink(file() + ".tmp"));
    }
}

TEST_F(SettingsTest, saves_from_several_processes_never_splice) {
    // Lengths far apart, so that any mix of two saves is a text none of them wrote.
    const std::vector<Settings> saved = {{"auto", "light", "", std::string(10, 'a')},
                                         {"de", "dark", "", std::string(150, 'b')},
                                         {"fr", "auto", "", std::string(300, 'c')}};
    std::vector<std::string> texts;
    for (const Settings& s : saved)
        texts.push_back(
            settings_text(s.language, s.theme, s.projects_root, s.file_manager_command));
    auto whole = [&](const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    // Creates the folder before any child starts, so parent and children find it in place.
    store().path();

    // Empties the output buffers first, so that no child starts with a copy of text the parent has
    // yet to print.
    std::fflush(nullptr);
    std::vector<pid_t> children;
    for (const Settings& s : saved) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // After the fork each child has its own copy of the store, so only the file is shared
            // between them. It leaves through _exit, which skips the exit handlers and destructors
            // belonging to the parent.
            SettingsStore::instance().mutable_get() = s;
            for (int round = 0; round < 400; ++round)
                SettingsStore::instance().save();
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // Read while they save: a reader must only ever find one save's whole text.
    int spliced = 0;
    std::string example;
    for (pid_t pid : children) {
        // With WNOHANG waitpid returns 0 while the child still runs, so reading goes on until it
        // ends and the same call reaps it. Taking the children one after another keeps the reads
        // going until the last has finished.
        while (::waitpid(pid, nullptr, WNOHANG) == 0) {
            const std::string text = read_file(file());
            // Empty text is passed over because reading may begin before the first save has put
            // the file in place.
            if (!text.empty() && !whole(text)) {
                ++spliced;
                example = text;
            }
        }
    }
    EXPECT_EQ(spliced, 0) << "for example:\n" << example;
    // Which of the three texts ends up in the file depends on timing, so any of them is accepted.
    EXPECT_TRUE(whole(read_file(file()))) << read_file(file());
    EXPECT_EQ(folder_entries(dir()), std::vector<std::string>{"settings.json"});
}

TEST(settings_util_test, valid_file_manager_command) {
    struct Case {
        std::string cmd;
        bool valid;
    };
    // Pairs at the borders: 300 bytes pass and 301 do not, 0x7e passes while 0x7f and 0x1f do not.
    // Single quotes are allowed, but a double quote would cut the value when read back, since the
    // command is written without escaping.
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
        // The brackets and the size make blanks, control characters and an embedded NUL
        // recognisable in a failure message.
        SCOPED_TRACE("[" + c.cmd + "] size " + std::to_string(c.cmd.size()));
        EXPECT_EQ(settings_util::valid_file_manager_command(c.cmd), c.valid);
    }
}

TEST_F(SettingsTest, kept_paths_load_one_by_one_and_bad_entries_are_dropped_alone) {
    // The leading slash counts towards the limit: this path is exactly kMaxKeptPathBytes long, and
    // the next one is a single byte longer.
    const std::string long_ok = "/" + std::string(settings_util::kMaxKeptPathBytes - 1, 'a');
    const std::string too_long = "/" + std::string(settings_util::kMaxKeptPathBytes, 'a');
    struct Entry {
        std::string json;  // as written in the array
        bool loads;
        std::string path;  // what it loads as
    };
    const std::vector<Entry> entries = {
        {"\"/home/u/work/app/node_modules\"", true, "/home/u/work/app/node_modules"},
        {"\"relative/node_modules\"", false, ""},
        {"\"~/projects/x\"", false, ""},
        {"\"\"", false, ""},
        {"\"/home/u/a\\u0000b\"", false, ""},
        {std::string("\"/home/u/raw\0nul\"", 17), false, ""},
        {"\"/home/u/back\\\\slash\"", true, "/home/u/back\\slash"},
        {"\"/home/u/ctl\\tx\"", false, ""},
        {"\"/home/u/bell\x07\"", false, ""},
        {"\"/home/u/del\x7f\"", false, ""},
        {"\"/home/u/new\\nline\"", false, ""},
        {"\"" + too_long + "\"", false, ""},
        {"\"" + long_ok + "\"", true, long_ok},
        {"42", false, ""},
        {"null", false, ""},
        {"\"/home/u/quote\\\"d\"", true, "/home/u/quote\"d"},
        {"\"/home/u/caf\xc3\xa9\"", true, "/home/u/caf\xc3\xa9"},
        {"\"/home/u/work/app/node_modules\"", false, ""},  // a repeat loads once
        {"\"/home/u/last\"", true, "/home/u/last"},
    };
    std::string array;
    std::vector<std::string> expected;
    for (const Entry& e : entries) {
        array += (array.empty() ? "" : ", ") + e.json;
        // The repeated path is marked as not loading because its first occurrence is already in
        // the list; the comparison below also fixes the order.
        if (e.loads) expected.push_back(e.path);
    }
    write_file(file(), "{\n  \"theme\": \"dark\",\n  \"kept\": [" + array + "]\n}\n");
    store().load();
    EXPECT_EQ(store().get().kept, expected);
    EXPECT_EQ(store().get().theme, "dark");
}

TEST_F(SettingsTest, a_file_without_kept_paths_keeps_none) {
    // A held path that must disappear: an empty list and a missing key both clear what the store
    // had, where a missing language or theme would leave it.
    store().mutable_get().kept = {"/home/u/x"};
    write_file(file(), settings_text("auto", "light", "", ""));
    store().load();
    EXPECT_TRUE(store().get().kept.empty());
    write_file(file(), "{\n  \"theme\": \"dark\"\n}\n");
    // Filled again because the first load emptied it; otherwise the second check would pass
    // without testing anything.
    store().mutable_get().kept = {"/home/u/x"};
    store().load();
    EXPECT_TRUE(store().get().kept.empty());
}

TEST_F(SettingsTest, kept_paths_survive_a_save_and_a_load_exactly) {
    // Quotes and backslashes have to be escaped on writing to come back whole, whereas a root with
    // a quote comes back cut. The last path holds a two-byte UTF-8 character.
    const std::vector<std::string> kept = {"/home/u/a \"quoted\" name", "/home/u/back\\slash",
                                           "/home/u/plain/node_modules", "/home/u/\xd0\xb6"};
    store().mutable_get().kept = kept;
    store().mutable_get().theme = "dark";
    store().save();
    store().mutable_get() = Settings{};
    store().load();
    EXPECT_EQ(store().get().kept, kept);
    EXPECT_EQ(store().get().theme, "dark");
    // A path that cannot load is not written either, so the file never holds what it refuses.
    store().mutable_get().kept = {"/ok", "not/absolute"};
    store().save();
    EXPECT_EQ(read_file(file()).find("not/absolute"), std::string::npos);
}

}  // namespace
