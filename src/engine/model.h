#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "catalog.h"
#include "scanned_info.h"
#include "shared_files.h"

// What a scan found and what the user ticked: plain values without a lock or the toolkit. The
// scan session holds them under its lock; the pages read them and the input changes them while
// holding that lock.

// Why an item is passed by every selection. What the scan finds (the newest installation, a
// version a project pins, an IDE version in use) also makes the item Risky; what the user says (a
// kept path, a keep-marker file) also forbids ticking it.
enum class KeepReason : uint8_t { None, Newest, Pinned, InUse, User, Marker };

// Where the last activity of an item's project was learned; None for an item outside a project.
enum class ActivitySource : uint8_t { None, Git, JetBrains, VsCode, Files };

// One thing that can be deleted: a folder or file found by a category. Copied freely.
struct Item {
    std::string path;                        // display path, the item's identity
    std::string name;                        // short name of the row
    std::string detail;                      // second line: where it lies, or why it failed
    int64_t modified = 0;                    // newest modification time known; 0 for none
    int64_t size = -1;                       // bytes on disk; -1 while not measured
    bool size_known = false;                 // the size has been measured
    SafetyLevel safety = SafetyLevel::Safe;  // from the category; Risky for the kept newest
    KeepReason keep = KeepReason::None;      // why no selection ticks it; None for most items
    // Who keeps it: for Pinned the names of the pinning projects, sorted, joined by '\n' (one
    // line: "used by <project>"; N lines: "used by N projects"); or the keep marker's folder.
    std::string kept_by{};
    std::string project{};  // the project folder that holds a project item; empty for the others
    int64_t project_active = 0;                      // the project's last activity; 0 when unknown
    ActivitySource activity = ActivitySource::None;  // where project_active was learned
    bool selected = false;                           // ticked for deletion
    bool user_kept = false;  // the path is on the user's kept list, whatever else keeps it
    // The reason the scan gave (Newest, Pinned, InUse or None) while the user's keep stands in
    // for it, so that un-keeping gives it back.
    KeepReason found_keep = KeepReason::None;
    // What deleting the item alone gives back (scanner::Measure::frees): less than `size` when
    // some of its files have hard links elsewhere or part of it lies on another mount; -1 while
    // not counted, and every total then takes `size` for it.
    int64_t frees = -1;
    int64_t other_fs_bytes = 0;     // of size, what lies on other mounts inside it and stays
    bool holds_other_fs = false;    // another file system or a bind mount is mounted inside it
    scanner::SharedFiles shared{};  // its files with links both inside and elsewhere; may be null
};

// An item by its place: the category's position in the category list and the item's among that
// category's items, as they stood when model::link_nested last ran.
struct ItemRef {
    int32_t cat = 0;
    int32_t item = 0;
};

// An item of a category that lies inside other listed items, of this category or another one.
struct Nesting {
    int32_t item = 0;             // its position among the category's items
    std::vector<ItemRef> outers;  // every listed item that holds it, the nearest first
    bool covered = false;         // an outer one with a size already counts its bytes
    bool covered_safe = false;    // it is Safe, and so is an outer one with a size
};

// One category with the result of its last scan. The items change only through the members
// below, so the sums the sidebar, the overview and the footer read always describe them.
class CatState {
  public:
    CatState() = default;
    explicit CatState(CategoryDef d) : def(std::move(d)) {}

    CategoryDef def;        // copied from the catalogue
    bool scanning = false;  // being scanned right now
    bool did_scan = false;  // a scan has completed since the list was rebuilt

