#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "catalog.h"
#include "format.h"
#include "i18n.h"
#include "measure.h"
#include "model.h"
#include "scan_run.h"
#include "scan_session.h"
#include "session_access.h"
#include "shell_ops.h"
#include "test_support.h"

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_file;

namespace {

int64_t blocks_of(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return static_cast<int64_t>(st.st_blocks) * 512;
}

const std::string kData(64 * 1024, 'd');

void link_or_fail(const std::string& from, const std::string& to) {
    ASSERT_EQ(::link(from.c_str(), to.c_str()), 0) << from << " -> " << to;
}

Item item_of(const std::string& path, const scanner::Measure& m) {
    Item it;
    it.path = path;
    it.name = fs::path(path).filename();
    scan_run::take_measure(it, m);
    return it;
}

// What the ticked items of one category made of `items` free together.
int64_t union_of(std::vector<Item> items) {
    CategoryDef def;
    def.id = "c";
    std::vector<CatState> cats;
    cats.emplace_back(def);
    cats[0].set_items(std::move(items));
    cats[0].select_all_safe();
    model::link_nested(cats);
    return model::union_frees(model::selection_parts(cats));
}

// One layout of hard links and mounts under a fresh folder, with the items "a" and "b" and a
// folder "out" that is no item; `expect` fills in what each must give, from the blocks the files
// took.
struct Layout {
    const char* name;
    std::function<void(const std::string& root)> build;
    // frees of a, frees of b, what both free together, other_fs_bytes of a
    std::function<std::vector<int64_t>(const std::string& root)> expect;
};

}  // namespace

// Every layout measured as the scan measures it: what each item frees alone, what both free
// together, and what of "a" lies on another mount. Root, in a mount namespace of its own.
TEST(frees_test, link_layouts_free_what_the_deletion_gives_back) {
    IN_FRESH_PROCESS();
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "these tests run as root";
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    const auto dirs = [](const std::string& r, const std::vector<std::string>& names) {
        int64_t sum = 0;
        for (const std::string& n : names)
            sum += blocks_of(r + "/" + n);
        return sum;
    };
    const std::vector<Layout> layouts = {
        {"links inside one item",
         [](const std::string& r) {
             write_file(r + "/a/f", kData);
             fs::create_directories(r + "/a/sub");
             link_or_fail(r + "/a/f", r + "/a/sub/f2");
         },
         [&](const std::string& r) -> std::vector<int64_t> {
             const int64_t a = dirs(r, {"a", "a/sub"}) + blocks_of(r + "/a/f");
             const int64_t b = dirs(r, {"b"});
             return {a, b, a + b, 0};
         }},
        {"links split between two items",
         [](const std::string& r) {
             write_file(r + "/a/f", kData);
             link_or_fail(r + "/a/f", r + "/b/f");
         },
         [&](const std::string& r) -> std::vector<int64_t> {
             const int64_t a = dirs(r, {"a"}), b = dirs(r, {"b"});
             return {a, b, a + b + blocks_of(r + "/a/f"), 0};
         }},
        {"one link outside every item",
         [](const std::string& r) {
             write_file(r + "/a/f", kData);
             link_or_fail(r + "/a/f", r + "/b/f");
             link_or_fail(r + "/a/f", r + "/out/f");
         },
         [&](const std::string& r) -> std::vector<int64_t> {
             const int64_t a = dirs(r, {"a"}), b = dirs(r, {"b"});
             return {a, b, a + b, 0};
         }},
        {"a bind mount inside an item",
         [](const std::string& r) {
             write_file(r + "/a/own", kData);
             write_file(r + "/out/src/mounted", kData + kData);
             fs::create_directories(r + "/a/m");
             ASSERT_EQ(
                 ::mount((r + "/out/src").c_str(), (r + "/a/m").c_str(), nullptr, MS_BIND, nullptr),
                 0);
         },
         [&](const std::string& r) -> std::vector<int64_t> {
             const int64_t a = dirs(r, {"a"}) + blocks_of(r + "/a/own");
             const int64_t other = dirs(r, {"out/src"}) + blocks_of(r + "/out/src/mounted");
             const int64_t b = dirs(r, {"b"});
             return {a, b, a + b, other};
         }},
        {"another file system mounted inside an item",
         [](const std::string& r) {
             fs::create_directories(r + "/a/t");
             ASSERT_EQ(::mount("none", (r + "/a/t").c_str(), "tmpfs", 0, nullptr), 0);
             write_file(r + "/a/t/x", kData);
             write_file(r + "/a/own", kData);
         },
         [&](const std::string& r) -> std::vector<int64_t> {
             const int64_t a = dirs(r, {"a"}) + blocks_of(r + "/a/own");
             const int64_t other = dirs(r, {"a/t"}) + blocks_of(r + "/a/t/x");
             const int64_t b = dirs(r, {"b"});
             return {a, b, a + b, other};
         }},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        TempDir tmp;
        const std::string r = tmp.path();
        for (const char* d : {"a", "b", "out"})
            fs::create_directories(r + "/" + d);
        l.build(r);
        ::sync();
        const std::vector<int64_t> want = l.expect(r);
        const scanner::Measure a = scanner::measure(r + "/a", nullptr);
        const scanner::Measure b = scanner::measure(r + "/b", nullptr);
        EXPECT_EQ(a.frees, want[0]);
        EXPECT_EQ(b.frees, want[1]);
        EXPECT_EQ(a.other_fs_bytes, want[3]);
        EXPECT_EQ(a.holds_other_fs, want[3] > 0);
        EXPECT_FALSE(b.holds_other_fs);
        EXPECT_LE(a.frees + a.other_fs_bytes, a.bytes);
        EXPECT_EQ(union_of({item_of(r + "/a", a), item_of(r + "/b", b)}), want[2]);
        // Each alone frees what it frees alone, whichever else the category holds.
        EXPECT_EQ(union_of({item_of(r + "/a", a)}), want[0]);
        ::umount2((r + "/a/m").c_str(), MNT_DETACH);
        ::umount2((r + "/a/t").c_str(), MNT_DETACH);
    }
}

