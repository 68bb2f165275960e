// The scan session without a display: the orchestration of a scan (states in order, cancelling,
// rescanning, thread starvation), keep-newest marking on real trees, and destroying a session
// mid-scan.

#include "scan_session.h"
#include "session_access.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "i18n.h"
#include "measure.h"
#include "open_gate.h"
#include "test_support.h"

using test_support::OpenGate;
using test_support::TempDir;
using test_support::write_file;
namespace fs = std::filesystem;

namespace {

void fill(const std::string& dir, int files, int bytes) {
    for (int i = 0; i < files; ++i)
        write_file(dir + "/f" + std::to_string(i), std::string(bytes, 'x'));
}

// Polls until the worker has ended and poll() has returned the session to idle.
bool finish_scan(ScanSession& s) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (s.scanning() && std::chrono::steady_clock::now() < give_up) {
        s.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !s.scanning();
}

class scan_session_test : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::use_home(m_home.path());
        I18n::instance().set_language("en");
    }
    TempDir m_home;
};

TEST_F(scan_session_test, scan_lists_measures_sorts_and_marks_the_newest) {
    fill(m_home / ".cache/pip/http", 3, 5000);
    for (const char* v : {"30.0.3", "33.0.1", "9.0.0"})
        fill(m_home / (".rustup/toolchains/" + std::string(v)), 1, 100);
    fill(m_home / ".rustup/toolchains/9.0.0/big", 20, 8192);  // the oldest is the biggest
    fill(m_home / "web/shop/node_modules/pkg", 4, 3000);
    fill(m_home / "web/blog/node_modules/pkg", 1, 10);

    ScanSession app;
    app.start_scan();
    EXPECT_TRUE(app.scanning());
    ASSERT_TRUE(finish_scan(app));

    const std::vector<CatState> cats = app.categories();
    ASSERT_EQ(cats.size(), 11u);  // pip, rustup and the nine project categories
    for (const CatState& c : cats) {
        EXPECT_TRUE(c.did_scan) << c.def.id;
        EXPECT_FALSE(c.scanning) << c.def.id;
    }
    const CatState& rust = cats[1];
    ASSERT_EQ(rust.def.id, "rustupToolchains");
    ASSERT_EQ(rust.items().size(), 3u);
    EXPECT_EQ(rust.items()[0].name, "9.0.0");  // largest first
    for (const Item& it : rust.items()) {
        EXPECT_TRUE(it.size_known);
        EXPECT_GT(it.size, 0);
        EXPECT_FALSE(it.selected);
        EXPECT_GT(it.modified, 0);
        const bool newest = it.name == "33.0.1";
        EXPECT_EQ(it.keep == KeepReason::Newest, newest) << it.name;
        EXPECT_EQ(it.safety, newest ? SafetyLevel::Risky : SafetyLevel::Caution) << it.name;
    }
    const CatState& nm = cats[2];
    ASSERT_EQ(nm.def.id, "nodeModules");
    ASSERT_EQ(nm.items().size(), 2u);
    EXPECT_EQ(nm.items()[0].name, "shop/node_modules");
    EXPECT_GE(nm.items()[0].size, nm.items()[1].size);
    EXPECT_EQ(cats[0].items().size(), 1u);  // the pip cache as one item
}

TEST_F(scan_session_test, keep_newest_picks_the_first_of_equal_names_and_a_single_item) {
    struct Case {
        std::vector<std::string> dirs;
        std::string kept;
    };
    const Case cases[] = {{{"sdk7"}, "sdk7"}, {{"1.9", "1.10", "1.2"}, "1.10"}};
    for (const Case& c : cases) {
        TempDir home;
        setenv("HOME", home.path().c_str(), 1);
        for (const std::string& d : c.dirs)
            fs::create_directories(home / (".rustup/toolchains/" + d));
        ScanSession app;
        app.start_scan();
        ASSERT_TRUE(finish_scan(app));
        const std::vector<CatState> cats = app.categories();
        int kept = 0;
        for (const Item& it : cats[0].items()) {
            if (it.keep == KeepReason::Newest) {
                ++kept;
                EXPECT_EQ(it.name, c.kept);
            }
        }
        EXPECT_EQ(kept, 1);
    }
}

