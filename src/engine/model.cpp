/*
 * Holds the items found for each category with their ticks and sizes, and works out from them the
 * totals, rankings and freed bytes to show. Scan results become items in items_from(), enter a
 * category through set_items(), and link_nested() then records which items lie inside others, so
 * that bytes inside another item are not counted twice. Nesting names items by position, so it
 * must be linked again after an item list changes, as apply_deletion() does at its end. Each
 * category caches its sums, which recount() rebuilds and the tick changes adjust, and every change
 * of them draws a new version number.
 */
#include "model.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <unordered_map>

namespace {

// The path without trailing slashes, "/" itself aside.
std::string_view trimmed(std::string_view p) {
    // The size test comes first, so an empty path passes through untouched and "//" ends as "/".
    // The result is a view into the caller's string and lives no longer than it.
    while (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    return p;
}

// Calls f with each folder above `path`, the nearest first, as a trimmed prefix of it; the root
// is no item and is left out.
template <typename F>
void for_each_folder_above(std::string_view path, const F& f) {
    // Without this, "/a/b/" would give "/a/b", the path itself, as the first folder above it.
    path = trimmed(path);
    for (;;) {
        const size_t slash = path.empty() ? std::string_view::npos : path.rfind('/');
        if (slash == std::string_view::npos) return;
        // "/a/b/c" gives "/a/b", then "/a", then an empty prefix that ends the loop. Trimming
        // again makes "/a//b" give "/a" rather than "/a/".
        path = trimmed(path.substr(0, slash));
        if (path.empty() || path == "/") return;
        f(path);
    }
}

// Whether a ticked item with a size, among the items that hold nested item `n`, takes it along:
// then its bytes are counted, and freed, by that outer item.
bool held_by_ticked_outer(const std::vector<CatState>& cats, const Nesting& n) {
    // The references may point into other categories, whose lists can change without this nesting
    // being cleared, so each position is checked, and one out of range counts as not ticked.
    return std::any_of(n.outers.begin(), n.outers.end(), [&](const ItemRef& r) {
        if (r.cat < 0 || static_cast<size_t>(r.cat) >= cats.size()) return false;
        const std::vector<Item>& items = cats[static_cast<size_t>(r.cat)].items();
        if (r.item < 0 || static_cast<size_t>(r.item) >= items.size()) return false;
        const Item& it = items[static_cast<size_t>(r.item)];
        // An outer item without a size adds nothing to the sums, so the nested item's bytes must
        // stay counted.
        return it.selected && it.size > 0;
    });
}

// Every item by its trimmed path; of two items with one path, the first in category order.
std::unordered_map<std::string_view, ItemRef> items_by_path(const std::vector<CatState>& cats) {
    // The keys are views into the items' own path strings: the map must be gone before an item is
    // moved, removed or given another path.
    std::unordered_map<std::string_view, ItemRef> where;
    for (size_t c = 0; c < cats.size(); ++c) {
        const std::vector<Item>& items = cats[c].items();
        for (size_t i = 0; i < items.size(); ++i)
            where.emplace(trimmed(items[i].path),
                          ItemRef{static_cast<int32_t>(c), static_cast<int32_t>(i)});
    }
    return where;
}

}  // namespace

void CatState::bump() {
    // One counter serves all categories, so two states never draw the same number and a changed
    // state cannot be mistaken for an earlier one. Only uniqueness matters, hence the relaxed
    // order.
    static std::atomic<uint64_t> counter{0};
    m_version = counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void CatState::set_items(std::vector<Item> items) {
    m_items = std::move(items);
    // The old nesting refers to positions in the old list. Until link_nested() runs again, nothing
    // in this category counts as covered.
    m_nesting.clear();
    recount();
}

// Takes the bytes of a deleted inner item off an item that held it. An item without a positive
// size stays as it is, since there is nothing to subtract from.
void CatState::shrink(int64_t index, int64_t bytes, int64_t frees) {
    if (index < 0 || index >= static_cast<int64_t>(m_items.size()) || bytes <= 0) return;
    Item& it = m_items[static_cast<size_t>(index)];
    if (it.size <= 0) return;
    it.size = std::max<int64_t>(0, it.size - bytes);
    // Uses the size just lowered, so frees never exceeds it: with size 100 and frees 80, taking
    // off 70 bytes and 10 freed gives size 30 and frees min(30, 70) = 30. A negative frees stays
    // negative and keeps its meaning for item_frees().
    if (it.frees > 0) it.frees = std::min(it.size, std::max<int64_t>(0, it.frees - frees));
    recount();
}

// Takes over the nesting and rebuilds the covered sums, which depend on it. The positions must be
// those of the current items.
void CatState::set_nesting(std::vector<Nesting> nesting) {
    m_nesting = std::move(nesting);
    recount();
}

bool CatState::toggle(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(m_items.size())) return false;
    Item& it = m_items[static_cast<size_t>(index)];
    // Only setting a tick is refused for a kept item; taking one away is always possible.
    if (!it.selected && !model::tickable(it)) return false;
    it.selected = !it.selected;
    bump();
    // Ticks touch only these two sums, so they are adjusted without a full recount. The rule must
    // match recount(): an item without a positive size adds to the count but not to the size.
    const int sign = it.selected ? 1 : -1;
    m_sums.selected_count += sign;
    if (it.size > 0) m_sums.selected_size += sign * it.size;
    return true;
}

bool CatState::set_user_keep(int64_t index, bool on) {
    if (index < 0 || index >= static_cast<int64_t>(m_items.size())) return false;
    model::set_user_keep(m_items[static_cast<size_t>(index)], on);
    // Keeping an item also takes its tick away, so the selected sums have to be rebuilt.
    recount();
    return true;
}

void CatState::apply_user_keeps(const std::unordered_set<std::string>& kept) {
    // Sets the state both ways: an item whose path is not in the set loses its user keep. Paths
    // are compared exactly as stored, with trailing slashes.
    for (Item& it : m_items)
        model::set_user_keep(it, kept.count(it.path) > 0);
    recount();
}

void CatState::select_all_safe() {
    // Only adds ticks; items already ticked by hand stay ticked.
    for (Item& it : m_items) {
        if (model::selectable(it)) it.selected = true;
    }
    recount();
}

void CatState::select_stale(int64_t now, int stale_days) {
    for (Item& it : m_items) {
        // Wider than selectable(): any safety level but Risky will do, yet an item with any reason
        // to be kept, the newest one included, is passed over.
        if (it.safety != SafetyLevel::Risky && it.keep == KeepReason::None &&
            model::is_stale(it, now, stale_days))
            it.selected = true;
    }
    recount();
}

void CatState::select_none() {
    for (Item& it : m_items)
        it.selected = false;
    // No recount is needed, as the total, safe and covered sums do not depend on ticks.
    bump();
    m_sums.selected_count = 0;
    m_sums.selected_size = 0;
}

// Drops the items whose path is in the set and those below a folder in it. Folders above an item
// are looked up in trimmed form, so the set must hold them without a trailing slash.
void CatState::remove_paths(const std::unordered_set<std::string>& paths) {
    const auto gone = [&](const Item& it) {
        if (paths.count(it.path) > 0) return true;
        bool inside = false;
        for_each_folder_above(it.path, [&](std::string_view up) {
            inside = inside || paths.count(std::string(up)) > 0;
        });
        return inside;
    };
    if (std::erase_if(m_items, gone) > 0) {
        // Removal shifts the positions of later items, so the nesting no longer fits. Other
        // categories may refer into this list too, which is why link_nested() has to follow. When
        // nothing was removed, the version stays the same.
        m_nesting.clear();
        recount();
    }
}

// Rebuilds every cached sum from the items and the nesting. Any change of sizes, safety or nesting
// has to end here, or the sums go out of step.
void CatState::recount() {
    bump();
    m_sums = Sums{};
    for (const Item& it : m_items) {
        const int64_t bytes = it.size > 0 ? it.size : 0;
        m_sums.total += bytes;
        if (it.safety == SafetyLevel::Safe) m_sums.safe += bytes;
        if (it.selected) {
            ++m_sums.selected_count;
            m_sums.selected_size += bytes;
        }
    }
    for (const Nesting& n : m_nesting) {
        if (n.item < 0 || static_cast<size_t>(n.item) >= m_items.size()) continue;
        const int64_t size = m_items[static_cast<size_t>(n.item)].size;
        const int64_t bytes = size > 0 ? size : 0;
        // Adds once per nesting entry, however many outer items it lists, so an item must have at
        // most one entry, as link_nested() makes it.
        if (n.covered) m_sums.covered += bytes;
        if (n.covered_safe) m_sums.covered_safe += bytes;
    }
}

// Orders names with runs of digits compared by value, so "v9" comes before "v10". Names that
// differ only in leading zeros, such as "a01" and "a1", count as equal: neither is less.
bool natural_less(const std::string& a, const std::string& b) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            size_t ie = i, je = j;
            while (ie < a.size() && is_digit(a[ie]))
                ++ie;
            while (je < b.size() && is_digit(b[je]))
                ++je;
            size_t is = i, js = j;
            // Skips leading zeros but leaves one digit, so "000" is compared as "0".
            while (is + 1 < ie && a[is] == '0')
                ++is;
            while (js + 1 < je && b[js] == '0')
                ++js;
            const std::string_view ra(a.data() + is, ie - is), rb(b.data() + js, je - js);
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare digit by digit. Nothing is converted to an integer, so a run of any length
            // cannot overflow.
            if (ra.size() != rb.size()) return ra.size() < rb.size();
            if (ra != rb) return ra < rb;
            i = ie;
            j = je;
            continue;
        }
        // The cast fixes the order whether or not plain char is signed: bytes from 0x80 up sort
        // before ASCII.
        if (a[i] != b[j]) return static_cast<signed char>(a[i]) < static_cast<signed char>(b[j]);
        ++i;
        ++j;
    }
    // At least one name is used up here, so the name with something left is the greater: "v1"
    // comes before "v1.1".
    return a.size() - i < b.size() - j;
}

