// The scan worker: listing, measuring and publishing the categories in catalogue order.

#include "scan_run.h"

#include <algorithm>
#include <condition_variable>
#include <deque>

#include "listing.h"
#include "measure.h"
#include "sys_util.h"
#include "threads.h"

namespace scan_run {

namespace {

constexpr double kListDeadline = 120.0;
constexpr double kMeasureDeadline = 45.0;
constexpr size_t kMaxMeasureThreads = 6;

}  // namespace

// One scan, from the listings to the last published category. The worker lists the categories
// one after the other, in catalogue order, and queues each one's items; up to kMaxMeasureThreads
// measuring threads take the queued items in that order, so that while one category's largest
// item is still being measured the others go on to the items of the categories after it. A
// category is published as a whole, and only once every category before it has been: the one
// the scan is at reads scanning, those after it read waiting until their turn even while their
// items are being measured.
//
// The versions projects pin are known only once the recursive categories, which come late in
// the catalogue, have been listed. Until then categories are published as they are; once the
// listing is done, the pins mark the categories already published, and publish() marks the
// rest.
//
// Locks: m_lock guards the queue and the publishing order; it is taken before the session's
// m_mutex, never after it, and the interface takes only m_mutex.
class Run {
  public:
    explicit Run(ScanSession& s) : m_s(s), m_usage(s.m_scan_context) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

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
    // Tells the session's observer, if any, of a change of state. The caller holds m_mutex.
    void changed() {
        if (m_s.m_on_change) m_s.m_on_change(m_s.m_cats);
    }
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
    // The pins are complete: marks the categories already published. Holds m_lock.
    void pin_published();
    // Publishes the category the scan is at with what it has; once the scan is cancelled, the
    // last one it publishes, which stays not scanned unless `complete`. Holds m_lock.
    bool publish(size_t i, bool complete = true);

    ScanSession& m_s;
    // Written by the worker alone while it lists; once m_pins_ready is set, only read.
    usage::Tracker m_usage;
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
    bool m_pins_ready = false;      // every listed project's pins are in m_usage
    std::vector<std::thread> m_threads;
};

void Run::run() {
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(m_s.m_mutex);
        count = m_s.m_cats.size();
    }
    // Folders above the listed ones are asked about the keep marker once for the whole scan.
    scanner::MarkerCache markers;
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
        scanner::find_markers(infos, markers);
        std::vector<Item> items = model::items_from(infos, def);
        if (def.listing == ListingKind::Recursive) m_usage.note_projects(items);
        m_usage.mark_in_use(def.id, items);
        queue(def.id, std::move(items));
        add_threads();
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_listing_done = true;
        m_pins_ready = true;
        pin_published();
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

bool Run::take(size_t i, CategoryDef& def) {
    std::lock_guard<std::mutex> lock(m_lock);
    {
        std::lock_guard<std::mutex> model(m_s.m_mutex);
        if (i >= m_s.m_cats.size()) return false;
        def = m_s.m_cats[i].def;
        m_taken = i + 1;
        if (m_published == i && !m_stopped) m_s.m_cats[i].scanning = true;
        changed();
    }
    m_s.m_dirty.exchange(true);
    return true;
}

void Run::queue(std::string id, std::vector<Item> items) {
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

void Run::give_back(size_t i) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::lock_guard<std::mutex> model(m_s.m_mutex);
    if (i < m_s.m_cats.size()) m_s.m_cats[i].scanning = false;
    m_stopped = m_stopped || m_published == i;
    changed();
    m_s.m_dirty.exchange(true);
}

void Run::add_threads() {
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

void Run::measure_items() {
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
            take_measure(it, m);
            if (m.newest_mtime > it.modified) it.modified = m.newest_mtime;
        } else {
            m_s.m_cancel->exchange(true);
        }
        lock.lock();
        if (--p.unmeasured == 0) publish_ready();
    }
}

void Run::publish_ready() {
    while (!m_stopped && m_published < m_pending.size() && m_pending[m_published].unmeasured == 0) {
        if (!publish(m_published)) return;
    }
}

void Run::pin_published() {
    bool changed_any = false;
    {
        std::lock_guard<std::mutex> model(m_s.m_mutex);
        for (size_t i = 0; i < m_published && i < m_s.m_cats.size(); ++i) {
            CatState& c = m_s.m_cats[i];
            std::vector<Item> items = c.items();
            if (!m_usage.mark_pinned(c.def.id, items)) continue;
            c.set_items(std::move(items));
            changed_any = true;
        }
        if (changed_any) {
            model::link_nested(m_s.m_cats);
            changed();
        }
    }
    if (changed_any) m_s.m_dirty.exchange(true);
}

bool Run::publish(size_t i, bool complete) {
    std::vector<Item> items = std::move(m_pending[i].items);
    if (m_pins_ready) m_usage.mark_pinned(m_pending[i].id, items);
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
        // Kept paths change on the interface thread while the scan runs: the list of this moment.
        c.apply_user_keeps(m_s.m_kept);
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
        changed();
    }
    m_s.m_dirty.exchange(true);
    return !m_stopped;
}

void take_measure(Item& it, const scanner::Measure& m) {
    it.size = m.bytes;
    it.size_known = true;
    it.frees = m.frees;
    it.other_fs_bytes = m.other_fs_bytes;
    it.holds_other_fs = m.holds_other_fs;
    it.shared = m.shared;
}

void scan(ScanSession& s) {
    sys::be_nice();
    Run(s).run();
}

}  // namespace scan_run
