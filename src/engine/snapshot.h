#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "i18n.h"
#include "model.h"

// Which of the shown category's items a paint copies: `count` of them from position `first`,
// as many as there are when they run out.
struct ItemWindow {
    int64_t first = 0;
    int64_t count = INT64_MAX;
};

// What one paint shows, copied at one moment: a plain value that no other thread changes, so
// the pages that draw it take no lock and see one consistent model. ScanSession::snapshot takes
// it under the session's lock; the settings and environment facts are read beside it.
struct Snapshot {
    // The model, as it stood while the lock was held.
    std::vector<CategorySummary> cats;  // one per category, in list order
    std::vector<VisibleGroup> groups;   // the sidebar's groups, as model::visible_groups
    Totals totals;                      // over every category, each byte counted once
    ScanProgress progress;              // the categories done out of those present
    std::vector<DonutSlice> slices;     // the areas, largest first (model::donut_slices)
    std::vector<Consumer> ranking;      // the biggest consumers (model::biggest_consumers)
    // The category the view shows: its position in `cats` and its items, largest first; -1 and
    // no items when the view shows none, or names a category the list no longer has.
    int32_t shown = -1;
    std::vector<Item> shown_items;   // only those of the asked window, from shown_first on
    int64_t shown_first = 0;         // the position of shown_items' first among all the items
    int64_t shown_largest = 1;       // the largest size among all the items, at least 1
    bool shown_projects = false;     // the shown category finds its items inside projects
    int64_t shown_stale = 0;         // its measured bytes in stale projects (model::stale_size)
    std::vector<Item> manual;        // to remove by hand, in the order they joined
    std::string status_message;      // the last deletion's outcome; empty for none
    bool status_is_failure = false;  // that outcome says what went wrong
    bool scanning = false;           // a scan runs
    bool cleaning = false;           // a deletion runs
    bool clean_queued = false;       // a confirmed deletion waits for the scan to end
    int64_t clean_done = 0;          // the running deletion's items done so far
    int64_t clean_total = 0;         // its items in all; at least clean_done while it runs

    // The settings and environment facts the pages show.
    std::string theme;                    // the stored theme: "auto", "light" or "dark"
    std::string projects_root;            // where project folders are looked for
    std::vector<std::string> kept{};      // the user's kept paths, in the settings' order
    std::string language;                 // the language setting: "auto" or a code
    std::vector<LanguageInfo> languages;  // every language the program speaks, in menu order
    bool in_snap = false;                 // SNAP is set, whatever its value
    std::string snap_version;             // SNAP_VERSION; empty when unset or empty
    std::string snap_revision;            // SNAP_REVISION; empty when unset or empty
    int64_t now = 0;                      // seconds since the epoch: the clock ages are told by
    int stale_days = 90;                  // the stored days after which a project is stale

    // A deletion runs or waits for the scan: nothing may rebuild the list or ask for another.
    bool deletion_busy() const { return cleaning || clean_queued; }
    // The shown category's summary; only while `shown` is not -1.
    const CategorySummary& shown_category() const { return cats[static_cast<size_t>(shown)]; }
    // The shown category's item at position `i` among all its items, or null outside the window.
    const Item* shown_item(int64_t i) const {
        const int64_t k = i - shown_first;
        return k >= 0 && k < static_cast<int64_t>(shown_items.size())
                   ? &shown_items[static_cast<size_t>(k)]
                   : nullptr;
    }
};

namespace snapshot {

// Fills the settings and environment facts of `s` and its "now" from the settings store, the
// catalogue's projects root, the translation service, the process environment and the clock.
// Interface thread, since the settings store and the language are changed there.
void read_environment(Snapshot& s);

}  // namespace snapshot
