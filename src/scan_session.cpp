// The scan and the deletion on the one background worker, and the poll that ends them.
//
// Sections: start and stop · the scan worker · the cleaning worker.

#include "scan_session.h"

#include <algorithm>
#include <unordered_set>

#include "deletion_guard.h"
#include "format.h"
#include "i18n.h"
#include "scanner.h"
#include "shell_ops.h"
#include "sys_util.h"

namespace {

constexpr double kListDeadline = 120.0;
constexpr double kMeasureDeadline = 45.0;
constexpr size_t kMaxMeasureThreads = 6;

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

ScanSession::Finished ScanSession::poll() {
    Finished f;
    if (m_worker_running.load() || !m_worker.joinable()) return f;
    m_worker.join();
    m_scanning = false;
    m_cleaning = false;
    m_dirty.exchange(true);
    f.ended = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_failed_dialog_pending) f.failures_to_show = m_failed_paths.size();
    m_failed_dialog_pending = false;
    return f;
}

// [SECTION] the scan worker

void ScanSession::scan_worker() {
    sys::be_nice();
    size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        count = m_cats.size();
    }
    for (size_t i = 0; i < count; ++i) {
        if (m_cancel->load()) return;
        CatState snapshot;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (i >= m_cats.size()) return;
            m_cats[i].scanning = true;
            snapshot.def = m_cats[i].def;
        }
        m_dirty.exchange(true);
        const bool listed = scan_category(snapshot);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (i >= m_cats.size() || m_cats[i].def.id != snapshot.def.id) return;
            if (!listed) {
                // Never looked at: it stays waiting rather than showing as found empty.
                m_cats[i].scanning = false;
                m_dirty.exchange(true);
                return;
            }
            m_cats[i].set_items(std::move(snapshot).take_items());
            m_cats[i].scanning = false;
            m_cats[i].did_scan = true;
        }
        m_dirty.exchange(true);
    }
}

bool ScanSession::scan_category(CatState& cat) {
    // With no thread to be had, nothing can be listed or measured: the scan ends as a cancelled
    // one does, and what was not looked at stays as it was instead of reading as 0 bytes.
    bool listing_started = false;
    std::vector<Item> items = model::items_from(
        scanner::list_guarded(cat.def, kListDeadline, m_cancel, &listing_started), cat.def);
    if (!listing_started) {
        m_cancel->exchange(true);
        return false;
    }

    // Each index is handed to exactly one thread, so items are written without a lock; the list
    // is not resized until every thread has been joined.
    std::atomic<size_t> next{0};
    const size_t n = std::clamp<size_t>(items.size(), 1, kMaxMeasureThreads);
    std::vector<std::thread> threads(n);
    size_t started = 0;
    for (std::thread& t : threads) {
        const bool ok = sys::start_thread(t, [this, &items, &next] {
            sys::be_nice();
            for (;;) {
                const size_t k = next.fetch_add(1);
                if (k >= items.size() || m_cancel->load()) return;
                Item& it = items[k];
                bool measuring = false;
                const scanner::Measure m =
                    scanner::measure_guarded(it.path, kMeasureDeadline, m_cancel, &measuring);
                if (!measuring) {
                    m_cancel->exchange(true);
                    return;
                }
                it.size = m.bytes;
                it.size_known = true;
                if (m.newest_mtime > it.modified) it.modified = m.newest_mtime;
            }
        });
        if (!ok) break;
        ++started;
    }
    if (started == 0) m_cancel->exchange(true);
    for (std::thread& t : threads) {
        if (t.joinable()) t.join();
    }

    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return a.size > b.size; });
    cat.set_items(std::move(items));
    return true;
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
    std::vector<std::string> paths;
    int64_t planned = 0;
    for (auto& [path, size] : ticked) {
        if (deletion_guard::is_protected(path)) {
            m_clean_done.fetch_add(1);
            continue;
        }
        if (size > 0) planned += size;
        paths.push_back(std::move(path));
    }
    if (paths.empty()) return;

    const auto one_done = [this] {
        m_clean_done.fetch_add(1);
        m_dirty.exchange(true);
    };
    apply_result(shell_ops::delete_permanently(paths, one_done), planned);
}

void ScanSession::apply_result(const shell_ops::DeleteResult& result, int64_t planned) {
    const I18n& i18n = I18n::instance();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        model::apply_deletion(m_cats, result.deleted);
        m_freed_bytes = planned;
        if (result.failed_count > 0) {
            m_status_message = result.error;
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
    m_dirty.exchange(true);
}