// The states of the categories always read done..., at most one scanning, then waiting...
void expect_ordered_states(const std::vector<CatState>& cats) {
    size_t i = 0;
    while (i < cats.size() && cats[i].did_scan && !cats[i].scanning)
        ++i;
    if (i < cats.size() && cats[i].scanning && !cats[i].did_scan) ++i;
    for (; i < cats.size(); ++i) {
        EXPECT_FALSE(cats[i].scanning || cats[i].did_scan) << "category " << i << " out of order";
    }
}

void make_many_categories(const TempDir& home) {
    const char* dirs[] = {".cache/pip",      ".cache/yarn",      ".cache/go-build", ".cache/ccache",
                          ".cache/composer", ".gradle/caches/a", ".m2/repository/b"};
    for (const char* d : dirs) {
        for (int k = 0; k < 6; ++k)
            fill(home / (std::string(d) + "/d" + std::to_string(k)), 60, 10);
    }
}

// Every change of state the scan makes is seen, on the scanning threads under the session's
// lock: each one reads in order, and each category passes through scanning before it is done.
TEST_F(scan_session_test, categories_go_waiting_scanning_done_in_order) {
    make_many_categories(m_home);
    ScanSession app;
    std::vector<bool> saw_scanning;
    std::vector<bool> saw_done;
    size_t changes = 0;
    ScanSessionTestAccess::observe(app, [&](const std::vector<CatState>& cats) {
        ++changes;
        expect_ordered_states(cats);
        saw_scanning.resize(cats.size());
        saw_done.resize(cats.size());
        for (size_t i = 0; i < cats.size(); ++i) {
            if (cats[i].scanning) {
                EXPECT_FALSE(saw_done[i]) << "category " << i << " scanning again after done";
                saw_scanning[i] = true;
            }
            if (cats[i].did_scan) {
                EXPECT_TRUE(saw_scanning[i]) << "category " << i << " done without scanning";
                saw_done[i] = true;
            }
        }
    });
    app.start_scan();
    ASSERT_TRUE(finish_scan(app));
    const std::vector<CatState> cats = app.categories();
    ASSERT_FALSE(cats.empty());
    EXPECT_GT(changes, cats.size());
    for (size_t i = 0; i < cats.size(); ++i) {
        EXPECT_TRUE(cats[i].did_scan) << "category " << i;
        EXPECT_TRUE(i < saw_scanning.size() && saw_scanning[i]) << "category " << i;
    }
}

TEST_F(scan_session_test,
       cancelling_mid_scan_publishes_the_current_category_and_leaves_it_and_the_rest_not_scanned) {
    make_many_categories(m_home);
    for (int attempt = 0; attempt < 5; ++attempt) {
        ScanSession app;
        app.start_scan();
        int caught = -1;
        while (caught < 0 && app.worker_running()) {
            const std::vector<CatState> cats = app.categories();
            for (size_t i = 1; i < cats.size(); ++i) {
                if (cats[i].scanning) {
                    caught = static_cast<int>(i);
                    app.cancel();  // the Cancel action sets the flag only
                    break;
                }
            }
        }
        if (caught < 0) {
            ASSERT_TRUE(finish_scan(app));
            continue;  // the scan outran the test; try again
        }
        ASSERT_TRUE(finish_scan(app));
        EXPECT_FALSE(app.scanning());
        const std::vector<CatState> cats = app.categories();
        for (int i = 0; i < static_cast<int>(cats.size()); ++i) {
            const CatState& c = cats[i];
            EXPECT_FALSE(c.scanning);
            // The one the cancel caught holds what was listed of it, yet reads not scanned.
            EXPECT_EQ(c.did_scan, i < caught) << "category " << i;
            if (i > caught) {
                EXPECT_TRUE(c.items().empty());
            }
        }
        // Unmeasured items keep -1 and sort last.
        const auto& items = cats[caught].items();
        bool seen_unmeasured = false;
        for (const Item& it : items) {
            if (!it.size_known) {
                seen_unmeasured = true;
                EXPECT_EQ(it.size, -1);
            } else {
                EXPECT_FALSE(seen_unmeasured) << "a measured item after an unmeasured one";
            }
        }
        return;
    }
    FAIL() << "never caught a category while it was being scanned";
}