namespace model {

std::vector<CatState> fresh_states(const std::vector<CategoryDef>& defs) {
    std::vector<CatState> states;
    states.reserve(defs.size());
    for (const CategoryDef& def : defs)
        states.emplace_back(def);
    return states;
}

// An item without a project or a known activity time is never stale. The limit itself is not yet
// stale: with 30 days, the age must exceed 2592000 seconds. The product is taken in 64 bits, as an
// int would overflow from 24856 days on.
bool is_stale(const Item& it, int64_t now, int stale_days) {
    if (it.project.empty() || it.project_active <= 0) return false;
    return now - it.project_active > static_cast<int64_t>(stale_days) * 86400;
}

// Makes one item per scanned entry in the same order, which the marker loop at the end relies on
// to pair them by index.
std::vector<Item> items_from(const std::vector<ScannedInfo>& infos, const CategoryDef& def) {
    std::vector<Item> items;
    items.reserve(infos.size());
    for (const ScannedInfo& info : infos) {
        Item it;
        it.path = info.path;
        it.name = info.name;
        it.detail = info.detail;
        it.modified = info.modified;
        it.safety = def.safety;
        items.push_back(std::move(it));
    }
    if (def.keep_newest && !items.empty()) {
        const auto release = [&](size_t k) {
            return def.releases_first && !items[k].name.empty() && items[k].name[0] >= '0' &&
                   items[k].name[0] <= '9';
        };
        size_t newest = 0;
        for (size_t k = 1; k < items.size(); ++k) {
            // A name starting with a digit beats any other when releases come first. Among "1.9",
            // "1.10" and "nightly" that picks "1.10"; without the setting "nightly" wins, as 'n'
            // sorts after '1'. On a tie the earlier item stays.
            if (release(k) != release(newest)) {
                if (release(k)) newest = k;
            } else if (natural_less(items[newest].name, items[k].name)) {
                newest = k;
            }
        }
        // Risky and Newest keep the item out of select_all_safe() and select_stale(), but it can
        // still be ticked by hand, since kept() does not count Newest.
        items[newest].safety = SafetyLevel::Risky;
        items[newest].keep = KeepReason::Newest;
    }
    // Runs after the choice of the newest, so a marker replaces Newest as the reason and the item
    // can no longer be ticked; its Risky level stays.
    for (size_t k = 0; k < items.size(); ++k) {
        if (infos[k].keep_marker.empty()) continue;
        items[k].keep = KeepReason::Marker;
        items[k].kept_by = infos[k].keep_marker;
    }
    return items;
}

std::vector<VisibleGroup> visible_groups(const std::vector<CatState>& cats) {
    std::vector<VisibleGroup> result;
    for (int32_t g = 0; g < static_cast<int32_t>(GroupKind::_Count); ++g) {
        VisibleGroup vg;
        vg.group = static_cast<GroupKind>(g);
        for (size_t i = 0; i < cats.size(); ++i) {
            const CatState& c = cats[i];
            if (c.def.group != vg.group) continue;
            // A category is hidden only once its scan is over and found nothing.
            if (!(c.scanning || !c.did_scan || !c.items().empty())) continue;
            vg.categories.push_back(static_cast<int32_t>(i));
            vg.size += c.counted_size();
        }
        if (vg.categories.empty()) continue;
        // Equal sizes keep their category order, so rows do not change places without cause. The
        // order goes by total size, while the group's figure adds the counted sizes.
        std::stable_sort(vg.categories.begin(), vg.categories.end(), [&](int32_t a, int32_t b) {
            return cats[a].total_size() > cats[b].total_size();
        });
        result.push_back(std::move(vg));
    }
    return result;
}

// Returns a pointer into the vector, or null when no category has the id; it stops being valid
// when the vector reallocates.
CatState* find(std::vector<CatState>& cats, const std::string& id) {
    for (CatState& c : cats) {
        if (c.def.id == id) return &c;
    }
    return nullptr;
}

const CatState* find(const std::vector<CatState>& cats, const std::string& id) {
    return find(const_cast<std::vector<CatState>&>(cats), id);
}

// Tells for each path whether another of the list is a folder above it. Equal paths are not inside
// each other, as only folders strictly above are looked up.
std::vector<bool> inside_others(const std::vector<std::string>& paths) {
    std::unordered_set<std::string_view> all;
    for (const std::string& p : paths)
        all.insert(trimmed(p));
    std::vector<bool> inside(paths.size(), false);
    for (size_t k = 0; k < paths.size(); ++k) {
        for_each_folder_above(paths[k], [&](std::string_view up) {
            if (all.count(up) > 0) inside[k] = true;
        });
    }
    return inside;
}

// Rebuilds the nesting of every category across all of them. It reads sizes and safety levels as
// well as paths, so it has to run again when one of these changes.
void link_nested(std::vector<CatState>& cats) {
    // Stays valid through the loop, because set_nesting() leaves the items and their paths alone.
    const std::unordered_map<std::string_view, ItemRef> where = items_by_path(cats);
    for (CatState& c : cats) {
        std::vector<Nesting> nesting;
        const std::vector<Item>& items = c.items();
        for (size_t i = 0; i < items.size(); ++i) {
            Nesting n;
            n.item = static_cast<int32_t>(i);
            for_each_folder_above(items[i].path, [&](std::string_view up) {
                const auto found = where.find(up);
                if (found != where.end()) n.outers.push_back(found->second);
            });
            if (n.outers.empty()) continue;
            for (const ItemRef& r : n.outers) {
                const Item& outer =
                    cats[static_cast<size_t>(r.cat)].items()[static_cast<size_t>(r.item)];
                // An outer item without a size counts nothing, so it does not cover this one, but
                // it stays in the list of outers.
                if (outer.size <= 0) continue;
                n.covered = true;
                // The safe sum holds only Safe items, so bytes are in it twice only when both
                // items are Safe. A Safe item inside a Risky one stays in the safe total.
                n.covered_safe = n.covered_safe || (items[i].safety == SafetyLevel::Safe &&
                                                    outer.safety == SafetyLevel::Safe);
            }
            nesting.push_back(std::move(n));
        }
        // Also done with an empty list, which replaces a nesting that no longer holds.
        c.set_nesting(std::move(nesting));
    }
}

int64_t total_reclaimable(const std::vector<CatState>& cats) {
    int64_t sum = 0;
    for (const CatState& c : cats)
        sum += c.counted_size();
    return sum;
}

int64_t safe_reclaimable(const std::vector<CatState>& cats) {
    int64_t sum = 0;
    for (const CatState& c : cats)
        sum += c.counted_safe_size();
    return sum;
}

int64_t selected_size(const std::vector<CatState>& cats) {
    int64_t sum = 0;
    for (const CatState& c : cats)
        sum += c.selected_size();
    // Ticks change without a new nesting, so whether a ticked outer item holds a ticked one is
    // asked here; only nested items are looked at.
    for (const CatState& c : cats) {
        for (const Nesting& n : c.nesting()) {
            if (n.item < 0 || static_cast<size_t>(n.item) >= c.items().size()) continue;
            const Item& it = c.items()[static_cast<size_t>(n.item)];
            if (!it.selected || it.size <= 0) continue;
            // Subtracted once, however many ticked outers there are: ticked items of 100, 30 and
            // 10, each inside the one before, sum to 140, and 140 - 30 - 10 leaves 100.
            if (held_by_ticked_outer(cats, n)) sum -= it.size;
        }
    }
    return sum;
}

// Counts ticks, not bytes, so a ticked item inside another ticked one counts as well.
int32_t selected_count(const std::vector<CatState>& cats) {
    int32_t n = 0;
    for (const CatState& c : cats)
        n += c.selected_count();
    return n;
}

int64_t item_frees(const Item& it) {
    if (it.size <= 0) return 0;
    // With a negative frees the whole size is taken; otherwise the size is the upper bound.
    return it.frees >= 0 ? std::min(it.frees, it.size) : it.size;
}

FreesPart frees_part(const Item& it) {
    // The shared files go along only with a frees figure of the item's own. When the whole size
    // stands in for it, union_frees() could add their bytes a second time.
    return {item_frees(it), it.frees >= 0 ? it.shared : nullptr};
}

// Lists the ticked items with a size, leaving out those a ticked outer item takes along, by the
// same rule as selected_size().
std::vector<FreesPart> selection_parts(const std::vector<CatState>& cats) {
    std::vector<FreesPart> parts;
    std::vector<bool> held;
    for (const CatState& c : cats) {
        if (c.selected_count() == 0) continue;
        const std::vector<Item>& items = c.items();
        held.assign(items.size(), false);
        for (const Nesting& n : c.nesting()) {
            if (n.item < 0 || static_cast<size_t>(n.item) >= items.size()) continue;
            if (items[static_cast<size_t>(n.item)].selected && held_by_ticked_outer(cats, n))
                held[static_cast<size_t>(n.item)] = true;
        }
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& it = items[i];
            if (!it.selected || held[i] || it.size <= 0) continue;
            parts.push_back(frees_part(it));
        }
    }
    return parts;
}

