// The application object without a display: scan orchestration, keep-newest marking, the
// groups, totals and selection, and the dialog that follows a deletion with failures.

#include "app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "i18n.h"
#include "test_support.h"

using test_support::TempDir;
using test_support::write_file;
namespace fs = std::filesystem;

namespace {

void fill(const std::string& dir, int files, int bytes) {
    for (int i = 0; i < files; ++i)
        write_file(dir + "/f" + std::to_string(i), std::string(bytes, 'x'));
}

// Polls until the worker has ended and on_poll has returned the App to idle.
bool finish_scan(App& app) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.m_scanning && std::chrono::steady_clock::now() < give_up) {
        app.on_poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !app.m_scanning;
}

class app_test : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "ANDROID_HOME",
                              "ANDROID_SDK_ROOT", "SNAP_REAL_HOME"}) {
            unsetenv(v);
        }
        setenv("HOME", m_home.path().c_str(), 1);
        catalog::set_projects_root("");
        I18n::instance().set_language("en");
    }
    TempDir m_home;
};

TEST_F(app_test, scan_lists_measures_sorts_and_marks_the_newest) {
    fill(m_home / ".cache/pip/http", 3, 5000);
    for (const char* v : {"30.0.3", "33.0.1", "9.0.0"})
        fill(m_home / (".rustup/toolchains/" + std::string(v)), 1, 100);
    fill(m_home / ".rustup/toolchains/9.0.0/big", 20, 8192);  // the oldest is the biggest
    fill(m_home / "web/shop/node_modules/pkg", 4, 3000);
    fill(m_home / "web/blog/node_modules/pkg", 1, 10);

    App app;
    app.start_scan();
    EXPECT_TRUE(app.m_scanning);
    ASSERT_TRUE(finish_scan(app));

    std::lock_guard<std::mutex> lock(app.m_mutex);
    ASSERT_EQ(app.m_cats.size(), 7u);  // pip, rustup and the five project categories
    for (const CatState& c : app.m_cats) {
        EXPECT_TRUE(c.did_scan) << c.def.id;
        EXPECT_FALSE(c.scanning) << c.def.id;
    }
    const CatState& rust = app.m_cats[1];
    ASSERT_EQ(rust.def.id, "rustupToolchains");
    ASSERT_EQ(rust.items.size(), 3u);
    EXPECT_EQ(rust.items[0].name, "9.0.0");  // largest first
    for (const Item& it : rust.items) {
        EXPECT_TRUE(it.size_known);
        EXPECT_GT(it.size, 0);
        EXPECT_FALSE(it.selected);
        EXPECT_GT(it.modified, 0);
        const bool newest = it.name == "33.0.1";
        EXPECT_EQ(it.keep_hint, newest) << it.name;
        EXPECT_EQ(it.safety, newest ? SafetyLevel::Risky : SafetyLevel::Caution) << it.name;
    }
    const CatState& nm = app.m_cats[2];
    ASSERT_EQ(nm.def.id, "nodeModules");
    ASSERT_EQ(nm.items.size(), 2u);
    EXPECT_EQ(nm.items[0].name, "shop/node_modules");
    EXPECT_GE(nm.items[0].size, nm.items[1].size);
    EXPECT_EQ(app.m_cats[0].items.size(), 1u);  // the pip cache as one item
}

TEST_F(app_test, keep_newest_picks_the_first_of_equal_names_and_a_single_item) {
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
        App app;
        app.start_scan();
        ASSERT_TRUE(finish_scan(app));
        std::lock_guard<std::mutex> lock(app.m_mutex);
        int kept = 0;
        for (const Item& it : app.m_cats[0].items) {
            if (it.keep_hint) {
                ++kept;
                EXPECT_EQ(it.name, c.kept);
            }
        }
        EXPECT_EQ(kept, 1);
    }
    // sdk7 and sdk007 are equal: the first in listing order is kept, whichever that is.
    EXPECT_FALSE(natural_less("sdk7", "sdk007"));
    EXPECT_FALSE(natural_less("sdk007", "sdk7"));
}

