// The scan and the deletion on the one background worker, and the poll that ends them.
//
// Sections: start and stop · snapshot · the scan worker · the cleaning worker.

#include "scan_session.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <unordered_set>

#include "deletion_guard.h"
#include "format.h"
#include "i18n.h"
#include "listing.h"
#include "measure.h"
#include "shell_ops.h"
#include "sys_util.h"
#include "threads.h"

namespace {

constexpr double kListDeadline = 120.0;
constexpr double kMeasureDeadline = 45.0;
constexpr size_t kMaxMeasureThreads = 6;
constexpr size_t kMaxConsumers = 8;  // the overview ranks at most this many categories

}  // namespace

// [SECTION] start and stop

ScanSession::~ScanSession() {
    cancel_scan();
}

void ScanSession::load_categories() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cats = model::fresh_states(catalog::refresh());
}

void ScanSession::cancel_scan() {
    m_cancel->exchange(true);
    if (m_worker.joinable()) m_worker.join();
    m_scanning = false;
}

void ScanSession::start_scan() {
    cancel_scan();
    // The worker is joined, so no thread reads the catalogue while it is rebuilt.
    std::vector<CatState> fresh = model::fresh_states(catalog::refresh());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cats = std::move(fresh);
        m_status_message.clear();
        m_status_is_failure = false;
        m_freed_bytes = 0;
    }
    m_dirty.exchange(true);
    m_cancel->exchange(false);
    m_scanning = true;
    m_worker_running.exchange(true);
    const bool started = sys::start_thread(m_worker, [this] {
        scan_worker();
        m_worker_running.exchange(false);
    });
    if (!started) {
        m_worker_running.exchange(false);
        m_scanning = false;
    }
}

bool ScanSession::start_clean() {
    if (m_worker.joinable()) return false;
    m_clean_done.store(0);
    m_clean_total.store(0);
    m_cleaning = true;
    m_worker_running.exchange(true);
    const bool started = sys::start_thread(m_worker, [this] {
        do_clean();
        m_worker_running.exchange(false);
    });
    if (started) return true;
    m_worker_running.exchange(false);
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
    if (m_scanning) {
        m_clean_queued = true;
        m_dirty.exchange(true);
        return true;
    }
    return start_clean();
}

ScanSession::Finished ScanSession::poll() {
    Finished f;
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
        m_refused.clear();
    }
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
                const int64_t first = std::clamp<int64_t>(window.first, 0, n);
                const int64_t count = std::min(std::max<int64_t>(window.count, 0), n - first);
                s.shown_items.assign(items.begin() + first, items.begin() + first + count);
                s.shown_first = first;
                for (const Item& it : items)
                    s.shown_largest = std::max(s.shown_largest, it.size);
            }
        }
        s.groups = model::visible_groups(m_cats);
        s.totals = model::totals(m_cats);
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
    snapshot::read_environment(s);
    return s;
}

// [SECTION] the scan worker

namespace {

// One scan, from the listings to the last published category. The worker lists the categories
// one after the other, in catalogue order, and queues each one's items; up to kMaxMeasureThreads
// measuring threads take the queued items in that order, so that while one category's largest
// item is still being measured the others go on to the items of the categories after it. A
// category is published as a whole, and only once every category before it has been: the one
// the scan is at reads scanning, those after it read waiting until their turn even while their
// items are being measured.
//
// Locks: m_lock guards the queue and the publishing order; it is taken before the session's
// m_mutex, never after it, and the interface takes only m_mutex.
class ScanRun {
  public:
    explicit ScanRun(ScanSession& s) : m_s(s) {}
    ScanRun(const ScanRun&) = delete;
    ScanRun& operator=(const ScanRun&) = delete;

    // The whole scan, on the worker; every measuring thread is joined before it returns.
    void run();

  private:
    // A listed category until it is published. Its items are not resized once it is queued:
    // each is written by the one measuring thread that takes it, without a lock.
    struct Pending {
        std::string id;
        std::vector<Item> items;
        size_t unmeasured = 0;  // items not yet measured or given up
    };

