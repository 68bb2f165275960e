/*
 * Checks the category catalogue against real folders in temporary homes: which categories take
 * part, in what order, at which path, and what their listings find. A typical test makes folders,
 * points the process at them with use_home, has the catalogue built, then reads it through find
 * and ids and may pass a record to scanner::list. The built list is shared by the whole process
 * and does not follow the disk or the environment by itself. A test that changes either after a
 * build must therefore call refresh or set another projects root before it looks again. The
 * expected ids and folders stand in one table, whose row order is itself compared with the
 * catalogue's.
 */
#include "catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "listing.h"
#include "test_support.h"

using test_support::TempDir;
namespace fs = std::filesystem;

namespace {

// One row of the table below. The id is matched exactly, and an empty rel stands for a category
// that searches the projects root, which is the home unless a test sets another.
struct Expected {
    const char* id;
    const char* rel;  // folder below the fixture home ("" for the projects root itself)
};

// Every category in catalogue order, with the folder it looks at when the XDG variables are unset
// and the SDK lies at ~/Android/Sdk.
const Expected kAll[] = {
    {"jetbrainsCaches", ".cache/JetBrains"},
    {"eclipseP2", ".p2/pool/plugins"},
    {"eclipseConfig", ".eclipse"},
    {"eclipseHistory", "eclipse-workspace/.metadata/.plugins/org.eclipse.core.resources/.history"},
    {"vscodeCachedData", ".config/Code/CachedData"},
    {"vscodeCache", ".config/Code/Cache"},
    {"vscodeCodeCache", ".config/Code/CachedProfilesData"},
    {"vscodeExtensions", ".vscode/extensions"},
    {"androidStudioCaches", ".cache/Google"},
    {"androidBuildTools", "Android/Sdk/build-tools"},
    {"androidPlatforms", "Android/Sdk/platforms"},
    {"androidSystemImages", "Android/Sdk/system-images"},
    {"androidSources", "Android/Sdk/sources"},
    {"androidNdk", "Android/Sdk/ndk"},
    {"androidCmake", "Android/Sdk/cmake"},
    {"androidEmulatorCache", "Android/Sdk/.temp"},
    {"avds", ".android/avd"},
    {"androidCache", ".android/cache"},
    {"androidBuildCache", ".android/build-cache"},
    {"gradleCaches", ".gradle/caches"},
    {"gradleDists", ".gradle/wrapper/dists"},
    {"gradleDaemon", ".gradle/daemon"},
    {"mavenRepo", ".m2/repository"},
    {"ivyCache", ".ivy2/cache"},
    {"coursierCache", ".cache/coursier"},
    {"sbtBoot", ".sbt/boot"},
    {"npmCache", ".npm/_cacache"},
    {"yarnCache", ".cache/yarn"},
    {"pnpmStore", ".local/share/pnpm/store"},
    {"nodeGyp", ".cache/node-gyp"},
    {"electronCache", ".cache/electron"},
    {"playwright", ".cache/ms-playwright"},
    {"puppeteer", ".cache/puppeteer"},
    {"cypress", ".cache/Cypress"},
    {"bowerCache", ".cache/bower"},
    {"pipCache", ".cache/pip"},
    {"poetryCache", ".cache/pypoetry"},
    {"uvCache", ".cache/uv"},
    {"condaPkgs", ".conda/pkgs"},
    {"cargoRegistry", ".cargo/registry"},
    {"cargoGit", ".cargo/git"},
    {"rustupToolchains", ".rustup/toolchains"},
    {"goModCache", "go/pkg/mod"},
    {"goBuildCache", ".cache/go-build"},
    {"ccache", ".cache/ccache"},
    {"ccacheLegacy", ".ccache"},
    {"nugetPackages", ".nuget/packages"},
    {"composerCache", ".cache/composer"},
    {"nodeModules", ""},
    {"buildDirs", ""},
    {"pycache", ""},
    {"venvs", ""},
    {"gradleProject", ""},
    {"npmLogs", ".npm/_logs"},
    {"vscodeLogs", ".config/Code/logs"},
    {"jetbrainsLogs", ".cache/JetBrains"},
    {"crashReports", ".android/crashes"},
};

// Walks the built list and returns a pointer into it, so the tests look a category up again after
// a rebuild instead of keeping the old pointer. Null means that the category takes no part, which
// several tests expect.
const CategoryDef* find(const std::string& id) {
    for (const CategoryDef& d : catalog::all()) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

// Keeps the catalogue's order, so comparing the result with a list checks order and absence as
// well as presence.
std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const CategoryDef& d : catalog::all())
        out.push_back(d.id);
    return out;
}

