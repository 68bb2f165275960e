// The session's door: starting and ending the one background worker, the poll that joins it,
// the snapshot, the ticks and the path lookups. The workers themselves are scan_run and clean_run.
//
// Sections: start and stop · snapshot · the model.

#include "scan_session.h"

#include <algorithm>
#include <ctime>

#include "clean_run.h"
#include "i18n.h"
#include "paths.h"
#include "scan_run.h"
#include "settings.h"
#include "threads.h"

namespace {

constexpr size_t kMaxConsumers = 8;  // the overview ranks at most this many categories

}  // namespace

// [SECTION] start and stop

ScanSession::~ScanSession() {
    // Joined first because the worker's body works on this session's fields, and because
    // destroying a std::thread that is still joinable ends the process.
    cancel_scan();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under m_mutex: the selection worker tests it under the same lock, so the change
        // cannot fall between its test and its going to sleep, where the wake-up below would be
        // missed and the join would never return.
        m_sel_stop = true;
    }
    m_sel_cv.notify_all();
    if (m_sel_thread.joinable()) m_sel_thread.join();
}

void ScanSession::load_categories() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cats = model::fresh_states(catalog::refresh());
}

void ScanSession::replace_model(std::vector<CatState> cats, std::vector<Item> manual) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cats = std::move(cats);
        m_manual = std::move(manual);
    }
    m_dirty.exchange(true);
}

bool ScanSession::can_rescan(bool restart) const {
    if (deletion_busy()) return false;
    return restart || !m_scanning;
}

void ScanSession::cancel() {
    m_cancel->store(true);
}

bool ScanSession::start_worker(std::function<void()> body) {
    // Raised before the thread exists. A short body could otherwise end and clear the flag first,
    // and raising it afterwards would leave it set with no worker running, so poll() would never
    // join.
    m_worker_running.exchange(true);
    const bool started = sys::start_thread(m_worker, [this, body = std::move(body)] {
        body();
        // Taken only after the body is done, and held while the flag falls: wait_worker tests the
        // flag under this mutex, so it either sees it cleared or is already waiting when the
        // notification comes.
        std::lock_guard<std::mutex> lock(m_worker_end_mutex);
        m_worker_running.exchange(false);
        m_worker_end.notify_all();
    });
    if (!started) m_worker_running.exchange(false);
    return started;
}

bool ScanSession::wait_worker(std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(m_worker_end_mutex);
    // At the time limit wait_for returns the condition as it then stands, so false means that the
    // worker is still running.
    return m_worker_end.wait_for(lock, limit, [this] { return !m_worker_running.load(); });
}

void ScanSession::cancel_scan() {
    m_cancel->exchange(true);
    if (m_worker.joinable()) m_worker.join();
    // The cancel flag stays set after the join; start_scan clears it for the next scan.
    m_scanning = false;
}

void ScanSession::start_scan() {
    cancel_scan();
    // The worker is joined, so no thread reads the catalogue while it is rebuilt.
    std::vector<CatState> fresh = model::fresh_states(catalog::refresh());
    const std::vector<std::string>& kept = SettingsStore::instance().get().kept;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The categories and the kept list change under one lock, before the worker starts,
        // because the scan applies m_kept to each category it publishes.
        m_cats = std::move(fresh);
        m_kept = std::unordered_set<std::string>(kept.begin(), kept.end());
        m_status_message.clear();
        m_status_is_failure = false;
        m_freed_bytes = 0;
        if (m_on_change) m_on_change(m_cats);
    }
    m_dirty.exchange(true);
    // Cleared only now that the old worker is joined: cleared earlier, that worker could miss the
    // cancel and scan on to its end while cancel_scan waits for it.
    m_cancel->exchange(false);
    m_scan_context = {real_home(), catalog::config_base(), catalog::projects_root(), m_scan_options,
                      static_cast<int64_t>(std::time(nullptr))};
    m_scanning = true;
    if (!start_worker([this] { scan_run::scan(*this); })) m_scanning = false;
}

