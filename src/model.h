#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "catalog.h"
#include "scanner.h"

// What a scan found and what the user ticked: plain values without a lock or the toolkit. The
// scan session holds them under its lock; the pages read them and the input changes them while
// holding that lock.

// One thing that can be deleted: a folder or file found by a category. Copied freely.
struct Item {
    std::string path;                        // display path, the item's identity
    std::string name;                        // short name of the row
    std::string detail;                      // second line: where it lies, or why it failed
    int64_t modified = 0;                    // newest modification time known; 0 for none
    int64_t size = -1;                       // bytes on disk; -1 while not measured
    bool size_known = false;                 // the size has been measured
    SafetyLevel safety = SafetyLevel::Safe;  // from the category; Risky for the kept newest
    bool keep_hint = false;                  // the newest installation, to be kept
    bool selected = false;                   // ticked for deletion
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
    // Flips the tick of item `index`; false (nothing changed) when there is no such item.
    bool toggle(int64_t index);
    // Ticks every Safe item that is not the kept newest; the others keep their tick.
    void select_all_safe();
    // Clears every tick.
    void select_none();
    // Removes the items whose path is in `paths`, keeping the order of the rest.
    void remove_paths(const std::unordered_set<std::string>& paths);

    // Sums over the items; sizes count only when greater than 0.
    int64_t total_size() const { return m_sums.total; }
    int64_t safe_size() const { return m_sums.safe; }  // of the Safe items, ticked or not
    int64_t selected_size() const { return m_sums.selected_size; }    // of the ticked items
    int32_t selected_count() const { return m_sums.selected_count; }  // ticked, measured or not

  private:
    // Kept up to date by every member that changes the items, so that a paint reads them in
    // constant time instead of walking every item of every category several times per frame.
    struct Sums {
        int64_t total = 0;
        int64_t safe = 0;
        int64_t selected_size = 0;
        int32_t selected_count = 0;
    };
    void recount();

    std::vector<Item> m_items;
    Sums m_sums;
};

// One sidebar heading with the categories shown under it.
struct VisibleGroup {
    GroupKind group = GroupKind::Ides;
    std::vector<int32_t> categories;  // indices into the category list, largest first
    int64_t size = 0;                 // sum of their total_size()
};

// Whether name a sorts before name b when runs of digits compare as numbers: 33.0.1 after 9.0.0,
// 1.10 after 1.9, sdk7 equal to sdk007; other bytes compare as signed chars.
bool natural_less(const std::string& a, const std::string& b);

namespace model {

// One waiting state (no items, both flags false) per definition, in the given order.
std::vector<CatState> fresh_states(const std::vector<CategoryDef>& defs);

// The listing turned into unmeasured, unticked items with the category's safety; in a category
// that keeps its newest version, the item with the greatest name under natural_less (the first
// of equal ones) becomes Risky with the keep hint.
std::vector<Item> items_from(const std::vector<ScannedInfo>& infos, const CategoryDef& def);

// The groups the sidebar shows, in group order: a category is hidden only when it was scanned
// and found empty; within a group, categories are ordered by total size, largest first, equal
// sizes in list order. Groups without a visible category are left out.
std::vector<VisibleGroup> visible_groups(const std::vector<CatState>& cats);

// The category whose id is `id`, or null.
CatState* find(std::vector<CatState>& cats, const std::string& id);
const CatState* find(const std::vector<CatState>& cats, const std::string& id);

// Totals over every category; sizes count only when greater than 0.
int64_t total_reclaimable(const std::vector<CatState>& cats);
int64_t safe_reclaimable(const std::vector<CatState>& cats);
int64_t selected_size(const std::vector<CatState>& cats);
int32_t selected_count(const std::vector<CatState>& cats);

// Removes every item whose path is in `removed` from every category.
void apply_deletion(std::vector<CatState>& cats, const std::vector<std::string>& removed);

}  // namespace model