// With every folder of the table present, each category takes part at its folder, and its record
// holds together: a unique id, an area with its title and icon, texts to show, and the fields its
// listing reads and no others.
TEST(catalog_test, every_category_appears_at_its_folder_with_a_whole_record) {
    TempDir home;
    // Two rows may share a folder, as jetbrainsCaches and jetbrainsLogs do; create_directories
    // accepts one that is already there.
    for (const Expected& e : kAll)
        fs::create_directories(home / e.rel);
    test_support::use_home(home.path());
    // Builds the list anew now that the home and its folders are in place.
    catalog::refresh();

    for (const Expected& e : kAll) {
        const CategoryDef* def = find(e.id);
        ASSERT_TRUE(def) << e.id;
        EXPECT_EQ(def->path, *e.rel ? home / e.rel : home.path()) << e.id;
    }
    std::vector<std::string> seen;
    // The table holds every known category whether or not its folder exists, while all() holds
    // those that take part. Each id of the second must occur in the first.
    const std::vector<CategoryDef> known = catalog::table();
    for (const CategoryDef& d : catalog::all()) {
        SCOPED_TRACE(d.id);
        // Counted before this id is added, so any earlier category with the same id makes the
        // count 1 and fails.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), d.id), 0);
        seen.push_back(d.id);
        EXPECT_TRUE(std::any_of(known.begin(), known.end(), [&](const CategoryDef& k) {
            return d.id == k.id;
        })) << "a category the table does not know";
        ASSERT_GE(static_cast<int>(d.group), 0);
        // _Count is the end marker of the areas and no area itself, so a group must lie below it.
        ASSERT_LT(d.group, GroupKind::_Count);
        EXPECT_STRNE(catalog::group_title(d.group), "");
        EXPECT_GE(static_cast<int>(d.glyph), static_cast<int>(Glyph::Box));
        EXPECT_LE(static_cast<int>(d.glyph), static_cast<int>(Glyph::Clock));
        EXPECT_FALSE(d.title.empty());
        EXPECT_FALSE(d.subtitle.empty());
        // Names are empty exactly when the category does not search by name: it either lists a
        // fixed folder or looks for cache tags. nodeModules is recursive and untagged, so it must
        // have names; taggedCaches is recursive too but must have none.
        EXPECT_EQ(d.names.empty(), d.listing != ListingKind::Recursive || d.tagged);
        EXPECT_EQ(d.tagged_children_of.empty(), !d.tagged);
        // Read by the ChildSubfolders listing, so it must be set there and stay empty everywhere
        // else.
        EXPECT_EQ(d.subfolder.empty(), d.listing != ListingKind::ChildSubfolders);
        // Holds in one direction: a recursive category belongs to the projects area, but nothing
        // here says that the area has no other kind.
        if (d.listing == ListingKind::Recursive) {
            EXPECT_EQ(d.group, GroupKind::Projects);
        }
    }
}

