// What is still in use: the pin parsers and the other parsers as tables, the bounded reads
// against hostile files, and real scans of fixture homes whose projects pin versions and were
// worked on at chosen times.

#include "usage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

#include "i18n.h"
#include "scan_session.h"
#include "test_support.h"

using test_support::TempDir;
using test_support::write_file;
namespace fs = std::filesystem;

namespace {

// Times here are in seconds, as std::time gives them; only the JetBrains stamps are in
// milliseconds and need a factor of 1000.
constexpr int64_t kDay = 86400;

// Flattens the pins into "kind=version" pairs joined by spaces, in the order the parser added
// them, so a table row can state them as one text and an empty text means no pin. A "k" in a
// result shows that the parser passed on the caller's kind; the Gradle parsers put in kinds of
// their own, such as "androidApi".
std::string pins_of(usage::PinParser parse, std::string_view text, std::string_view kind = "k") {
    std::vector<usage::Pin> pins;
    parse(text, kind, pins);
    std::string out;
    for (const usage::Pin& p : pins)
        out += (out.empty() ? "" : " ") + p.kind + "=" + p.version;
    return out;
}

void make_dir(const std::string& p) {
    fs::create_directories(p);
}

// Sets the modification time of `path` itself (links not followed).
void set_mtime(const std::string& path, int64_t t) {
    // utimensat takes the access time first and the modification time second; both get the same
    // value. The ASSERT ends only this helper, not the test that called it.
    const struct timespec ts[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Sets the modification time of everything below `root` and of `root`, deepest first.
void age_tree(const std::string& root, int64_t t) {
    // The iterator yields a folder before what lies in it, so walking the collected list backwards
    // reaches the contents first. Creating a file later renews its folder's time again, so
    // fixtures are built before they are aged, and particular times are set afterwards.
    std::vector<std::string> all;
    for (auto& e : fs::recursive_directory_iterator(root))
        all.push_back(e.path().string());
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        set_mtime(*it, t);
    set_mtime(root, t);
}

std::string reflog_line(int64_t t) {
    // One line as git writes it: old and new commit, name and address, time, zone, then a tab and
    // the message. The time has to be found from the address and the zone around it, since a name
    // may contain spaces.
    return "0000000000000000000000000000000000000000 1111111111111111111111111111111111111111 "
           "Dev Eloper <dev@example.org> " +
           std::to_string(t) + " +0100\tcommit (initial): start\n";
}

bool finish_scan(ScanSession& s) {
    // The steady clock keeps the limit at 60 seconds even if the system time is changed. The
    // session is polled in between, as a main loop would do, and a scan still running at the end
    // gives false instead of hanging the test.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (s.scanning() && std::chrono::steady_clock::now() < give_up) {
        s.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !s.scanning();
}

// The names of the kept items of `c` with their reasons and keepers, sorted by name.
std::map<std::string, std::string> kept_of(const CatState& c) {
    // Items that are not kept are left out, so comparing the whole map also proves that nothing
    // else was kept. A kept item that is not Risky gets a suffix no expectation contains, which
    // makes a wrong safety level fail the same comparison. Several keepers stay separated by
    // newlines, as in "pinned:droid\nkotlinapp". Keys are the last part of the path, so two items
    // of one name would share an entry.
    std::map<std::string, std::string> out;
    for (const Item& it : c.items()) {
        if (it.keep == KeepReason::None) continue;
        std::string why = it.keep == KeepReason::Newest   ? "newest"
                          : it.keep == KeepReason::Pinned ? "pinned"
                          : it.keep == KeepReason::InUse  ? "in_use"
                                                          : "other";
        if (!it.kept_by.empty()) why += ":" + it.kept_by;
        if (it.safety != SafetyLevel::Risky) why += " (not risky)";
        out[fs::path(it.path).filename().string()] = why;
    }
    return out;
}

// A home with its own environment for each test.
class usage_scan_test : public ::testing::Test {
  protected:
    // The home is switched before a session is made, so scans see the fixture and not the home of
    // whoever runs the tests. The current time is read once, and each age in a test is counted
    // back from that value.
    void SetUp() override {
        test_support::use_home(m_home.path());
        I18n::instance().set_language("en");
        m_now = static_cast<int64_t>(std::time(nullptr));
    }
    // Each call makes a new session, so a second scan with another stale period starts from
    // nothing. The categories are returned as a copy and outlive the session.
    std::vector<CatState> scan(int stale_days = 90) {
        ScanSession s;
        s.set_scan_options({stale_days});
        s.start_scan();
        EXPECT_TRUE(finish_scan(s));
        return s.categories();
    }
    TempDir m_home;
    int64_t m_now = 0;
};

}  // namespace

// [SECTION] parsers

TEST(usage_test, pin_parsers_read_what_the_files_name_and_nothing_else) {
    // `pins` is the text pins_of gives; an empty one means the parser must find nothing.
    struct Case {
        usage::PinParser parse;
        const char* text;
        const char* pins;
    };
    // The wrapper takes its version from between "gradle-" and "-bin" or "-all", so a plain
    // "gradle-8.5.zip" pins nothing; the backslash before the colon is the escape of a properties
    // file. In build files a literal counts with or without "=", quotes or brackets, and
    // "android-31" gives 31. `version` counts inside a cmake block, not at the top level. "34.5"
    // and "3x" are refused whole instead of being cut to 34 and 3.
    const Case cases[] = {
        {usage::parse_gradle_wrapper,
         "distributionBase=GRADLE_USER_HOME\n"
         "distributionUrl=https\\://services.gradle.org/distributions/gradle-8.5-bin.zip\n",
         "gradle=8.5"},
        {usage::parse_gradle_wrapper, "distributionUrl = https://x/gradle-7.6.1-all.zip\r\n",
         "gradle=7.6.1"},
        {usage::parse_gradle_wrapper, "distributionUrl=https://x/gradle-8.5.zip\n", ""},
        {usage::parse_gradle_wrapper, "#distributionUrl=https://x/gradle-8.5-bin.zip\n", ""},
        {usage::parse_gradle_build,
         "android {\n  compileSdkVersion 34\n  buildToolsVersion \"34.0.0\"\n"
         "  ndkVersion '25.1.8937393'\n  externalNativeBuild {\n    cmake {\n"
         "      path 'CMakeLists.txt'\n      version \"3.22.1\"\n    }\n  }\n}\n",
         "androidApi=34 buildTools=34.0.0 ndk=25.1.8937393 cmake=3.22.1"},
        {usage::parse_gradle_build,
         "android {\n    compileSdk = 34\n    buildToolsVersion = \"34.0.0\"\n"
         "    ndkVersion = \"25.1.8937393\"\n    externalNativeBuild { cmake { version = "
         "\"3.22.1\" } }\n}\n",
         "androidApi=34 buildTools=34.0.0 ndk=25.1.8937393 cmake=3.22.1"},
        {usage::parse_gradle_build, "android { compileSdk(33) }", "androidApi=33"},
        {usage::parse_gradle_build, "compileSdkVersion \"android-31\"", "androidApi=31"},
        // Comments, computed values, previews, other keys that merely begin alike.
        {usage::parse_gradle_build,
         "// compileSdk 30\n/* buildToolsVersion \"29.0.0\" */\ncompileSdk libs.versions.sdk\n"
         "compileSdkPreview \"VanillaIceCream\"\nbuildToolsVersion \"${btVersion}\"\n"
         "ndkVersion ndkV\nndkVersion rootProject.ext.ndkVersion\nmyCompileSdk 12\n"
         "version \"1.0\"\nurl \"https://x//y\" // compileSdk 5",
         ""},
        {usage::parse_gradle_build, "compileSdk 34.5\ncompileSdk 3x", ""},
        {usage::parse_rust_toolchain, "[toolchain]\nchannel = \"1.75.0\"\ncomponents = [\"x\"]\n",
         "k=1.75.0"},
        {usage::parse_rust_toolchain, "1.72.1\n", "k=1.72.1"},
        {usage::parse_rust_toolchain, "nightly-2024-01-01", "k=nightly-2024-01-01"},
        {usage::parse_rust_toolchain, "[toolchain]\nprofile = \"minimal\"\n", ""},
        {usage::parse_rust_toolchain, "1.72.1\nsecond line\n", ""},
        {usage::parse_rust_toolchain, "has spaces in it\n", ""},
        {usage::parse_rustup_settings,
         "version = \"12\"\ndefault_toolchain = \"stable-x86_64-unknown-linux-gnu\"\n",
         "k=stable-x86_64-unknown-linux-gnu"},
        {usage::parse_rustup_settings, "profile = \"default\"\n", ""},
        {usage::parse_one_line, "v18.17.0\n", "k=v18.17.0"},
        {usage::parse_one_line, "", ""},
        {usage::parse_gradle_build, "\xff\xfe garbage { { { cmake { version", ""},
        {usage::parse_node_version, "v18.19.0\n", "k=18.19.0"},
        {usage::parse_node_version, "# the team's\n\n  v18  # for now\r\n\n", "k=18"},
        {usage::parse_node_version, "lts/*", "k=lts/*"},
        {usage::parse_node_version, "lts/iron\n", "k=lts/iron"},
        {usage::parse_node_version, "node", "k=node"},
        {usage::parse_node_version, "18\n20\n", ""},
        {usage::parse_node_version, "# only a comment\n", ""},
        {usage::parse_node_version, "../../etc/passwd", ""},
        {usage::parse_node_version, "lts/../../x", ""},
        {usage::parse_node_version, "a/b/c", ""},
        {usage::parse_node_version, "18 20", ""},
        {usage::parse_node_version, "18..1", ""},
        {usage::parse_node_version, "\xff\xfe{{", ""},
        {usage::parse_python_versions, "3.11.7\n", "k=3.11.7"},
        {usage::parse_python_versions, "3.12.1\r\n# old\npypy3.10-7.3.15 3.10\n\nsystem\n",
         "k=3.12.1 k=pypy3.10-7.3.15 k=3.10"},
        {usage::parse_python_versions, "system\n", ""},
        {usage::parse_python_versions, "#3.11\n", ""},
        {usage::parse_python_versions, "$(rm -rf ~) \xff\xfe\n", ""},
    };
    // The version file parsers differ on purpose in the table. parse_one_line keeps a leading "v",
    // while parse_node_version drops it, since the nvm pattern "v%~" supplies its own. A Node.js
    // file may name one version, so "18\n20\n" gives nothing; a Python file may name several, on
    // one line or many, and "system" is skipped. Texts with ".." give no pin, as an alias name
    // becomes part of a file path.
    for (const Case& c : cases)
        EXPECT_EQ(pins_of(c.parse, c.text), c.pins) << c.text;
}

TEST(usage_test, a_version_names_items_by_the_targets_pattern) {
    struct Case {
        const char* pattern;
        const char* version;
        const char* name;
        bool names;
    };
    // "%" is replaced by the version. A final "*" takes any rest, but what stands before it must
    // be there: "%-*" with 1.75.0 does not name a bare "1.75.0". A final "~" lets the version end
    // early at a dot, so 18 names v18 and v18.19.0, while 1 does not name v18.19.0 and 3.11 does
    // not name "3.11-dev". An empty version names nothing, or a bare "%" would match an empty
    // name.
    const Case cases[] = {
        {"gradle-%-bin", "8.5", "gradle-8.5-bin", true},
        {"gradle-%-bin", "8.5", "gradle-8.5.1-bin", false},
        {"android-%", "34", "android-34", true},
        {"android-%", "34", "android-340", false},
        {"%", "34.0.0", "34.0.0", true},
        {"%-*", "1.75.0", "1.75.0-x86_64-unknown-linux-gnu", true},
        {"%-*", "1.75.0", "1.75.0", false},
        {"%-*", "1.75", "1.75.0-x86_64-unknown-linux-gnu", false},
        {"%-*", "stable", "stable-x86_64-unknown-linux-gnu", true},
        {"%", "", "", false},
        {"v%~", "18", "v18.19.0", true},
        {"v%~", "18", "v18", true},
        {"v%~", "1", "v18.19.0", false},
        {"v%~", "18.19.0", "v18.19.0", true},
        {"%~", "3.11", "3.11-dev", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(usage::names_item(c.pattern, c.version, c.name), c.names)
            << c.pattern << " " << c.version << " " << c.name;
    // Every target belongs to a kind some file names.
    for (const usage::PinTarget& t : usage::kPinTargets) {
        // Guards the tables against a target whose kind no pin file can produce, which would never
        // match anything.
        bool named = false;
        for (const auto* files : {&usage::kProjectPinFiles, &usage::kHomePinFiles}) {
            for (const usage::PinFile& f : *files) {
                // A file entry with an empty kind but a parser leaves the kinds to that parser, as
                // the Gradle build parser does, so it counts as able to name the target's kind.
                named = named || f.kind == std::string_view(t.kind) ||
                        (f.kind[0] == '\0' && f.parse != nullptr);
            }
        }
        EXPECT_TRUE(named) << t.kind;
    }
}

TEST(usage_test, repository_and_ide_lists_parse_their_times_and_paths) {
    // The time of the last readable line is the answer, and 0 means that no line had one. Trailing
    // empty lines do not hide it.
    EXPECT_EQ(usage::reflog_last_time(reflog_line(1000) + reflog_line(2000)), 2000);
    EXPECT_EQ(usage::reflog_last_time(reflog_line(1000) + reflog_line(2000) + "\n\n"), 2000);
    // The tail of a long log may begin inside a line; a broken last line gives way to the one
    // before.
    EXPECT_EQ(usage::reflog_last_time("dev@example.org> 5 +0000\tx\n" + reflog_line(3000)), 3000);
    EXPECT_EQ(usage::reflog_last_time(reflog_line(3000) + "garbage without a time\n"), 3000);
    EXPECT_EQ(usage::reflog_last_time("no times here\n"), 0);
    EXPECT_EQ(usage::reflog_last_time(""), 0);

    // A relative folder is placed below the one holding the .git file, with its ".." left as it is
    // and a final slash removed. A text without "gitdir:" gives an empty path.
    EXPECT_EQ(usage::gitdir_from_file("gitdir: /src/main/.git/worktrees/b\n", "/w/b"),
              "/src/main/.git/worktrees/b");
    EXPECT_EQ(usage::gitdir_from_file("gitdir: ../main/.git/worktrees/b/\n", "/w/b"),
              "/w/b/../main/.git/worktrees/b");
    EXPECT_EQ(usage::gitdir_from_file("ref: refs/heads/main\n", "/w/b"), "");

    std::unordered_map<std::string, int64_t> recent;
    // The four entries cover the rules together. The first has two times and yields the later, cut
    // from 1700000000123 milliseconds to 1700000000 seconds, with $USER_HOME$ replaced by the
    // given home. The second has its "&amp;" decoded and its final slash removed. The third has no
    // time and the last no absolute path, so neither is added.
    usage::parse_recent_projects(
        "<application><component name=\"RecentProjectsManager\"><option name=\"additionalInfo\">"
        "<map><entry key=\"$USER_HOME$/code/a\"><value><RecentProjectMetaInfo>"
        "<option name=\"activationTimestamp\" value=\"1700000000123\" />"
        "<option name=\"projectOpenTimestamp\" value=\"1600000000000\" />"
        "</RecentProjectMetaInfo></value></entry>"
        "<entry key=\"/abs/b&amp;c/\"><value><RecentProjectMetaInfo>"
        "<option name=\"projectOpenTimestamp\" value=\"1500000000000\" />"
        "</RecentProjectMetaInfo></value></entry>"
        "<entry key=\"$USER_HOME$/no-time\"><value/></entry>"
        "<entry key=\"relative\"><value><option name=\"activationTimestamp\" value=\"9000\"/>"
        "</value></entry></map></option></component></application>",
        "/home/u", recent);
    const std::unordered_map<std::string, int64_t> want = {{"/home/u/code/a", 1700000000},
                                                           {"/abs/b&c", 1500000000}};
    EXPECT_EQ(recent, want);
    // The map gathers several lists, as each IDE version has its own. A project already known
    // takes the later time, here 1800000000 over 1700000000.
    usage::parse_recent_projects(
        "<entry key=\"$USER_HOME$/code/a\"><option "
        "name=\"projectOpenTimestamp\" value=\"1800000000000\"/></entry>",
        "/home/u", recent);
    EXPECT_EQ(recent["/home/u/code/a"], 1800000000);
    // Malformed lists add nothing and end the parse without harm.
    const char* malformed[] = {
        "<entry key=\"<<<\" <entry",
        "<entry key=\"$USER_HOME$/n\"><option name=\"projectOpenTimestamp\" value=\"-5\"/>",
        ("<entry key=\"$USER_HOME$/n\"><option name=\"activationTimestamp\" "
         "value=\"99999999999999999999999\"/></entry>"),
        "<entry key=\"$USER_HOME$/n\"><option name=\"projectOpenTimestamp\" value=\"17000",
        "<entry key=\"$USER_HOME$/n\"><option name=\"projectOpenTimestamp\" value=1700000000000/>",
        "<entry key=$USER_HOME$/n><option name=\"projectOpenTimestamp\" value=\"1700000000000\"/>",
        "\xff\xfe<\x00entry key=\"",
        "",
    };
    for (const char* m : malformed) {
        // The map still holds the two projects from above. The malformed entries that name a
        // project use the new key "n", so one accepted by mistake would make the size 3.
        usage::parse_recent_projects(m, "/home/u", recent);
        EXPECT_EQ(recent.size(), 2u) << m;
    }

    EXPECT_EQ(usage::workspace_folder("{\n  \"folder\": \"file:///home/u/my%20app/\"\n}"),
              "/home/u/my app");
    EXPECT_EQ(usage::workspace_folder("{\"folder\":\"file:///home/u/%C3%A9t%C3%A9\"}"),
              "/home/u/\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(usage::workspace_folder("{\"folder\":\"vscode-remote://ssh/home/u/x\"}"), "");
    EXPECT_EQ(usage::workspace_folder("{\"workspace\":\"file:///home/u/x.code-workspace\"}"), "");
    EXPECT_EQ(usage::workspace_folder("{\"folder\":\"file:///home/u/a%00b\"}"), "");
    // Only a percent sign with two hex digits is decoded; "%zz" and the cut-off "%4" stay as they
    // are.
    EXPECT_EQ(usage::percent_decode("100%25 %zz %4"), "100% %zz %4");

    // The commit is later compared with folder names, so a value that is not plain hex, such as
    // one with slashes, is refused and not handed on.
    EXPECT_EQ(usage::product_commit("{\"nameShort\":\"Code\",\"commit\":"
                                    "\"0ee08df0cf4527e40edc9aa28f4b5bd38bbff2b2\"}"),
              "0ee08df0cf4527e40edc9aa28f4b5bd38bbff2b2");
    EXPECT_EQ(usage::product_commit("{\"commit\": \"../../etc\"}"), "");
    EXPECT_EQ(usage::product_commit("{\"version\":\"1.85.0\"}"), "");
}

TEST(usage_test, a_prefix_pins_the_exact_or_else_the_newest_matching_item) {
    // `pinned` holds positions in `names`, in rising order.
    struct Case {
        const char* pattern;
        const char* version;
        std::vector<std::string> names;
        std::vector<size_t> pinned;
    };
    // Matches are compared number by number: among v18.2.0, v18.19.0 and v18.9.1 the newest is
    // v18.19.0, since 19 is more than 9, though as text it would sort before. An exact name wins
    // over newer ones that merely begin alike, so 3.13 pins "3.13" and not "3.13.1". Without "~"
    // there is no choice to make and both forms of Gradle 8.5 are pinned.
    const Case cases[] = {
        {"v%~", "18", {"v18.2.0", "v18.19.0", "v20.1.0", "v18.9.1"}, {1}},
        {"v%~", "18.2.0", {"v18.2.0", "v18.19.0"}, {0}},
        {"%~", "3.13", {"3.13.1", "3.13", "3.13.0"}, {1}},
        {"%~", "3.9", {"3.10.1", "3.11.0"}, {}},
        {"gradle-%-*", "8.5", {"gradle-8.5-bin", "gradle-8.5-all", "gradle-8.6-bin"}, {0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(usage::pinned_items(c.pattern, c.version, c.names), c.pinned)
            << c.pattern << " " << c.version;
}

// What one version file pins among installed Node.js and Python versions, with nvm's alias
// files beside it.
TEST(usage_test, version_files_pin_exact_versions_prefixes_and_resolved_aliases) {
    struct Case {
        const char* file;
        std::string text;
        std::map<std::string, std::string> aliases;  // below .nvm/alias
        const char* kept;                            // sorted, space-separated
    };
    // An alias may lead to another alias, a prefix or a full version: "stable" leads to "20" and
    // from there to v20.11.0. The number of steps is limited. "loop" never reaches a version and
    // "deep" reaches "18" only after six aliases, and both pin nothing. A name without an alias
    // file, such as "node" here, pins nothing either. "3" picks 3.12.1 and not the pypy or
    // miniconda entries, and "3.1" matches neither 3.10 nor 3.11.
    const Case cases[] = {
        {".nvmrc", "18.19.0\n", {}, "v18.19.0"},
        {".nvmrc", "v18.17.0", {}, "v18.17.0"},
        {".nvmrc", "18", {}, "v18.19.0"},
        {".nvmrc", "v18\n", {}, "v18.19.0"},
        {".nvmrc", "18.19", {}, "v18.19.0"},
        {".nvmrc", "20", {}, "v20.11.0"},
        {".nvmrc", "22", {}, ""},
        {".nvmrc", "1", {}, ""},
        {".nvmrc", "# pinned for the CI\n\n16 # maintenance\n", {}, "v16.20.2"},
        {".nvmrc", "# nothing yet\n\n", {}, ""},
        {".nvmrc", "18\n20\n", {}, ""},
        {".nvmrc", "lts/iron", {{"lts/iron", "v20.9.0\n"}}, "v20.9.0"},
        {".nvmrc",
         "lts/*",
         {{"lts/*", "lts/hydrogen\n"}, {"lts/hydrogen", "v18.17.0\n"}},
         "v18.17.0"},
        {".nvmrc", "stable", {{"stable", "20"}}, "v20.11.0"},
        {".nvmrc", "node", {}, ""},
        {".nvmrc", "lts/gallium", {{"lts/iron", "v20.9.0"}}, ""},
        {".nvmrc", "loop", {{"loop", "again"}, {"again", "loop"}}, ""},
        {".nvmrc",
         "deep",
         {{"deep", "a1"}, {"a1", "a2"}, {"a2", "a3"}, {"a3", "a4"}, {"a4", "a5"}, {"a5", "18"}},
         ""},
        {".nvmrc", "lts/bad", {{"lts/bad", "\xff\xfe{{{"}}, ""},
        {".nvmrc", "lts/../../../.ssh/id", {}, ""},
        {".node-version", "20.11.0\n", {}, "v20.11.0"},
        {".node-version", "v16", {}, "v16.20.2"},
        {".python-version", "3.11.7\n", {}, "3.11.7"},
        {".python-version", "3.11", {}, "3.11.10"},
        {".python-version", "3", {}, "3.12.1"},
        {".python-version", "3.1", {}, ""},
        {".python-version", "pypy3.10-7.3.15\n", {}, "pypy3.10-7.3.15"},
        {".python-version", "miniconda3-latest", {}, "miniconda3-latest"},
        {".python-version", "3.12.1\n3.10.13\n", {}, "3.10.13 3.12.1"},
        {".python-version", "system\n", {}, ""},
        {".python-version", "system\n# older\n3.10\n", {}, "3.10.13"},
        {".python-version", "\xff\xfe{{{{\n", {}, ""},
        {".python-version", std::string("3.11.7\0", 7), {}, ""},
    };
    const std::vector<std::string> node = {"v16.20.2", "v18.17.0", "v18.19.0", "v20.9.0",
                                           "v20.11.0"};
    const std::vector<std::string> python = {"3.10.13", "3.11.7",          "3.11.10",
                                             "3.12.1",  "pypy3.10-7.3.15", "miniconda3-latest"};
    for (const Case& c : cases) {
        // A new home for each row keeps the aliases and version files of one row from reaching the
        // next.
        TempDir home;
        for (const auto& [name, text] : c.aliases)
            write_file(home / (".nvm/alias/" + name), text);
        write_file(home / ("code/app/" + std::string(c.file)), c.text);
        Item project;
        // Projects are found through what a scan turned up in them. This item lies in code/app,
        // which leads the tracker to the version file beside it and gives the keeper name "app".
        // The node_modules folder itself is not created.
        project.path = home / "code/app/node_modules";
        std::vector<Item> found = {project};
        usage::ScanContext ctx{home.path(), home / ".config", home / "code", {}, 0};
        usage::Tracker tracker(ctx, {});
        // Must come before mark_pinned, which is given only installed versions and depends on the
        // pins gathered here.
        tracker.note_projects(found);
        std::string kept;
        // Both categories are marked for each row and their kept names joined, so a Node.js file
        // that pinned a Python version, or the other way round, would show up as an extra name.
        for (const auto& [category, names] :
             {std::pair{"nvmVersions", node}, std::pair{"pyenvVersions", python}}) {
            std::vector<Item> items;
            for (const std::string& n : names) {
                Item it;
                // These folders are never created; pinning works from the last part of the path.
                it.path = home / (std::string(category) + "/" + n);
                items.push_back(it);
            }
            tracker.mark_pinned(category, items);
            std::vector<std::string> pinned;
            for (const Item& it : items) {
                if (it.keep == KeepReason::None) continue;
                EXPECT_EQ(it.keep, KeepReason::Pinned) << c.text;
                EXPECT_EQ(it.kept_by, "app") << c.text;
                EXPECT_EQ(it.safety, SafetyLevel::Risky) << c.text;
                pinned.push_back(fs::path(it.path).filename().string());
            }
            // Sorted as text, so the expected names do not depend on the order in which versions
            // are listed or marked.
            std::sort(pinned.begin(), pinned.end());
            for (const std::string& n : pinned)
                kept += (kept.empty() ? "" : " ") + n;
        }
        EXPECT_EQ(kept, c.kept) << c.file << ": " << c.text;
    }
}

TEST(usage_test, an_alias_resolves_alike_for_the_default_and_every_project) {
    TempDir home;
    write_file(home / ".nvm/alias/default", "lts/*\n");
    write_file(home / ".nvm/alias/lts/*", "lts/iron\n");
    write_file(home / ".nvm/alias/lts/iron", "v20.11.0\n");
    std::vector<Item> found;
    // Projects a, b and c enter the chain at its last alias, its middle and its start, so they
    // must agree. Project d names an alias that has no file and must not appear among the keepers.
    for (const auto& [project, pin] : {std::pair{"a", "lts/iron"}, std::pair{"b", "lts/*"},
                                       std::pair{"c", "default"}, std::pair{"d", "lts/x"}}) {
        write_file(home / ("code/" + std::string(project) + "/.nvmrc"), pin);
        Item it;
        it.path = home / ("code/" + std::string(project) + "/node_modules");
        found.push_back(it);
    }
    usage::ScanContext ctx{home.path(), home / ".config", home / "code", {}, 0};
    usage::Tracker tracker(ctx, {});
    std::vector<Item> items;
    for (const char* v : {"v18.19.0", "v20.11.0", "v21.6.0"}) {
        Item it;
        it.path = home / (".nvm/versions/node/" + std::string(v));
        items.push_back(it);
    }
    // The default marks v20.11.0 as in use first. Pinning it afterwards replaces that reason,
    // because a pin can name the projects that need the version.
    tracker.mark_in_use("nvmVersions", items);
    EXPECT_EQ(items[1].keep, KeepReason::InUse);
    tracker.note_projects(found);
    EXPECT_TRUE(tracker.mark_pinned("nvmVersions", items));
    EXPECT_EQ(items[0].keep, KeepReason::None);
    EXPECT_EQ(items[1].keep, KeepReason::Pinned);
    // The keepers are the project folders' names, one to a line. Project d is absent since its
    // alias led nowhere.
    EXPECT_EQ(items[1].kept_by, "a\nb\nc");
    // Keeping the newest version is not done by these two calls, so v21.6.0 stays unmarked
    // although it is the highest.
    EXPECT_EQ(items[2].keep, KeepReason::None);
}

// [SECTION] bounded reads

TEST(usage_test, hostile_files_are_refused_and_never_stall) {
    TempDir home;
    TempDir outside;
    // The permitted folders are given with links resolved, because a file is judged by where its
    // path really leads. The temporary folder may itself be reached through a link.
    const std::vector<std::string> within = {fs::canonical(home.path()).string()};
    write_file(home / "ok", "compileSdk 34\n");
    write_file(outside / "secret", "compileSdk 34\n");
    // Opening a FIFO for reading normally waits until someone opens it for writing, which nobody
    // does here.
    ASSERT_EQ(::mkfifo((home / "fifo").c_str(), 0600), 0);
    // A device that never ends: a read that trusted the end of file to stop it would run on for
    // ever.
    fs::create_symlink("/dev/zero", home / "zero");
    // Links may be created before their target exists, so the first points at the second before it
    // is there. Together they form a ring that cannot be resolved.
    fs::create_symlink(home / "loop-b", home / "loop-a");
    fs::create_symlink(home / "loop-a", home / "loop-b");
    fs::create_symlink(outside / "secret", home / "out");
    fs::create_symlink(home / "ok", home / "in");
    write_file(home / "huge", std::string(10 * 1024 * 1024, 'x'));
    // The explicit length carries the bytes after the first NUL into the file; from a plain
    // literal the text would stop at "34" and look like a good pin file.
    write_file(home / "binary", std::string("compileSdk 34\0\x01\x02", 17));
    write_file(home / "garbage", "\xff\xfe\xfd{{{{[[[[\"\"\"");
    make_dir(home / "folder");

    struct Case {
        const char* name;
        bool read;
    };
    // A link is no reason for refusal by itself: "in" stays inside the home and is read, "out"
    // leaves it and is not. Nor is odd content: "garbage" holds no NUL byte and is read, leaving
    // the parsers to make nothing of it, while "binary" is refused.
    const Case cases[] = {{"ok", true},      {"in", true},      {"garbage", true}, {"fifo", false},
                          {"zero", false},   {"loop-a", false}, {"out", false},    {"huge", false},
                          {"binary", false}, {"folder", false}, {"missing", false}};
    // The reads run in a child process so that one that blocks cannot hold up the whole test run.
    // Results have to come back as a number: 0 for success, 1 for a wrong verdict, 2 for a refused
    // read that changed the text.
    const int verdict = test_support::in_bounded_child([&] {
        for (const Case& c : cases) {
            // A marker that a refused read must leave in place, so that callers never parse half a
            // file.
            std::string text = "left";
            const bool read =
                usage::read_bounded(home / c.name, within, usage::kMaxPinFile, false, text);
            if (read != c.read) {
                std::fprintf(stderr, "%s: read %d\n", c.name, read);
                return 1;
            }
            if (!read && text != "left") return 2;
        }
        return 0;
    });
    EXPECT_EQ(verdict, 0);

    std::string text;
    // With the fourth argument true, a file above the limit is read in part instead of being
    // refused: 1000 bytes of the ten million here.
    ASSERT_TRUE(usage::read_bounded(home / "huge", within, 1000, true, text));
    EXPECT_EQ(text.size(), 1000u);
    // An empty list of folders sets no bound on where the file may lie, so the one refused above
    // through its link is now read.
    EXPECT_TRUE(usage::read_bounded(outside / "secret", {}, usage::kMaxPinFile, false, text));
}

// [SECTION] scans of fixture homes

TEST_F(usage_scan_test, pinned_and_newest_versions_are_kept_with_their_reasons) {
    const std::string sdk = m_home / "Android/Sdk";
    // Each kind gets an old version, a pinned one and a newer one, so that being kept as pinned,
    // kept as newest and not kept can be told apart.
    for (const char* v : {"android-33", "android-34", "android-35"})
        write_file(sdk + "/platforms/" + v + "/android.jar", "x");
    for (const char* v : {"33.0.2", "34.0.0", "35.0.0"})
        write_file(sdk + "/build-tools/" + v + "/aapt", "x");
    for (const char* v : {"24.0.8215888", "25.1.8937393", "26.1.10909125"})
        write_file(sdk + "/ndk/" + v + "/source.properties", "x");
    for (const char* v : {"3.18.1", "3.22.1", "3.30.5"})
        write_file(sdk + "/cmake/" + v + "/bin/cmake", "x");
    // Version 8.5 is there in both forms. The project's address names the "-bin" one, but the pin
    // holds just the version, so both must be kept.
    for (const char* v : {"gradle-8.2-bin", "gradle-8.5-all", "gradle-8.5-bin", "gradle-8.9-bin"})
        write_file(m_home / (".gradle/wrapper/dists/" + std::string(v) + "/x/gradle.zip"), "x");
    // "modules-2" lies among the version folders but is no version, and no pin may touch it.
    for (const char* v : {"8.2", "8.5", "8.9", "modules-2"})
        write_file(m_home / (".gradle/caches/" + std::string(v) + "/f"), "x");
    for (const char* v : {"1.70.0-x86_64-unknown-linux-gnu", "1.75.0-x86_64-unknown-linux-gnu",
                          "1.80.0-x86_64-unknown-linux-gnu"}) {
        write_file(m_home / (".rustup/toolchains/" + std::string(v) + "/bin/rustc"), "x");
    }
    // The default is the oldest toolchain, so it can only be kept for being in use, not for being
    // the newest.
    write_file(m_home / ".rustup/settings.toml",
               "version = \"12\"\ndefault_toolchain = \"1.70.0-x86_64-unknown-linux-gnu\"\n");

    // Groovy: the wrapper, the API level and, in a module folder without leftovers of its own,
    // the build tools, NDK and CMake.
    write_file(m_home / "code/droid/settings.gradle", "include ':app'\n");
    write_file(m_home / "code/droid/build.gradle", "// top level\n");
    write_file(m_home / "code/droid/gradle/wrapper/gradle-wrapper.properties",
               "distributionUrl=https\\://services.gradle.org/distributions/gradle-8.5-bin.zip\n");
    write_file(m_home / "code/droid/app/build.gradle",
               "android {\n  compileSdkVersion 34\n  buildToolsVersion \"34.0.0\"\n"
               "  ndkVersion \"25.1.8937393\"\n"
               "  externalNativeBuild { cmake { version \"3.22.1\" } }\n}\n");
    // The leftover that makes the scan notice the project at all; without it the pins in these
    // build files would not be looked for.
    make_dir(m_home / "code/droid/.gradle/8.5");
    // Kotlin: the API level again, from a module whose build folder is one leftover and the
    // build's .gradle another: one project.
    write_file(m_home / "code/kotlinapp/settings.gradle.kts", "include(\":app\")\n");
    make_dir(m_home / "code/kotlinapp/.gradle");
    write_file(m_home / "code/kotlinapp/app/build.gradle.kts",
               "android {\n    compileSdk = 34\n}\n");
    write_file(m_home / "code/kotlinapp/app/build/out.txt", "x");
    // A pinned version that is also the newest reads as pinned.
    write_file(m_home / "code/tv/build.gradle", "android.compileSdkVersion 35\n");
    make_dir(m_home / "code/tv/.gradle");
    // Rust, in a repository whose leftover lies in a member crate.
    make_dir(m_home / "code/rusty/.git");
    write_file(m_home / "code/rusty/rust-toolchain.toml", "[toolchain]\nchannel = \"1.75.0\"\n");
    write_file(m_home / "code/rusty/crates/core/target/debug/x", "x");
    // Hostile pin files pin nothing and stop nothing.
    make_dir(m_home / "code/hostile/node_modules");
    ASSERT_EQ(::mkfifo((m_home / "code/hostile/build.gradle").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", m_home / "code/hostile/rust-toolchain");
    fs::create_symlink("/etc/hostname", m_home / "code/hostile/rust-toolchain.toml");
    fs::create_directories(m_home / "code/hostile/gradle/wrapper");
    // A link to itself: opening it fails with a link error and gives no content.
    fs::create_symlink(m_home / "code/hostile/gradle/wrapper/gradle-wrapper.properties",
                       m_home / "code/hostile/gradle/wrapper/gradle-wrapper.properties");

    const std::vector<CatState> cats = scan();
    auto kept = [&](const char* id) {
        // A missing category turns into a map with the entry "missing", so the comparison fails
        // with the category's name instead of following a null pointer.
        const CatState* c = model::find(cats, id);
        return c ? kept_of(*c) : std::map<std::string, std::string>{{"missing", id}};
    };
    using M = std::map<std::string, std::string>;
    // android-34 is pinned by two projects, listed by name. android-35 is the newest and also
    // pinned by tv; the pin is the reason shown, as it says who needs the version. android-33 has
    // no reason and is absent.
    EXPECT_EQ(kept("androidPlatforms"),
              (M{{"android-34", "pinned:droid\nkotlinapp"}, {"android-35", "pinned:tv"}}));
    EXPECT_EQ(kept("androidBuildTools"), (M{{"34.0.0", "pinned:droid"}, {"35.0.0", "newest"}}));
    EXPECT_EQ(kept("androidNdk"),
              (M{{"25.1.8937393", "pinned:droid"}, {"26.1.10909125", "newest"}}));
    EXPECT_EQ(kept("androidCmake"), (M{{"3.22.1", "pinned:droid"}, {"3.30.5", "newest"}}));
    // No newest entry is expected for Gradle: 8.9 is higher than 8.5, yet nothing holds it back
    // from being removed.
    EXPECT_EQ(kept("gradleDists"),
              (M{{"gradle-8.5-all", "pinned:droid"}, {"gradle-8.5-bin", "pinned:droid"}}));
    EXPECT_EQ(kept("gradleCaches"), (M{{"8.5", "pinned:droid"}}));
    EXPECT_EQ(kept("rustupToolchains"), (M{{"1.70.0-x86_64-unknown-linux-gnu", "in_use"},
                                           {"1.75.0-x86_64-unknown-linux-gnu", "pinned:rusty"},
                                           {"1.80.0-x86_64-unknown-linux-gnu", "newest"}}));

    // "Safe ones" passes every kept item and ticks the rest of a Safe category.
    for (const char* id : {"gradleDists", "gradleCaches"}) {
        // Selecting changes the category, so it works on a copy and the scan result stays as it
        // was.
        CatState c = *model::find(cats, id);
        c.select_all_safe();
        for (const Item& it : c.items())
            EXPECT_EQ(it.selected, it.keep == KeepReason::None) << it.path;
    }
}

TEST_F(usage_scan_test, each_project_carries_its_last_activity_and_its_source) {
    // Nothing of the fixture is new but what it says: every folder is aged a year first.
    const int64_t old = m_now - 365 * kDay;
    const std::string code = m_home / "code";
    // Committed two days ago; the leftover lies one folder below the repository.
    make_dir(code + "/fresh/.git");
    write_file(code + "/fresh/.git/HEAD", "ref: refs/heads/main\n");
    // The older line comes first, as git appends to the log. The answer must be the two days of
    // the last line, not the 400 of the first.
    write_file(code + "/fresh/.git/logs/HEAD",
               reflog_line(m_now - 400 * kDay) + reflog_line(m_now - 2 * kDay));
    write_file(code + "/fresh/web/node_modules/x", "x");
    // Committed 400 days ago, though its files were touched today.
    write_file(code + "/old/.git/logs/HEAD", reflog_line(m_now - 400 * kDay));
    write_file(code + "/old/node_modules/x", "x");
    // A worktree: the .git file names the folder that holds its log.
    write_file(code + "/main/.git/worktrees/wt/logs/HEAD", reflog_line(m_now - 10 * kDay));
    write_file(code + "/wt/.git", "gitdir: ../main/.git/worktrees/wt\n");
    write_file(code + "/wt/build/x", "x");
    // A repository without a reflog: its HEAD's own time.
    write_file(code + "/nolog/.git/HEAD", "ref: refs/heads/main\n");
    write_file(code + "/nolog/target/x", "x");
    // Not committed for a year, opened in a JetBrains IDE yesterday.
    write_file(code + "/ide/.git/logs/HEAD", reflog_line(m_now - 365 * kDay));
    write_file(code + "/ide/build/x", "x");
    // The IDE's time is one day ago and the last commit 365 days ago, so the later of the two must
    // win and be named as the source.
    write_file(m_home / ".config/JetBrains/IntelliJIdea2024.1/options/recentProjects.xml",
               "<application><component name=\"RecentProjectsManager\"><option "
               "name=\"additionalInfo\"><map><entry key=\"$USER_HOME$/code/ide\"><value>"
               "<RecentProjectMetaInfo><option name=\"projectOpenTimestamp\" value=\"" +
                   std::to_string((m_now - kDay) * 1000) +
                   "\" /></RecentProjectMetaInfo></value></entry></map></option></component>"
                   "</application>");
    // Known only to VS Code, whose workspace was last used 100 days ago.
    write_file(code + "/vs code/src/main.c", "x");
    write_file(code + "/vs code/node_modules/x", "x");
    // The workspace's own folder carries the time of last use, set below to 100 days ago, and its
    // workspace.json tells which project it belongs to. The space in the name is written as "%20"
    // there and has to be decoded to match the real folder.
    const std::string ws = m_home / ".config/Code/User/workspaceStorage/0123abcd";
    write_file(ws + "/workspace.json", "{\n  \"folder\": \"file://" + code + "/vs%20code\"\n}");
    // No repository and no IDE: its own files, the leftover left out.
    write_file(code + "/plain/notes.txt", "x");
    write_file(code + "/plain/venv/bin/python", "x");

    // Runs after the fixture is written, since creating files would renew the times of their
    // folders, and before the particular times are set, which it would overwrite.
    age_tree(m_home.path(), old);
    set_mtime(code + "/plain/notes.txt", m_now - 20 * kDay);
    // The leftover is made newer than the project's own file. If it counted as activity, "plain"
    // would appear active now and not 20 days ago.
    set_mtime(code + "/plain/venv", m_now);
    set_mtime(ws, m_now - 100 * kDay);
    set_mtime(code + "/nolog/.git/HEAD", m_now - 30 * kDay);
    // Written after the ageing, so it and its folder carry today's time. The repository's log must
    // still decide, and the project stays 400 days old.
    write_file(code + "/old/touched-today", "x");
    // A hostile recent-projects list beside the good one reads as nothing.
    ASSERT_EQ(::mkfifo((m_home / ".config/JetBrains/fifo").c_str(), 0600), 0);
    fs::create_directories(m_home / ".config/JetBrains/PyCharm2024.1/options");
    // The list is found by its usual path but leads to a device without end. The good list from
    // the other IDE must still be read.
    fs::create_symlink("/dev/zero",
                       m_home / ".config/JetBrains/PyCharm2024.1/options/recentProjects.xml");

    struct Want {
        const char* project;
        int64_t active;
        ActivitySource source;
        bool stale;
    };
    // The project is the folder holding the leftover, "fresh/web", though its time comes from the
    // repository one level up. Staleness is judged at 90 days, which puts 100 days on one side and
    // 30 on the other.
    const Want want[] = {
        {"fresh/web", m_now - 2 * kDay, ActivitySource::Git, false},
        {"old", m_now - 400 * kDay, ActivitySource::Git, true},
        {"wt", m_now - 10 * kDay, ActivitySource::Git, false},
        {"nolog", m_now - 30 * kDay, ActivitySource::Git, false},
        {"ide", m_now - kDay, ActivitySource::JetBrains, false},
        {"vs code", m_now - 100 * kDay, ActivitySource::VsCode, true},
        {"plain", m_now - 20 * kDay, ActivitySource::Files, false},
    };
    const std::vector<CatState> cats = scan();
    std::map<std::string, const Item*> by_project;
    for (const char* id : {"nodeModules", "buildDirs", "venvs"}) {
        // The map built here keeps pointers into `cats`, which must therefore not change while it
        // is in use.
        const CatState* c = model::find(cats, id);
        ASSERT_TRUE(c) << id;
        for (const Item& it : c->items())
            by_project[it.project] = &it;
    }
    for (const Want& w : want) {
        // Looking up an unknown project adds a null pointer to the map, which the next line
        // catches before it is followed.
        const Item* it = by_project[code + "/" + w.project];
        ASSERT_TRUE(it) << w.project;
        EXPECT_EQ(it->project_active, w.active) << w.project;
        EXPECT_EQ(it->activity, w.source) << w.project;
        EXPECT_EQ(model::is_stale(*it, m_now, 90), w.stale) << w.project;
    }
    // The stale period moves the line; an item outside a project or of unknown activity is
    // never stale.
    EXPECT_FALSE(model::is_stale(*by_project[code + "/vs code"], m_now, 180));
    // The same project that was fresh at 90 days is stale at 7, as its last activity is 20 days
    // old.
    EXPECT_TRUE(model::is_stale(*by_project[code + "/plain"], m_now, 7));
    // An item without a project is not stale however old its time is, and a time of 0 means
    // unknown, not 1970.
    Item loose;
    loose.project_active = m_now - 1000 * kDay;
    EXPECT_FALSE(model::is_stale(loose, m_now, 30));
    loose.project = code + "/x";
    loose.project_active = 0;
    EXPECT_FALSE(model::is_stale(loose, m_now, 30));
}

TEST_F(usage_scan_test, ide_versions_changed_within_the_stale_period_are_in_use) {
    // PyCharm2023.2 has a cache but no settings folder, so there is nothing that could show it in
    // use, whatever the period.
    for (const char* v : {"IntelliJIdea2024.1", "IntelliJIdea2022.3", "PyCharm2023.2"})
        write_file(m_home / (".cache/JetBrains/" + std::string(v) + "/caches/x"), "x");
    for (const char* v : {"AndroidStudio2024.1", "AndroidStudio2022.2"})
        write_file(m_home / (".cache/Google/" + std::string(v) + "/caches/x"), "x");
    write_file(m_home / ".config/JetBrains/IntelliJIdea2024.1/options/ide.general.xml", "x");
    write_file(m_home / ".config/JetBrains/IntelliJIdea2022.3/options/ide.general.xml", "x");
    write_file(m_home / ".config/Google/AndroidStudio2022.2/options/other.xml", "x");
    write_file(m_home / ".config/Google/AndroidStudio2024.1/options/other.xml", "x");
    age_tree(m_home / ".config/JetBrains/IntelliJIdea2022.3", m_now - 200 * kDay);
    // Both Android Studio versions become 200 days old, folders included. One settings file is
    // then made newer without changing its folders' times, so 2024.1 is found in use only if the
    // files themselves are looked at.
    age_tree(m_home / ".config/Google", m_now - 200 * kDay);
    // Only a settings file changed lately.
    set_mtime(m_home / ".config/Google/AndroidStudio2024.1/options/other.xml", m_now - 5 * kDay);

    using M = std::map<std::string, std::string>;
    // With 90 days, the settings aged by 200 days fall outside the period, and IntelliJIdea2022.3
    // is not kept.
    std::vector<CatState> cats = scan(90);
    EXPECT_EQ(kept_of(*model::find(cats, "jetbrainsCaches")),
              (M{{"IntelliJIdea2024.1", "in_use"}}));
    EXPECT_EQ(kept_of(*model::find(cats, "androidStudioCaches")),
              (M{{"AndroidStudio2024.1", "in_use"}}));
    // With 365 days the same 200 days fall inside, so the older version is kept as well, although
    // no file has changed between the scans.
    cats = scan(365);
    EXPECT_EQ(kept_of(*model::find(cats, "jetbrainsCaches")),
              (M{{"IntelliJIdea2024.1", "in_use"}, {"IntelliJIdea2022.3", "in_use"}}));
    CatState jb = *model::find(cats, "jetbrainsCaches");
    jb.select_all_safe();
    for (const Item& it : jb.items())
        EXPECT_EQ(it.selected, it.keep == KeepReason::None) << it.path;
}

TEST(usage_test, the_installed_editors_build_is_in_use) {
    TempDir home;
    const std::string product = home / "opt/code/resources/app/product.json";
    write_file(product, "{\"nameShort\":\"Code\",\"commit\":\"abcdef0123456789\",\"x\":1}");
    std::vector<Item> items;
    // The first name is the commit in product.json, the second another build, and the third merely
    // the beginning of the commit, which must not be enough.
    for (const char* name : {"abcdef0123456789", "0000000000000000", "abcdef"}) {
        Item it;
        it.path = home / (".config/Code/CachedData/" + std::string(name));
        items.push_back(it);
    }
    usage::ScanContext ctx{home.path(), home / ".config", home.path(), {}, 0};
    // The first two paths do not exist at this point; they are passed over and the search goes on
    // to the third.
    usage::Tracker(ctx, {home / "missing.json", home / "fifo", product})
        .mark_in_use("vscodeCachedData", items);
    EXPECT_EQ(items[0].keep, KeepReason::InUse);
    EXPECT_EQ(items[0].safety, SafetyLevel::Risky);
    EXPECT_EQ(items[1].keep, KeepReason::None);
    EXPECT_EQ(items[2].keep, KeepReason::None);
    // A product.json that is not one names nothing.
    ASSERT_EQ(::mkfifo((home / "fifo").c_str(), 0600), 0);
    std::vector<Item> again = items;
    // The copies still carry the mark from the first run and have to be reset, or the check below
    // would see the old reason.
    for (Item& it : again)
        it.keep = KeepReason::None;
    // Neither path is a regular file. The call has to return without waiting on the FIFO or
    // reading the device without end.
    usage::Tracker(ctx, {home / "fifo", "/dev/zero"}).mark_in_use("vscodeCachedData", again);
    for (const Item& it : again)
        EXPECT_EQ(it.keep, KeepReason::None);
}

TEST_F(usage_scan_test, node_and_python_versions_projects_pin_and_the_defaults_are_kept) {
    const std::string nvm = m_home / ".nvm";
    // The default resolves to v20.11.0 while v21.6.0 is higher, so the reasons in use and newest
    // fall on different versions.
    for (const char* v : {"v16.20.2", "v18.17.0", "v18.19.0", "v20.11.0", "v21.6.0"})
        write_file(nvm + "/versions/node/" + v + "/bin/node", "x");
    // nvm's default, through two aliases.
    write_file(nvm + "/alias/default", "lts/*\n");
    write_file(nvm + "/alias/lts/*", "lts/iron\n");
    write_file(nvm + "/alias/lts/iron", "v20.11.0\n");
    const std::string pyenv = m_home / ".pyenv";
    for (const char* v : {"3.10.13", "3.11.7", "3.11.9", "3.12.1", "3.13.1"})
        write_file(pyenv + "/versions/" + v + "/bin/python", "x");
    write_file(pyenv + "/version", "3.12.1\n");

    // Two projects pin one Node.js, by a prefix and exactly; a third pins two Pythons.
    write_file(m_home / "code/web/.nvmrc", "18\n");
    write_file(m_home / "code/web/node_modules/x", "x");
    write_file(m_home / "code/api/.node-version", "v18.19.0\n");
    write_file(m_home / "code/api/node_modules/x", "x");
    // Two lines pin two versions: the prefix 3.11 picks 3.11.9 over 3.11.7, and 3.10.13 is matched
    // exactly.
    write_file(m_home / "code/ml/.python-version", "3.11\n3.10.13\n");
    write_file(m_home / "code/ml/.venv/bin/python", "x");
    // Hostile version files and an alias that leads out of the home pin nothing.
    write_file(m_home / "code/hostile/node_modules/x", "x");
    ASSERT_EQ(::mkfifo((m_home / "code/hostile/.nvmrc").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", m_home / "code/hostile/.python-version");
    TempDir outside;
    // The file behind the link names an installed version. If the alias were followed out of the
    // home, v16.20.2 would be kept with "old" as its keeper, which the expectation below would
    // show.
    write_file(outside / "hydrogen", "v16.20.2\n");
    fs::create_symlink(outside / "hydrogen", nvm + "/alias/lts/hydrogen");
    write_file(m_home / "code/old/.node-version", "lts/hydrogen\n");
    write_file(m_home / "code/old/node_modules/x", "x");

    const std::vector<CatState> cats = scan();
    using M = std::map<std::string, std::string>;
    const CatState* node = model::find(cats, "nvmVersions");
    const CatState* python = model::find(cats, "pyenvVersions");
    ASSERT_TRUE(node && python);
    // v16.20.2 and v18.17.0 are missing from the map, so neither the alias leading outside nor the
    // prefix has kept them.
    EXPECT_EQ(kept_of(*node),
              (M{{"v18.19.0", "pinned:api\nweb"}, {"v20.11.0", "in_use"}, {"v21.6.0", "newest"}}));
    EXPECT_EQ(kept_of(*python), (M{{"3.10.13", "pinned:ml"},
                                   {"3.11.9", "pinned:ml"},
                                   {"3.12.1", "in_use"},
                                   {"3.13.1", "newest"}}));

    // Neither selection ticks a kept version, even once the stale period has passed them all.
    for (const CatState* c : {node, python}) {
        CatState copy = *c;
        copy.select_all_safe();
        // The time given lies 1000 days ahead with a period of 30, so by then the projects'
        // activity is long past. Both selections run on the same copy, and neither may tick a kept
        // version.
        copy.select_stale(m_now + 1000 * kDay, 30);
        for (const Item& it : copy.items()) {
            if (it.keep != KeepReason::None) {
                EXPECT_FALSE(it.selected) << it.path;
            }
        }
    }
}
