// The cleaning flow on real trees: what a deletion takes, what it removes from the model, what it
// says, and how failures reach the remove-by-hand list.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "format.h"
#include "i18n.h"
#include "measure.h"
#include "scan_session.h"
#include "session_access.h"
#include "settings.h"
#include "test_support.h"

using test_support::TempDir;
using test_support::write_file;
namespace fs = std::filesystem;

namespace {

void fill(const std::string& dir, int files, int bytes) {
    for (int i = 0; i < files; ++i)
        write_file(dir + "/f" + std::to_string(i), std::string(bytes, 'x'));
}

// Polls until the worker has ended and the session is idle again; what the poll reported.
ScanSession::Finished finish(ScanSession& s) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    ScanSession::Finished f;
    while ((s.scanning() || s.cleaning()) && std::chrono::steady_clock::now() < give_up) {
        const ScanSession::Finished now = s.poll();
        if (now.ended) f = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return f;
}

// Ticks the items of category `id` whose name is in `names`.
void tick(ScanSession& s, const std::string& id, const std::vector<std::string>& names) {
    const std::vector<CatState> cats = s.categories();
    const CatState* c = model::find(cats, id);
    ASSERT_TRUE(c) << id;
    for (size_t i = 0; i < c->items().size(); ++i) {
        for (const std::string& n : names) {
            if (c->items()[i].name == n) s.toggle_item(id, static_cast<int64_t>(i));
        }
    }
}

// Ticks every item of every category behind the check boxes' back, as nothing in the window can.
void tick_everything(ScanSession& s) {
    ScanSessionTestAccess::edit_model(s, [](std::vector<CatState>& cats, std::vector<Item>&) {
        for (CatState& c : cats) {
            std::vector<Item> items = c.items();
            for (Item& it : items)
                it.selected = true;
            c.set_items(std::move(items));
        }
    });
}

class cleaning_test : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::use_home(m_home.path());
        I18n::instance().set_language("en");
        // Other programs write to the disk these fixtures lie on while a deletion runs, so what
        // it reports afterwards says nothing here; frees_test checks it on a quiet file system.
        ScanSessionTestAccess::set_reads_free_space(m_s, false);
    }
    // Scans the fixture home and waits for the scan to end.
    void scan() {
        m_s.load_categories();
        m_s.start_scan();
        finish(m_s);
    }
    // A home of its own for each test, removed only when the process ends. The guard learns
    // the protected folders once per process, by identity too; a home removed meanwhile could
    // hand their inode numbers to a later test's folders, which the guard would then refuse.
    static TempDir& fresh_home() {
        static std::vector<std::unique_ptr<TempDir>> homes;
        homes.push_back(std::make_unique<TempDir>());
        return *homes.back();
    }
    TempDir& m_home = fresh_home();
    ScanSession m_s;
};