// Like selection_parts() but as if everything were deleted: ticks do not matter, and an item is
// left out when link_nested() marked it covered.
std::vector<FreesPart> everything_parts(const std::vector<CatState>& cats) {
    std::vector<FreesPart> parts;
    std::vector<bool> covered;
    for (const CatState& c : cats) {
        const std::vector<Item>& items = c.items();
        covered.assign(items.size(), false);
        for (const Nesting& n : c.nesting()) {
            if (n.item >= 0 && static_cast<size_t>(n.item) < items.size() && n.covered)
                covered[static_cast<size_t>(n.item)] = true;
        }
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& it = items[i];
            if (covered[i] || it.size <= 0) continue;
            parts.push_back(frees_part(it));
        }
    }
    return parts;
}

// A file with links left outside one part can only be completed by another part, so fewer than two
// parts with shared files need no matching.
bool union_needed(const std::vector<FreesPart>& parts) {
    int with = 0;
    for (const FreesPart& p : parts) {
        if (p.shared && !p.shared->empty() && ++with >= 2) return true;
    }
    return false;
}

// Adds what each part frees alone and the files whose links are all met only by the parts
// together. The parts must not overlap, or one link would be counted twice; both functions that
// build them leave out nested items.
int64_t union_frees(const std::vector<FreesPart>& parts) {
    int64_t sum = 0;
    size_t files = 0;
    for (const FreesPart& p : parts) {
        sum += p.frees;
        if (p.shared) files += p.shared->size();
    }
    if (!union_needed(parts)) return sum;
    struct Key {
        uint64_t dev, ino;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        size_t operator()(const Key& k) const noexcept {
            return scanner::file_key_hash(k.dev, k.ino);
        }
    };
    struct Met {
        uint64_t seen = 0;
        bool counted = false;
    };
    std::unordered_map<Key, Met, Hash> met;
    // An upper bound, as a file listed by several parts takes one entry.
    met.reserve(files);
    for (const FreesPart& p : parts) {
        if (!p.shared) continue;
        for (const scanner::SharedFile& f : *p.shared) {
            Met& m = met[Key{f.dev, f.ino}];
            // A file of 4096 bytes with 3 links, 2 seen in one part and 1 in another, reaches 2
            // and then 3, and its bytes are added at the second part.
            m.seen += f.seen;
            // Counted once, when the links of the parts so far are all of its links.
            if (!m.counted && m.seen >= f.nlink) {
                m.counted = true;
                sum += f.bytes;
            }
        }
    }
    return sum;
}