    // The last completed scan's items, largest first.
    const std::vector<Item>& items() const { return m_items; }
    // Replaces the items with a finished scan's list.
    void set_items(std::vector<Item> items);
    // Flips the tick of item `index`; false (nothing changed) when there is no such item, or
    // when it is unticked and its check box takes no tick (model::tickable).
    bool toggle(int64_t index);
    // Puts item `index` on the user's kept list or takes it off (model::set_user_keep); false
    // when there is no such item.
    bool set_user_keep(int64_t index, bool on);
    // Gives every item its place on the user's kept list: kept when its path is in `kept`, not
    // kept otherwise.
    void apply_user_keeps(const std::unordered_set<std::string>& kept);
    // Ticks every item model::selectable lets a selection tick; the others keep their tick.
    void select_all_safe();
    // Ticks every Safe or Caution item that no keep reason holds back and whose project has been
    // idle for longer than `stale_days` days before `now` (seconds since the epoch), as
    // model::is_stale judges it; the others keep their tick.
    void select_stale(int64_t now, int stale_days);
    // Clears every tick.
    void select_none();
    // Removes the items whose path is in `paths` or lies inside one of them, keeping the order of
    // the rest: a deleted folder takes what it held along.
    void remove_paths(const std::unordered_set<std::string>& paths);
    // Lowers the measured size of item `index` by `bytes` (greater than 0), not below 0, once
    // something inside it is gone; an unmeasured item or an index out of range is left alone.
    // What it frees drops by `frees`, the removed part's share of it (not below 0).
    void shrink(int64_t index, int64_t bytes, int64_t frees = 0);

    // Which items lie inside other listed items, as model::link_nested found them. Replacing or
    // removing items forgets it, so link_nested runs again after every such change to any
    // category; until then the counted sums below equal the plain ones.
    const std::vector<Nesting>& nesting() const { return m_nesting; }
    void set_nesting(std::vector<Nesting> nesting);

    // Sums over the items; sizes count only when greater than 0.
    int64_t total_size() const { return m_sums.total; }
    int64_t safe_size() const { return m_sums.safe; }  // of the Safe items, ticked or not
    int64_t selected_size() const { return m_sums.selected_size; }    // of the ticked items
    int32_t selected_count() const { return m_sums.selected_count; }  // ticked, measured or not
    // The sums above without the items whose bytes an outer item already counts: what this
    // category adds to the totals of the whole scan.
    int64_t counted_size() const { return m_sums.total - m_sums.covered; }
    int64_t counted_safe_size() const { return m_sums.safe - m_sums.covered_safe; }

    // Changes with every change of the items, their ticks or their nesting, and never comes back
    // to a value another state had with other items: taken from one counter of the process. A
    // state not yet changed reads 0. Any thread, as the state itself.
    uint64_t version() const { return m_version; }

  private:
    // Kept up to date by every member that changes the items, so that a paint reads them in
    // constant time instead of walking every item of every category several times per frame.
    struct Sums {
        int64_t total = 0;
        int64_t safe = 0;
        int64_t selected_size = 0;
        int32_t selected_count = 0;
        int64_t covered = 0;       // bytes of the covered items
        int64_t covered_safe = 0;  // bytes of the items covered among the safe ones
    };
    void recount();
    void bump();

    uint64_t m_version = 0;
    std::vector<Item> m_items;
    std::vector<Nesting> m_nesting;  // by ascending item position
    Sums m_sums;
};

// One sidebar heading with the categories shown under it.
struct VisibleGroup {
    GroupKind group = GroupKind::Ides;
    std::vector<int32_t> categories;  // indices into the category list, largest first
    int64_t size = 0;                 // sum of their total_size()
};

// One category as a page shows it without its items: what it is, how far its scan came and its
// sums. Copied freely.
struct CategorySummary {
    std::string id;        // the category's id
    std::string title;     // English title, a translation key
    std::string subtitle;  // English one-liner, a translation key
    GroupKind group = GroupKind::Ides;
    Glyph glyph = Glyph::Box;
    bool scanning = false;       // being scanned right now
    bool did_scan = false;       // a scan has completed since the list was rebuilt
    int64_t item_count = 0;      // items listed
    int64_t total_size = 0;      // CatState::total_size
    int64_t counted_size = 0;    // CatState::counted_size: what it adds to the totals
    int32_t selected_count = 0;  // ticked items, measured or not
};