// Each category alone in a home of its own, its folder holding a little of everything: its
// listing finds what its rule says and nothing else. Hidden entries and links are never items.
TEST(catalog_test, each_category_lists_what_its_rule_says) {
    for (const Expected& e : kAll) {
        SCOPED_TRACE(e.id);
        // A new home in each round keeps the entries made for one category out of the listing of
        // the next, which matters where two categories share a folder.
        TempDir home;
        const std::string dir = *e.rel ? home / e.rel : home.path();
        fs::create_directories(dir);
        test_support::use_home(home.path());
        catalog::refresh();
        const CategoryDef* def = find(e.id);
        ASSERT_TRUE(def);

        std::vector<std::string> want;
        // Made for every kind of listing, and missing from each list of wanted names below.
        fs::create_directories(dir + "/.hidden");
        switch (def->listing) {
            case ListingKind::ChildDirectories:
                fs::create_directories(dir + "/one");
                fs::create_directories(dir + "/two");
                test_support::write_file(dir + "/loose", "a file");
                // The target is a real folder beside it, so a listing that followed links would
                // report "link" as a third item.
                fs::create_directory_symlink(dir + "/one", dir + "/link");
                want = {"one", "two"};
                break;
            case ListingKind::ChildItems:
                fs::create_directories(dir + "/one");
                // The same plain file that ChildDirectories leaves out is an item here.
                test_support::write_file(dir + "/loose", "a file");
                fs::create_directory_symlink(dir + "/one", dir + "/link");
                want = {"loose", "one"};
                break;
            case ListingKind::SelfFolder:
                fs::create_directories(dir + "/one");
                // The folder itself is the one item, named by the last part of its path; the child
                // made above must not show up.
                want = {fs::path(dir).filename().string()};
                break;
            case ListingKind::ChildSubfolders:
                // The item takes its name from the child, not from the subfolder in it:
                // one/<subfolder> is listed as "one".
                fs::create_directories(dir + "/one/" + def->subfolder);
                fs::create_directories(dir + "/two");  // without the folder: no item
                want = {"one"};
                break;
            case ListingKind::Recursive:
                for (const std::string& name : def->names) {
                    // One folder per name looked for, all in the same project. Items are named by
                    // their path below the root, so a name of node_modules gives
                    // "project/node_modules".
                    fs::create_directories(dir + "/project/" + name);
                    want.push_back("project/" + name);
                }
                fs::create_directories(dir + "/project/unrelated");
                break;
        }
        std::vector<std::string> got;
        for (const ScannedInfo& info : scanner::list(*def, nullptr))
            got.push_back(info.name);
        // The order of a listing is not what is tested, so both sides are sorted before they are
        // compared.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

TEST(catalog_test, only_existing_folders_take_part_links_included) {
    TempDir home;
    TempDir elsewhere;
    fs::create_directories(home / ".gradle/caches");
    fs::create_directories(home / ".cache");
    fs::create_directories(elsewhere / "pipcache");
    fs::create_symlink(elsewhere / "pipcache", home / ".cache/pip");  // a link to a folder counts
    // The path exists but is no folder, so yarnCache must stay out of the list below.
    test_support::write_file(home / ".cache/yarn", "a file, not a folder");
    fs::create_symlink(home / "missing", home / ".cache/uv");  // dangling
    test_support::use_home(home.path());

    // Two categories come from the folders made above. The other nine search the projects root,
    // here the home itself, and so take part though nothing was made for them.
    const std::vector<std::string> expected = {
        "gradleCaches",  "pipCache",       "nodeModules",  "buildDirs", "pycache",     "venvs",
        "gradleProject", "webBuildCaches", "ideBuildDirs", "testEnvs",  "taggedCaches"};
    EXPECT_EQ(ids(), expected);
}

// The data home's JetBrains folder holds each version's plug-ins and the IDEs the Toolbox
// installed; the logs lie in the cache home, in a "log" folder per product and version.
TEST(catalog_test, jetbrains_logs_are_the_log_folders_of_the_cache_and_nothing_of_the_data_home) {
    TempDir home;
    const std::string data = home / ".local/share/JetBrains";
    const std::string cache = home / ".cache/JetBrains";
    fs::create_directories(data + "/IntelliJIdea2024.1/plugins/scala");
    // A log folder of the right name and depth in the wrong place: it would be listed if the data
    // home were searched.
    fs::create_directories(data + "/IntelliJIdea2024.1/log");
    fs::create_directories(data + "/Toolbox/apps/intellij-idea-ultimate/bin");
    fs::create_directories(data + "/Toolbox/logs");
    fs::create_directories(cache + "/IntelliJIdea2024.1/log");
    fs::create_directories(cache + "/IntelliJIdea2024.1/caches");
    fs::create_directories(cache + "/PyCharm2023.3/log/indexing-diagnostic");
    fs::create_directories(cache + "/WebStorm2024.2");     // never logged yet
    fs::create_directories(cache + "/.hidden2024.1/log");  // hidden, as in every child listing
    fs::create_directories(cache + "/CLion2024.1");        // its log is a link elsewhere
    // The target is an existing folder, so a check that followed the link would take it for a real
    // log folder.
    fs::create_symlink(data + "/IntelliJIdea2024.1", cache + "/CLion2024.1/log");
    fs::create_directories(cache + "/GoLand2024.1");  // its log is a file
    test_support::write_file(cache + "/GoLand2024.1/log", "not a folder");
    // The linked version does hold a log folder, the one made in the data home, so following this
    // link would add an item named Rider2024.1.
    fs::create_symlink(data + "/IntelliJIdea2024.1", cache + "/Rider2024.1");  // a linked version
    test_support::use_home(home.path());

    const CategoryDef* logs = find("jetbrainsLogs");
    ASSERT_TRUE(logs);
    // The same folder as jetbrainsCaches; the two categories differ in how they list it.
    EXPECT_EQ(logs->path, cache);
    EXPECT_EQ(logs->group, GroupKind::Logs);
    std::vector<ScannedInfo> items = scanner::list(*logs, nullptr);
    std::sort(items.begin(), items.end(),
              [](const ScannedInfo& a, const ScannedInfo& b) { return a.path < b.path; });
    // Of the seven entries in the cache folder just IntelliJ IDEA and PyCharm have a real log
    // folder in a real, visible version folder.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].path, cache + "/IntelliJIdea2024.1/log");
    EXPECT_EQ(items[0].name, "IntelliJIdea2024.1");
    EXPECT_EQ(items[0].detail, items[0].path);
    EXPECT_GT(items[0].modified, 0);
    EXPECT_EQ(items[1].path, cache + "/PyCharm2023.3/log");
    EXPECT_EQ(items[1].name, "PyCharm2023.3");

    // No category of the catalogue offers anything below the data home's JetBrains folder.
    for (const CategoryDef& d : catalog::all()) {
        // rfind with position 0 can match at the very start only, so it works as a prefix test: 0
        // means that the path begins with the data folder.
        EXPECT_NE(d.path.rfind(data, 0), 0u) << d.id;
        for (const ScannedInfo& it : scanner::list(d, nullptr)) {
            EXPECT_NE(it.path.rfind(data, 0), 0u) << d.id << " lists " << it.path;
        }
    }
}

TEST(catalog_test, xdg_variables_are_honoured_only_when_absolute) {
    TempDir home;
    TempDir data;
    // The folder exists in both places, so the path found shows which cache home was chosen, not
    // merely which one was there.
    fs::create_directories(home / ".cache/JetBrains");
    fs::create_directories(data / "cache/JetBrains");
    test_support::use_home(home.path());

    setenv("XDG_CACHE_HOME", (data / "cache").c_str(), 1);
    catalog::set_projects_root(home / "projects-a");  // another root forces a rebuild
    ASSERT_TRUE(find("jetbrainsCaches"));
    EXPECT_EQ(find("jetbrainsCaches")->path, data / "cache/JetBrains");

    // A relative value is passed over and the default below the home is used, as if the variable
    // were unset.
    setenv("XDG_CACHE_HOME", "relative/cache", 1);
    catalog::set_projects_root(home / "projects-b");
    ASSERT_TRUE(find("jetbrainsCaches"));
    EXPECT_EQ(find("jetbrainsCaches")->path, home / ".cache/JetBrains");
}

// The sandbox flags are computed once per process, so each case runs in a fresh one.
TEST(catalog_test, xdg_variables_are_ignored_inside_a_flatpak) {
    IN_FRESH_PROCESS();
    TempDir root;
    fs::create_directories(root / "home/ann/.cache/JetBrains");
    fs::create_directories(root / "data/cache/JetBrains");
    // Written at the top of the temporary root, so that after the chroot it is found as
    // /.flatpak-info.
    test_support::write_file(root / ".flatpak-info", "[Application]\n");
    // From here on absolute paths start at the temporary root, hence /home/ann and /data/cache
    // below. The files have to be laid out before this line, while root's own path still leads to
    // them.
    test_support::ChrootScope jail(root.path());
    ASSERT_TRUE(jail.ok());
    test_support::use_home("/home/ann");
    // Absolute and pointing at a folder that exists, so it would be honoured outside the sandbox.
    // That leaves the sandbox as the reason for the path expected below.
    setenv("XDG_CACHE_HOME", "/data/cache", 1);
    const CategoryDef* jb = find("jetbrainsCaches");
    ASSERT_TRUE(jb);
    EXPECT_EQ(jb->path, "/home/ann/.cache/JetBrains");
}

TEST(catalog_test, xdg_variables_are_ignored_inside_a_snap) {
    IN_FRESH_PROCESS();
    TempDir root;
    fs::create_directories(root / "home/ann/.cache/JetBrains");
    fs::create_directories(root / "data/cache/JetBrains");
    test_support::ChrootScope jail(root.path());
    ASSERT_TRUE(jail.ok());
    test_support::use_home("/home/ann");
    // Here the environment marks the sandbox instead of a file. It has to be set before the first
    // lookup, since the answer is kept for the life of the process.
    setenv("SNAP", "/snap/dustwren/1", 1);
    setenv("SNAP_NAME", "dustwren", 1);
    setenv("XDG_CACHE_HOME", "/data/cache", 1);
    const CategoryDef* jb = find("jetbrainsCaches");
    ASSERT_TRUE(jb);
    EXPECT_EQ(jb->path, "/home/ann/.cache/JetBrains");
}

TEST(catalog_test, android_sdk_search_order_and_refusals) {
    TempDir home;
    TempDir sdk;
    fs::create_directories(sdk / "platforms");
    fs::create_directories(home / "Android/sdk/platforms");
    fs::create_directories(home / ".android-sdk/platforms");
    test_support::write_file(home / "not-a-dir", "x");
    test_support::use_home(home.path());
    int round = 0;
    // Neither a changed variable nor a new folder rebuilds the list, so each call sets a root not
    // used before: root-1, root-2 and so on. Those roots need not exist, because the SDK's
    // categories do not depend on them.
    auto platforms = [&] {
        catalog::set_projects_root(home / ("root-" + std::to_string(++round)));
        const CategoryDef* d = find("androidPlatforms");
        return d ? d->path : std::string("(none)");
    };

    // The variable wins over both SDK folders that already lie in the home.
    setenv("ANDROID_HOME", sdk.path().c_str(), 1);
    EXPECT_EQ(platforms(), sdk / "platforms");
    setenv("ANDROID_HOME", (home / "not-a-dir").c_str(), 1);  // a file is refused
    // ANDROID_HOME is still set but unusable, so the search goes on to the second variable instead
    // of giving up.
    setenv("ANDROID_SDK_ROOT", sdk.path().c_str(), 1);
    EXPECT_EQ(platforms(), sdk / "platforms");
    unsetenv("ANDROID_SDK_ROOT");
    EXPECT_EQ(platforms(), home / "Android/sdk/platforms");  // Android/Sdk is missing
    // Now both spellings exist and Android/Sdk is preferred. This step needs a file system that
    // tells upper from lower case.
    fs::create_directories(home / "Android/Sdk/platforms");
    EXPECT_EQ(platforms(), home / "Android/Sdk/platforms");
    setenv("ANDROID_HOME", "", 1);  // empty counts as unset
    EXPECT_EQ(platforms(), home / "Android/Sdk/platforms");
    // Removes both spellings at once, which leaves the hidden folder as the last candidate.
    fs::remove_all(home / "Android");
    EXPECT_EQ(platforms(), home / ".android-sdk/platforms");
    fs::remove_all(home / ".android-sdk");
    EXPECT_EQ(platforms(), "(none)");
}

TEST(catalog_test, sdk_without_ndk_has_the_other_sdk_categories) {
    TempDir home;
    for (const char* sub :
         {"build-tools", "platforms", "system-images", "sources", "cmake", ".temp"})
        fs::create_directories(home / (std::string("Android/Sdk/") + sub));
    fs::create_directories(home / ".android/avd");
    test_support::use_home(home.path());
    // androidNdk is missing between the sources and CMake, and the others keep their places.
    // androidCache and androidBuildCache are absent too, because of ~/.android only the avd folder
    // was made.
    const std::vector<std::string> expected = {"androidBuildTools",
                                               "androidPlatforms",
                                               "androidSystemImages",
                                               "androidSources",
                                               "androidCmake",
                                               "androidEmulatorCache",
                                               "avds",
                                               "nodeModules",
                                               "buildDirs",
                                               "pycache",
                                               "venvs",
                                               "gradleProject",
                                               "webBuildCaches",
                                               "ideBuildDirs",
                                               "testEnvs",
                                               "taggedCaches"};
    EXPECT_EQ(ids(), expected);
}

TEST(catalog_test, projects_root_rebuilds_lazily_and_only_for_another_root) {
    TempDir home;
    TempDir work;
    test_support::use_home(home.path());
    // With no root chosen, the home is the projects root.
    EXPECT_EQ(catalog::projects_root(), home.path());
    ASSERT_TRUE(find("nodeModules"));
    EXPECT_EQ(find("nodeModules")->path, home.path());

    // The same root again does not rebuild: a folder made meanwhile is not noticed by a paint,
    // only by the next scan, which asks for a fresh build.
    fs::create_directories(home / ".cache/pip");
    catalog::set_projects_root(home.path());
    EXPECT_FALSE(find("pipCache"));
    catalog::refresh();
    EXPECT_TRUE(find("pipCache"));

    // A different root does two things: the categories that search projects move to it, and the
    // whole list is built again from what exists now.
    catalog::set_projects_root(work.path());
    EXPECT_EQ(catalog::projects_root(), work.path());
    for (const char* id : {"nodeModules", "buildDirs", "pycache", "venvs", "gradleProject"}) {
        ASSERT_TRUE(find(id)) << id;
        EXPECT_EQ(find(id)->path, work.path()) << id;
    }
    EXPECT_TRUE(find("pipCache"));  // rebuilt for the new root

    // A missing root is treated like any other missing folder, so the categories that search it
    // drop out.
    catalog::set_projects_root(work / "does-not-exist");
    EXPECT_FALSE(find("nodeModules"));

    // An empty root means the default, so this also leaves the home as the root instead of the
    // missing folder.
    catalog::set_projects_root("");
    EXPECT_EQ(catalog::projects_root(), home.path());
}

// The names the recursive search claims are those its categories look for, each once; folders of
// the top-level skip list are never searched, while the same folder deeper down is.
TEST(catalog_test, search_name_lists) {
    TempDir home;
    test_support::use_home(home.path());
    catalog::refresh();
    std::vector<std::string> names;
    for (const CategoryDef& d : catalog::all()) {
        for (const std::string& n : d.names) {
            // Keeps the first occurrence only, so the names stand in catalogue order. The
            // comparison below therefore checks the order as well as the set.
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
        }
    }
    EXPECT_FALSE(names.empty());
    EXPECT_EQ(catalog::recursive_claimed(), names);

    const CategoryDef* modules = find("nodeModules");
    ASSERT_TRUE(modules);
    const auto& skip = catalog::recursive_skip();
    ASSERT_FALSE(skip.empty());
    // Each skipped folder gets a node_modules that would be found if the search entered it. The
    // folders are made after the refresh, which is enough because a listing reads the disk when it
    // is called.
    for (const std::string& top : skip)
        fs::create_directories(home / (top + "/app/node_modules"));
    // Some names are skipped at every depth; a visible one of the list only at the top.
    const auto visible =
        std::find_if(skip.begin(), skip.end(), [](const std::string& n) { return n[0] != '.'; });
    ASSERT_NE(visible, skip.end());
    fs::create_directories(home / ("work/" + *visible + "/node_modules"));
    const std::vector<ScannedInfo> items = scanner::list(*modules, nullptr);
    // One item proves both halves: nothing came from the skipped folders at the top, and the same
    // name below work was still searched.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, home / ("work/" + *visible + "/node_modules"));
}

TEST(catalog_test, lookups_and_their_fallbacks) {
    EXPECT_STREQ(catalog::group_title(GroupKind::Ides), "IDEs & editors");
    EXPECT_STREQ(catalog::group_title(GroupKind::Logs), "Logs");
    EXPECT_STREQ(catalog::group_color(GroupKind::JavaScript), "#FF3D91");
    EXPECT_EQ(catalog::group_glyph(GroupKind::Python), Glyph::Snake);
    // Values outside the enumeration get fallbacks instead of an out-of-range read. _Count tests
    // the upper bound and -1, further down, the lower one.
    EXPECT_STREQ(catalog::group_title(GroupKind::_Count), "");
    EXPECT_EQ(catalog::group_glyph(GroupKind::_Count), Glyph::Box);
    EXPECT_STREQ(catalog::group_color(GroupKind::_Count), "#FF599E");
    EXPECT_STREQ(catalog::group_color(static_cast<GroupKind>(-1)), "#FF599E");

    EXPECT_STREQ(catalog::safety_title(SafetyLevel::Caution), "Caution");
    EXPECT_STREQ(catalog::safety_color(SafetyLevel::Risky), "#E5484D");
    EXPECT_STREQ(catalog::safety_explanation(SafetyLevel::Safe),
                 "Recreated automatically on the next build or launch.");
    const auto beyond = static_cast<SafetyLevel>(3);
    EXPECT_STREQ(catalog::safety_color(beyond), "#888888");
    // EXPECT_STREQ tells null from an empty string, so these lines also require that the fallback
    // is a real, empty text.
    EXPECT_STREQ(catalog::safety_title(beyond), "");
    EXPECT_STREQ(catalog::safety_explanation(beyond), "");

    // The defaults of a record whose fields are left alone; changing one changes every category
    // that relies on it.
    const CategoryDef d;
    EXPECT_EQ(d.max_depth, 5);
    EXPECT_EQ(d.safety, SafetyLevel::Safe);
    EXPECT_EQ(d.listing, ListingKind::ChildDirectories);
    EXPECT_FALSE(d.keep_newest);
    EXPECT_TRUE(d.names.empty());
}

// The whole table, whether its folders exist or not: the first categories keep their order, the
// later ones follow within their areas (so each area's categories lie together, in the sidebar's
// order of areas), and with every folder present each category takes part at its folder.
TEST(catalog_test, the_table_keeps_its_order_by_area_and_every_folder_is_found) {
    TempDir home;
    test_support::use_home(home.path());
    const std::vector<CategoryDef> known = catalog::table();
    EXPECT_EQ(catalog::kind_count(), known.size());
    std::vector<std::string> known_ids;
    std::vector<std::string> first_ids;
    for (const CategoryDef& d : known) {
        known_ids.push_back(d.id);
        // Picks from the table the ids that kAll also has, in table order. A category added
        // between two old ones does not disturb the comparison, but swapping two old ones does.
        if (std::any_of(std::begin(kAll), std::end(kAll),
                        [&](const Expected& e) { return d.id == e.id; }))
            first_ids.push_back(d.id);
    }
    std::vector<std::string> in_order;
    for (const Expected& e : kAll)
        in_order.push_back(e.id);
    EXPECT_EQ(first_ids, in_order);
    // kAll is deliberately not the full table: webBuildCaches, for one, is known to the catalogue
    // and has no row there.
    EXPECT_GT(known.size(), in_order.size());
    for (size_t i = 1; i < known.size(); ++i) {
        // Areas compare by their enum value, so a run like 0, 0, 1, 2 passes and 0, 1, 0 fails,
        // which would split an area in two.
        EXPECT_LE(known[i - 1].group, known[i].group) << known[i].id << " out of its area";
    }

    for (const CategoryDef& d : known)
        fs::create_directories(d.path);
    catalog::refresh();
    // With nothing missing, the built list must equal the table id for id, in the same order.
    EXPECT_EQ(ids(), known_ids);
    for (const CategoryDef& d : known) {
        ASSERT_TRUE(find(d.id)) << d.id;
        EXPECT_EQ(find(d.id)->path, d.path) << d.id;
    }
    // The count does not depend on what exists.
    EXPECT_EQ(catalog::kind_count(), known.size());
}

// The tagged caches' category leaves every other category's folder to that category.
TEST(catalog_test, tagged_caches_cover_every_other_existing_folder) {
    TempDir home;
    test_support::use_home(home.path());
    for (const CategoryDef& d : catalog::table())
        fs::create_directories(d.path);
    catalog::refresh();
    const CategoryDef* tagged = find("taggedCaches");
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->group, GroupKind::Projects);
    EXPECT_EQ(tagged->path, home.path());
    // The second place to look for tagged folders, besides the projects root: the children of the
    // cache home.
    EXPECT_EQ(tagged->tagged_children_of, home / ".cache");
    for (const CategoryDef& d : catalog::all()) {
        const bool listed = std::find(tagged->covered.begin(), tagged->covered.end(), d.path) !=
                            tagged->covered.end();
        // Checked both ways. Categories with a fixed folder must be covered, while recursive ones
        // must not: nodeModules has the projects root as its path, and covering that would cover
        // the very folder being searched.
        EXPECT_EQ(listed, d.listing != ListingKind::Recursive) << d.id;
    }
}

// The README and the metainfo say how many kinds of leftovers the catalogue knows.
TEST(catalog_test, readme_and_metainfo_give_the_catalogues_count) {
    // Goes from this source file up through its folder to the top of the source tree. The path is
    // fixed at compile time, so the test needs the sources still there when it runs.
    const fs::path root = fs::path(__FILE__).parent_path().parent_path();
    std::vector<fs::path> files = {root / "README.md"};
    for (const auto& e : fs::directory_iterator(root / "data")) {
        if (e.path().string().ends_with(".metainfo.xml")) files.push_back(e.path());
    }
    // The README and exactly one metainfo file; a second one in the data folder, or none, stops
    // the test here.
    ASSERT_EQ(files.size(), 2u);
    // Adding or removing a category changes this text, so both documents must change with it. A
    // count of 70, for example, asks for "70 kinds of" in each.
    const std::string want = std::to_string(catalog::kind_count()) + " kinds of";
    for (const fs::path& f : files) {
        const std::string text = test_support::read_file(f.string());
        ASSERT_FALSE(text.empty()) << f;
        EXPECT_NE(text.find(want), std::string::npos) << f << " lacks \"" << want << "\"";
    }
}

}  // namespace
