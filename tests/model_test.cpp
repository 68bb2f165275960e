// The model on plain values: natural order, keep-newest marking, the sidebar's groups, the
// totals and the selection.

#include "model.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// Each row checks one direction only, so an order needs two rows. Where both directions are false,
// as with sdk7 and sdk007 or a0 and a00, neither name is less and the two count as equal.
TEST(model_test, natural_order) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Runs of digits compare by value: 9 is below 33 and 1.9 below 1.10, where a comparison
    // character by character would say the opposite. Leading zeros carry no weight, so x010y
    // against x10z is decided by y and z. Capitals come before small letters. The é row expects é
    // before e although its first UTF-8 byte, 0xC3, is above 0x65, so comparing unsigned bytes
    // would fail it.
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

// Builds a category with one item per size. A negative size stands for an item not measured yet.
// Safety is left at its default, which the totals test below relies on being Safe.
CatState cat(const char* id, GroupKind g, std::vector<int64_t> sizes, bool did_scan = true) {
    CatState c;
    c.def.id = id;
    c.def.group = g;
    c.did_scan = did_scan;
    std::vector<Item> items;
    for (int64_t s : sizes) {
        Item it;
        // The number is the count of items before this one is added, so cat("a", ..., {1, 2, 3})
        // gives /x/a0, /x/a1 and /x/a2. The deletion test names its items by these paths.
        it.path = std::string("/x/") + id + std::to_string(items.size());
        it.size = s;
        it.size_known = s >= 0;
        items.push_back(it);
    }
    c.set_items(std::move(items));
    return c;
}