    bool cancelled() const { return m_s.m_cancel->load(); }
    // Takes category `i` for listing; false when it no longer exists. Its definition goes to `def`.
    bool take(size_t i, CategoryDef& def);
    // Queues the items of category `i` (whose id is `id`), the next in order, for the measuring
    // threads.
    void queue(std::string id, std::vector<Item> items);
    // The scan could not list category `i` for want of a thread: it goes back to waiting.
    void give_back(size_t i);
    // Starts measuring threads until there are as many as queued items, kMaxMeasureThreads at
    // most. With none at all the scan is cancelled, as when no thread could list.
    void add_threads();
    void measure_items();
    // Publishes, in order, every measured category the scan has reached. Holds m_lock.
    void publish_ready();
    // Publishes the category the scan is at with what it has; once the scan is cancelled, the
    // last one it publishes, which stays not scanned unless `complete`. Holds m_lock.
    bool publish(size_t i, bool complete = true);

    ScanSession& m_s;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<Pending> m_pending;  // category i at index i, from the first on
    size_t m_taken = 0;             // categories the worker has begun to list
    size_t m_published = 0;         // categories published, from the first on
    size_t m_next_cat = 0;          // the next item to measure: m_pending[m_next_cat]...
    size_t m_next_item = 0;         // ...items[m_next_item]
    size_t m_queued_items = 0;      // items queued so far, measured or not
    bool m_listing_done = false;    // no more categories will be queued
    bool m_stopped = false;         // nothing more is published
    std::vector<std::thread> m_threads;
};

void ScanRun::run() {
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(m_s.m_mutex);
        count = m_s.m_cats.size();
    }
    for (size_t i = 0; i < count && !cancelled(); ++i) {
        CategoryDef def;
        if (!take(i, def)) break;
        // With no thread to be had, nothing can be listed or measured: the scan ends as a
        // cancelled one does, and what was not looked at stays as it was instead of reading as
        // 0 bytes.
        bool listing_started = false;
        std::vector<ScannedInfo> infos =
            scanner::list_guarded(def, kListDeadline, m_s.m_cancel, &listing_started);
        if (!listing_started) {
            m_s.m_cancel->exchange(true);
            give_back(i);
            break;
        }
        queue(def.id, model::items_from(infos, def));
        add_threads();
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_listing_done = true;
    }
    m_cv.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    // Left unpublished only by a cancel: the category the scan was at is published with what
    // was measured, and the rest stay waiting.
    std::lock_guard<std::mutex> lock(m_lock);
    publish_ready();
    if (!m_stopped && m_published < m_pending.size()) publish(m_published, false);
}

bool ScanRun::take(size_t i, CategoryDef& def) {
    std::lock_guard<std::mutex> lock(m_lock);
    {
        std::lock_guard<std::mutex> model(m_s.m_mutex);
        if (i >= m_s.m_cats.size()) return false;
        def = m_s.m_cats[i].def;
        m_taken = i + 1;
        if (m_published == i && !m_stopped) m_s.m_cats[i].scanning = true;
    }
    m_s.m_dirty.exchange(true);
    return true;
}

void ScanRun::queue(std::string id, std::vector<Item> items) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Pending& p = m_pending.emplace_back();
        p.id = std::move(id);
        p.unmeasured = items.size();
        p.items = std::move(items);
        m_queued_items += p.unmeasured;
        publish_ready();  // a category with nothing to measure is done at once
    }
    m_cv.notify_all();
}

void ScanRun::give_back(size_t i) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::lock_guard<std::mutex> model(m_s.m_mutex);
    if (i < m_s.m_cats.size()) m_s.m_cats[i].scanning = false;
    m_stopped = m_stopped || m_published == i;
    m_s.m_dirty.exchange(true);
}

void ScanRun::add_threads() {
    size_t want;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        want = std::min(kMaxMeasureThreads, m_queued_items);
    }
    while (m_threads.size() < want) {
        std::thread t;
        if (!sys::start_thread(t, [this] { measure_items(); })) break;
        m_threads.push_back(std::move(t));
    }
    if (m_threads.empty() && want > 0) m_s.m_cancel->exchange(true);
}