// No category but `scanning` reads scanning, and no category after it has been published.
void expect_only_scanning(const std::vector<CatState>& cats, const std::string& scanning) {
    for (const CatState& c : cats) {
        EXPECT_EQ(c.scanning, c.def.id == scanning) << c.def.id;
        EXPECT_FALSE(c.did_scan) << c.def.id;
        EXPECT_TRUE(c.items().empty()) << c.def.id;
    }
}

// While the first category's one item is held in the middle of its measurement, the item of a
// later category is measured, yet nothing is published out of catalogue order. Released, every
// category is published in order, with what was measured meanwhile; cancelled instead, the first
// is published with what it has and the rest stay waiting, however far they had got.
TEST_F(scan_session_test, later_categories_are_measured_while_an_earlier_one_is_held) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled while held" : "released");
        TempDir home;
        setenv("HOME", home.path().c_str(), 1);
        const std::string held = home / ".cache/pip/http/held";
        const std::string later = home / "web/shop/node_modules/pkg";
        fill(held, 3, 5000);  // the first category's one item: the pip cache
        fill(home / ".rustup/toolchains/1.70/lib", 4, 2000);
        fill(later, 5, 3000);
        fill(home / "web/blog/node_modules/pkg", 2, 100);
        // Written back first: a delayed allocation landing between two looks would change the
        // blocks the second one counts.
        ::sync();
        const int64_t pip_bytes = scanner::measure(home / ".cache/pip", nullptr).bytes;
        const int64_t shop_bytes = scanner::measure(home / "web/shop/node_modules", nullptr).bytes;

        ScanSession app;
        {
            OpenGate first_gate(held);
            OpenGate later_gate(later);
            ASSERT_TRUE(first_gate.available() && later_gate.available())
                << "fanotify permission events need CAP_SYS_ADMIN; these tests run as root";
            app.start_scan();
            ASSERT_TRUE(first_gate.wait_held());
            ASSERT_TRUE(later_gate.wait_held())
                << "no later category was measured while the first one was held";
            {
                const std::vector<CatState> cats = app.categories();
                ASSERT_EQ(cats.front().def.id, "pipCache");
                expect_only_scanning(cats, "pipCache");
            }
            later_gate.allow();
            ASSERT_TRUE(later_gate.wait_closed());
            {
                const std::vector<CatState> cats = app.categories();
                expect_only_scanning(cats, "pipCache");
            }
            if (cancel) app.cancel();  // the Cancel action sets the flag only
            first_gate.allow();
            while (app.worker_running()) {
                const std::vector<CatState> cats = app.categories();
                expect_ordered_states(cats);
            }
            ASSERT_TRUE(finish_scan(app));
        }

        const std::vector<CatState> cats = app.categories();
        expect_ordered_states(cats);
        const CatState* pip = model::find(cats, "pipCache");
        const CatState* nm = model::find(cats, "nodeModules");
        ASSERT_TRUE(pip && nm);
        ASSERT_EQ(pip->items().size(), 1u);
        // Cancelled, its one item was cut short: the category reads not scanned.
        EXPECT_EQ(pip->did_scan, !cancel);
        EXPECT_TRUE(pip->items()[0].size_known);
        if (!cancel) {
            for (const CatState& c : cats)
                EXPECT_TRUE(c.did_scan && !c.scanning) << c.def.id;
            EXPECT_EQ(pip->items()[0].size, pip_bytes);
            ASSERT_EQ(nm->items().size(), 2u);
            EXPECT_EQ(nm->items()[0].name, "shop/node_modules");
            EXPECT_EQ(nm->items()[0].size, shop_bytes);
        } else {
            // The held folder's content was never read.
            EXPECT_GT(pip->items()[0].size, 0);
            EXPECT_LT(pip->items()[0].size, pip_bytes);
            for (const CatState& c : cats) {
                EXPECT_FALSE(c.scanning) << c.def.id;
                if (&c == pip) continue;
                EXPECT_FALSE(c.did_scan) << c.def.id;
                EXPECT_TRUE(c.items().empty()) << c.def.id;
            }
        }
    }
}