// The expected numbers are positions in cats: a is 0 and h is 7. A category is hidden only when it
// has been scanned and holds nothing, and a group goes once all its categories are hidden.
TEST(model_test, visible_groups_hide_scanned_empty_categories_and_order_by_size) {
    std::vector<CatState> cats = {
        cat("a", GroupKind::Ides, {10}),      cat("b", GroupKind::Ides, {50, -1}),
        cat("c", GroupKind::Ides, {}),         // scanned and empty: hidden
        cat("d", GroupKind::Java, {}, false),  // waiting: shown
        cat("e", GroupKind::Java, {}, false),  // equal totals keep catalogue order
        cat("f", GroupKind::Python, {}),       // the whole group disappears
        cat("g", GroupKind::Logs, {0, 5}),
    };
    // Without this category Python would vanish, since f at position 5 is scanned and empty. The
    // group is expected before Logs although its only visible category, 7, stands after the Logs
    // category, 6.
    cats.push_back(cat("h", GroupKind::Python, {}));
    cats.back().did_scan = false;
    cats.back().scanning = true;  // a scanning category keeps its group

    const auto groups = model::visible_groups(cats);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].group, GroupKind::Ides);
    // b totals 50, as its unmeasured item adds nothing, and a totals 10, so position 1 comes
    // before 0 and the group sums to 60.
    EXPECT_EQ(groups[0].categories, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(groups[0].size, 60);
    EXPECT_EQ(groups[1].group, GroupKind::Java);
    EXPECT_EQ(groups[1].categories, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(groups[2].group, GroupKind::Python);
    EXPECT_EQ(groups[2].categories, (std::vector<int32_t>{7}));
    EXPECT_EQ(groups[3].group, GroupKind::Logs);
    EXPECT_EQ(groups[3].size, 5);
}

TEST(model_test, totals_and_selection) {
    std::vector<CatState> cats = {cat("a", GroupKind::Ides, {100, 20, -1, 0}),
                                  cat("b", GroupKind::Java, {7})};
    {
        std::vector<Item> items = cats[0].items();
        items[1].safety = SafetyLevel::Caution;
        items[3].keep = KeepReason::Newest;
        cats[0].set_items(std::move(items));
    }
    EXPECT_EQ(model::total_reclaimable(cats), 127);
    EXPECT_EQ(model::safe_reclaimable(cats), 107);  // counted whether or not ticked

    cats[0].select_all_safe();
    EXPECT_TRUE(cats[0].items()[0].selected);
    EXPECT_FALSE(cats[0].items()[1].selected);  // Caution
    EXPECT_TRUE(cats[0].items()[2].selected);   // size -1, but Safe
    EXPECT_FALSE(cats[0].items()[3].selected);  // the kept newest
    EXPECT_TRUE(cats[1].toggle(0));
    EXPECT_EQ(model::selected_count(cats), 3);   // the unmeasured item counts...
    EXPECT_EQ(model::selected_size(cats), 107);  // ...but adds no bytes

    // An index from an older paint that no longer exists changes nothing.
    EXPECT_FALSE(cats[1].toggle(1));
    EXPECT_FALSE(cats[1].toggle(-1));
    EXPECT_EQ(model::selected_count(cats), 3);

    EXPECT_TRUE(cats[0].toggle(1));
    cats[0].select_none();
    EXPECT_EQ(model::selected_count(cats), 1);

    CatState risky = cat("r", GroupKind::Logs, {5});
    std::vector<Item> items = risky.items();
    items[0].safety = SafetyLevel::Risky;
    risky.set_items(std::move(items));
    risky.select_all_safe();
    EXPECT_FALSE(risky.items()[0].selected);
}

TEST(model_test, keep_newest_marks_the_greatest_name_and_the_first_of_equals) {
    struct Case {
        std::vector<std::string> names;
        size_t kept;
    };
    const Case cases[] = {
        {{"30.0.3", "33.0.1", "9.0.0"}, 1},
        {{"sdk7"}, 0},
        {{"sdk7", "sdk007"}, 0},  // equal under the natural order: the first in listing order
        {{"sdk007", "sdk7"}, 0},
    };
    CategoryDef def;
    def.safety = SafetyLevel::Caution;
    def.keep_newest = true;
    for (const Case& c : cases) {
        std::vector<ScannedInfo> infos;
        for (const std::string& n : c.names)
            infos.push_back({"/sdk/" + n, n, "/sdk/" + n, 1});
        const std::vector<Item> items = model::items_from(infos, def);
        ASSERT_EQ(items.size(), c.names.size());
        for (size_t k = 0; k < items.size(); ++k) {
            EXPECT_EQ(items[k].keep == KeepReason::Newest, k == c.kept) << c.names[k];
            EXPECT_EQ(items[k].safety, k == c.kept ? SafetyLevel::Risky : SafetyLevel::Caution);
            EXPECT_EQ(items[k].size, -1);
            EXPECT_FALSE(items[k].selected);
        }
    }
    // Where other flavours sit beside the releases (pyenv), the newest release is kept; among
    // flavours alone the natural order still decides.
    def.releases_first = true;
    const Case flavours[] = {
        {{"3.11.7", "pypy3.10-7.3.12", "3.13.1", "miniconda3-latest"}, 2},
        {{"pypy3.9-7.3.9", "pypy3.10-7.3.12"}, 1},
        {{"graalpy-23.1.0", "3.8.18"}, 1},
    };
    for (const Case& c : flavours) {
        std::vector<ScannedInfo> infos;
        for (const std::string& n : c.names)
            infos.push_back({"/v/" + n, n, "/v/" + n, 1});
        const std::vector<Item> items = model::items_from(infos, def);
        for (size_t k = 0; k < items.size(); ++k)
            EXPECT_EQ(items[k].keep == KeepReason::Newest, k == c.kept) << c.names[k];
    }
    def.keep_newest = false;
    for (const Item& it : model::items_from({{"/a/1", "1", "", 0}, {"/a/2", "2", "", 0}}, def))
        EXPECT_EQ(it.keep, KeepReason::None);
}

// The sums a paint reads are kept as the items change; after any sequence of changes they equal
// a fresh walk over the items.
TEST(model_test, the_kept_sums_match_the_items_after_every_change) {
    std::vector<Item> items;
    for (int i = 0; i < 40; ++i) {
        Item it;
        it.path = "/x/" + std::to_string(i);
        it.size = i % 5 == 0 ? -1 : i % 7 == 0 ? 0 : 1000 * i;
        it.safety = static_cast<SafetyLevel>(i % 3);
        it.keep = i == 9 ? KeepReason::Newest : KeepReason::None;
        it.selected = i % 4 == 0;
        items.push_back(it);
    }
    CatState c;
    c.set_items(items);
    const auto check = [&](const char* after) {
        int64_t total = 0, safe = 0, sel_size = 0;
        int32_t sel = 0;
        for (const Item& it : c.items()) {
            const int64_t b = it.size > 0 ? it.size : 0;
            total += b;
            if (it.safety == SafetyLevel::Safe) safe += b;
            if (it.selected) {
                ++sel;
                sel_size += b;
            }
        }
        EXPECT_EQ(c.total_size(), total) << after;
        EXPECT_EQ(c.safe_size(), safe) << after;
        EXPECT_EQ(c.selected_count(), sel) << after;
        EXPECT_EQ(c.selected_size(), sel_size) << after;
    };
    check("set_items");
    for (int i = 0; i < 100; ++i)
        c.toggle((i * 7) % 45 - 2);  // some indices out of range
    check("toggles");
    c.select_all_safe();
    check("select_all_safe");
    c.select_none();
    c.select_stale(1000, 0);
    check("select_stale");
    c.remove_paths({"/x/3", "/x/4", "/x/10", "/elsewhere"});
    check("remove_paths");
    c.select_none();
    check("select_none");
    c.toggle(0);
    CatState copy = c;
    check("copy");
    EXPECT_EQ(copy.selected_count(), c.selected_count());
}

// A project is stale once it has been idle for longer than the chosen days; one without a known
// activity never is, and a time from the future is not idle at all.
TEST(model_test, is_stale_judges_by_the_projects_last_activity) {
    constexpr int64_t kDay = 86400;
    constexpr int64_t kNow = 1'800'000'000;
    struct Case {
        int64_t active;
        int days;
        bool stale;
    };
    const Case cases[] = {
        {0, 90, false},                    // activity not known
        {-5, 90, false},                   // not a time
        {kNow, 90, false},                 // active now
        {kNow - 90 * kDay, 90, false},     // idle exactly the period: not yet
        {kNow - 90 * kDay - 1, 90, true},  // a second more
        {kNow - 2 * kDay, 30, false},      // two days ago
        {kNow - 400 * kDay, 365, true},    // over a year ago
        {kNow - 200 * kDay, 365, false},   //
        {kNow - 31 * kDay, 30, true},      //
        {kNow + 10 * kDay, 30, false},     // a clock set ahead
        {INT64_MIN + 1, 30, false},        // negative: never a known activity
        {1, 30, true},                     // the epoch's first second
    };
    for (const Case& c : cases) {
        Item it;
        it.project = "/p";
        it.project_active = c.active;
        EXPECT_EQ(model::is_stale(it, kNow, c.days), c.stale) << c.active << " " << c.days;
    }
    Item outside;  // an activity without a project is no project's
    outside.project_active = 1;
    EXPECT_FALSE(model::is_stale(outside, kNow, 30));
}

// "Stale ones" ticks Safe and Caution items of idle projects; never a Risky or kept one, never
// one whose project is recent or unknown, and what was ticked stays ticked.
TEST(model_test, select_stale_ticks_the_idle_projects_safe_and_caution_items) {
    constexpr int64_t kDay = 86400;
    constexpr int64_t kNow = 1'800'000'000;
    struct Row {
        const char* name;
        SafetyLevel safety;
        KeepReason keep;
        int64_t active;
        bool was_ticked;
        bool ticked;  // after select_stale(kNow, 90)
    };
    const Row rows[] = {
        {"old safe", SafetyLevel::Safe, KeepReason::None, kNow - 400 * kDay, false, true},
        {"old caution", SafetyLevel::Caution, KeepReason::None, kNow - 100 * kDay, false, true},
        {"old risky", SafetyLevel::Risky, KeepReason::None, kNow - 400 * kDay, false, false},
        {"old pinned", SafetyLevel::Caution, KeepReason::Pinned, kNow - 400 * kDay, false, false},
        {"old in use", SafetyLevel::Caution, KeepReason::InUse, kNow - 400 * kDay, false, false},
        {"old kept", SafetyLevel::Safe, KeepReason::User, kNow - 400 * kDay, false, false},
        {"old newest", SafetyLevel::Risky, KeepReason::Newest, kNow - 400 * kDay, false, false},
        {"recent safe", SafetyLevel::Safe, KeepReason::None, kNow - 2 * kDay, false, false},
        {"unknown", SafetyLevel::Safe, KeepReason::None, 0, false, false},
        {"recent, ticked", SafetyLevel::Safe, KeepReason::None, kNow - 2 * kDay, true, true},
    };
    std::vector<Item> items;
    for (const Row& r : rows) {
        Item it;
        it.path = std::string("/p/") + r.name;
        it.name = r.name;
        it.size = 10;
        it.size_known = true;
        it.safety = r.safety;
        it.keep = r.keep;
        it.project = r.active > 0 ? "/p" : "";
        it.project_active = r.active;
        it.selected = r.was_ticked;
        items.push_back(it);
    }
    CatState c;
    c.set_items(items);
    c.select_stale(kNow, 90);
    for (size_t k = 0; k < std::size(rows); ++k)
        EXPECT_EQ(c.items()[k].selected, rows[k].ticked) << rows[k].name;
    EXPECT_EQ(c.selected_count(), 3);
    EXPECT_EQ(c.selected_size(), 30);

    // With a year as the period, only the projects idle for over a year are stale.
    c.select_none();
    c.select_stale(kNow, 365);
    for (size_t k = 0; k < std::size(rows); ++k)
        EXPECT_EQ(c.items()[k].selected, k == 0) << rows[k].name;

    // The header's figure counts every stale project's measured bytes, kept ones too.
    EXPECT_EQ(model::stale_size(c, kNow, 90), 70);
    EXPECT_EQ(model::stale_size(c, kNow, 365), 60);
    std::vector<Item> unmeasured = c.items();
    unmeasured[0].size = -1;
    c.set_items(std::move(unmeasured));
    EXPECT_EQ(model::stale_size(c, kNow, 365), 50);
}

// One set of paths is applied to all categories. A path that matches nothing is ignored, and a
// category that loses its last item stays in the list.
TEST(model_test, deletion_removes_paths_from_every_category_and_keeps_the_order) {
    std::vector<CatState> cats = {cat("a", GroupKind::Ides, {1, 2, 3}),
                                  cat("b", GroupKind::Java, {4})};
    model::apply_deletion(cats, {"/x/a1", "/x/b0", "/nowhere"});
    ASSERT_EQ(cats[0].items().size(), 2u);
    EXPECT_EQ(cats[0].items()[0].path, "/x/a0");
    EXPECT_EQ(cats[0].items()[1].path, "/x/a2");
    EXPECT_TRUE(cats[1].items().empty());
}

// Log folders inside the version folders of another category, a Caution extension holding a Safe
// dependency folder, and a chain of three. Listed in an order where the inner categories come
// both before and after the outer ones.
struct Nested {
    std::vector<CatState> cats;
    Nested() {
        const auto make = [](const char* id, GroupKind g, SafetyLevel safety,
                             std::vector<std::pair<const char*, int64_t>> items) {
            CatState c;
            c.def.id = id;
            c.def.group = g;
            c.did_scan = true;
            std::vector<Item> list;
            for (const auto& [path, size] : items) {
                Item it;
                it.path = path;
                it.name = path;
                it.size = size;
                it.size_known = size >= 0;
                it.safety = safety;
                list.push_back(it);
            }
            c.set_items(std::move(list));
            return c;
        };
        cats.push_back(
            make("logs", GroupKind::Logs, SafetyLevel::Safe,
                 {{"/c/JB/Idea/log", 100}, {"/c/JB/Py/log", 50}, {"/c/JB/Rider/log", 30}}));
        cats.push_back(make("caches", GroupKind::Ides, SafetyLevel::Safe,
                            {{"/c/JB/Idea", 1000}, {"/c/JB/Py/", 500}, {"/c/JB/Rider", -1}}));
        cats.push_back(make("ext", GroupKind::Ides, SafetyLevel::Caution, {{"/v/ext/a", 200}}));
        cats.push_back(
            make("nm", GroupKind::Projects, SafetyLevel::Safe, {{"/v/ext/a/node_modules", 80}}));
        cats.push_back(
            make("deep", GroupKind::Logs, SafetyLevel::Safe, {{"/c/JB/Idea/log/old", 10}}));
        model::link_nested(cats);
    }
    void tick(const std::vector<std::string>& paths) {
        for (CatState& c : cats) {
            c.select_none();
            for (size_t i = 0; i < c.items().size(); ++i) {
                for (const std::string& p : paths) {
                    if (c.items()[i].path == p) c.toggle(static_cast<int64_t>(i));
                }
            }
        }
    }
    int64_t group_size(GroupKind g) const {
        for (const VisibleGroup& vg : model::visible_groups(cats)) {
            if (vg.group == g) return vg.size;
        }
        return -1;
    }
};

TEST(model_test, an_item_inside_another_listed_item_is_counted_once_in_every_total) {
    Nested n;
    // The outer items keep the bytes; an inner one counts only where its outer one has no size
    // (Rider's log), and among the safe bytes only where no Safe outer one holds it (the
    // dependency folder inside a Caution extension).
    EXPECT_EQ(model::total_reclaimable(n.cats), 1000 + 500 + 30 + 200);
    EXPECT_EQ(model::safe_reclaimable(n.cats), 1000 + 500 + 30 + 80);
    EXPECT_EQ(n.group_size(GroupKind::Ides), 1700);
    EXPECT_EQ(n.group_size(GroupKind::Logs), 30);
    EXPECT_EQ(n.group_size(GroupKind::Projects), 0);
    // Each category's own page still sums its own rows.
    EXPECT_EQ(n.cats[0].total_size(), 180);
    EXPECT_EQ(n.cats[0].counted_size(), 30);
    EXPECT_EQ(n.cats[3].total_size(), 80);
    int64_t groups = 0;
    for (const VisibleGroup& vg : model::visible_groups(n.cats))
        groups += vg.size;
    EXPECT_EQ(groups, model::total_reclaimable(n.cats));

    struct Case {
        std::vector<std::string> ticked;
        int64_t size;
        int32_t count;
    };
    const Case cases[] = {
        {{"/c/JB/Idea", "/c/JB/Idea/log"}, 1000, 2},
        {{"/c/JB/Idea/log"}, 100, 1},
        {{"/c/JB/Idea", "/c/JB/Py/log"}, 1050, 2},
        {{"/c/JB/Py/", "/c/JB/Py/log"}, 500, 2},      // a trailing slash on the outer one
        {{"/c/JB/Rider", "/c/JB/Rider/log"}, 30, 2},  // the outer one is not measured
        {{"/v/ext/a", "/v/ext/a/node_modules"}, 200, 2},
        {{"/v/ext/a/node_modules"}, 80, 1},
        {{"/c/JB/Idea/log", "/c/JB/Idea/log/old"}, 100, 2},
        {{"/c/JB/Idea", "/c/JB/Idea/log/old"}, 1000, 2},  // held two levels up
        {{"/c/JB/Idea/log/old"}, 10, 1},
        {{"/c/JB/Idea", "/c/JB/Idea/log", "/c/JB/Idea/log/old", "/c/JB/Py/", "/c/JB/Py/log",
          "/c/JB/Rider", "/c/JB/Rider/log", "/v/ext/a", "/v/ext/a/node_modules"},
         1730,
         9},
    };
    for (const Case& c : cases) {
        n.tick(c.ticked);
        EXPECT_EQ(model::selected_size(n.cats), c.size) << c.ticked.front() << " and more";
        EXPECT_EQ(model::selected_count(n.cats), c.count) << c.ticked.front();
    }
}

TEST(model_test, deleting_an_outer_item_takes_the_inner_ones_and_an_inner_one_shrinks_the_outer) {
    {
        Nested n;
        model::apply_deletion(n.cats, {"/c/JB/Idea"});
        EXPECT_EQ(n.cats[0].items().size(), 2u);  // its log is gone from the window too
        EXPECT_EQ(n.cats[0].items()[0].path, "/c/JB/Py/log");
        EXPECT_TRUE(n.cats[4].items().empty());
        EXPECT_EQ(model::total_reclaimable(n.cats), 500 + 30 + 200);
    }
    {
        // The outer one stays, smaller by what was measured of the inner one; so does the one
        // above that.
        Nested n;
        model::apply_deletion(n.cats, {"/c/JB/Idea/log"});
        ASSERT_EQ(n.cats[1].items().size(), 3u);
        EXPECT_EQ(n.cats[1].items()[0].size, 900);
        EXPECT_TRUE(n.cats[4].items().empty());  // held by the deleted log folder
        EXPECT_EQ(model::total_reclaimable(n.cats), 900 + 500 + 30 + 200);
        model::apply_deletion(n.cats, {"/v/ext/a/node_modules", "/c/JB/Rider/log"});
        EXPECT_EQ(n.cats[2].items()[0].size, 120);
        EXPECT_EQ(n.cats[1].items()[2].size, -1);  // not measured: nothing to take from
        EXPECT_EQ(model::total_reclaimable(n.cats), 900 + 500 + 120);
    }
    {
        // Both ticked and both deleted: the outer one shrinks by nothing, being gone itself.
        Nested n;
        model::apply_deletion(n.cats, {"/c/JB/Idea/log", "/c/JB/Idea/log/old", "/c/JB/Py/"});
        EXPECT_EQ(n.cats[1].items()[0].size, 900);
        EXPECT_EQ(n.cats[1].items().size(), 2u);
        EXPECT_EQ(model::total_reclaimable(n.cats), 900 + 30 + 200);
    }
}

TEST(model_test, paths_inside_others_of_the_same_list) {
    const std::vector<std::string> paths = {"/a/b",  "/a/b/c", "/a/bc", "/a/b//d/",
                                            "/x/y/", "/x/y/z", "/a",    "/q/r/s"};
    const std::vector<bool> want = {true, true, true, true, false, true, false, false};
    EXPECT_EQ(model::inside_others(paths), want);
    EXPECT_TRUE(model::inside_others({}).empty());
}

// The result points into the vector itself, as the comparison with &cats[1] shows, so it holds
// only as long as the vector is not resized or replaced.
TEST(model_test, the_current_page_names_a_category_or_none) {
    std::vector<CatState> cats = {cat("a", GroupKind::Ides, {}), cat("b", GroupKind::Ides, {})};
    EXPECT_EQ(model::find(cats, ""), nullptr);            // the overview
    EXPECT_EQ(model::find(cats, "__manual__"), nullptr);  // the remove-by-hand page
    EXPECT_EQ(model::find(cats, "b"), &cats[1]);
    EXPECT_EQ(model::find(cats, "gone"), nullptr);  // vanished after a rescan
}

TEST(model_test, the_chart_counts_each_byte_once_and_the_ranking_ranks_whole_categories) {
    Nested n;
    std::vector<CategorySummary> sums;
    for (const CatState& c : n.cats)
        sums.push_back(model::summarize(c));
    // The areas hold what the totals count: the inner logs add only Rider's, whose outer item has
    // no size, and the dependency folder inside an extension adds nothing, so Projects is gone.
    const std::vector<DonutSlice> slices = model::donut_slices(sums);
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices[0].group, GroupKind::Ides);
    EXPECT_EQ(slices[0].size, 1700);
    EXPECT_EQ(slices[1].group, GroupKind::Logs);
    EXPECT_EQ(slices[1].size, 30);
    EXPECT_EQ(slices[0].size + slices[1].size, model::total_reclaimable(n.cats));
    // The ranking weighs each category by its own rows, as its page sums them.
    const std::vector<Consumer> ranked = model::biggest_consumers(sums, 8);
    std::vector<int32_t> order;
    std::vector<int64_t> sizes;
    for (const Consumer& c : ranked) {
        order.push_back(c.index);
        sizes.push_back(c.size);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 0, 3, 4}));
    EXPECT_EQ(sizes, (std::vector<int64_t>{1500, 200, 180, 80, 10}));
}

