// Progress a user can see: a deletion counted by items on the worker, without the lock, read by
// the paint while it runs; and the scan's categories done out of those present, in the toolbar
// and the Overview row, in the language's own number marks.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "i18n.h"
#include "open_gate.h"
#include "render_support.h"
#include "scan_session.h"
#include "session_access.h"
#include "shell_ops.h"
#include "test_support.h"

using render_support::near;
using render_support::Rendered;
using render_support::rgb_of;
using test_support::OpenGate;
using test_support::TempDir;
using test_support::write_file;
namespace fs = std::filesystem;

namespace {

using render_support::category;

class progress_test : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("HOME", m_home.path().c_str(), 1);
        I18n::instance().set_language("en");
    }
    void TearDown() override { I18n::instance().set_language("en"); }
    // One home for the whole program: the deletion guard learns it once.
    static inline TempDir m_home;
};

TEST_F(progress_test, delete_permanently_reports_every_path_on_the_deleting_thread) {
    const std::string dir = m_home / "reports";
    write_file(dir + "/a/f", "x");
    write_file(dir + "/b/f", "x");
    write_file(dir + "/file", "x");
    // The third fails part-way (a file is no folder to look into); it is reported all the same.
    const std::vector<std::string> paths = {dir + "/a", dir + "/b", dir + "/file/under"};
    std::vector<std::thread::id> callers;
    const shell_ops::DeleteResult r = shell_ops::delete_permanently(
        paths, [&] { callers.push_back(std::this_thread::get_id()); });
    EXPECT_EQ(r.deleted.size() + r.failed.size(), paths.size());
    EXPECT_EQ(r.failed.size(), 1u);
    ASSERT_EQ(callers.size(), paths.size());
    for (const std::thread::id& id : callers)
        EXPECT_EQ(id, std::this_thread::get_id());
    // Without a hook nothing changes.
    EXPECT_EQ(shell_ops::delete_permanently({dir + "/none"}).failed.size(), 0u);
}

TEST_F(progress_test, the_deletion_counters_only_grow_and_reach_the_total) {
    // 300 ticked items in one category, and one more the guard refuses (the home itself): the
    // total counts every tick, and the refused one is done as soon as it is judged.
    const std::string root = m_home / ".cache/many";
    CategoryDef def;
    def.id = "many";
    CatState c(def);
    std::vector<Item> items;
    for (int i = 0; i < 300; ++i) {
        const std::string p = root + "/d" + std::to_string(i);
        for (int k = 0; k < 5; ++k)
            write_file(p + "/f" + std::to_string(k), "x");
        Item it;
        it.path = p;
        it.size = 4096;
        it.size_known = true;
        it.selected = true;
        items.push_back(it);
    }
    Item home;
    home.path = m_home.path();
    home.selected = true;
    items.push_back(home);
    c.set_items(std::move(items));
    ScanSession s;
    ScanSessionTestAccess::add_category(s, std::move(c));
    // What an earlier deletion left is forgotten when the next one starts.
    ScanSessionTestAccess::set_clean_progress(s, 7, 9);
    // What the file systems report would vary with whatever else writes to them meanwhile.
    ScanSessionTestAccess::set_reads_free_space(s, false);

    ASSERT_TRUE(s.start_clean());
    // Read as the paint reads them, from this thread, without the lock, while the worker runs.
    int64_t last_done = 0;
    int64_t seen_total = 0;
    bool went_back = false, past_total = false, total_changed = false;
    int64_t samples = 0;
    while (s.worker_running()) {
        const int64_t done = ScanSessionTestAccess::clean_done(s);
        const int64_t total = ScanSessionTestAccess::clean_total(s);
        went_back = went_back || done < last_done;
        if (total > 0) {
            past_total = past_total || done > total;
            total_changed = total_changed || (seen_total > 0 && total != seen_total);
            seen_total = total;
        }
        last_done = done;
        ++samples;
    }
    EXPECT_GT(samples, 0);
    EXPECT_FALSE(went_back);
    EXPECT_FALSE(past_total);
    EXPECT_FALSE(total_changed);
    EXPECT_EQ(ScanSessionTestAccess::clean_total(s), 301);
    EXPECT_EQ(ScanSessionTestAccess::clean_done(s), 301);

    // While the session still counts as cleaning (the poll has not joined it yet), the footer
    // shows the whole count and a full bar.
    const ViewState v;
    const Rendered r(v, s);
    EXPECT_TRUE(r.text("Deleting 301 of 301 items…"));
    const Painter::DrawnText* line = r.text("Deleting 301 of 301 items…");
    ASSERT_TRUE(line);
    const RectF footer = r.footer;
    const int bar_y = static_cast<int>(footer.y + 60);
    const int bar_end = static_cast<int>(line->rect.x + 218);
    EXPECT_TRUE(near(r.at(bar_end, bar_y), rgb_of(kAccentFrom), 12))
        << std::hex << r.at(bar_end, bar_y);

    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (s.cleaning() && std::chrono::steady_clock::now() < give_up)
        s.poll();
    EXPECT_FALSE(fs::exists(root + "/d0"));
    EXPECT_FALSE(fs::exists(root + "/d299"));
    // Done: the footer shows what was freed, and no bar.
    const Rendered after(v, s);
    EXPECT_TRUE(after.text("1.17 MB freed"));
    EXPECT_FALSE(after.text("Deleting 301 of 301 items…"));
}