// A tree without hard links keeps no list of shared files: what a measurement keeps beside its
// totals does not grow with the tree. An item inside a ticked one adds nothing to the union.
TEST(frees_test, ordinary_trees_keep_no_link_list_and_nested_items_count_once) {
    TempDir tmp;
    const std::string r = tmp.path();
    for (int i = 0; i < 50; ++i)
        write_file(r + "/a/inner/f" + std::to_string(i), kData);
    write_file(r + "/a/own", kData);
    ::sync();
    const scanner::Measure a = scanner::measure(r + "/a", nullptr);
    const scanner::Measure inner = scanner::measure(r + "/a/inner", nullptr);
    EXPECT_EQ(a.shared, nullptr);
    EXPECT_EQ(a.frees, a.bytes);
    EXPECT_EQ(inner.frees, inner.bytes);
    EXPECT_EQ(union_of({item_of(r + "/a", a), item_of(r + "/a/inner", inner)}), a.frees);

    // A file whose second link lies in the nested item: freed with the outer one alone.
    write_file(r + "/c/f", kData);
    fs::create_directories(r + "/c/in");
    link_or_fail(r + "/c/f", r + "/c/in/f");
    ::sync();
    const scanner::Measure c = scanner::measure(r + "/c", nullptr);
    const scanner::Measure cin = scanner::measure(r + "/c/in", nullptr);
    EXPECT_EQ(c.frees, c.bytes);
    EXPECT_EQ(cin.frees, blocks_of(r + "/c/in"));
    ASSERT_NE(cin.shared, nullptr);
    EXPECT_EQ(union_of({item_of(r + "/c", c), item_of(r + "/c/in", cin)}), c.frees);
}

// An item measured before frees were counted takes its size in every total.
TEST(frees_test, an_item_without_counted_frees_frees_its_size) {
    Item it;
    it.size = 300;
    EXPECT_EQ(model::item_frees(it), 300);
    it.frees = 120;
    EXPECT_EQ(model::item_frees(it), 120);
    it.size = -1;
    EXPECT_EQ(model::item_frees(it), 0);
}

// The session's figure for the ticks: the union, once the selection worker has worked it out;
// what ticked() gives waits for it, and every paint's snapshot ends on it.
TEST(frees_test, the_session_shows_the_union_of_the_ticks) {
    TempDir tmp;
    const std::string r = tmp.path();
    std::vector<Item> items;
    int64_t dirs = 0, files = 0;
    for (int k = 0; k < 20; ++k) {
        const std::string a = r + "/a" + std::to_string(k), b = r + "/b" + std::to_string(k);
        write_file(a + "/f", kData);
        fs::create_directories(b);
        link_or_fail(a + "/f", b + "/f");
    }
    ::sync();
    for (int k = 0; k < 20; ++k) {
        const std::string a = r + "/a" + std::to_string(k), b = r + "/b" + std::to_string(k);
        items.push_back(item_of(a, scanner::measure(a, nullptr)));
        items.push_back(item_of(b, scanner::measure(b, nullptr)));
        dirs += blocks_of(a) + blocks_of(b);
        files += blocks_of(a + "/f");
    }
    CategoryDef def;
    def.id = "c";
    std::vector<CatState> cats;
    cats.emplace_back(def);
    cats[0].set_items(std::move(items));
    ScanSession s;
    s.replace_model(std::move(cats));
    s.tick_category("c", false);
    const ScanSession::Ticked t = s.ticked();
    EXPECT_EQ(t.count, 40);
    EXPECT_EQ(t.frees, dirs + files);
    Snapshot snap = s.snapshot("");
    EXPECT_TRUE(snap.totals.selected_frees_final);
    EXPECT_EQ(snap.totals.selected_frees, dirs + files);
    // One item of each pair unticked: no file goes with the rest.
    for (int64_t i = 0; i < 40; i += 2)
        ASSERT_TRUE(s.toggle_item("c", i));
    EXPECT_EQ(s.ticked().frees, s.ticked().size - files);
    snap = s.snapshot("");
    EXPECT_EQ(snap.totals.selected_frees, snap.totals.selected_size - files);
}

