// The snapshot a paint draws: what the session copies under its lock, and the environment facts
// read beside it.

#include "snapshot.h"

#include <gtest/gtest.h>

#include <ctime>

#include "scan_session.h"
#include "session_access.h"
#include "settings.h"
#include "test_support.h"

namespace {

// These tests pin what a snapshot holds when it is taken from a session with known contents, and
// what the environment reader adds to it. A small builder makes scanned categories from lists of
// sizes, and a fixture loads three of them into a session, so the expected totals, order and
// counts can be worked out by hand. One test then edits the session after the copy to show that
// the snapshot keeps its values. The test-access helper sets states such as queued or cleaning
// directly, with no real scan or deletion running.
CatState category(const char* id, GroupKind g, std::vector<int64_t> sizes) {
    CatState c;
    c.def.id = id;
    c.def.title = std::string("Title of ") + id;
    c.def.group = g;
    c.did_scan = true;
    std::vector<Item> items;
    for (int64_t s : sizes) {
        Item it;
        // The size is read before the push, so names count from 0: "a" with {300, 100} gets /x/a/0
        // and /x/a/1.
        it.path = std::string("/x/") + id + "/" + std::to_string(items.size());
        it.size = s;
        it.size_known = true;
        items.push_back(it);
    }
    c.set_items(std::move(items));
    return c;
}

// A session of three scanned categories, "a" and "c" of the IDEs, "b" of the logs, with one
// ticked item, one item to remove by hand and a failed deletion's status line.
struct Seeded {
    ScanSession s;
    Seeded() {
        std::vector<CatState> cats = {category("a", GroupKind::Ides, {300, 100}),
                                      category("b", GroupKind::Logs, {500}),
                                      category("c", GroupKind::Ides, {})};
        // Ticks the 100-byte item of "a", which gives the selected count of 1 and selected size of
        // 100 checked later. It has to come before the vector is moved into the session.
        cats[0].toggle(1);
        Item manual;
        manual.path = "/x/manual";
        s.replace_model(std::move(cats), {manual});
        ScanSessionTestAccess::set_outcome(s, "1 item could not be deleted", true);
    }
};

TEST(snapshot_test, copies_only_the_shown_categorys_items_and_the_model_of_one_moment) {
    Seeded seed;
    struct Case {
        const char* shown;
        int32_t position;
        size_t items;
    };
    // The position is an index into the session's categories. An unknown id and an empty one both
    // give -1 and no items, while "c" is found at 2 although it has none.
    const Case cases[] = {{"b", 1, 1}, {"a", 0, 2}, {"c", 2, 0}, {"gone", -1, 0}, {"", -1, 0}};
    for (const Case& c : cases) {
        const Snapshot snap = seed.s.snapshot(c.shown);
        EXPECT_EQ(snap.shown, c.position) << c.shown;
        // Stops the test on a mismatch, because the loop below indexes shown_items up to this
        // count.
        ASSERT_EQ(snap.shown_items.size(), c.items) << c.shown;
        // With -1 there is no category to ask for, so shown_category() is called only for ids that
        // were found.
        if (c.position >= 0) {
            EXPECT_EQ(snap.shown_category().id, c.shown);
            const std::vector<Item> items =
                seed.s.categories()[static_cast<size_t>(c.position)].items();
            for (size_t k = 0; k < c.items; ++k)
                EXPECT_EQ(snap.shown_items[k].path, items[k].path) << c.shown;
        }
    }

    const Snapshot snap = seed.s.snapshot("a");
    ASSERT_EQ(snap.cats.size(), 3u);
    EXPECT_EQ(snap.cats[0].title, "Title of a");
    EXPECT_EQ(snap.cats[0].item_count, 2);
    EXPECT_EQ(snap.cats[0].selected_count, 1);
    // 300 + 100 from "a" and 500 from "b"; "c" adds nothing.
    EXPECT_EQ(snap.totals.reclaimable, 900);
    EXPECT_EQ(snap.totals.selected_size, 100);
    EXPECT_EQ(snap.totals.selected_count, 1);
    // The empty "c" counts as done too, since progress follows the scanned categories and not
    // those with items.
    EXPECT_EQ(snap.progress.done, 3);
    // "c" scanned empty leaves the sidebar; "b" outweighs the IDEs' 400.
    ASSERT_EQ(snap.groups.size(), 2u);
    // Groups refer to categories by index: "a" is 0, and "c", index 2 in the same group, is left
    // out.
    EXPECT_EQ(snap.groups[0].categories, (std::vector<int32_t>{0}));
    ASSERT_EQ(snap.slices.size(), 2u);
    EXPECT_EQ(snap.slices[0].group, GroupKind::Logs);
    ASSERT_EQ(snap.ranking.size(), 2u);
    // Index 1 is "b", whose 500 ranks ahead of the 400 of "a".
    EXPECT_EQ(snap.ranking[0].index, 1);
    ASSERT_EQ(snap.manual.size(), 1u);
    EXPECT_EQ(snap.status_message, "1 item could not be deleted");
    EXPECT_TRUE(snap.status_is_failure);
    EXPECT_FALSE(snap.deletion_busy());

    // A value: what the session does next leaves the snapshot as it was taken.
    ScanSessionTestAccess::edit_model(seed.s,
                                      [&](std::vector<CatState>& cats, std::vector<Item>& manual) {
                                          cats[0].set_items({});
                                          manual.clear();
                                      });
    ScanSessionTestAccess::set_outcome(seed.s, "", false);
    EXPECT_EQ(snap.shown_items.size(), 2u);
    EXPECT_EQ(snap.cats[0].item_count, 2);
    EXPECT_EQ(snap.manual.size(), 1u);
    EXPECT_EQ(snap.status_message, "1 item could not be deleted");
}

// deletion_busy() has to hold in both phases: first with a deletion queued but not yet cleaning,
// then with cleaning on and the queue flag off. The second phase needs a new snapshot, as the
// first one does not follow the session.
TEST(snapshot_test, the_busy_flags_and_the_deletions_progress_are_copied) {
    Seeded seed;
    ScanSessionTestAccess::set_scanning(seed.s, true);
    ScanSessionTestAccess::set_clean_queued(seed.s, true);
    ScanSessionTestAccess::set_clean_progress(seed.s, 3, 7);
    Snapshot snap = seed.s.snapshot("");
    EXPECT_TRUE(snap.scanning);
    EXPECT_FALSE(snap.cleaning);
    EXPECT_TRUE(snap.deletion_busy());
    EXPECT_EQ(snap.clean_done, 3);
    EXPECT_EQ(snap.clean_total, 7);
    ScanSessionTestAccess::set_scanning(seed.s, false);
    ScanSessionTestAccess::set_clean_queued(seed.s, false);
    ScanSessionTestAccess::set_cleaning(seed.s, true);
    snap = seed.s.snapshot("");
    EXPECT_FALSE(snap.scanning);
    EXPECT_TRUE(snap.deletion_busy());
    ScanSessionTestAccess::set_cleaning(seed.s, false);
}

TEST(snapshot_test, reads_the_settings_the_snap_variables_and_the_clock) {
    // The settings store is shared by the whole process, so the theme is kept here and put back at
    // the end. The checks in between are EXPECTs, which do not leave the test early and skip that.
    const std::string theme = SettingsStore::instance().get().theme;
    SettingsStore::instance().mutable_get().theme = "dark";
    struct Case {
        const char* snap;
        const char* version;
        const char* revision;
        bool in_snap;
        std::string shown_version, shown_revision;
    };
    // SNAP counts whenever it exists; the version and revision only when they say something.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, false, "", ""},
        {"", "", "", true, "", ""},
        {"/snap/dustwren/7", "1.2", "7", true, "1.2", "7"},
        {nullptr, "1.2", nullptr, false, "1.2", ""},
    };
    for (const Case& c : cases) {
        test_support::ScopedEnv snap_env("SNAP", c.snap);
        test_support::ScopedEnv version("SNAP_VERSION", c.version);
        test_support::ScopedEnv revision("SNAP_REVISION", c.revision);
        // A new object for each row, so no value from the previous row can satisfy a check.
        Snapshot s;
        // Reading the clock on both sides gives a range for s.now, which stays right when the
        // second changes during the call.
        const int64_t before = static_cast<int64_t>(std::time(nullptr));
        snapshot::read_environment(s);
        const int64_t after = static_cast<int64_t>(std::time(nullptr));
        // A null char pointer must not be streamed, hence the "unset" text.
        EXPECT_EQ(s.in_snap, c.in_snap) << (c.snap ? c.snap : "unset");
        EXPECT_EQ(s.snap_version, c.shown_version);
        EXPECT_EQ(s.snap_revision, c.shown_revision);
        EXPECT_EQ(s.theme, "dark");
        EXPECT_EQ(s.projects_root, catalog::projects_root());
        EXPECT_EQ(s.language, I18n::instance().language());
        EXPECT_EQ(s.languages.size(), I18n::available().size());
        EXPECT_GE(s.now, before);
        EXPECT_LE(s.now, after);
    }
    SettingsStore::instance().mutable_get().theme = theme;
}

}  // namespace