Totals totals(const std::vector<CatState>& cats) {
    return Totals{.reclaimable = total_reclaimable(cats),
                  .safe = safe_reclaimable(cats),
                  .selected_size = selected_size(cats),
                  .selected_count = selected_count(cats)};
}

// Sums stale items whatever their safety or keep reason, so it can exceed what select_stale()
// ticks. Nested items are not taken off.
int64_t stale_size(const CatState& c, int64_t now, int stale_days) {
    int64_t sum = 0;
    for (const Item& it : c.items()) {
        if (it.size > 0 && is_stale(it, now, stale_days)) sum += it.size;
    }
    return sum;
}

CategorySummary summarize(const CatState& c) {
    return CategorySummary{.id = c.def.id,
                           .title = c.def.title,
                           .subtitle = c.def.subtitle,
                           .group = c.def.group,
                           .glyph = c.def.glyph,
                           .scanning = c.scanning,
                           .did_scan = c.did_scan,
                           .item_count = static_cast<int64_t>(c.items().size()),
                           .total_size = c.total_size(),
                           .counted_size = c.counted_size(),
                           .selected_count = c.selected_count()};
}

ScanProgress scan_progress(const std::vector<CategorySummary>& cats, int64_t bytes) {
    ScanProgress out;
    out.present = static_cast<int64_t>(cats.size());
    for (const CategorySummary& c : cats)
        out.done += c.did_scan ? 1 : 0;
    out.bytes = bytes;
    return out;
}