bool ScanSession::start_clean() {
    // A thread stays joinable after its body has returned, until it is joined, so this also turns
    // away the time between a worker's end and the poll that notices it.
    if (m_worker.joinable()) return false;
    // Both counters go back to 0 before the thread starts; resetting them later could wipe out
    // what the new worker has already counted.
    m_clean_done.store(0);
    m_clean_total.store(0);
    m_cleaning = true;
    if (start_worker([this] { clean_run::Run::clean(*this); })) return true;
    m_cleaning = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status_message = I18n::instance().tr("The deletion could not be started.");
        m_status_is_failure = true;
    }
    m_dirty.exchange(true);
    return false;
}

bool ScanSession::request_clean() {
    if (deletion_busy()) return false;
    // m_scanning falls only when the worker is joined, so a request that comes after the scan's
    // last category but before the next poll is queued too, and that poll starts it.
    if (m_scanning) {
        m_clean_queued = true;
        m_dirty.exchange(true);
        return true;
    }
    return start_clean();
}

void ScanSession::start_queued_clean_now() {
    if (!m_clean_queued) return;
    // The join leaves m_worker empty, which start_clean requires. It also makes the next poll()
    // pass over the cancelled scan, so the deletion has to be started here.
    cancel_scan();
    m_clean_queued = false;
    start_clean();
}

ScanSession::Finished ScanSession::poll() {
    Finished f;
    // A worker that cancel_scan has joined is not reported: m_worker is no longer joinable, and
    // the result keeps ended false.
    if (m_worker_running.load() || !m_worker.joinable()) return f;
    m_worker.join();
    m_scanning = false;
    m_cleaning = false;
    m_dirty.exchange(true);
    f.ended = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_failed_dialog_pending) f.failures_to_show = m_failed_paths.size();
        m_failed_dialog_pending = false;
        f.refused = std::move(m_refused);
        // A moved-from vector has no promised content, so it is emptied explicitly; otherwise a
        // later poll could report the same refusals again.
        m_refused.clear();
    }
    // Comes last, when m_worker is joined and the ended worker's results are already in `f`. What
    // this deletion leaves behind is reported by the poll that joins it.
    if (m_clean_queued) {
        m_clean_queued = false;
        start_clean();
    }
    return f;
}

// [SECTION] snapshot

Snapshot ScanSession::snapshot(const std::string& shown, ItemWindow window) const {
    Snapshot s;
    s.scanning = m_scanning;
    s.cleaning = m_cleaning;
    s.clean_queued = m_clean_queued;
    // Read first: the shown category's stale bytes are counted against this "now" and period.
    snapshot::read_environment(s);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        s.cats.reserve(m_cats.size());
        for (size_t i = 0; i < m_cats.size(); ++i) {
            const CatState& c = m_cats[i];
            s.cats.push_back(model::summarize(c));
            if (s.shown < 0 && !shown.empty() && c.def.id == shown) {
                s.shown = static_cast<int32_t>(i);
                const std::vector<Item>& items = c.items();
                const auto n = static_cast<int64_t>(items.size());
                // The window is cut to the items there are. With 10 items, first 8 and count 5
                // give items 8 and 9; first 15 becomes 10 with a count of 0, and a negative count
                // also becomes 0.
                const int64_t first = std::clamp<int64_t>(window.first, 0, n);
                const int64_t count = std::min(std::max<int64_t>(window.count, 0), n - first);
                s.shown_items.assign(items.begin() + first, items.begin() + first + count);
                s.shown_first = first;
                for (const Item& it : items)
                    s.shown_largest = std::max(s.shown_largest, it.size);
                s.shown_projects = c.def.listing == ListingKind::Recursive;
                if (s.shown_projects) s.shown_stale = model::stale_size(c, s.now, s.stale_days);
            }
        }
        s.groups = model::visible_groups(m_cats);
        s.totals = model::totals(m_cats);
        // Runs before the two fields below are read, so that ticks changed since the last request
        // are counted as asked. While the answer is outstanding, selected_frees still holds the
        // previous one and is marked as not final; the selection worker marks a repaint when it
        // has the new one.
        refresh_selection_locked();
        s.totals.selected_frees = m_sel_frees;
        s.totals.selected_frees_final = m_sel_answered == m_sel_asked;
        s.manual = m_manual;
        s.status_message = m_status_message;
        s.status_is_failure = m_status_is_failure;
    }
    // Counted by the worker without the lock; the total is set before the first item is done.
    s.clean_done = m_clean_done.load();
    s.clean_total = m_clean_total.load();
    s.progress = model::scan_progress(s.cats, s.totals.reclaimable);
    s.slices = model::donut_slices(s.cats);
    s.ranking = model::biggest_consumers(s.cats, kMaxConsumers);
    return s;
}

