#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model.h"
#include "shell_ops.h"
#include "snapshot.h"

// The one background worker, a scan or a deletion, with the model it fills and the lock that
// guards it. The interface owns one session; its thread starts and joins the worker, the worker
// and its measuring threads publish under m_mutex, and nothing here touches the toolkit.
//
// A scan, per category in catalogue order:
//
// | state    | scanning | did_scan | entered when                                         |
// |----------|----------|----------|------------------------------------------------------|
// | waiting  | false    | false    | start_scan rebuilds the list                         |
// | scanning | true     | false    | the scan reaches it: every category before is done   |
// | done     | false    | true     | the worker publishes its measured items, as a whole  |
// | not      | false    | false    | the scan ended before finishing it: cancelled, or no |
// | scanned  |          |          | thread to be had; m_scanning is false again          |
//
// Listing and measuring overlap: while one category's items are still being measured, the
// categories after it are listed and their items measured too, yet each is published only after
// every category before it, so the states always read done..., at most one scanning, then
// waiting. A cancel publishes the category the scan is at with the items it listed, those measured
// with their sizes and the rest unmeasured, but leaves it not scanned; the rest stay without
// items, whatever was measured of them. Whatever has not been done by then reads not scanned.
class ScanSession {
  public:
    ScanSession() = default;
    // Cancels a scan and waits for the worker; a deletion in progress is finished first.
    ~ScanSession();
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;

    // Guarded by m_mutex. Workers hold it only to copy a definition and to publish; the interface
    // holds it while it paints from these or changes them.
    std::vector<CatState> m_cats;             // one per catalogue category, in catalogue order
    std::vector<Item> m_manual;               // to remove by hand; only grows, one per path
    std::string m_status_message;             // the last deletion's outcome; cleared by a scan
    bool m_status_is_failure = false;         // that outcome says what went wrong
    int64_t m_freed_bytes = 0;                // what the last deletion set out to free
    std::vector<std::string> m_failed_paths;  // what the last deletion could not remove
    bool m_failed_dialog_pending = false;     // the failure dialog is due when the worker ends
    // A ticked item the deletion left alone because the guard refuses it.
    struct Refusal {
        std::string path;    // the item's path
        std::string reason;  // the guard's reason, translated
    };
    std::vector<Refusal> m_refused;  // the last deletion's refusals, until poll() takes them
    mutable std::mutex m_mutex;      // not recursive

    // Crossing threads without the lock. The deadline threads behind listings and measurements
    // co-own the cancel flag, so one that outlives the session never reads a freed flag.
    const std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> m_worker_running{false};  // set before a worker starts, cleared by it last
    std::atomic<bool> m_dirty{true};            // the model changed: a repaint is due
    // The running deletion's progress in items: the total is set once, from the ticks the worker
    // took, before the first item is counted done; done only grows, up to the total. Both are
    // 0 until a deletion starts, and keep their last values after it.
    std::atomic<int64_t> m_clean_done{0};
    std::atomic<int64_t> m_clean_total{0};
    // Set by the interface when the user quits during a deletion: the first item that misses its
    // deadline then ends the deletion, and failed items are not measured again, so that a file
    // system that stopped answering cannot keep the process alive item after item.
    std::atomic<bool> m_stop_after_stall{false};
    // How long an item of a deletion may stall (shell_ops::DeleteLimits). Set only while no
    // deletion runs.
    double m_clean_item_deadline = shell_ops::kItemDeadlineSeconds;

    // Interface thread only.
    bool m_scanning = false;  // a scan runs (until poll() joins its worker)
    bool m_cleaning = false;  // a deletion runs (until poll() joins its worker)
    // A confirmed deletion waits for the running scan to end; poll() starts it then.
    bool m_clean_queued = false;
    std::thread m_worker;  // the one background thread, scan or deletion

    // Fills m_cats with one waiting state per category of the current catalogue. Interface thread.
    void load_categories();

    // Cancels and joins any worker, rebuilds the catalogue and m_cats (a folder created since the
    // last scan is seen), clears the last deletion's outcome and starts a scan worker. When no
    // thread can be started the scan ends at once, as a cancelled one does: every category stays
    // waiting. Interface thread.
    void start_scan();

    // Sets the cancel flag and joins the worker: a scan stops at its next check, a deletion is not
    // interrupted and is waited for. Interface thread.
    void cancel_scan();

    // Starts the deletion of the ticked items on the worker. False when a worker still exists (a
    // scan runs, or the poll has not joined the last worker yet), and when no thread can be
    // started; the latter says so in m_status_message. Interface thread.
    bool start_clean();

    // Starts the deletion of the ticked items as start_clean does when no worker exists; while a
    // scan runs, queues it instead, to start the moment that scan ends (poll starts it), so that
    // a confirmed deletion is never dropped. False when a deletion already runs or waits, or it
    // could not be started. Interface thread.
    bool request_clean();

    // A deletion runs or waits for the scan: nothing may rebuild the list or ask for another
    // deletion until it is over. Interface thread.
    bool deletion_busy() const { return m_cleaning || m_clean_queued; }

    // One paint's worth of the model, copied under m_mutex, which is held only while copying
    // (taken here, so the caller must not hold it): the summaries, totals, visible groups, the
    // items of the category whose id is `shown` within `window` (none for another id or ""),
    // with the largest size among all of them, the remove-by-hand list, the status line and the
    // busy flags; the chart's areas, the ranking, the progress and the environment facts are
    // derived from the copy after the lock is released. Interface thread.
    Snapshot snapshot(const std::string& shown, ItemWindow window = {}) const;

    // What poll() found.
    struct Finished {
        bool ended = false;            // a worker ended and was joined now
        size_t failures_to_show = 0;   // failed paths of a deletion whose dialog is now due
        std::vector<Refusal> refused;  // the ticked items the deletion that ended left alone
    };

    // When the worker has signalled its end: joins it, returns to idle, marks a repaint, and
    // takes the pending failure dialog (once); then starts the deletion that waited for the
    // scan, if one does. Interface thread, every poll tick.
    Finished poll();

    // Scan worker: lists every category in catalogue order while up to six measuring threads
    // measure the listed items, and publishes each category under m_mutex as a whole, sorted
    // largest first, in catalogue order. When a thread cannot be started the scan is cancelled:
    // items not measured keep their unknown size, and a category that could not even be listed
    // stays waiting.
    void scan_worker();
    // Cleaning worker: judges every ticked item as the deletion will, unticks and records those
    // the guard refuses, deletes the rest, measures the failed ones again (each within the
    // measurement deadline, so a partly emptied folder shows what is left) and folds it all back.
    void do_clean();
    // Folds a deletion's result back into the model, under m_mutex (taken here): the deleted
    // items leave their categories, the outcome becomes the status line, and each failed item
    // joins the remove-by-hand list once, with its reason (or the overall one when it has none).
    // `planned` is what the deletion set out to free. Any thread.
    void apply_result(const shell_ops::DeleteResult& result, int64_t planned);

  private:
    // The body of apply_result; the caller holds m_mutex.
    void fold_result(const shell_ops::DeleteResult& result, int64_t planned);
    // Gives each listed path its new size, in its category and on the remove-by-hand list.
    // The caller holds m_mutex.
    void fold_sizes(const std::vector<std::pair<std::string, int64_t>>& sizes);
    // Unticks the refused items and keeps them for poll(); when no deletion ran besides, the
    // status line names them. The caller holds m_mutex.
    void fold_refusals(std::vector<Refusal> refused, bool after_deletion);
};