void ScanRun::measure_items() {
    sys::be_nice();
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        // Categories with nothing left to hand out are passed over.
        while (m_next_cat < m_pending.size() && m_next_item >= m_pending[m_next_cat].items.size()) {
            ++m_next_cat;
            m_next_item = 0;
        }
        if (cancelled()) return;
        if (m_next_cat == m_pending.size()) {
            if (m_listing_done) return;
            m_cv.wait(lock);
            continue;
        }
        Pending& p = m_pending[m_next_cat];
        Item& it = p.items[m_next_item++];
        lock.unlock();
        bool measuring = false;
        const scanner::Measure m =
            scanner::measure_guarded(it.path, kMeasureDeadline, m_s.m_cancel, &measuring);
        if (measuring) {
            it.size = m.bytes;
            it.size_known = true;
            if (m.newest_mtime > it.modified) it.modified = m.newest_mtime;
        } else {
            m_s.m_cancel->exchange(true);
        }
        lock.lock();
        if (--p.unmeasured == 0) publish_ready();
    }
}

void ScanRun::publish_ready() {
    while (!m_stopped && m_published < m_pending.size() && m_pending[m_published].unmeasured == 0) {
        if (!publish(m_published)) return;
    }
}

bool ScanRun::publish(size_t i, bool complete) {
    std::vector<Item> items = std::move(m_pending[i].items);
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.size > b.size; });
    {
        std::lock_guard<std::mutex> model(m_s.m_mutex);
        if (i >= m_s.m_cats.size() || m_s.m_cats[i].def.id != m_pending[i].id) {
            // The list was rebuilt meanwhile: these results belong to no category now.
            m_stopped = true;
            return false;
        }
        CatState& c = m_s.m_cats[i];
        c.set_items(std::move(items));
        model::link_nested(m_s.m_cats);
        c.scanning = false;
        // Once cancelled, what it has may be short of what is there: it reads not scanned.
        c.did_scan = complete && !m_s.m_cancel->load();
        ++m_published;
        // A cancel seen here ends the scan at this category, as it would have ended before the
        // next one began.
        if (m_s.m_cancel->load()) {
            m_stopped = true;
        } else if (m_published < m_taken && m_published < m_s.m_cats.size()) {
            m_s.m_cats[m_published].scanning = true;
        }
    }
    m_s.m_dirty.exchange(true);
    return !m_stopped;
}

}  // namespace

void ScanSession::scan_worker() {
    sys::be_nice();
    ScanRun(*this).run();
}

// [SECTION] the cleaning worker