// The totals of a whole scan, as model::total_reclaimable and its neighbours count them.
struct Totals {
    int64_t reclaimable = 0;     // every byte found, counted once
    int64_t safe = 0;            // of that, what is Safe
    int64_t selected_size = 0;   // what the ticked items take on disk, each byte once
    int32_t selected_count = 0;  // the ticked items
    // What deleting the ticked items gives back together (model::union_frees), as the session
    // last worked it out; model::totals leaves it 0, the session's snapshot fills it in.
    int64_t selected_frees = 0;
    bool selected_frees_final = true;  // it describes the ticks as they are now
};

// How far a scan has come: the categories it has done, those present, what they hold so far.
struct ScanProgress {
    int64_t done = 0;
    int64_t present = 0;
    int64_t bytes = 0;
    // done out of present, 0 with none present.
    double fraction() const {
        return present > 0 ? static_cast<double>(done) / static_cast<double>(present) : 0.0;
    }
};

// One area of the overview's chart: a group and what its categories add to the total.
struct DonutSlice {
    GroupKind group = GroupKind::Ides;
    int64_t size = 0;  // bytes, never 0
};

// One category of the ranking of the biggest consumers.
struct Consumer {
    int32_t index = 0;  // its position in the category list
    int64_t size = 0;   // its total size, greater than 0
};

// Whether name a sorts before name b when runs of digits compare as numbers: 33.0.1 after 9.0.0,
// 1.10 after 1.9, sdk7 equal to sdk007; other bytes compare as signed chars.
bool natural_less(const std::string& a, const std::string& b);