TEST(model_test, equal_areas_and_equal_consumers_keep_the_list_order) {
    const auto summary = [](GroupKind g, int64_t items, int64_t size) {
        CategorySummary c;
        c.group = g;
        c.item_count = items;
        c.total_size = size;
        c.counted_size = size;
        return c;
    };
    const std::vector<CategorySummary> sums = {
        summary(GroupKind::Logs, 1, 50),    summary(GroupKind::Java, 1, 50),
        summary(GroupKind::Ides, 0, 0),     summary(GroupKind::Python, 2, 70),
        summary(GroupKind::Android, 3, 50), summary(GroupKind::Ides, 1, 0),
        summary(GroupKind::Python, 1, -70)};
    // Python's areas cancel out and leave no slice; equal areas keep the order of the groups.
    std::vector<GroupKind> groups;
    for (const DonutSlice& s : model::donut_slices(sums))
        groups.push_back(s.group);
    EXPECT_EQ(groups,
              (std::vector<GroupKind>{GroupKind::Android, GroupKind::Java, GroupKind::Logs}));
    struct Case {
        size_t limit;
        std::vector<int32_t> order;
    };
    const Case cases[] = {{8, {3, 0, 1, 4}}, {2, {3, 0}}, {0, {}}};
    for (const Case& c : cases) {
        std::vector<int32_t> order;
        for (const Consumer& r : model::biggest_consumers(sums, c.limit))
            order.push_back(r.index);
        EXPECT_EQ(order, c.order) << c.limit;
    }
}