// F5 while a measurement is stuck in the kernel: the rescan cancels the scan and joins its
// worker, which must not wait out the 45 s deadline of the measurement it can no longer use.
TEST_F(scan_session_test, a_rescan_does_not_wait_for_a_measurement_stuck_in_the_kernel) {
    const std::string held = m_home / ".cache/pip/http/held";
    fill(held, 2, 100);
    ::sync();
    const int64_t pip_bytes = scanner::measure(m_home / ".cache/pip", nullptr).bytes;
    ScanSession app;
    {
        OpenGate gate(held);
        ASSERT_TRUE(gate.available())
            << "fanotify permission events need CAP_SYS_ADMIN; these tests run as root";
        app.start_scan();
        ASSERT_TRUE(gate.wait_held());
        const auto begun = std::chrono::steady_clock::now();
        app.start_scan();
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(30));
        const std::vector<CatState> cats = app.categories();
        expect_ordered_states(cats);
    }
    // Let go, the new scan measures the folder in full.
    ASSERT_TRUE(finish_scan(app));
    const std::vector<CatState> cats = app.categories();
    const CatState* pip = model::find(cats, "pipCache");
    ASSERT_TRUE(pip && pip->did_scan);
    ASSERT_EQ(pip->items().size(), 1u);
    EXPECT_EQ(pip->items()[0].size, pip_bytes);
}

TEST_F(scan_session_test, rescanning_twice_starts_afresh) {
    fill(m_home / ".cache/pip/x", 2, 100);
    ScanSession app;
    app.start_scan();
    ASSERT_TRUE(finish_scan(app));
    {
        app.toggle_item(app.category_id(0), 0);
        ScanSessionTestAccess::set_outcome(app, "1 item deleted", false, 42);
    }
    app.start_scan();
    app.start_scan();  // cancels and joins the first, then starts again
    {
        EXPECT_TRUE(app.status_message().empty());
        EXPECT_EQ(app.freed_bytes(), 0);
    }
    ASSERT_TRUE(finish_scan(app));
    const std::vector<CatState> cats = app.categories();
    ASSERT_EQ(cats[0].items().size(), 1u);
    EXPECT_FALSE(cats[0].items()[0].selected);
    EXPECT_TRUE(cats[0].did_scan);
}

TEST_F(scan_session_test, destroying_the_app_mid_scan_leaves_no_reader_of_freed_state) {
    make_many_categories(m_home);
    for (int i = 0; i < 3; ++i) {
        ScanSession app;
        app.start_scan();
    }  // destructors cancel and join; late deadline threads co-own the cancel flag
    SUCCEED();
}

TEST_F(scan_session_test, a_rescan_sees_a_folder_created_since_the_last_scan) {
    fill(m_home / ".cache/pip/x", 1, 100);
    ScanSession s;
    s.load_categories();
    s.start_scan();
    ASSERT_TRUE(finish_scan(s));
    {
        const std::vector<CatState> cats = s.categories();
        ASSERT_TRUE(model::find(cats, "pipCache"));
        EXPECT_FALSE(model::find(cats, "cargoRegistry"));
    }
    // The user installs a tool and presses Rescan: same projects root, new folder.
    fill(m_home / ".cargo/registry/index", 2, 100);
    s.start_scan();
    ASSERT_TRUE(finish_scan(s));
    const std::vector<CatState> cats = s.categories();
    const CatState* cargo = model::find(cats, "cargoRegistry");
    ASSERT_TRUE(cargo);
    EXPECT_TRUE(cargo->did_scan);
    ASSERT_EQ(cargo->items().size(), 1u);
    EXPECT_GT(cargo->items()[0].size, 0);
}