// [SECTION] the model

std::vector<CatState> ScanSession::categories() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cats;
}

std::vector<Item> ScanSession::manual() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_manual;
}

std::string ScanSession::status_message() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status_message;
}

bool ScanSession::status_is_failure() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status_is_failure;
}

int64_t ScanSession::freed_bytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_freed_bytes;
}

std::vector<std::string> ScanSession::failed_paths() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed_paths;
}

int64_t ScanSession::total_reclaimable() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return model::total_reclaimable(m_cats);
}

ScanSession::Ticked ScanSession::ticked() const {
    std::unique_lock<std::mutex> lock(m_mutex);
    refresh_selection_locked();
    // The wait releases m_mutex, which the selection worker needs to store its answer. A newer
    // request made meanwhile raises m_sel_asked, and the wait then goes on until that one is
    // answered.
    m_sel_cv.wait(lock, [this] { return m_sel_answered == m_sel_asked; });
    return {model::selected_count(m_cats), model::selected_size(m_cats), m_sel_frees};
}

bool ScanSession::toggle_item(const std::string& id, int64_t index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CatState* c = model::find(m_cats, id);
    const bool changed = c && c->toggle(index);
    if (changed) refresh_selection_locked();
    return changed;
}

void ScanSession::tick_category(const std::string& id, bool none) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CatState* c = model::find(m_cats, id);
    if (!c) return;
    if (none) {
        c->select_none();
    } else {
        c->select_all_safe();
    }
    refresh_selection_locked();
}

// Compares each category's version with those of the last request and returns when none differs,
// so calling it on every snapshot costs little. Otherwise it takes a new request number and either
// answers at once, making m_sel_answered equal to m_sel_asked, or leaves the parts for
// selection_main.
void ScanSession::refresh_selection_locked() const {
    bool same = m_sel_versions.size() == m_cats.size();
    for (size_t i = 0; same && i < m_cats.size(); ++i)
        same = m_sel_versions[i] == m_cats[i].version();
    if (same) return;
    m_sel_versions.resize(m_cats.size());
    for (size_t i = 0; i < m_cats.size(); ++i)
        m_sel_versions[i] = m_cats[i].version();
    std::vector<model::FreesPart> parts = model::selection_parts(m_cats);
    ++m_sel_asked;
    if (!model::union_needed(parts)) {
        // An older request still waiting is withdrawn, since this answer replaces it. One already
        // being worked out is dropped by selection_main, because m_sel_asked has moved on.
        m_sel_request.clear();
        m_sel_frees = model::union_frees(parts);
        m_sel_answered = m_sel_asked;
        return;
    }
    // The new thread first waits for m_mutex, which the caller holds, so it finds the request
    // stored below. After a failed start m_sel_started stays false, and the next change that needs
    // a union tries again.
    if (!m_sel_started && !m_sel_stop) {
        m_sel_started = sys::start_thread(m_sel_thread, [this] { selection_main(); });
    }
    if (!m_sel_started) {
        m_sel_request.clear();
        m_sel_frees = model::union_frees(parts);
        m_sel_answered = m_sel_asked;
        return;
    }
    // There is room for one request: a newer one overwrites one not yet taken, so quick ticking
    // does not build up a backlog.
    m_sel_request = std::move(parts);
    // Wakes all waiters because ticked() sleeps on the same condition variable; waking just one
    // could pick it instead of the selection worker.
    m_sel_cv.notify_all();
}