TEST_F(cleaning_test, ticked_items_in_three_categories_are_deleted_and_leave_the_model) {
    fill(m_home / ".cache/pip/http", 3, 5000);
    fill(m_home / ".gradle/caches/modules-2", 2, 9000);
    fill(m_home / ".gradle/caches/jars-9", 1, 100);
    fill(m_home / ".cargo/registry/cache", 2, 3000);
    fill(m_home / ".cargo/registry/index", 1, 10);
    scan();
    tick(m_s, "pipCache", {"pip"});
    tick(m_s, "gradleCaches", {"modules-2"});
    tick(m_s, "cargoRegistry", {"cache"});
    int64_t size = 0;
    {
        const std::vector<CatState> cats = m_s.categories();
        EXPECT_EQ(model::selected_count(cats), 3);
        size = model::selected_size(cats);
    }
    EXPECT_GT(size, 0);

    ASSERT_TRUE(m_s.start_clean());
    const ScanSession::Finished f = finish(m_s);
    EXPECT_TRUE(f.ended);
    EXPECT_EQ(f.failures_to_show, 0u);  // no dialog after a clean success
    EXPECT_FALSE(fs::exists(m_home / ".cache/pip"));
    EXPECT_FALSE(fs::exists(m_home / ".gradle/caches/modules-2"));
    EXPECT_FALSE(fs::exists(m_home / ".cargo/registry/cache"));
    // What was not ticked is all there.
    EXPECT_TRUE(fs::exists(m_home / ".gradle/caches/jars-9/f0"));
    EXPECT_TRUE(fs::exists(m_home / ".cargo/registry/index/f0"));
    const std::vector<CatState> cats = m_s.categories();
    const std::vector<Item> manual = m_s.manual();
    EXPECT_EQ(model::selected_count(cats), 0);
    EXPECT_TRUE(model::find(cats, "pipCache")->items().empty());
    EXPECT_EQ(model::find(cats, "gradleCaches")->items().size(), 1u);
    EXPECT_EQ(m_s.freed_bytes(), size);
    EXPECT_EQ(m_s.status_message(), fmt::bytes(size) + " freed");
    EXPECT_FALSE(m_s.status_is_failure());
    EXPECT_TRUE(manual.empty());
}

// The JetBrains logs are the log folders inside the version folders of the JetBrains caches:
// ticking both deletes the version folder once, frees its bytes once, and takes the log folder
// off the logs page as well.
TEST_F(cleaning_test, deleting_an_outer_item_takes_the_ticked_inner_one_with_it) {
    // The guard knows its protected folders by identity from the first home of the process; a
    // folder made here may reuse the inode number of one of them.
    IN_FRESH_PROCESS();
    const std::string jb = m_home / ".cache/JetBrains";
    fill(jb + "/IntelliJIdea2024.1/caches", 3, 20000);
    fill(jb + "/IntelliJIdea2024.1/log", 2, 8000);
    fill(jb + "/PyCharm2023.3/log", 1, 4000);
    scan();
    int64_t outer = 0;
    {
        const std::vector<CatState> cats = m_s.categories();
        const CatState* caches = model::find(cats, "jetbrainsCaches");
        const CatState* logs = model::find(cats, "jetbrainsLogs");
        ASSERT_TRUE(caches && logs);
        ASSERT_EQ(logs->items().size(), 2u);
        EXPECT_GT(logs->total_size(), 0);
        // Every byte lies in the caches' version folders: the logs add nothing to the whole.
        EXPECT_EQ(model::total_reclaimable(cats), caches->total_size());
        for (const Item& it : caches->items()) {
            if (it.name == "IntelliJIdea2024.1") outer = it.size;
        }
    }
    ASSERT_GT(outer, 0);
    tick(m_s, "jetbrainsCaches", {"IntelliJIdea2024.1"});
    tick(m_s, "jetbrainsLogs", {"IntelliJIdea2024.1"});
    {
        const std::vector<CatState> cats = m_s.categories();
        EXPECT_EQ(model::selected_count(cats), 2);
        EXPECT_EQ(model::selected_size(cats), outer);
    }

    ASSERT_TRUE(m_s.start_clean());
    const ScanSession::Finished f = finish(m_s);
    EXPECT_TRUE(f.ended);
    EXPECT_EQ(f.failures_to_show, 0u);
    EXPECT_FALSE(fs::exists(jb + "/IntelliJIdea2024.1"));
    EXPECT_TRUE(fs::exists(jb + "/PyCharm2023.3/log/f0"));
    EXPECT_EQ(ScanSessionTestAccess::clean_done(m_s), ScanSessionTestAccess::clean_total(m_s));
    const std::vector<CatState> cats = m_s.categories();
    const std::vector<Item> manual = m_s.manual();
    EXPECT_TRUE(m_s.failed_paths().empty());
    EXPECT_TRUE(manual.empty());
    EXPECT_EQ(m_s.freed_bytes(), outer);
    EXPECT_EQ(m_s.status_message(), fmt::bytes(outer) + " freed");
    const CatState* logs = model::find(cats, "jetbrainsLogs");
    ASSERT_EQ(logs->items().size(), 1u);
    EXPECT_EQ(logs->items()[0].name, "PyCharm2023.3");
    EXPECT_EQ(model::find(cats, "jetbrainsCaches")->items().size(), 1u);
    EXPECT_EQ(model::selected_count(cats), 0);
}