// With no thread to be had (the user's process limit reached), a scan ends as a cancelled one
// does and a deletion is reported as not started; nothing ends the process.
TEST_F(scan_session_test, no_thread_to_start_ends_the_scan_and_refuses_the_deletion) {
    IN_FRESH_PROCESS();
    fill(m_home / ".cache/pip/x", 2, 100);
    fill(m_home / ".cache/yarn/y", 2, 100);
    test_support::give_to_nobody(m_home.path());
    ASSERT_TRUE(test_support::drop_privileges());
    ScanSession s;
    s.load_categories();
    // Only the soft limit falls to 0, so that it can be raised again at the end: the leak check at
    // exit needs a thread of its own under the sanitizers.
    struct rlimit before;
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &before), 0);
    const struct rlimit none = {0, before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &none), 0);
    bool refused = false;
    try {
        std::thread([] {}).join();
    } catch (const std::system_error&) {
        refused = true;
    }
    ASSERT_TRUE(refused) << "the process limit must stop new threads for an unprivileged user";

    s.start_scan();
    EXPECT_FALSE(s.scanning());
    EXPECT_FALSE(ScanSessionTestAccess::worker_exists(s));
    EXPECT_FALSE(s.poll().ended);
    // A worker that runs but cannot start the threads behind a listing (the limit reached in
    // the middle of a scan; here the worker's body runs on this thread) leaves the category
    // waiting, not "found empty", and ends the scan as a cancel does.
    ScanSessionTestAccess::clear_cancel(s);
    ScanSessionTestAccess::run_scan(s);
    EXPECT_TRUE(s.cancelled());
    {
        const std::vector<CatState> cats = s.categories();
        ASSERT_TRUE(model::find(cats, "pipCache"));
        for (const CatState& c : cats) {
            EXPECT_FALSE(c.scanning) << c.def.id;
            EXPECT_FALSE(c.did_scan) << c.def.id;  // still waiting, as after a cancel
        }
    }
    ScanSessionTestAccess::edit_model(s, [&](std::vector<CatState>& cats, std::vector<Item>&) {
        CatState* pip = model::find(cats, "pipCache");
        pip->set_items({Item{m_home / ".cache/pip/x", "x", "", 0, 200, true}});
        pip->toggle(0);
    });
    EXPECT_FALSE(s.start_clean());
    EXPECT_FALSE(s.cleaning());
    EXPECT_FALSE(ScanSessionTestAccess::worker_exists(s));
    EXPECT_EQ(s.status_message(), "The deletion could not be started.");
    EXPECT_TRUE(std::filesystem::exists(m_home / ".cache/pip/x"));
    EXPECT_EQ(::setrlimit(RLIMIT_NPROC, &before), 0);
}