std::vector<DonutSlice> donut_slices(const std::vector<CategorySummary>& cats) {
    std::vector<DonutSlice> slices;
    for (int32_t g = 0; g < static_cast<int32_t>(GroupKind::_Count); ++g) {
        const auto group = static_cast<GroupKind>(g);
        int64_t sum = 0;
        for (const CategorySummary& c : cats) {
            if (c.group == group) sum += c.counted_size;
        }
        // Groups without counted bytes get no slice.
        if (sum != 0) slices.push_back({group, sum});
    }
    std::stable_sort(slices.begin(), slices.end(),
                     [](const DonutSlice& a, const DonutSlice& b) { return a.size > b.size; });
    return slices;
}

// Ranks by total size, nested items included, so the figures of several categories may overlap.
// Each entry holds the category's index in the given list.
std::vector<Consumer> biggest_consumers(const std::vector<CategorySummary>& cats, size_t limit) {
    std::vector<Consumer> ranked;
    for (size_t i = 0; i < cats.size(); ++i) {
        const CategorySummary& c = cats[i];
        if (c.item_count > 0 && c.total_size > 0)
            ranked.push_back({static_cast<int32_t>(i), c.total_size});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Consumer& a, const Consumer& b) { return a.size > b.size; });
    // The test matters: resize() alone would pad a shorter list with empty entries.
    if (ranked.size() > limit) ranked.resize(limit);
    return ranked;
}

