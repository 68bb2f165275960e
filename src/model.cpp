/*
 * Keeps each category's items and their running sums in step, and derives the sidebar groups, the
 * totals and the kept newest item from them. A listing goes through items_from, which sets safety
 * and the keep hint but no sizes, and a category takes a list in through set_items. Ticks and
 * deletions then change the items in place, either adjusting the sums or recounting them. Nothing
 * here takes a lock, so a caller that shares the list must hold its own for the whole call.
 */
#include "model.h"

#include <algorithm>
#include <string_view>

void CatState::set_items(std::vector<Item> items) {
    m_items = std::move(items);
    recount();
}

bool CatState::toggle(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(m_items.size())) return false;
    Item& it = m_items[static_cast<size_t>(index)];
    it.selected = !it.selected;
    const int sign = it.selected ? 1 : -1;
    m_sums.selected_count += sign;
    // An unmeasured item has size -1 and changes only the count; adding it would make the sum
    // differ from what recount() gives. Ticking an item of 500 bytes adds 500, unticking it takes
    // the same 500 off.
    if (it.size > 0) m_sums.selected_size += sign * it.size;
    return true;
}

void CatState::select_all_safe() {
    for (Item& it : m_items) {
        if (it.safety == SafetyLevel::Safe && !it.keep_hint) it.selected = true;
    }
    recount();
}

void CatState::select_none() {
    for (Item& it : m_items)
        it.selected = false;
    // The total and safe sums do not depend on ticks, so they stay as they are.
    m_sums.selected_count = 0;
    m_sums.selected_size = 0;
}

void CatState::remove_paths(const std::unordered_set<std::string>& paths) {
    // The recount is skipped when nothing matched, as happens when apply_deletion hands the same
    // set to categories that held none of the paths.
    if (std::erase_if(m_items, [&](const Item& it) { return paths.count(it.path) > 0; }) > 0) {
        recount();
    }
}

void CatState::recount() {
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
}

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
            // Leading zeros are skipped but the last digit stays, so 000 becomes 0 and not an
            // empty run.
            while (is + 1 < ie && a[is] == '0')
                ++is;
            while (js + 1 < je && b[js] == '0')
                ++js;
            const std::string_view ra(a.data() + is, ie - is), rb(b.data() + js, je - js);
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare as text, so no conversion can overflow. For 33 against 9 the lengths 2 and 1
            // decide.
            if (ra.size() != rb.size()) return ra.size() < rb.size();
            if (ra != rb) return ra < rb;
            i = ie;
            j = je;
            continue;
        }
        // The casts fix the order whether or not plain char is signed: bytes from 0x80 up are
        // negative and sort before ASCII.
        if (a[i] != b[j]) return static_cast<signed char>(a[i]) < static_cast<signed char>(b[j]);
        ++i;
        ++j;
    }
    // One name is used up, and the one with less left sorts first: 1.9 before 1.9.1. With nothing
    // left on either side the result is false, as a strict ordering needs.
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
        size_t newest = 0;
        for (size_t k = 1; k < items.size(); ++k) {
            if (natural_less(items[newest].name, items[k].name)) newest = k;
        }
        // Either mark alone keeps select_all_safe from ticking the item; Risky also keeps its
        // bytes out of the safe sum. toggle can still tick it.
        items[newest].safety = SafetyLevel::Risky;
        items[newest].keep_hint = true;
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
            if (!(c.scanning || !c.did_scan || !c.items().empty())) continue;
            vg.categories.push_back(static_cast<int32_t>(i));
            vg.size += c.total_size();
        }
        if (vg.categories.empty()) continue;
        std::stable_sort(vg.categories.begin(), vg.categories.end(), [&](int32_t a, int32_t b) {
            return cats[a].total_size() > cats[b].total_size();
        });
        result.push_back(std::move(vg));
    }
    return result;
}

CatState* find(std::vector<CatState>& cats, const std::string& id) {
    for (CatState& c : cats) {
        if (c.def.id == id) return &c;
    }
    return nullptr;
}

const CatState* find(const std::vector<CatState>& cats, const std::string& id) {
    // The cast selects the overload above, which only reads the list; without it this function
    // would call itself forever.
    return find(const_cast<std::vector<CatState>&>(cats), id);
}

int64_t total_reclaimable(const std::vector<CatState>& cats) {
    int64_t sum = 0;
    for (const CatState& c : cats)
        sum += c.total_size();
    return sum;
}

int64_t safe_reclaimable(const std::vector<CatState>& cats) {
    int64_t sum = 0;
    for (const CatState& c : cats)
        sum += c.safe_size();
    return sum;
}

int64_t selected_size(const std::vector<CatState>& cats) {
    int64_t sum = 0;
    for (const CatState& c : cats)
        sum += c.selected_size();
    return sum;
}

int32_t selected_count(const std::vector<CatState>& cats) {
    int32_t n = 0;
    for (const CatState& c : cats)
        n += c.selected_count();
    return n;
}

void apply_deletion(std::vector<CatState>& cats, const std::vector<std::string>& removed) {
    // Built once for all categories, so each item costs one hash lookup instead of a walk through
    // the removed paths.
    const std::unordered_set<std::string> set(removed.begin(), removed.end());
    for (CatState& c : cats)
        c.remove_paths(set);
}

}  // namespace model