// A deletion confirmed while a scan runs waits for it and starts the moment it ends, with the
// ticks the confirmation counted; meanwhile no second one can be asked for.
TEST_F(scan_session_test, a_deletion_requested_during_a_scan_starts_when_the_scan_ends) {
    fill(m_home / ".cache/pip/http", 2, 100);
    ScanSession s;
    s.load_categories();
    s.start_scan();
    ASSERT_TRUE(finish_scan(s));
    {
        ScanSessionTestAccess::edit_model(s, [&](std::vector<CatState>& cats, std::vector<Item>&) {
            CatState* pip = model::find(cats, "pipCache");
            ASSERT_TRUE(pip && pip->items().size() == 1u);
            pip->toggle(0);
        });
    }
    // A scan that runs until the test lets it end.
    ScanSessionTestAccess::set_scanning(s, true);
    std::atomic<bool> release{false};
    ScanSessionTestAccess::start_worker(s, [&release] {
        while (!release.load())
            std::this_thread::yield();
    });
    EXPECT_TRUE(s.request_clean());
    EXPECT_TRUE(s.clean_queued());
    EXPECT_TRUE(s.deletion_busy());
    EXPECT_FALSE(s.cleaning());
    EXPECT_FALSE(s.request_clean());
    EXPECT_FALSE(s.poll().ended);
    EXPECT_TRUE(fs::exists(m_home / ".cache/pip/http/f0"));

    release.store(true);
    const ScanSession::Finished scan_end = [&] {
        for (;;) {
            const ScanSession::Finished f = s.poll();
            if (f.ended) return f;
            std::this_thread::yield();
        }
    }();
    EXPECT_TRUE(scan_end.ended);
    EXPECT_FALSE(s.clean_queued());
    EXPECT_TRUE(s.cleaning());  // started by the same poll that ended the scan
    EXPECT_FALSE(s.request_clean());
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (s.cleaning() && std::chrono::steady_clock::now() < give_up) {
        s.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(s.deletion_busy());
    EXPECT_FALSE(fs::exists(m_home / ".cache/pip"));
    const std::vector<CatState> cats = s.categories();
    EXPECT_TRUE(model::find(cats, "pipCache")->items().empty());
    EXPECT_FALSE(s.status_is_failure());
}

// The one rule for a rescan, asked by the Rescan button (no restart) and by F5 and Control+R
// (restart): never while a deletion runs or waits; while a scan runs, only the keys restart it.
TEST(scan_session_door_test, a_rescan_may_start_by_the_one_rule) {
    struct Case {
        bool scanning, cleaning, queued;
        bool button, key;  // can_rescan(false), can_rescan(true)
    };
    const Case cases[] = {
        {false, false, false, true, true},  {true, false, false, false, true},
        {false, true, false, false, false}, {true, false, true, false, false},
        {false, false, true, false, false},
    };
    for (const Case& c : cases) {
        ScanSession s;
        ScanSessionTestAccess::set_scanning(s, c.scanning);
        ScanSessionTestAccess::set_cleaning(s, c.cleaning);
        ScanSessionTestAccess::set_clean_queued(s, c.queued);
        EXPECT_EQ(s.can_rescan(false), c.button) << c.scanning << c.cleaning << c.queued;
        EXPECT_EQ(s.can_rescan(true), c.key) << c.scanning << c.cleaning << c.queued;
        ScanSessionTestAccess::set_scanning(s, false);
        ScanSessionTestAccess::set_cleaning(s, false);
        ScanSessionTestAccess::set_clean_queued(s, false);
    }
}

// Cancel only sets the flag: the worker goes on until it looks, and the poll joins it then.
TEST(scan_session_door_test, cancel_sets_the_flag_and_leaves_the_worker_to_the_poll) {
    ScanSession s;
    std::atomic<bool> looked{false};
    ScanSessionTestAccess::set_scanning(s, true);
    ASSERT_TRUE(ScanSessionTestAccess::start_worker(s, [&] {
        while (!s.cancelled())
            std::this_thread::yield();
        looked.store(true);
    }));
    s.cancel();
    EXPECT_TRUE(s.cancelled());
    EXPECT_TRUE(s.scanning());  // until the poll joins the worker
    while (s.worker_running())
        std::this_thread::yield();
    EXPECT_TRUE(looked.load());
    EXPECT_TRUE(s.poll().ended);
    EXPECT_FALSE(s.scanning());
    EXPECT_FALSE(ScanSessionTestAccess::worker_exists(s));
}

// The lookups and the ticks work on what the model holds now, by category id or position, and
// answer empty or do nothing for an entry it no longer has.
TEST(scan_session_door_test, lookups_and_ticks_follow_the_model) {
    ScanSession s;
    CategoryDef a_def;
    a_def.id = "a";
    a_def.path = "/h/a";
    a_def.safety = SafetyLevel::Safe;
    CatState a(a_def);
    a.set_items({Item{"/h/a/1", "1", "", 0, 10, true}, Item{"/h/a/2", "2", "", 0, 20, true}});
    CategoryDef b_def;
    b_def.id = "b";
    b_def.path = "/h/b";
    s.replace_model({std::move(a), CatState(b_def)}, {Item{"/h/m", "m", "why", 0, 5, true}});

    EXPECT_EQ(s.category_id(1), "b");
    EXPECT_EQ(s.category_path(0), "/h/a");
    EXPECT_EQ(s.item_path("a", 1), "/h/a/2");
    EXPECT_EQ(s.manual_path(0), "/h/m");
    for (const int64_t gone : {-1, 2}) {
        EXPECT_EQ(s.category_id(gone), "");
        EXPECT_EQ(s.category_path(gone), "");
        EXPECT_EQ(s.item_path("a", gone), "");
        EXPECT_EQ(s.manual_path(gone), "");
    }
    EXPECT_EQ(s.item_path("gone", 0), "");

    EXPECT_TRUE(s.toggle_item("a", 1));
    EXPECT_FALSE(s.toggle_item("a", 5));
    EXPECT_FALSE(s.toggle_item("gone", 0));
    EXPECT_EQ(s.ticked().count, 1);
    EXPECT_EQ(s.ticked().size, 20);
    s.tick_category("a", false);
    EXPECT_EQ(s.ticked().count, 2);
    EXPECT_EQ(s.ticked().size, 30);
    s.tick_category("gone", true);
    EXPECT_EQ(s.ticked().count, 2);
    s.tick_category("a", true);
    EXPECT_EQ(s.ticked().count, 0);
    EXPECT_TRUE(s.take_dirty());
    EXPECT_FALSE(s.take_dirty());
}

}  // namespace