// Brings the categories in line with a finished deletion. The order is fixed: outer items shrink
// while positions still hold, then items go, then the nesting is linked anew.
void apply_deletion(std::vector<CatState>& cats, const std::vector<std::string>& removed) {
    std::unordered_set<std::string> set;
    // Both forms are needed, as remove_paths() compares an item's own path as stored but the
    // folders above it trimmed.
    for (const std::string& p : removed) {
        set.insert(p);
        set.insert(std::string(trimmed(p)));
    }
    // A removed item inside another removed one was part of that one's bytes; each of the others
    // leaves every item that held it smaller by its measured size. Positions hold until the
    // removal below.
    const std::vector<bool> inside = inside_others(removed);
    struct Shrink {
        ItemRef ref;
        int64_t bytes;
        int64_t frees;
    };
    std::vector<Shrink> shrinks;
    {
        const std::unordered_map<std::string_view, ItemRef> where = items_by_path(cats);
        for (size_t k = 0; k < removed.size(); ++k) {
            if (inside[k]) continue;
            const auto self = where.find(trimmed(removed[k]));
            // A removed path that is no item has no known size, so the items around it keep
            // theirs.
            if (self == where.end()) continue;
            const Item& gone = cats[static_cast<size_t>(self->second.cat)]
                                   .items()[static_cast<size_t>(self->second.item)];
            const int64_t bytes = gone.size;
            if (bytes <= 0) continue;
            const int64_t frees = item_frees(gone);
            // Each item above loses the bytes, not just the nearest: removing "/a/b/c" of 30 takes
            // 30 off both "/a/b" and "/a" if they are items.
            for_each_folder_above(removed[k], [&](std::string_view up) {
                const auto outer = where.find(up);
                if (outer != where.end()) shrinks.push_back({outer->second, bytes, frees});
            });
        }
    }
    for (const Shrink& sh : shrinks)
        cats[static_cast<size_t>(sh.ref.cat)].shrink(sh.ref.item, sh.bytes, sh.frees);
    for (CatState& c : cats)
        c.remove_paths(set);
    // Needed for all categories, since even one that lost nothing may refer to positions that have
    // shifted elsewhere.
    link_nested(cats);
}