namespace model {

// Whether `it` belongs to a project inactive for longer than `stale_days` days at `now` (Unix
// seconds): false for an item outside a project and for one whose activity is unknown. Any thread.
bool is_stale(const Item& it, int64_t now, int stale_days);

// One waiting state (no items, both flags false) per definition, in the given order.
std::vector<CatState> fresh_states(const std::vector<CategoryDef>& defs);

// The listing turned into unmeasured, unticked items with the category's safety; in a category
// that keeps its newest version, the item with the greatest name under natural_less (the first
// of equal ones; with releases_first, among the names that start with a digit if there are any)
// becomes Risky with the keep hint. An item a keep marker keeps reads Marker, with
// the marker's folder as kept_by, whatever else the scan found.
std::vector<Item> items_from(const std::vector<ScannedInfo>& infos, const CategoryDef& def);

// The groups the sidebar shows, in group order: a category is hidden only when it was scanned
// and found empty; within a group, categories are ordered by total size, largest first, equal
// sizes in list order. Groups without a visible category are left out.
std::vector<VisibleGroup> visible_groups(const std::vector<CatState>& cats);

// The category whose id is `id`, or null.
CatState* find(std::vector<CatState>& cats, const std::string& id);
const CatState* find(const std::vector<CatState>& cats, const std::string& id);

// For each path of the list, whether it lies inside another path of the list: below it, not
// that path itself. Paths compare folder by folder as written, a trailing "/" aside. Any thread.
std::vector<bool> inside_others(const std::vector<std::string>& paths);

// Finds, for every item of every category, the listed items that hold it (the log folders of
// the JetBrains logs inside the version folders of the JetBrains caches), and hands each
// category its nesting. An item lying inside an outer one with a size is counted once, by the
// outer one, in every total below. Runs after every change to the items of any category; costs
// one lookup per item and folder level. The caller holds the model's lock.
void link_nested(std::vector<CatState>& cats);

// Totals over every category; sizes count only when greater than 0, and an item inside another
// listed item only when that one adds nothing: a folder's bytes are counted once. The safe total
// counts an item covered only by an outer one that is not Safe. The selected size counts a
// ticked item only when no ticked item with a size holds it, since deleting that one removes it.
int64_t total_reclaimable(const std::vector<CatState>& cats);
int64_t safe_reclaimable(const std::vector<CatState>& cats);
int64_t selected_size(const std::vector<CatState>& cats);
// The ticked items, measured or not, nested or not.
int32_t selected_count(const std::vector<CatState>& cats);

// The ticked items as the union of what they free: one part per ticked item that no ticked item
// with a size holds (the rule of selected_size), with what it frees alone (item_frees) and its
// shared files. The caller holds the model's lock.
struct FreesPart {
    int64_t frees = 0;
    scanner::SharedFiles shared{};
};
std::vector<FreesPart> selection_parts(const std::vector<CatState>& cats);

// The item as a part of such a union: what it frees alone, and its shared files once counted.
FreesPart frees_part(const Item& it);

// Every item as a part, as if all were ticked: what deleting everything found frees together.
// The caller holds the model's lock.
std::vector<FreesPart> everything_parts(const std::vector<CatState>& cats);

// What deleting the item alone frees: its counted frees, else its size; 0 while unmeasured.
int64_t item_frees(const Item& it);

// Whether union_frees() of `parts` can be more than the sum of their frees: two parts or more
// have shared files, whose links may together be all of a file's. Pure, any thread.
bool union_needed(const std::vector<FreesPart>& parts);

// What the parts free together: the sum of their frees, plus the bytes of each shared file whose
// links the parts hold together are all of its links (a file linked once in each of two ticked
// items goes when both go). Costs one lookup per shared file of the parts. Pure, any thread.
int64_t union_frees(const std::vector<FreesPart>& parts);

// The four totals above in one value. The caller holds the model's lock.
Totals totals(const std::vector<CatState>& cats);

// The bytes of the category's measured items that model::is_stale finds stale, each counted once
// as in the category's own total. The caller holds the model's lock.
int64_t stale_size(const CatState& c, int64_t now, int stale_days);

// The category as a page shows it, without its items.
CategorySummary summarize(const CatState& c);

// The categories scanned out of those listed, with `bytes` as what they hold so far.
ScanProgress scan_progress(const std::vector<CategorySummary>& cats, int64_t bytes);

// The chart's areas: per group, in group order, the counted sizes of its categories, leaving out
// a group whose sum is 0; then sorted largest first, stably, so that equal areas keep the order
// of the groups.
std::vector<DonutSlice> donut_slices(const std::vector<CategorySummary>& cats);

// The biggest consumers: the categories with items and a total size above 0, largest first,
// equal sizes in list order, at most `limit` of them.
std::vector<Consumer> biggest_consumers(const std::vector<CategorySummary>& cats, size_t limit);

// Folds a deletion into the model: every item whose path is in `removed`, or lies inside such a
// path, leaves every category; each remaining item that held a removed one shrinks by the
// removed one's measured size, so that the totals drop by what was freed at once instead of at
// the next scan; then the nesting is found anew.
void apply_deletion(std::vector<CatState>& cats, const std::vector<std::string>& removed);

// Whether the user or a keep marker keeps the item: then its check box takes no tick, and the
// deletion passes it by whatever ticked it.
bool kept(const Item& it);

// Whether the item's check box takes a tick: not while the item is kept.
bool tickable(const Item& it);

// Whether a selection ("Safe ones", Control+A, and every other that ticks many items at once)
// may tick the item: a Safe one that no keep reason holds back. The one rule for all of them.
bool selectable(const Item& it);

// The hint (a translation key) of an item the user or a keep marker keeps: "kept by you" or
// "kept by .dustwren-keep"; null for any other item.
const char* kept_hint(const Item& it);

// Puts the item on the user's kept list (`on`) or takes it off. Keeping unticks it and makes it
// read User, unless a keep marker keeps it already (it then stays Marker); un-keeping gives it
// back the reason the scan found. Nothing changes when it already stands as asked.
void set_user_keep(Item& it, bool on);

}  // namespace model