TEST(model_test, scan_progress_counts_the_categories_done) {
    std::vector<CategorySummary> sums(4);
    sums[0].did_scan = sums[2].did_scan = true;
    const ScanProgress p = model::scan_progress(sums, 1234);
    EXPECT_EQ(p.done, 2);
    EXPECT_EQ(p.present, 4);
    EXPECT_EQ(p.bytes, 1234);
    EXPECT_DOUBLE_EQ(p.fraction(), 0.5);
    EXPECT_DOUBLE_EQ(model::scan_progress({}, 0).fraction(), 0.0);
}

// What the user and a keep marker keep: no selection ticks it, its check box refuses a tick, and
// un-keeping gives back what the scan had found.
TEST(model_test, kept_items_pass_every_selection_and_refuse_a_tick) {
    struct Case {
        const char* name;
        SafetyLevel safety;
        KeepReason keep;
        bool selectable;  // a selection ticks it
        bool tickable;    // its check box takes a tick
    };
    const Case cases[] = {
        {"plain", SafetyLevel::Safe, KeepReason::None, true, true},
        {"caution", SafetyLevel::Caution, KeepReason::None, false, true},
        {"newest", SafetyLevel::Risky, KeepReason::Newest, false, true},
        {"pinned", SafetyLevel::Safe, KeepReason::Pinned, false, true},
        {"in use", SafetyLevel::Safe, KeepReason::InUse, false, true},
        {"user", SafetyLevel::Safe, KeepReason::User, false, false},
        {"marker", SafetyLevel::Safe, KeepReason::Marker, false, false},
    };
    std::vector<Item> items;
    for (const Case& c : cases) {
        Item it;
        it.path = std::string("/h/") + c.name;
        it.name = c.name;
        it.size = 10;
        it.size_known = true;
        it.safety = c.safety;
        it.keep = c.keep;
        items.push_back(it);
    }
    CatState cat;
    cat.set_items(items);
    cat.select_all_safe();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(model::selectable(items[i]), cases[i].selectable);
        EXPECT_EQ(model::tickable(items[i]), cases[i].tickable);
        EXPECT_EQ(cat.items()[i].selected, cases[i].selectable);
    }
    cat.select_none();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cat.toggle(static_cast<int64_t>(i)), cases[i].tickable);
        EXPECT_EQ(cat.items()[i].selected, cases[i].tickable);
    }
    EXPECT_EQ(cat.selected_count(), 5);
    EXPECT_EQ(cat.selected_size(), 50);
}