void ScanSession::selection_main() const {
    // Not lowered in priority like the scan's threads: the footer waits for it.
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_sel_cv.wait(lock, [this] { return m_sel_stop || !m_sel_request.empty(); });
        if (m_sel_stop) return;
        const std::vector<model::FreesPart> parts = std::move(m_sel_request);
        m_sel_request.clear();
        // Read under the same lock as the parts, so the number belongs to exactly these parts.
        const uint64_t asked = m_sel_asked;
        // The union is worked out without the lock, so the interface and the scan can go on using
        // the model meanwhile.
        lock.unlock();
        const int64_t frees = model::union_frees(parts);
        lock.lock();
        // If request 4 was taken and a tick made request 5 meanwhile, the result for 4 is dropped.
        // The loop then takes 5 at once if it is waiting, or sleeps if it was answered directly.
        if (asked != m_sel_asked) continue;
        m_sel_frees = frees;
        m_sel_answered = asked;
        m_dirty.exchange(true);
        m_sel_cv.notify_all();
    }
}

void ScanSession::tick_stale(const std::string& id, int64_t now, int stale_days) {
    std::lock_guard<std::mutex> lock(m_mutex);
    CatState* c = model::find(m_cats, id);
    if (c) c->select_stale(now, stale_days);
}

ScanSession::KeepChange ScanSession::toggle_keep(const std::string& id, int64_t index) {
    KeepChange change;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const CatState* c = model::find(m_cats, id);
        if (!c || index < 0 || index >= static_cast<int64_t>(c->items().size())) return change;
        const Item& it = c->items()[static_cast<size_t>(index)];
        change.path = it.path;
        change.kept = !it.user_kept;
    }
    // Called after the lock is released, since set_kept takes m_mutex itself and the mutex is not
    // recursive. It goes by path, so a category published in between, with its items in another
    // order, cannot make it change the wrong item.
    set_kept(change.path, change.kept);
    return change;
}

void ScanSession::set_kept(const std::string& path, bool kept) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The set is changed as well as the items: categories not yet published have no items to
        // mark here, and take the mark from m_kept when the scan publishes them.
        if (kept) {
            m_kept.insert(path);
        } else {
            m_kept.erase(path);
        }
        for (CatState& c : m_cats) {
            for (size_t i = 0; i < c.items().size(); ++i) {
                // The search goes on after a match, because the same path may be listed in more
                // than one category.
                if (c.items()[i].path == path) c.set_user_keep(static_cast<int64_t>(i), kept);
            }
        }
    }
    m_dirty.exchange(true);
}

std::vector<std::string> ScanSession::kept_paths() const {
    std::vector<std::string> out;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        out.assign(m_kept.begin(), m_kept.end());
    }
    // An unordered_set has no fixed order; sorting gives the same list for the same paths. It
    // works on the copy, after the lock is released.
    std::sort(out.begin(), out.end());
    return out;
}

std::string ScanSession::item_path(const std::string& id, int64_t index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const CatState* c = model::find(m_cats, id);
    // The index may come from an earlier snapshot, and the category may have been rebuilt with
    // fewer items since, so it is checked against the present list.
    if (!c || index < 0 || index >= static_cast<int64_t>(c->items().size())) return {};
    return c->items()[static_cast<size_t>(index)].path;
}

std::string ScanSession::category_path(int64_t index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int64_t>(m_cats.size())) return {};
    return m_cats[static_cast<size_t>(index)].def.path;
}

std::string ScanSession::category_id(int64_t index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int64_t>(m_cats.size())) return {};
    return m_cats[static_cast<size_t>(index)].def.id;
}

std::string ScanSession::manual_path(int64_t index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int64_t>(m_manual.size())) return {};
    return m_manual[static_cast<size_t>(index)].path;
}

void ScanSession::apply_result(const shell_ops::DeleteResult& result, int64_t planned,
                               int64_t reported) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // fold_result works on the model with m_mutex already held by this caller.
        clean_run::Run::fold_result(*this, result, planned, reported);
    }
    // Marked after the model has changed: marked before, the interface could take the mark, paint
    // the old model and have no reason to paint again.
    m_dirty.exchange(true);
}