// Newest is left out on purpose of the rule: it stops automatic ticks but not one set by hand.
bool kept(const Item& it) {
    return it.keep == KeepReason::User || it.keep == KeepReason::Marker;
}

bool tickable(const Item& it) {
    return !kept(it);
}

bool selectable(const Item& it) {
    return it.safety == SafetyLevel::Safe && it.keep == KeepReason::None;
}

// Returns null for an item that is not kept, and for the newest one too.
const char* kept_hint(const Item& it) {
    if (it.keep == KeepReason::User) return "kept by you";
    if (it.keep == KeepReason::Marker) return "kept by .dustwren-keep";
    return nullptr;
}

void set_user_keep(Item& it, bool on) {
    // A repeated call must change nothing: a second "on" would save User as the found reason and
    // lose the real one.
    if (it.user_kept == on) return;
    it.user_kept = on;
    if (on) {
        it.selected = false;
        // The marker stays the reason shown, and user_kept alone records the user's wish. Turning
        // it off later then leaves the marker in force.
        if (it.keep == KeepReason::Marker) return;
        it.found_keep = it.keep;
        it.keep = KeepReason::User;
        return;
    }
    if (it.keep != KeepReason::User) return;
    // Gives back the reason set aside when the user's keep began, so a Newest item is Newest
    // again. The tick that was taken away does not come back.
    it.keep = it.found_keep;
    it.found_keep = KeepReason::None;
}

}  // namespace model
