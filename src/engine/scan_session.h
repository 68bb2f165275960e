#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model.h"
#include "shell_ops.h"
#include "snapshot.h"
#include "usage.h"

// The one background worker, a scan or a deletion, with the model it fills and the lock that
// guards it, all behind the calls below. The interface owns one session; its thread starts and
// joins the worker, the worker and its measuring threads publish under the lock, and nothing here
// touches the toolkit.
//
// A scan, per category in catalogue order:
//
// | state    | scanning | did_scan | entered when                                         |
// |----------|----------|----------|------------------------------------------------------|
// | waiting  | false    | false    | start_scan rebuilds the list                         |
// | scanning | true     | false    | the scan reaches it: every category before is done   |
// | done     | false    | true     | the worker publishes its measured items, as a whole  |
// | not      | false    | false    | the scan ended before finishing it: cancelled, or no |
// | scanned  |          |          | thread to be had; scanning() is false again          |
//
// Listing and measuring overlap: while one category's items are still being measured, the
// categories after it are listed and their items measured too, yet each is published only after
// every category before it, so the states always read done..., at most one scanning, then
// waiting. A cancel publishes the category the scan is at with the items it listed, those measured
// with their sizes and the rest unmeasured, but leaves it not scanned; the rest stay without
// items, whatever was measured of them. Whatever has not been done by then reads not scanned.
namespace scan_run {
class Run;
}
namespace clean_run {
class Run;
}
struct ScanSessionTestAccess;

class ScanSession {
  public:
    ScanSession() = default;
    // Cancels a scan and waits for the worker; a deletion in progress is finished first. Ends
    // the selection worker.
    ~ScanSession();
    ScanSession(const ScanSession&) = delete;
    ScanSession& operator=(const ScanSession&) = delete;

    // A ticked item the deletion left alone because the guard refuses it or it is kept.
    struct Refusal {
        std::string path;    // the item's path
        std::string reason;  // the guard's reason, translated
        bool kept = false;   // the user or a keep marker keeps it, rather than the guard refusing
    };

    // Every member below takes the session's lock itself where it reads or changes the model, so
    // no caller ever holds it. "Interface thread" means the thread that owns the session.

    // Fills the model with one waiting state per category of the current catalogue. Interface
    // thread, while no worker runs.
    void load_categories();

    // Replaces the model with `cats` and the remove-by-hand list with `manual`, and marks a
    // repaint. For tests and offscreen frames that show a model no scan produced. Interface
    // thread, while no worker runs.
    void replace_model(std::vector<CatState> cats, std::vector<Item> manual = {});

    // Cancels and joins any worker, rebuilds the catalogue and the model (a folder created since
    // the last scan is seen), takes the kept list from the settings (SettingsStore), clears the
    // last deletion's outcome and starts a scan worker. When
    // no thread can be started the scan ends at once, as a cancelled one does: every category
    // stays waiting. Interface thread.
    void start_scan();

    // The options of every scan started from now on (the stale period); until called, the
    // defaults. Interface thread.
    void set_scan_options(const usage::ScanOptions& options) { m_scan_options = options; }

    // Whether a rescan may start now: never while a deletion runs or waits (restarting would wait
    // on the interface thread for a deletion that cannot be interrupted, or rebuild the list
    // under one that waits for the scan); while a scan runs only when `restart`, which the keys
    // ask for and the Rescan button does not. Interface thread.
    bool can_rescan(bool restart) const;

    // The Cancel action: sets the cancel flag only, so a scan stops at its next check and the
    // poll then joins its worker; a deletion is not interrupted. Any thread.
    void cancel();

    // Sets the cancel flag and joins the worker: a scan stops at its next check, a deletion is not
    // interrupted and is waited for. Interface thread.
    void cancel_scan();

    // Starts the deletion of the ticked items on the worker. False when a worker still exists (a
    // scan runs, or the poll has not joined the last worker yet), and when no thread can be
    // started; the latter says so in the status line. Interface thread.
    bool start_clean();

    // Starts the deletion of the ticked items as start_clean does when no worker exists; while a
    // scan runs, queues it instead, to start the moment that scan ends (poll starts it), so that
    // a confirmed deletion is never dropped. False when a deletion already runs or waits, or it
    // could not be started. Interface thread.
    bool request_clean();

    // A deletion that waits for the scan starts at once: the scan is cancelled and joined, then
    // the deletion starts as start_clean does. Nothing happens when none waits. Interface thread.
    void start_queued_clean_now();

    // The user quit during a deletion: the first item that misses its deadline then ends the
    // deletion, and failed items are not measured again, so that a file system that stopped
    // answering cannot keep the process alive item after item. Any thread.
    void stop_after_stall() { m_stop_after_stall.store(true); }