// Deleting a log folder alone leaves its version folder listed, smaller by the log's size, and
// the totals drop by what was freed.
TEST_F(cleaning_test, deleting_an_inner_item_alone_leaves_the_outer_one_smaller) {
    // The guard knows its protected folders by identity from the first home of the process; a
    // folder made here may reuse the inode number of one of them.
    IN_FRESH_PROCESS();
    const std::string jb = m_home / ".cache/JetBrains";
    fill(jb + "/IntelliJIdea2024.1/caches", 3, 20000);
    fill(jb + "/IntelliJIdea2024.1/log", 2, 8000);
    scan();
    int64_t outer = 0, inner = 0, total = 0;
    {
        const std::vector<CatState> cats = m_s.categories();
        outer = model::find(cats, "jetbrainsCaches")->total_size();
        inner = model::find(cats, "jetbrainsLogs")->total_size();
        total = model::total_reclaimable(cats);
    }
    ASSERT_GT(inner, 0);
    ASSERT_GT(outer, inner);
    tick(m_s, "jetbrainsLogs", {"IntelliJIdea2024.1"});
    ASSERT_TRUE(m_s.start_clean());
    EXPECT_EQ(finish(m_s).failures_to_show, 0u);
    EXPECT_FALSE(fs::exists(jb + "/IntelliJIdea2024.1/log"));
    EXPECT_TRUE(fs::exists(jb + "/IntelliJIdea2024.1/caches/f0"));
    const std::vector<CatState> cats = m_s.categories();
    const CatState* caches = model::find(cats, "jetbrainsCaches");
    ASSERT_EQ(caches->items().size(), 1u);
    EXPECT_EQ(caches->items()[0].size, outer - inner);
    EXPECT_TRUE(model::find(cats, "jetbrainsLogs")->items().empty());
    EXPECT_EQ(model::total_reclaimable(cats), total - inner);
    EXPECT_EQ(m_s.status_message(), fmt::bytes(inner) + " freed");
}

TEST_F(cleaning_test, confirming_while_a_scan_runs_deletes_nothing) {
    fill(m_home / ".cache/pip/http", 2, 100);
    scan();
    tick(m_s, "pipCache", {"pip"});
    // A worker still there (a scan, or one the poll has not joined): nothing is started.
    std::atomic<bool> release{false};
    ScanSessionTestAccess::start_worker(m_s, [&release] {
        while (!release.load())
            std::this_thread::yield();
    });
    EXPECT_FALSE(m_s.start_clean());
    EXPECT_FALSE(m_s.cleaning());
    release.store(true);
    ScanSessionTestAccess::join_worker(m_s);
    EXPECT_TRUE(fs::exists(m_home / ".cache/pip/http/f0"));
}