// A package store and a project's packages made of hard links into it, as a linking package
// manager lays them out, on a quiet file system of the test's own: the packages alone free about
// nothing, both together free what du gives for the two, and deleting both makes the file
// system's free space grow by that prediction.
TEST(frees_test, a_store_and_its_linked_packages_free_what_their_deletion_gives_back) {
    IN_FRESH_PROCESS();
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "these tests run as root";
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    TempDir home;
    ASSERT_EQ(::mount("none", home.path().c_str(), "tmpfs", 0, "size=64m"), 0);
    setenv("HOME", home.path().c_str(), 1);
    for (const char* v : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
        unsetenv(v);
    I18n::instance().set_language("en");
    const std::string store = home / ".local/share/pnpm/store";
    const std::string nm = home / "proj/node_modules";
    for (int p = 0; p < 30; ++p) {
        const std::string pkg = "/pkg" + std::to_string(p);
        for (int f = 0; f < 10; ++f) {
            const std::string name = pkg + "/file" + std::to_string(f) + ".js";
            write_file(store + "/v3/files" + name, std::string(1000 + 700 * f, 'j'));
            fs::create_directories(nm + "/.pnpm" + pkg);
            link_or_fail(store + "/v3/files" + name, nm + "/.pnpm" + name);
        }
    }
    write_file(nm + "/.modules.yaml", "layout: 1\n");
    const scanner::Measure ms = scanner::measure(store, nullptr);
    const scanner::Measure mn = scanner::measure(nm, nullptr);
    // Only its folders and one file of its own go with the packages alone.
    EXPECT_LT(mn.frees, mn.bytes / 4);
    EXPECT_LT(ms.frees, ms.bytes / 4);
    const int64_t du_total = test_support::du_bytes({store, nm});
    ASSERT_GT(du_total, 0);

    CategoryDef def;
    def.id = "pnpmStore";
    std::vector<CatState> cats;
    cats.emplace_back(def);
    cats[0].set_items({item_of(store, ms), item_of(nm, mn)});
    ScanSession s;
    ScanSessionTestAccess::set_categories(s, std::move(cats));
    s.toggle_item("pnpmStore", 1);
    EXPECT_EQ(s.ticked().frees, mn.frees);
    s.toggle_item("pnpmStore", 0);
    const int64_t predicted = s.ticked().frees;
    EXPECT_EQ(predicted, du_total);

    struct statvfs before {};
    ASSERT_EQ(::statvfs(home.path().c_str(), &before), 0);
    ScanSessionTestAccess::run_clean(s);
    struct statvfs after {};
    ASSERT_EQ(::statvfs(home.path().c_str(), &after), 0);
    EXPECT_FALSE(fs::exists(store));
    EXPECT_FALSE(fs::exists(nm));
    const double grew =
        static_cast<double>(after.f_bfree - before.f_bfree) * static_cast<double>(after.f_frsize);
    EXPECT_NEAR(grew, static_cast<double>(predicted), 0.01 * static_cast<double>(predicted));
    EXPECT_EQ(s.status_message(), fmt::bytes(predicted) + " freed");
    EXPECT_EQ(s.freed_bytes(), predicted);
    ::umount2(home.path().c_str(), MNT_DETACH);
}

// The outcome tells what the file systems report when it falls short of the prediction by more
// than a tenth, as when another program wrote meanwhile; otherwise the prediction alone.
TEST(frees_test, the_outcome_adds_what_the_file_systems_report_when_it_falls_short) {
    I18n::instance().set_language("en");
    const struct {
        int64_t planned, reported;
        std::string want;
    } cases[] = {
        {100000, 100000, fmt::bytes(100000) + " freed"},
        {100000, 95000, fmt::bytes(100000) + " freed"},
        {100000, 90000, fmt::bytes(100000) + " freed"},
        {100000, 80000,
         fmt::bytes(100000) + " freed; the file systems report " + fmt::bytes(80000)},
        {100000, -1, fmt::bytes(100000) + " freed"},
    };
    for (const auto& c : cases) {
        ScanSession s;
        CategoryDef def;
        def.id = "c";
        std::vector<CatState> cats;
        cats.emplace_back(def);
        cats[0].set_items({Item{"/x/a", "a", "", 0, c.planned, true}});
        s.replace_model(std::move(cats));
        s.apply_result(shell_ops::DeleteResult{{"/x/a"}, "", 0, {}, {}}, c.planned, c.reported);
        EXPECT_EQ(s.status_message(), c.want) << c.reported;
    }
}

// A real install by pnpm, from the npm registry once and offline after it, in a home on a quiet
// file system of the test's own: the project's node_modules frees about nothing while the store
// exists; ticked together they free what du gives for the two; deleting them makes the free
// space of the file system grow by that prediction, and the outcome says it.
TEST(frees_test, a_real_pnpm_install_frees_what_du_and_the_file_system_say) {
    IN_FRESH_PROCESS();
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "these tests run as root";
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    TempDir home;
    ASSERT_EQ(::mount("none", home.path().c_str(), "tmpfs", 0, "size=64m"), 0);
    const std::string setup = std::string(DUSTWREN_SOURCE_DIR) + "/scripts/pnpm-fixture.sh '" +
                              DUSTWREN_PNPM_CACHE + "' '" + home.path() + "'";
    ASSERT_EQ(std::system(setup.c_str()), 0)
        << "the pnpm fixture could not be made (see above); its first run needs the npm registry";
    for (const char* v : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "SNAP"})
        unsetenv(v);
    setenv("HOME", home.path().c_str(), 1);
    catalog::set_projects_root(home / "code");
    I18n::instance().set_language("en");
    const std::string store = home / ".local/share/pnpm/store";
    const std::string nm = home / "code/app/node_modules";

    ScanSession s;
    s.load_categories();
    s.start_scan();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    const auto idle = [&] {
        while ((s.scanning() || s.cleaning()) && std::chrono::steady_clock::now() < give_up) {
            s.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    idle();
    const std::vector<CatState> cats = s.categories();
    std::string store_cat, nm_cat;
    int64_t store_index = -1, nm_index = -1;
    Item store_item, nm_item;
    for (const CatState& c : cats) {
        for (size_t i = 0; i < c.items().size(); ++i) {
            const Item& it = c.items()[i];
            if (it.path == store) {
                store_cat = c.def.id;
                store_index = static_cast<int64_t>(i);
                store_item = it;
            } else if (it.path == nm) {
                nm_cat = c.def.id;
                nm_index = static_cast<int64_t>(i);
                nm_item = it;
            }
        }
    }
    ASSERT_GE(store_index, 0) << "the store is no item";
    ASSERT_GE(nm_index, 0) << "the node_modules is no item";
    EXPECT_GT(nm_item.size, 0);
    EXPECT_LT(nm_item.frees, nm_item.size / 4) << "node_modules frees about nothing";
    EXPECT_LT(store_item.frees, store_item.size / 2) << "the store alone keeps what is linked";

    const int64_t du = test_support::du_bytes({store, nm});
    ASSERT_GT(du, 0);
    ASSERT_TRUE(s.toggle_item(nm_cat, nm_index));
    EXPECT_EQ(s.ticked().frees, nm_item.frees);
    ASSERT_TRUE(s.toggle_item(store_cat, store_index));
    const int64_t predicted = s.ticked().frees;
    EXPECT_EQ(predicted, du);
    EXPECT_EQ(s.snapshot("").totals.selected_frees, predicted);

    struct statvfs before {};
    ASSERT_EQ(::statvfs(home.path().c_str(), &before), 0);
    ASSERT_TRUE(s.start_clean());
    idle();
    struct statvfs after {};
    ASSERT_EQ(::statvfs(home.path().c_str(), &after), 0);
    EXPECT_FALSE(fs::exists(store));
    EXPECT_FALSE(fs::exists(nm));
    const double grew =
        static_cast<double>(after.f_bfree - before.f_bfree) * static_cast<double>(after.f_frsize);
    EXPECT_NEAR(grew, static_cast<double>(predicted), 0.01 * static_cast<double>(predicted));
    EXPECT_EQ(s.status_message(), fmt::bytes(predicted) + " freed");
    ::umount2(home.path().c_str(), MNT_DETACH);
}