void ScanSession::do_clean() {
    sys::be_nice();
    // The ticks are taken once, under the lock; the guard, which may ask the file system about
    // every path, judges them after it is released, so that the window keeps painting.
    std::vector<std::pair<std::string, int64_t>> ticked;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const CatState& c : m_cats) {
            for (const Item& it : c.items()) {
                if (it.selected) ticked.emplace_back(it.path, it.size);
            }
        }
    }
    // Progress counts every ticked item: one the guard refuses is done as soon as it is judged.
    m_clean_total.store(static_cast<int64_t>(ticked.size()));
    const I18n& i18n = I18n::instance();
    // The deletion judges each path with locate(), which also looks at the folders by identity
    // and at the mounts around them; the same test here keeps a refused item from being counted
    // as planned and then skipped without a word.
    std::vector<Refusal> refused;
    std::erase_if(ticked, [&](auto& t) {
        deletion_guard::Folder folder;
        const char* reason = deletion_guard::locate(t.first, folder);
        if (!reason) return false;
        refused.push_back({std::move(t.first), i18n.tr(reason)});
        m_clean_done.fetch_add(1);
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
    int64_t planned = 0;
    for (size_t k = 0; k < ticked.size(); ++k) {
        if (inner[k]) {
            m_clean_done.fetch_add(1);
            continue;
        }
        if (ticked[k].second > 0) planned += ticked[k].second;
        paths.push_back(std::move(ticked[k].first));
    }
    if (paths.empty() && refused.empty()) return;

    shell_ops::DeleteResult result;
    std::vector<std::pair<std::string, int64_t>> sizes;
    if (!paths.empty()) {
        const auto one_done = [this] {
            m_clean_done.fetch_add(1);
            m_dirty.exchange(true);
        };
        shell_ops::DeleteLimits limits;
        limits.item_deadline = m_clean_item_deadline;
        limits.stop_after_stall = &m_stop_after_stall;
        result = shell_ops::delete_permanently(paths, one_done, limits);
        // What a failed item still holds. One whose folder did not answer would only keep the
        // measurement waiting too; it keeps its size.
        const std::string no_answer = i18n.tr("The folder did not answer in time");
        for (size_t k = 0; k < result.failed.size() && !m_stop_after_stall.load(); ++k) {
            if (k < result.failed_reasons.size() && result.failed_reasons[k] == no_answer) continue;
            const std::string path = result.failed[k];
            const scanner::Measure m =
                scanner::with_deadline(kMeasureDeadline, scanner::Measure{-1, 0},
                                       [path] { return scanner::measure(path, nullptr); });
            if (m.bytes >= 0) sizes.emplace_back(path, m.bytes);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!paths.empty()) fold_result(result, planned);
        fold_sizes(sizes);
        fold_refusals(std::move(refused), !paths.empty());
    }
    m_dirty.exchange(true);
}

void ScanSession::fold_sizes(const std::vector<std::pair<std::string, int64_t>>& sizes) {
    if (sizes.empty()) return;
    const auto resize = [&](Item& it) {
        for (const auto& [path, bytes] : sizes) {
            if (it.path != path) continue;
            it.size = bytes;
            it.size_known = true;
        }
    };
    for (CatState& c : m_cats) {
        std::vector<Item> items = c.items();
        for (Item& it : items)
            resize(it);
        c.set_items(std::move(items));
    }
    for (Item& it : m_manual)
        resize(it);
}

void ScanSession::fold_refusals(std::vector<Refusal> refused, bool after_deletion) {
    m_refused = std::move(refused);
    if (m_refused.empty()) return;
    for (CatState& c : m_cats) {
        std::vector<Item> items = c.items();
        bool changed = false;
        for (Item& it : items) {
            for (const Refusal& r : m_refused) {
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
    const int64_t n = static_cast<int64_t>(m_refused.size());
    // One refusal is named with its reason; several are counted, and the dialog after the
    // deletion names each.
    const std::string text =
        n == 1
            // first %s: the item's folder, second %s: why it must not be deleted
            ? i18n.trf("%s was not deleted: %s", i18n.ltr(m_refused[0].path).c_str(),
                       m_refused[0].reason.c_str())
            // %s: a count of items
            : i18n.trn("%s item was not deleted: it lies in a protected place", n,
                       i18n.ltr(fmt::count(n)).c_str());
    m_status_message = text;
    m_status_is_failure = true;
}

void ScanSession::apply_result(const shell_ops::DeleteResult& result, int64_t planned) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        fold_result(result, planned);
    }
    m_dirty.exchange(true);
}

void ScanSession::fold_result(const shell_ops::DeleteResult& result, int64_t planned) {
    const I18n& i18n = I18n::instance();
    model::apply_deletion(m_cats, result.deleted);
    m_freed_bytes = planned;
    if (result.failed_count > 0) {
        // One line for the whole outcome, counted as the failure dialog counts: each failed item
        // keeps its own reason on the remove-by-hand page.
        const auto failed = static_cast<int64_t>(result.failed.size());
        m_status_message = i18n.trn("%s item could not be deleted here.", failed,
                                    i18n.ltr(fmt::count(failed)).c_str());
        m_status_is_failure = true;
        m_failed_paths = result.failed;
        for (size_t k = 0; k < result.failed.size(); ++k) {
            const std::string& p = result.failed[k];
            const std::string& reason =
                k < result.failed_reasons.size() ? result.failed_reasons[k] : result.error;
            const bool listed = std::any_of(m_manual.begin(), m_manual.end(),
                                            [&](const Item& it) { return it.path == p; });
            if (listed) continue;
            for (const CatState& c : m_cats) {
                const auto found = std::find_if(c.items().begin(), c.items().end(),
                                                [&](const Item& it) { return it.path == p; });
                if (found == c.items().end()) continue;
                Item copy = *found;
                copy.detail = reason;
                copy.selected = false;
                m_manual.push_back(std::move(copy));
                break;
            }
        }
        m_failed_dialog_pending = true;
    } else if (!result.deleted.empty()) {
        m_status_message = i18n.trf("%s freed", i18n.ltr(fmt::bytes(planned)).c_str());
        m_status_is_failure = false;
    }
}