// One item whose deletion takes long (held here at the opening of its folder): the window is
// asked to repaint as soon as the count is known, so the footer says "0 of 1" rather than
// keeping the "0 of 0" of the moment the deletion started until the item is done.
TEST_F(progress_test, the_footer_learns_the_count_before_the_first_item_is_done) {
    const std::string item = m_home / ".cache/slow/one";
    write_file(item + "/inner/f", "x");
    CategoryDef def;
    def.id = "slow";
    CatState c(def);
    Item it;
    it.path = item;
    it.size = 8192;
    it.size_known = true;
    it.selected = true;
    c.set_items({it});
    ScanSession s;
    ScanSessionTestAccess::add_category(s, std::move(c));
    ScanSessionTestAccess::set_reads_free_space(s, false);
    {
        OpenGate gate(item + "/inner");
        ASSERT_TRUE(gate.available()) << "fanotify permission events need CAP_SYS_ADMIN";
        s.take_dirty();
        ASSERT_TRUE(s.start_clean());
        ASSERT_TRUE(gate.wait_held());
        EXPECT_EQ(ScanSessionTestAccess::clean_total(s), 1);
        EXPECT_EQ(ScanSessionTestAccess::clean_done(s), 0);
        EXPECT_TRUE(s.take_dirty());
        const Rendered r(ViewState{}, s);
        EXPECT_TRUE(r.text("Deleting 0 of 1 item\u2026"));
        gate.allow();
        ASSERT_TRUE(gate.wait_closed());
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (s.cleaning() && std::chrono::steady_clock::now() < give_up)
        s.poll();
    EXPECT_FALSE(fs::exists(item));
}

TEST_F(progress_test, the_footer_counts_items_in_the_language_s_marks) {
    ScanSession s;
    ScanSessionTestAccess::set_cleaning(s, true);
    ScanSessionTestAccess::set_clean_progress(s, 120, 3000);
    const ViewState v;
    const struct {
        const char* lang;
        const char* text;
    } cases[] = {
        {"en", "Deleting 120 of 3,000 items…"},
        {"de", "120 von 3.000 Elementen werden gelöscht …"},
    };
    for (const auto& c : cases) {
        I18n::instance().set_language(c.lang);
        const Rendered r(v, s);
        EXPECT_TRUE(r.text(c.text)) << c.lang;
    }
    // The bar is filled to 4 % of its width and no further.
    I18n::instance().set_language("en");
    const Rendered r(v, s);
    const Painter::DrawnText* line = r.text("Deleting 120 of 3,000 items…");
    ASSERT_TRUE(line);
    const int bar_y = static_cast<int>(r.footer.y + 60);
    const int x = static_cast<int>(line->rect.x);
    EXPECT_TRUE(near(r.at(x + 3, bar_y), rgb_of(kAccentFrom), 12))
        << std::hex << r.at(x + 3, bar_y);
    EXPECT_FALSE(near(r.at(x + 30, bar_y), rgb_of(kAccentFrom), 60));
}

TEST_F(progress_test, the_scan_shows_its_categories_done_in_the_toolbar_and_the_overview_row) {
    ScanSession s;
    ScanSessionTestAccess::add_category(s,
                                        category("a", GroupKind::Logs, nullptr, {1 << 20}, true));
    ScanSessionTestAccess::add_category(s,
                                        category("b", GroupKind::Logs, nullptr, {512 << 10}, true));
    ScanSessionTestAccess::add_category(s, category("c", GroupKind::Logs, nullptr, {}, false));
    ScanSessionTestAccess::add_category(s, category("d", GroupKind::Logs, nullptr, {}, false));
    const ViewState v;
    const Rendered idle(v, s);
    ScanSessionTestAccess::set_scanning(s, true);
    const Rendered scanning(v, s);
    EXPECT_TRUE(scanning.text("scanning 2 of 4 · 1.5 MB so far"));
    EXPECT_FALSE(idle.text("scanning 2 of 4 · 1.5 MB so far"));
    // The bar under the product name: half filled while scanning, absent otherwise.
    const Painter::DrawnText* name = scanning.text("Dustwren");
    ASSERT_TRUE(name);
    const int y = 38;
    const int start = static_cast<int>(name->rect.x) + 4;
    const int end = static_cast<int>(name->rect.x + name->rect.w) - 4;
    EXPECT_TRUE(near(scanning.at(start, y), rgb_of(kAccentFrom), 12))
        << std::hex << scanning.at(start, y);
    EXPECT_FALSE(near(scanning.at(end, y), rgb_of(kAccentFrom), 60));
    EXPECT_EQ(idle.at(start, y), rgb_of(Palette::light().bar));
    EXPECT_EQ(idle.at(end, y), rgb_of(Palette::light().bar));

    // Right to left, the bar follows the name to the right edge and fills from there.
    I18n::instance().set_language("ar");
    const Rendered rtl(v, s, 1100, 720, true);
    const Painter::DrawnText* rname = rtl.text("Dustwren");
    ASSERT_TRUE(rname);
    const int rstart = static_cast<int>(rname->rect.x + rname->rect.w) - 4;
    EXPECT_TRUE(near(rtl.at(rstart, y), rgb_of(kAccentFrom), 12)) << std::hex << rtl.at(rstart, y);
}

}  // namespace