TEST(model_test, keeping_unticks_and_unkeeping_gives_back_the_scans_own_reason) {
    Item newest;
    newest.path = "/h/sdk/34";
    newest.safety = SafetyLevel::Risky;
    newest.keep = KeepReason::Newest;
    newest.size = 7;
    Item plain;
    plain.path = "/h/sdk/33";
    plain.size = 5;
    Item marked;
    marked.path = "/h/repo/node_modules";
    marked.keep = KeepReason::Marker;
    marked.kept_by = "/h/repo";
    CatState cat;
    cat.set_items({newest, plain, marked});
    ASSERT_TRUE(cat.toggle(0));
    ASSERT_TRUE(cat.toggle(1));
    EXPECT_EQ(cat.selected_size(), 12);

    cat.apply_user_keeps({"/h/sdk/34", "/h/sdk/33", "/h/repo/node_modules"});
    EXPECT_EQ(cat.items()[0].keep, KeepReason::User);
    EXPECT_EQ(cat.items()[1].keep, KeepReason::User);
    EXPECT_EQ(cat.items()[2].keep, KeepReason::Marker);  // the marker still names its folder
    EXPECT_EQ(cat.items()[2].kept_by, "/h/repo");
    EXPECT_TRUE(cat.items()[2].user_kept);
    EXPECT_EQ(cat.selected_count(), 0);
    EXPECT_EQ(cat.selected_size(), 0);
    EXPECT_STREQ(model::kept_hint(cat.items()[0]), "kept by you");
    EXPECT_STREQ(model::kept_hint(cat.items()[2]), "kept by .dustwren-keep");
    EXPECT_FALSE(cat.toggle(1));

    ASSERT_TRUE(cat.set_user_keep(0, false));
    ASSERT_TRUE(cat.set_user_keep(1, false));
    ASSERT_TRUE(cat.set_user_keep(2, false));
    EXPECT_EQ(cat.items()[0].keep, KeepReason::Newest);
    EXPECT_EQ(cat.items()[0].safety, SafetyLevel::Risky);
    EXPECT_EQ(cat.items()[1].keep, KeepReason::None);
    EXPECT_EQ(cat.items()[2].keep, KeepReason::Marker);
    EXPECT_EQ(model::kept_hint(cat.items()[1]), nullptr);
    // The check box is back, but nothing was ticked again on its own.
    EXPECT_EQ(cat.selected_count(), 0);
    EXPECT_TRUE(cat.toggle(1));
    EXPECT_FALSE(cat.toggle(2));
    EXPECT_FALSE(cat.set_user_keep(3, true));
}

TEST(model_test, a_listed_keep_marker_keeps_the_item_over_the_newest_mark) {
    CategoryDef def;
    def.safety = SafetyLevel::Safe;
    def.keep_newest = true;
    std::vector<ScannedInfo> infos(3);
    infos[0].path = "/h/sdk/9";
    infos[0].name = "9";
    infos[1].path = "/h/sdk/33";
    infos[1].name = "33";
    infos[1].keep_marker = "/h/sdk";
    infos[2].path = "/h/sdk/10";
    infos[2].name = "10";
    infos[2].keep_marker = "/h/sdk/10";
    const std::vector<Item> items = model::items_from(infos, def);
    EXPECT_EQ(items[0].keep, KeepReason::None);
    EXPECT_EQ(items[1].keep, KeepReason::Marker);
    EXPECT_EQ(items[1].kept_by, "/h/sdk");
    EXPECT_EQ(items[2].keep, KeepReason::Marker);
    EXPECT_EQ(items[2].kept_by, "/h/sdk/10");
}

}  // namespace
