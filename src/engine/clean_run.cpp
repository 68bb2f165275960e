// The cleaning worker: the ticked items judged, deleted and folded back into the model.

#include "clean_run.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <map>
#include <set>

#include "deletion_guard.h"
#include "format.h"
#include "i18n.h"
#include "listing.h"
#include "measure.h"
#include "paths.h"
#include "scan_run.h"
#include "sys_util.h"

namespace clean_run {

namespace {

constexpr double kMeasureDeadline = 45.0;

// The folder that holds `path`, where the free space of its file system is asked: the item
// itself is gone afterwards.
std::string parent_of(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

// The free bytes of each file system that holds one of `paths`, by its device, as statvfs tells
// them; a file system that cannot be asked is left out.
std::map<dev_t, int64_t> free_space(const std::vector<std::string>& paths) {
    std::map<dev_t, int64_t> out;
    for (const std::string& p : paths) {
        const std::string parent = to_scan_path(parent_of(p));
        struct stat st;
        struct statvfs vfs;
        if (::stat(parent.c_str(), &st) != 0 || out.count(st.st_dev) > 0) continue;
        if (sys::retry_eintr([&] { return ::statvfs(parent.c_str(), &vfs); }) != 0) continue;
        out[st.st_dev] = static_cast<int64_t>(vfs.f_bfree) * static_cast<int64_t>(vfs.f_frsize);
    }
    return out;
}

// What the file systems of `before` gained since: the sum over those that can still be asked.
int64_t gained(const std::map<dev_t, int64_t>& before, const std::vector<std::string>& paths) {
    const std::map<dev_t, int64_t> after = free_space(paths);
    int64_t sum = 0;
    for (const auto& [dev, bytes] : before) {
        const auto found = after.find(dev);
        if (found != after.end()) sum += found->second - bytes;
    }
    return sum;
}

}  // namespace

void Run::clean(ScanSession& s) {
    sys::be_nice();
    // The ticks are taken once, under the lock; the guard, which may ask the file system about
    // every path, judges them after it is released, so that the window keeps painting.
    std::vector<std::pair<std::string, int64_t>> ticked;
    const I18n& i18n = I18n::instance();
    // Whatever ticked a kept item, it never reaches the deleter: it is refused as the guard
    // refuses, before anything is deleted.
    const std::string kept_by_user = i18n.tr("you keep it");
    const std::string kept_by_marker = i18n.tr("a .dustwren-keep file keeps it");
    std::vector<ScanSession::Refusal> refused;
    std::map<std::string, model::FreesPart> parts;  // what each ticked item frees, by its path
    std::vector<std::string> kept_paths;            // every kept item, ticked or not
    {
        std::lock_guard<std::mutex> lock(s.m_mutex);
        for (const CatState& c : s.m_cats) {
            for (const Item& it : c.items()) {
                if (model::kept(it)) kept_paths.push_back(it.path);
                if (!it.selected) continue;
                if (model::kept(it)) {
                    refused.push_back({it.path,
                                       it.keep == KeepReason::User ? kept_by_user : kept_by_marker,
                                       true});
                    continue;
                }
                ticked.emplace_back(it.path, it.size);
                parts.emplace(it.path, model::frees_part(it));
            }
        }
    }
    // A folder that holds a kept item (the JetBrains version folder around its kept log folder)
    // would take it along: it is refused as the kept item is, and so is the same folder listed
    // by another category.
    {
        std::set<std::string> holders;
        const auto trimmed = [](std::string path) {
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();
            return path;
        };
        for (const std::string& kept : kept_paths) {
            const std::string k = trimmed(kept);
            holders.insert(k);
            for (size_t cut = k.rfind('/'); cut != std::string::npos && cut > 0;
                 cut = k.rfind('/', cut - 1))
                holders.insert(k.substr(0, cut));
        }
        const std::string holds_kept = i18n.tr("it holds a kept item");
        std::erase_if(ticked, [&](auto& t) {
            if (!holders.contains(trimmed(t.first))) return false;
            refused.push_back({std::move(t.first), holds_kept, true});
            return true;
        });
    }
    // Progress counts every ticked item: one refused is done as soon as it is judged.
    s.m_clean_total.store(static_cast<int64_t>(ticked.size() + refused.size()));
    s.m_clean_done.fetch_add(static_cast<int64_t>(refused.size()));
    // The footer shows the count at once, not only when the first item is done: one large item
    // can take a while.
    s.m_dirty.exchange(true);
    // A keep marker put down since the scan holds too: the folders above each item are asked
    // again, once each for the whole deletion.
    scanner::MarkerCache markers;
    std::erase_if(ticked, [&](auto& t) {
        if (scanner::marker_for(t.first, markers).empty()) return false;
        refused.push_back({std::move(t.first), kept_by_marker, true});
        s.m_clean_done.fetch_add(1);
        return true;
    });
    // The deletion judges each path with locate(), which also looks at the folders by identity
    // and at the mounts around them; the same test here keeps a refused item from being counted
    // as planned and then skipped without a word.
    std::erase_if(ticked, [&](auto& t) {
        deletion_guard::Folder folder;
        const char* reason = deletion_guard::locate(t.first, folder);
        if (!reason) return false;
        refused.push_back({std::move(t.first), i18n.tr(reason)});
        s.m_clean_done.fetch_add(1);
        return true;
    });
    // An item inside another one that goes is removed with it, and its bytes are part of that
    // one's: deleting it on its own afterwards would only fail for want of its folder.
    const std::vector<bool> inner = model::inside_others([&] {
        std::vector<std::string> all;
        for (const auto& t : ticked)
            all.push_back(t.first);
        return all;
    }());
    std::vector<std::string> paths;
    for (size_t k = 0; k < ticked.size(); ++k) {
        if (inner[k]) {
            s.m_clean_done.fetch_add(1);
            continue;
        }
        paths.push_back(std::move(ticked[k].first));
    }
    if (paths.empty() && refused.empty()) return;

    shell_ops::DeleteResult result;
    int64_t reported = -1;
    std::vector<std::pair<std::string, scanner::Measure>> sizes;
    if (!paths.empty()) {
        const auto one_done = [&s] {
            s.m_clean_done.fetch_add(1);
            s.m_dirty.exchange(true);
        };
        shell_ops::DeleteLimits limits;
        limits.item_deadline = s.m_clean_item_deadline;
        limits.stop_after_stall = &s.m_stop_after_stall;
        const bool check = s.m_clean_reads_free_space;
        const std::map<dev_t, int64_t> before =
            check ? free_space(paths) : std::map<dev_t, int64_t>{};
        result = shell_ops::delete_permanently(paths, one_done, limits);
        if (check) reported = gained(before, paths);
        // What a failed item still holds. One whose folder did not answer would only keep the
        // measurement waiting too; it keeps its size.
        const std::string no_answer = i18n.tr("The folder did not answer in time");
        for (size_t k = 0; k < result.failed.size() && !s.m_stop_after_stall.load(); ++k) {
            if (k < result.failed_reasons.size() && result.failed_reasons[k] == no_answer) continue;
            const std::string path = result.failed[k];
            const scanner::Measure m =
                scanner::with_deadline(kMeasureDeadline, scanner::Measure{-1, 0},
                                       [path] { return scanner::measure(path, nullptr); });
            if (m.bytes >= 0) sizes.emplace_back(path, m);
        }
    }
    // The prediction is of what went: a failed item's share stays on the disk.
    std::vector<model::FreesPart> gone;
    for (const std::string& p : result.deleted) {
        const auto found = parts.find(p);
        if (found != parts.end()) gone.push_back(found->second);
    }
    const int64_t planned = model::union_frees(gone);
    {
        std::lock_guard<std::mutex> lock(s.m_mutex);
        if (!paths.empty()) fold_result(s, result, planned, reported);
        fold_sizes(s, sizes);
        fold_refusals(s, std::move(refused), !paths.empty());
    }
    s.m_dirty.exchange(true);
}

void Run::fold_sizes(ScanSession& s,
                     const std::vector<std::pair<std::string, scanner::Measure>>& sizes) {
    if (sizes.empty()) return;
    const auto resize = [&](Item& it) {
        for (const auto& [path, m] : sizes) {
            if (it.path != path) continue;
            scan_run::take_measure(it, m);
        }
    };
    for (CatState& c : s.m_cats) {
        std::vector<Item> items = c.items();
        for (Item& it : items)
            resize(it);
        c.set_items(std::move(items));
    }
    for (Item& it : s.m_manual)
        resize(it);
}

void Run::fold_refusals(ScanSession& s, std::vector<ScanSession::Refusal> refused,
                        bool after_deletion) {
    s.m_refused = std::move(refused);
    if (s.m_refused.empty()) return;
    for (CatState& c : s.m_cats) {
        std::vector<Item> items = c.items();
        bool changed = false;
        for (Item& it : items) {
            for (const ScanSession::Refusal& r : s.m_refused) {
                if (it.path == r.path && it.selected) {
                    it.selected = false;
                    changed = true;
                }
            }
        }
        if (changed) c.set_items(std::move(items));
    }
    // After a deletion the line tells its outcome, and the dialog that follows names the
    // refusals; with nothing deleted, the line says this alone.
    if (after_deletion) return;
    const I18n& i18n = I18n::instance();
    const int64_t n = static_cast<int64_t>(s.m_refused.size());
    // One refusal is named with its reason; several are counted by why, and the dialog after the
    // deletion names each.
    const auto kept =
        static_cast<int64_t>(std::count_if(s.m_refused.begin(), s.m_refused.end(),
                                           [](const ScanSession::Refusal& r) { return r.kept; }));
    const int64_t guarded = n - kept;
    std::string text;
    if (n == 1) {
        // first %s: the item's folder, second %s: why it must not be deleted
        text = i18n.trf("%s was not deleted: %s", i18n.ltr(s.m_refused[0].path).c_str(),
                        s.m_refused[0].reason.c_str());
    } else {
        // %s: a count of items
        const std::string kept_text = i18n.trn("%s item was not deleted: it is kept", kept,
                                               i18n.ltr(fmt::count(kept)).c_str());
        // %s: a count of items
        const std::string guarded_text =
            i18n.trn("%s item was not deleted: it lies in a protected place", guarded,
                     i18n.ltr(fmt::count(guarded)).c_str());
        // first %s and second %s: two facts shown on one line
        text = guarded == 0 ? kept_text
               : kept == 0  ? guarded_text
                            : i18n.trf("%s · %s", kept_text.c_str(), guarded_text.c_str());
    }
    s.m_status_message = text;
    s.m_status_is_failure = true;
}

void Run::fold_result(ScanSession& s, const shell_ops::DeleteResult& result, int64_t planned,
                      int64_t reported) {
    const I18n& i18n = I18n::instance();
    model::apply_deletion(s.m_cats, result.deleted);
    s.m_freed_bytes = planned;
    if (result.failed_count > 0) {
        // One line for the whole outcome, counted as the failure dialog counts: each failed item
        // keeps its own reason on the remove-by-hand page.
        const auto failed = static_cast<int64_t>(result.failed.size());
        s.m_status_message = i18n.trn("%s item could not be deleted here.", failed,
                                      i18n.ltr(fmt::count(failed)).c_str());
        s.m_status_is_failure = true;
        s.m_failed_paths = result.failed;
        for (size_t k = 0; k < result.failed.size(); ++k) {
            const std::string& p = result.failed[k];
            const std::string& reason =
                k < result.failed_reasons.size() ? result.failed_reasons[k] : result.error;
            const bool listed = std::any_of(s.m_manual.begin(), s.m_manual.end(),
                                            [&](const Item& it) { return it.path == p; });
            if (listed) continue;
            for (const CatState& c : s.m_cats) {
                const auto found = std::find_if(c.items().begin(), c.items().end(),
                                                [&](const Item& it) { return it.path == p; });
                if (found == c.items().end()) continue;
                Item copy = *found;
                copy.detail = reason;
                copy.selected = false;
                s.m_manual.push_back(std::move(copy));
                break;
            }
        }
        s.m_failed_dialog_pending = true;
    } else if (!result.deleted.empty()) {
        // Another program may have written meanwhile; what the file systems say is then told too.
        s.m_status_message =
            reported >= 0 && static_cast<double>(reported) < 0.9 * static_cast<double>(planned)
                // first %s: what the deleted items were to free, second %s: what the file
                // systems report as gained
                ? i18n.trf("%s freed; the file systems report %s",
                           i18n.ltr(fmt::bytes(planned)).c_str(),
                           i18n.ltr(fmt::bytes(std::max<int64_t>(0, reported))).c_str())
                : i18n.trf("%s freed", i18n.ltr(fmt::bytes(planned)).c_str());
        s.m_status_is_failure = false;
    }
}

}  // namespace clean_run