TEST_F(app_test, natural_order) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {
        {"9.0.0", "33.0.1", true},  {"33.0.1", "9.0.0", false},
        {"30.0.3", "33.0.1", true}, {"1.9", "1.10", true},
        {"1.10", "1.9", false},     {"sdk7", "sdk007", false},
        {"sdk007", "sdk7", false},  {"abc", "abc1", true},
        {"abc1", "abc", false},     {"Abc", "abc", true},
        {"abc", "Abc", false},      {"", "a", true},
        {"a", "", false},           {"", "", false},
        {"v2", "v10", true},        {"a00", "a0", false},
        {"a0", "a00", false},       {"é", "e", true},
        {"x10y", "x10z", true},     {"x010y", "x10z", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(natural_less(c.a, c.b), c.less) << c.a << " < " << c.b;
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

TEST_F(app_test, categories_go_waiting_scanning_done_in_order) {
    make_many_categories(m_home);
    App app;
    app.start_scan();
    bool saw_scanning = false;
    while (app.m_worker_running.load()) {
        std::lock_guard<std::mutex> lock(app.m_mutex);
        expect_ordered_states(app.m_cats);
        for (const CatState& c : app.m_cats)
            saw_scanning = saw_scanning || c.scanning;
    }
    ASSERT_TRUE(finish_scan(app));
    std::lock_guard<std::mutex> lock(app.m_mutex);
    for (const CatState& c : app.m_cats)
        EXPECT_TRUE(c.did_scan);
    EXPECT_TRUE(saw_scanning);
}

TEST_F(app_test, cancelling_mid_scan_publishes_the_current_category_and_leaves_the_rest_waiting) {
    make_many_categories(m_home);
    for (int attempt = 0; attempt < 5; ++attempt) {
        App app;
        app.start_scan();
        int caught = -1;
        while (caught < 0 && app.m_worker_running.load()) {
            std::lock_guard<std::mutex> lock(app.m_mutex);
            for (size_t i = 1; i < app.m_cats.size(); ++i) {
                if (app.m_cats[i].scanning) {
                    caught = static_cast<int>(i);
                    app.m_cancel->store(true);  // the Cancel action sets the flag only
                    break;
                }
            }
        }
        if (caught < 0) {
            ASSERT_TRUE(finish_scan(app));
            continue;  // the scan outran the test; try again
        }
        ASSERT_TRUE(finish_scan(app));
        EXPECT_FALSE(app.m_scanning);
        std::lock_guard<std::mutex> lock(app.m_mutex);
        for (int i = 0; i < static_cast<int>(app.m_cats.size()); ++i) {
            const CatState& c = app.m_cats[i];
            EXPECT_FALSE(c.scanning);
            EXPECT_EQ(c.did_scan, i <= caught) << "category " << i;
            if (i > caught) {
                EXPECT_TRUE(c.items.empty());
            }
        }
        // Unmeasured items keep -1 and sort last.
        const auto& items = app.m_cats[caught].items;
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

TEST_F(app_test, rescanning_twice_starts_afresh) {
    fill(m_home / ".cache/pip/x", 2, 100);
    App app;
    app.start_scan();
    ASSERT_TRUE(finish_scan(app));
    {
        std::lock_guard<std::mutex> lock(app.m_mutex);
        app.m_cats[0].items[0].selected = true;
        app.m_status_message = "1 item deleted";
        app.m_freed_bytes = 42;
        app.m_selection = "pipCache";
    }
    app.start_scan();
    app.start_scan();  // cancels and joins the first, then starts again
    {
        std::lock_guard<std::mutex> lock(app.m_mutex);
        EXPECT_TRUE(app.m_status_message.empty());
        EXPECT_EQ(app.m_freed_bytes, 0);
    }
    ASSERT_TRUE(finish_scan(app));
    std::lock_guard<std::mutex> lock(app.m_mutex);
    EXPECT_EQ(app.m_selection, "pipCache");  // the page stays
    ASSERT_EQ(app.m_cats[0].items.size(), 1u);
    EXPECT_FALSE(app.m_cats[0].items[0].selected);
    EXPECT_TRUE(app.m_cats[0].did_scan);
}

TEST_F(app_test, destroying_the_app_mid_scan_leaves_no_reader_of_freed_state) {
    make_many_categories(m_home);
    for (int i = 0; i < 3; ++i) {
        App app;
        app.start_scan();
    }  // destructors cancel and join; late deadline threads co-own the cancel flag
    SUCCEED();
}

CatState cat(const char* id, GroupKind g, std::vector<int64_t> sizes, bool did_scan = true) {
    CatState c;
    c.def.id = id;
    c.def.group = g;
    c.did_scan = did_scan;
    for (int64_t s : sizes) {
        Item it;
        it.path = std::string("/x/") + id + std::to_string(c.items.size());
        it.size = s;
        it.size_known = s >= 0;
        c.items.push_back(it);
    }
    return c;
}

TEST_F(app_test, visible_groups_hide_scanned_empty_categories_and_order_by_size) {
    App app;
    app.m_cats = {
        cat("a", GroupKind::Ides, {10}),      cat("b", GroupKind::Ides, {50, -1}),
        cat("c", GroupKind::Ides, {}),         // scanned and empty: hidden
        cat("d", GroupKind::Java, {}, false),  // waiting: shown
        cat("e", GroupKind::Java, {}, false),  // equal totals keep catalogue order
        cat("f", GroupKind::Python, {}),       // the whole group disappears
        cat("g", GroupKind::Logs, {0, 5}),
    };
    app.m_cats.push_back(cat("h", GroupKind::Python, {}));
    app.m_cats.back().did_scan = false;
    app.m_cats.back().scanning = true;  // a scanning category keeps its group

    const auto groups = app.visible_groups();
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].group, GroupKind::Ides);
    EXPECT_EQ(groups[0].categories, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(groups[0].size, 60);
    EXPECT_EQ(groups[1].group, GroupKind::Java);
    EXPECT_EQ(groups[1].categories, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(groups[2].group, GroupKind::Python);
    EXPECT_EQ(groups[2].categories, (std::vector<int32_t>{7}));
    EXPECT_EQ(groups[3].group, GroupKind::Logs);
    EXPECT_EQ(groups[3].size, 5);
}

TEST_F(app_test, totals_and_selection) {
    App app;
    app.m_cats = {cat("a", GroupKind::Ides, {100, 20, -1, 0}), cat("b", GroupKind::Java, {7})};
    app.m_cats[0].items[1].safety = SafetyLevel::Caution;
    app.m_cats[0].items[3].keep_hint = true;
    EXPECT_EQ(app.total_reclaimable(), 127);
    EXPECT_EQ(app.safe_reclaimable(), 107);  // counted whether or not ticked

    app.select_all_safe(app.m_cats[0]);
    EXPECT_TRUE(app.m_cats[0].items[0].selected);
    EXPECT_FALSE(app.m_cats[0].items[1].selected);  // Caution
    EXPECT_TRUE(app.m_cats[0].items[2].selected);   // size -1, but Safe
    EXPECT_FALSE(app.m_cats[0].items[3].selected);  // the kept newest
    app.m_cats[1].items[0].selected = true;
    EXPECT_EQ(app.selected_count(), 3);   // the unmeasured item counts...
    EXPECT_EQ(app.selected_size(), 107);  // ...but adds no bytes

    app.m_cats[0].items[1].selected = true;
    app.select_none(app.m_cats[0]);
    EXPECT_EQ(app.selected_count(), 1);

    CatState risky = cat("r", GroupKind::Logs, {5});
    risky.items[0].safety = SafetyLevel::Risky;
    app.select_all_safe(risky);
    EXPECT_FALSE(risky.items[0].selected);
}

TEST_F(app_test, current_category_follows_the_selection) {
    App app;
    app.m_cats = {cat("a", GroupKind::Ides, {}), cat("b", GroupKind::Ides, {})};
    EXPECT_EQ(app.current_category(), nullptr);
    app.m_selection = "__manual__";
    EXPECT_EQ(app.current_category(), nullptr);
    app.m_selection = "b";
    EXPECT_EQ(app.current_category(), &app.m_cats[1]);
    app.m_selection = "gone";
    EXPECT_EQ(app.current_category(), nullptr);
    const App& view = app;
    EXPECT_EQ(view.current_category(), nullptr);
}

TEST_F(app_test, a_finished_deletion_with_failures_opens_the_dialog_once) {
    App app;
    {
        std::lock_guard<std::mutex> lock(app.m_mutex);
        app.m_failed_paths = {"/x/a", "/x/b"};
        app.m_failed_dialog_pending = true;
    }
    app.m_cleaning = true;
    app.m_worker_running = true;
    app.m_worker = std::thread([&app] { app.m_worker_running = false; });
    while (app.m_worker_running.load())
        std::this_thread::yield();
    app.on_poll();

    EXPECT_FALSE(app.m_cleaning);
    EXPECT_FALSE(app.m_worker.joinable());
    EXPECT_EQ(app.m_overlay, App::Overlay::Dialog);
    EXPECT_EQ(app.m_dialog_title, "Could not delete everything");
    EXPECT_EQ(app.m_dialog_message.rfind("2 item(s) could not be deleted here.\n", 0), 0u);
    ASSERT_EQ(app.m_dialog_buttons.size(), 2u);
    EXPECT_EQ(app.m_dialog_buttons[0].id, 3);
    EXPECT_EQ(app.m_dialog_buttons[0].label, "Show the list");
    EXPECT_FALSE(app.m_dialog_buttons[0].cancel);
    EXPECT_EQ(app.m_dialog_buttons[1].id, 0);
    EXPECT_TRUE(app.m_dialog_buttons[1].cancel);
    EXPECT_FALSE(app.m_failed_dialog_pending);
    EXPECT_EQ(app.m_failed_paths.size(), 2u);  // kept for the remove-by-hand list

    // A deletion without failures opens nothing.
    App quiet;
    quiet.m_worker_running = true;
    quiet.m_worker = std::thread([&quiet] { quiet.m_worker_running = false; });
    while (quiet.m_worker_running.load())
        std::this_thread::yield();
    quiet.on_poll();
    EXPECT_EQ(quiet.m_overlay, App::Overlay::None);
}

}  // namespace