TEST_F(cleaning_test, protected_ticks_are_unticked_and_named_with_their_reason) {
    // The guard learns the home once per process: this home, in a process of its own.
    IN_FRESH_PROCESS();
    fill(m_home / ".cache/pip/http", 2, 100);
    fill(m_home / "Documents/letters", 1, 100);
    scan();
    {
        // Items the guard refuses: the home's own folders.
        ScanSessionTestAccess::edit_model(
            m_s, [&](std::vector<CatState>& cats, std::vector<Item>&) {
                CatState* pip = model::find(cats, "pipCache");
                pip->set_items({Item{m_home / "Documents", "Documents", "", 0, 100, true},
                                Item{m_home.path(), "home", "", 0, 100, true}});
                pip->select_all_safe();
            });
        ScanSessionTestAccess::set_outcome(m_s, "earlier", false);
    }
    ASSERT_TRUE(m_s.start_clean());
    const ScanSession::Finished f = finish(m_s);
    EXPECT_EQ(f.failures_to_show, 0u);
    ASSERT_EQ(f.refused.size(), 2u);
    EXPECT_EQ(f.refused[0].path, m_home / "Documents");
    EXPECT_EQ(f.refused[0].reason, "Protected system location");
    EXPECT_EQ(f.refused[1].path, m_home.path());
    EXPECT_TRUE(fs::exists(m_home / "Documents/letters/f0"));
    const std::vector<CatState> cats = m_s.categories();
    const std::vector<Item> manual = m_s.manual();
    EXPECT_EQ(m_s.status_message(), "2 items were not deleted: they lie in protected places");
    EXPECT_TRUE(m_s.status_is_failure());
    EXPECT_TRUE(manual.empty());
    EXPECT_EQ(model::selected_count(cats), 0);
    EXPECT_EQ(ScanSessionTestAccess::refused_count(m_s), 0u);  // taken by the poll
}

// A mount point and a protected folder reached through a bind mount of the home, ticked beside
// an item that can go: the flow judges them as the deletion does, so neither is counted as
// planned, nor tried, nor sent to the remove-by-hand page; each is unticked and named with its
// reason, and a retry has nothing of them left to skip.
TEST_F(cleaning_test, a_ticked_mount_point_and_a_bound_protected_folder_are_refused_by_name) {
    IN_FRESH_PROCESS();
    fill(m_home / ".cache/pip/http", 2, 100);
    fill(m_home / "Documents/letters", 1, 100);
    fs::create_directories(m_home / "mnt");
    TempDir other;
    fs::create_directories(other / "alias");
    // Undone before the folders go, so that removing them neither walks through the bind mount
    // nor leaves the mount points behind.
    struct Unmount {
        std::vector<std::string> points;
        ~Unmount() {
            for (const std::string& p : points)
                ::umount2(p.c_str(), MNT_DETACH);
        }
    } unmount{{other / "alias", m_home / "mnt"}};
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << "these tests run as root";
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    ASSERT_EQ(::mount("none", (m_home / "mnt").c_str(), "tmpfs", 0, nullptr), 0);
    write_file(m_home / "mnt/keep", "x");
    ASSERT_EQ(::mount(m_home.path().c_str(), (other / "alias").c_str(), nullptr, MS_BIND, nullptr),
              0);
    scan();
    const std::string mnt = m_home / "mnt";
    const std::string alias_docs = other / "alias/Documents";
    {
        ScanSessionTestAccess::edit_model(
            m_s, [&](std::vector<CatState>& cats, std::vector<Item>&) {
                CatState* pip = model::find(cats, "pipCache");
                pip->set_items({Item{m_home / ".cache/pip", "pip", "", 0, 200, true},
                                Item{mnt, "mnt", "", 0, 300, true},
                                Item{alias_docs, "Documents", "", 0, 400, true}});
                pip->select_all_safe();
            });
    }
    ASSERT_TRUE(m_s.start_clean());
    const ScanSession::Finished f = finish(m_s);
    EXPECT_EQ(f.failures_to_show, 0u);
    ASSERT_EQ(f.refused.size(), 2u);
    EXPECT_EQ(f.refused[0].path, mnt);
    EXPECT_EQ(f.refused[0].reason, "Protected system location");
    EXPECT_EQ(f.refused[1].path, alias_docs);
    EXPECT_EQ(f.refused[1].reason, "Protected system location");
    EXPECT_FALSE(fs::exists(m_home / ".cache/pip"));
    EXPECT_TRUE(fs::exists(m_home / "mnt/keep"));
    EXPECT_TRUE(fs::exists(m_home / "Documents/letters/f0"));
    {
        const std::vector<CatState> cats = m_s.categories();
        const std::vector<Item> manual = m_s.manual();
        EXPECT_EQ(m_s.status_message(), I18n::instance().trf("%s freed", fmt::bytes(200).c_str()));
        EXPECT_EQ(m_s.freed_bytes(), 200);
        EXPECT_TRUE(manual.empty());
        EXPECT_TRUE(m_s.failed_paths().empty());
        EXPECT_EQ(model::selected_count(cats), 0);
        EXPECT_EQ(model::find(cats, "pipCache")->items().size(), 2u);
    }
    // Nothing ticked is left: pressing the button again starts nothing that could skip them.
    ASSERT_TRUE(m_s.start_clean());
    EXPECT_TRUE(finish(m_s).refused.empty());
}