    // A scan runs (until poll() joins its worker). Interface thread.
    bool scanning() const { return m_scanning; }
    // A deletion runs (until poll() joins its worker). Interface thread.
    bool cleaning() const { return m_cleaning; }
    // A confirmed deletion waits for the running scan to end. Interface thread.
    bool clean_queued() const { return m_clean_queued; }
    // A deletion runs or waits for the scan: nothing may rebuild the list or ask for another
    // deletion until it is over. Interface thread.
    bool deletion_busy() const { return m_cleaning || m_clean_queued; }
    // The worker has not yet signalled its end. Any thread.
    bool worker_running() const { return m_worker_running.load(); }
    // Blocks until the worker has signalled its end, or for at most `limit`; true when no worker
    // runs. For a caller without an event loop, such as the report. Any thread but the worker.
    bool wait_worker(std::chrono::milliseconds limit) const;
    // The cancel flag is set: the last scan was cancelled, or is being. Any thread.
    bool cancelled() const { return m_cancel->load(); }

    // Marks that the model or the view changed and a repaint is due. Any thread.
    void mark_dirty() { m_dirty.exchange(true); }
    // Whether a repaint was due, clearing the mark. Interface thread, every poll tick.
    bool take_dirty() { return m_dirty.exchange(false); }

    // One paint's worth of the model, copied under the lock, which is held only while copying:
    // the summaries, totals, visible groups, the items of the category whose id is `shown` within
    // `window` (none for another id or ""), with the largest size among all of them, the
    // remove-by-hand list, the status line and the busy flags; the chart's areas, the ranking,
    // the progress and the environment facts are derived from the copy after the lock is
    // released. Interface thread.
    Snapshot snapshot(const std::string& shown, ItemWindow window = {}) const;

    // Copies of parts of the model, each taken under the lock: every category in catalogue
    // order, the remove-by-hand list, the status line and whether it tells a failure, what the
    // last deletion set out to free and the paths it could not remove. Any thread.
    std::vector<CatState> categories() const;
    std::vector<Item> manual() const;
    std::string status_message() const;
    bool status_is_failure() const;
    int64_t freed_bytes() const;
    std::vector<std::string> failed_paths() const;
    // What every category holds to reclaim, each byte once. Any thread.
    int64_t total_reclaimable() const;

    // The ticked items: how many, their size with each byte once, and what deleting them frees
    // together (model::union_frees), waiting for the selection worker to have worked out the
    // ticks as they are now. Any thread but the selection worker.
    struct Ticked {
        int32_t count = 0;
        int64_t size = 0;
        int64_t frees = 0;
    };
    Ticked ticked() const;

    // Ticks or unticks item `index` of the category whose id is `id`; false when there is no such
    // item. Interface thread (a worker may publish meanwhile).
    bool toggle_item(const std::string& id, int64_t index);
    // Ticks every safe item of the category whose id is `id` (`none` false), or unticks all of
    // its items (`none` true); nothing for an unknown id. Interface thread.
    void tick_category(const std::string& id, bool none);
    // Ticks the Safe and Caution items of the category whose id is `id` that no keep reason holds
    // and whose project has been idle for longer than `stale_days` days before `now` (seconds
    // since the epoch); nothing for an unknown id. Interface thread.
    void tick_stale(const std::string& id, int64_t now, int stale_days);

    // What toggle_keep did: the item's path (empty when there is no such item) and whether it is
    // on the kept list now.
    struct KeepChange {
        std::string path;
        bool kept = false;
    };
    // Puts item `index` of the category whose id is `id` on the user's kept list, or takes it off
    // when it is on it: keeping unticks it, and every item with its path in any category follows.
    // The caller stores the new list (kept_paths) in the settings. Interface thread.
    KeepChange toggle_keep(const std::string& id, int64_t index);
    // Puts `path` on the user's kept list (`kept`) or takes it off, and every item with that path
    // follows; a path no item has stays on the list until taken off. Interface thread.
    void set_kept(const std::string& path, bool kept);
    // The user's kept list as the session applies it, sorted. Any thread.
    std::vector<std::string> kept_paths() const;

    // Path lookups, each empty when the model no longer has the entry: item `index` of the
    // category whose id is `id`; the folder of category `index` in catalogue order; the id of
    // category `index`; entry `index` of the remove-by-hand list. Any thread.
    std::string item_path(const std::string& id, int64_t index) const;
    std::string category_path(int64_t index) const;
    std::string category_id(int64_t index) const;
    std::string manual_path(int64_t index) const;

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

    // Folds a deletion's result back into the model, under the lock (taken here): the deleted
    // items leave their categories, the outcome becomes the status line, and each failed item
    // joins the remove-by-hand list once, with its reason (or the overall one when it has none).
    // `planned` is what the deleted items free together; `reported` what their file systems
    // gained meanwhile, -1 when unknown (clean_run::Run::fold_result). Any thread.
    void apply_result(const shell_ops::DeleteResult& result, int64_t planned,
                      int64_t reported = -1);