// A folder emptied only in part shows what is left of it, in its category, on the remove-by-hand
// page and in what is ticked to be freed, measured again once the deletion has ended.
TEST_F(cleaning_test, a_partly_removed_folder_is_measured_again) {
    IN_FRESH_PROCESS();
    fill(m_home / ".cache/pip/http", 4, 40000);
    fill(m_home / ".cache/pip/stays", 1, 100);
    test_support::give_to_nobody(m_home.path());
    // Owned by root inside a folder of nobody's: nobody can empty http but not stays.
    ASSERT_EQ(::chown((m_home / ".cache/pip/stays").c_str(), 0, 0), 0);
    const int rc = test_support::in_child([&] {
        CHILD_CHECK(test_support::drop_privileges());
        ScanSession s;
        s.load_categories();
        s.start_scan();
        finish(s);
        tick(s, "pipCache", {"pip"});
        int64_t before = 0;
        {
            const std::vector<CatState> cats = s.categories();
            before = model::find(cats, "pipCache")->items().at(0).size;
        }
        CHILD_CHECK(before > 160000);
        ScanSessionTestAccess::run_clean(s);
        const scanner::Measure left = scanner::measure(m_home / ".cache/pip", nullptr);
        CHILD_CHECK(left.bytes > 0 && left.bytes < 20000);
        const std::vector<CatState> cats = s.categories();
        const std::vector<Item> manual = s.manual();
        const CatState* pip = model::find(cats, "pipCache");
        CHILD_CHECK(pip->items().size() == 1);
        CHILD_CHECK(pip->items()[0].size == left.bytes);
        CHILD_CHECK(pip->total_size() == left.bytes);
        CHILD_CHECK(model::selected_size(cats) == left.bytes);
        CHILD_CHECK(manual.size() == 1);
        CHILD_CHECK(manual[0].size == left.bytes);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

// A ticked folder that holds a kept item would take it along: the JetBrains version folder
// around the log folder the user keeps, and the one around a log a keep marker keeps, are
// refused; a sibling version folder without a kept item goes.
TEST_F(cleaning_test, a_ticked_folder_holding_a_kept_item_is_refused) {
    const std::string jb = m_home / ".cache/JetBrains";
    for (const char* v : {"IntelliJIdea2024.1", "PyCharm2024.1", "GoLand2023.3"}) {
        fill(jb + "/" + v + "/caches", 2, 100);
        fill(jb + "/" + v + "/log", 1, 100);
    }
    write_file(jb + "/PyCharm2024.1/log/.dustwren-keep", "");
    scan();
    {
        const std::vector<CatState> cats = m_s.categories();
        const CatState* logs = model::find(cats, "jetbrainsLogs");
        ASSERT_TRUE(logs);
        for (size_t i = 0; i < logs->items().size(); ++i) {
            if (logs->items()[i].name == "IntelliJIdea2024.1") {
                EXPECT_TRUE(m_s.toggle_keep("jetbrainsLogs", static_cast<int64_t>(i)).kept);
            }
        }
    }
    m_s.tick_category("jetbrainsCaches", false);
    ASSERT_TRUE(m_s.start_clean());
    const ScanSession::Finished f = finish(m_s);
    std::set<std::string> refused;
    for (const ScanSession::Refusal& r : f.refused) {
        EXPECT_TRUE(r.kept) << r.path;
        refused.insert(r.path + ": " + r.reason);
    }
    EXPECT_EQ(refused, (std::set<std::string>{
                           jb + "/IntelliJIdea2024.1: it holds a kept item",
                           jb + "/PyCharm2024.1: it holds a kept item",
                       }));
    EXPECT_TRUE(fs::exists(jb + "/IntelliJIdea2024.1/log/f0"));
    EXPECT_TRUE(fs::exists(jb + "/PyCharm2024.1/log/f0"));
    EXPECT_FALSE(fs::exists(jb + "/GoLand2023.3"));
    EXPECT_EQ(ScanSessionTestAccess::clean_done(m_s), ScanSessionTestAccess::clean_total(m_s));
}

// An item the test user may not remove (a file inside it belongs to root), deleted twice: it is
// listed once, with the reason of its first failure, and stays in its category, ticked.
TEST_F(cleaning_test, the_same_item_failing_twice_is_listed_once_with_its_first_reason) {
    // The guard learns its protected folders once per process, by path and by identity; the
    // homes of earlier tests are gone and their inode numbers may come back here.
    IN_FRESH_PROCESS();
    fill(m_home / ".cache/pip/http", 1, 100);
    fill(m_home / ".cache/yarn/v6", 1, 100);
    test_support::give_to_nobody(m_home.path());
    // Owned by root inside a folder of nobody's: nobody cannot empty .cache/pip/http.
    ASSERT_EQ(::chown((m_home / ".cache/pip/http").c_str(), 0, 0), 0);
    const int rc = test_support::in_child([&] {
        CHILD_CHECK(test_support::drop_privileges());
        ScanSession s;
        s.load_categories();
        s.start_scan();
        finish(s);
        tick(s, "pipCache", {"pip"});
        tick(s, "yarnCache", {"yarn"});
        ScanSessionTestAccess::run_clean(s);
        CHILD_CHECK(s.status_message() == "1 item could not be deleted here.");
        CHILD_CHECK(s.status_is_failure());
        {
            const std::vector<CatState> cats = s.categories();
            const std::vector<Item> manual = s.manual();
            CHILD_CHECK(manual.size() == 1);
            CHILD_CHECK(manual[0].path == m_home / ".cache/pip");
            CHILD_CHECK(manual[0].detail == "The item could not be deleted");
            CHILD_CHECK(!manual[0].selected);
            CHILD_CHECK(ScanSessionTestAccess::failed_dialog_pending(s));
            CHILD_CHECK(model::find(cats, "pipCache")->items().size() == 1);
            CHILD_CHECK(model::find(cats, "pipCache")->selected_count() == 1);
            CHILD_CHECK(model::find(cats, "yarnCache")->items().empty());
        }
        CHILD_CHECK(!std::filesystem::exists(m_home / ".cache/yarn"));
        // Fails again, now for another reason: the remove-by-hand list keeps the first.
        s.apply_result(shell_ops::DeleteResult{{},
                                               "No access from inside this app",
                                               1,
                                               {m_home / ".cache/pip"},
                                               {"No access from inside this app"}},
                       0);
        const std::vector<Item> manual = s.manual();
        CHILD_CHECK(manual.size() == 1);
        CHILD_CHECK(manual[0].detail == "The item could not be deleted");
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST_F(cleaning_test, a_failure_without_its_own_reason_takes_the_overall_one) {
    ScanSession s;
    CategoryDef def;
    def.id = "pipCache";
    CatState pip(def);
    pip.set_items({Item{"/x/a", "a", "where", 0, 10, true}, Item{"/x/b", "b", "where", 0, 20, true},
                   Item{"/x/c", "c", "where", 0, 30, true}});
    s.replace_model({std::move(pip)});
    s.apply_result(shell_ops::DeleteResult{{"/x/c"},
                                           "Read-only location",
                                           2,
                                           {"/x/a", "/x/b", "/x/nowhere"},
                                           {"Protected system location"}},
                   60);
    const std::vector<CatState> cats = s.categories();
    const std::vector<Item> manual = s.manual();
    ASSERT_EQ(manual.size(), 2u);  // a path no category holds adds nothing
    EXPECT_EQ(manual[0].detail, "Protected system location");
    EXPECT_EQ(manual[1].detail, "Read-only location");
    EXPECT_EQ(s.status_message(), "3 items could not be deleted here.");
    EXPECT_EQ(s.failed_paths().size(), 3u);
    EXPECT_EQ(s.freed_bytes(), 60);
    EXPECT_EQ(cats[0].items().size(), 2u);  // the deleted one left, the failed ones stay
}

// The status line counts the failed items in the language's plural forms, whatever reason the
// first of them had; the reasons stay with the items.
TEST_F(cleaning_test, the_status_line_counts_the_failed_items) {
    struct Case {
        const char* lang;
        int failed;
        const char* line;
    };
    const Case cases[] = {
        {"en", 1, "1 item could not be deleted here."},
        {"en", 3, "3 items could not be deleted here."},
        {"ru", 1, "Не удалось удалить здесь 1 элемент."},
        {"ru", 3, "Не удалось удалить здесь 3 элемента."},
        {"de", 3, "3 Elemente konnten hier nicht gelöscht werden."},
    };
    for (const Case& c : cases) {
        I18n::instance().set_language(c.lang);
        ScanSession s;
        CategoryDef def;
        def.id = "pipCache";
        std::vector<Item> items;
        shell_ops::DeleteResult result;
        for (int i = 0; i < c.failed; ++i) {
            const std::string path = "/x/" + std::to_string(i);
            items.push_back(Item{path, std::to_string(i), "where", 0, 10, true});
            result.failed.push_back(path);
            result.failed_reasons.push_back(I18n::instance().tr("The item could not be deleted"));
        }
        result.failed_count = c.failed;
        result.error = result.failed_reasons[0];
        CatState pip(def);
        pip.set_items(std::move(items));
        s.replace_model({std::move(pip)});
        s.apply_result(result, 0);
        const std::vector<Item> manual = s.manual();
        EXPECT_EQ(s.status_message(), c.line) << c.lang << " " << c.failed;
        EXPECT_TRUE(s.status_is_failure());
        ASSERT_EQ(manual.size(), static_cast<size_t>(c.failed));
        for (const Item& it : manual)
            EXPECT_EQ(it.detail, I18n::instance().tr("The item could not be deleted"));
    }
    I18n::instance().set_language("en");
}

}  // namespace

// Whatever ticked a kept item, the deletion drops it before it starts and names it, and the
// folder stays on disk with its contents; a keep marker put down after the scan holds too.
TEST_F(cleaning_test, kept_items_never_reach_the_deleter) {
    // The guard learns the home once per process; this test has it refuse a folder of the home.
    IN_FRESH_PROCESS();
    fill(m_home / ".cache/pip/http", 2, 100);
    fill(m_home / ".gradle/caches/modules-2", 2, 100);
    fill(m_home / ".gradle/caches/jars-9", 1, 100);
    fill(m_home / ".cargo/registry/cache", 1, 100);
    scan();
    const auto index_of = [&](const std::string& id, const std::string& name) {
        const std::vector<CatState> cats = m_s.categories();
        const CatState* c = model::find(cats, id);
        for (size_t i = 0; c && i < c->items().size(); ++i) {
            if (c->items()[i].name == name) return static_cast<int64_t>(i);
        }
        return int64_t{-1};
    };
    const ScanSession::KeepChange change =
        m_s.toggle_keep("gradleCaches", index_of("gradleCaches", "modules-2"));
    EXPECT_EQ(change.path, m_home / ".gradle/caches/modules-2");
    EXPECT_TRUE(change.kept);
    EXPECT_EQ(m_s.kept_paths(), std::vector<std::string>{m_home / ".gradle/caches/modules-2"});
    m_s.tick_category("gradleCaches", false);
    {
        const std::vector<CatState> cats = m_s.categories();
        const CatState* g = model::find(cats, "gradleCaches");
        ASSERT_EQ(g->items().size(), 2u);
        for (const Item& it : g->items())
            EXPECT_EQ(it.selected, it.name == "jars-9") << it.name;
    }
    tick_everything(m_s);
    write_file(m_home / ".cache/pip/.dustwren-keep", "");
    ASSERT_TRUE(m_s.start_clean());
    const ScanSession::Finished f = finish(m_s);
    std::set<std::string> refused;
    for (const ScanSession::Refusal& r : f.refused) {
        EXPECT_TRUE(r.kept) << r.path;
        refused.insert(r.path + ": " + r.reason);
    }
    EXPECT_EQ(refused, (std::set<std::string>{
                           m_home / ".gradle/caches/modules-2" + ": you keep it",
                           m_home / ".cache/pip" + ": a .dustwren-keep file keeps it",
                       }));
    EXPECT_TRUE(fs::exists(m_home / ".gradle/caches/modules-2/f1"));
    EXPECT_TRUE(fs::exists(m_home / ".cache/pip/http/f1"));
    EXPECT_FALSE(fs::exists(m_home / ".gradle/caches/jars-9"));
    EXPECT_FALSE(fs::exists(m_home / ".cargo/registry/cache"));
    EXPECT_EQ(ScanSessionTestAccess::clean_done(m_s), ScanSessionTestAccess::clean_total(m_s));

    // Nothing but kept items ticked: the line says so, and nothing is deleted.
    tick_everything(m_s);
    ASSERT_TRUE(m_s.start_clean());
    finish(m_s);
    EXPECT_EQ(m_s.status_message(), "2 items were not deleted: they are kept");
    EXPECT_TRUE(fs::exists(m_home / ".gradle/caches/modules-2/f1"));

    // Kept items beside one the guard refuses (the Documents folder): the line counts each by why.
    const std::string documents = m_home / "Documents";
    fs::create_directories(documents);
    ScanSessionTestAccess::edit_model(
        m_s, [&documents](std::vector<CatState>& cats, std::vector<Item>&) {
            CatState* pip = model::find(cats, "pipCache");
            std::vector<Item> items = pip->items();
            Item whole;
            whole.path = documents;
            whole.name = "Documents";
            items.push_back(whole);
            pip->set_items(std::move(items));
        });
    tick_everything(m_s);
    ASSERT_TRUE(m_s.start_clean());
    finish(m_s);
    EXPECT_EQ(m_s.status_message(),
              "2 items were not deleted: they are kept \u00b7 1 item was not deleted: it lies in "
              "a protected place");
    EXPECT_TRUE(fs::exists(m_home / ".gradle/caches/modules-2/f1"));

    // A rescan takes the kept list from the settings, which the window keeps in step.
    SettingsStore::instance().mutable_get().kept = m_s.kept_paths();
    scan();
    const std::vector<CatState> cats = m_s.categories();
    for (const Item& it : model::find(cats, "gradleCaches")->items())
        EXPECT_EQ(it.keep, it.name == "modules-2" ? KeepReason::User : KeepReason::None);
    for (const Item& it : model::find(cats, "pipCache")->items())
        EXPECT_EQ(it.keep, KeepReason::Marker);
    SettingsStore::instance().mutable_get().kept.clear();
}