  private:
    // The scan worker and the cleaning worker are the session's own halves, moved apart only to
    // keep each readable: they fill the model under m_mutex and count the progress, so they
    // reach the fields directly rather than through a second door that would expose them all.
    friend class scan_run::Run;
    friend class clean_run::Run;
    // Tests seed busy states and start stand-in workers through tests/session_access.h.
    friend struct ScanSessionTestAccess;

    // Starts `body` as the worker, with m_worker_running set until it returns; false when no
    // thread can be started. Interface thread, while no worker exists.
    bool start_worker(std::function<void()> body);

    // When the ticks or the items changed since the selection was last worked out, works out
    // what the ticked items free: at once when their sum is the answer, else on the selection
    // worker (started here the first time), which may take a moment; without that thread, at
    // once. The caller holds m_mutex.
    void refresh_selection_locked() const;
    // The selection worker's body: one union at a time, the newest asked for; a result that a
    // newer change overtook while it was worked out is dropped. Holds m_mutex only to take a
    // request and to publish.
    void selection_main() const;

    // Guarded by m_mutex. Workers hold it only to copy a definition and to publish; the
    // interface's calls above hold it while they read or change these.
    std::vector<CatState> m_cats;             // one per catalogue category, in catalogue order
    std::vector<Item> m_manual;               // to remove by hand; only grows, one per path
    std::string m_status_message;             // the last deletion's outcome; cleared by a scan
    bool m_status_is_failure = false;         // that outcome says what went wrong
    int64_t m_freed_bytes = 0;                // what the last deletion set out to free
    std::vector<std::string> m_failed_paths;  // what the last deletion could not remove
    bool m_failed_dialog_pending = false;     // the failure dialog is due when the worker ends
    std::vector<Refusal> m_refused;  // the last deletion's refusals, until poll() takes them
    std::unordered_set<std::string> m_kept;  // the user's kept paths, applied to every item
    // What the ticked items free together, worked out off the interface thread (all guarded by
    // m_mutex): the versions of the categories the last request was made from, the requests
    // made and answered so far, the newest answer and the request that waits for the worker.
    mutable std::vector<uint64_t> m_sel_versions;
    mutable uint64_t m_sel_asked = 0;
    mutable uint64_t m_sel_answered = 0;
    mutable int64_t m_sel_frees = 0;
    mutable std::vector<model::FreesPart> m_sel_request;
    mutable bool m_sel_stop = false;
    mutable bool m_sel_started = false;  // m_sel_thread was started
    mutable std::condition_variable m_sel_cv;
    mutable std::thread m_sel_thread;
    // Called under m_mutex with the categories after every change of a category's state by the
    // scan, so that a test sees each one; empty outside tests.
    std::function<void(const std::vector<CatState>&)> m_on_change;
    mutable std::mutex m_mutex;  // not recursive

    // Crossing threads without the lock. The deadline threads behind listings and measurements
    // co-own the cancel flag, so one that outlives the session never reads a freed flag.
    const std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> m_worker_running{false};  // set before a worker starts, cleared by it last
    mutable std::mutex m_worker_end_mutex;      // with the condition below, only for wait_worker
    mutable std::condition_variable m_worker_end;
    mutable std::atomic<bool> m_dirty{true};  // the model changed: a repaint is due
    // The running deletion's progress in items: the total is set once, from the ticks the worker
    // took, before the first item is counted done; done only grows, up to the total. Both are
    // 0 until a deletion starts, and keep their last values after it.
    std::atomic<int64_t> m_clean_done{0};
    std::atomic<int64_t> m_clean_total{0};
    // Set by stop_after_stall().
    std::atomic<bool> m_stop_after_stall{false};
    // How long an item of a deletion may stall (shell_ops::DeleteLimits). Set only while no
    // deletion runs.
    double m_clean_item_deadline = shell_ops::kItemDeadlineSeconds;
    // Whether a deletion compares the free space of its file systems before and after with what
    // it predicted. Set only while no deletion runs; tests on a disk that other programs write
    // to meanwhile turn it off.
    bool m_clean_reads_free_space = true;

    // Interface thread only.
    usage::ScanOptions m_scan_options;  // for the next scans
    // Where and when the running scan looks; written by start_scan before it starts the worker,
    // then only read, by that worker.
    usage::ScanContext m_scan_context;
    bool m_scanning = false;  // a scan runs (until poll() joins its worker)
    bool m_cleaning = false;  // a deletion runs (until poll() joins its worker)
    // A confirmed deletion waits for the running scan to end; poll() starts it then.
    bool m_clean_queued = false;
    std::thread m_worker;  // the one background thread, scan or deletion
};
