#pragma once

// What tests need of a session beyond its door: busy states a frame shows without a real worker,
// stand-in workers, the workers' bodies run on the test's own thread, and an observer of every
// change of state a scan makes. Only tests include this; each call says when it may be made.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "clean_run.h"
#include "scan_run.h"
#include "scan_session.h"

struct ScanSessionTestAccess {
    // Sets the busy flags the interface thread keeps, as a running scan, deletion or queued
    // deletion would, without any worker. Test thread, while no worker of its own runs.
    static void set_scanning(ScanSession& s, bool on) { s.m_scanning = on; }
    static void set_cleaning(ScanSession& s, bool on) { s.m_cleaning = on; }
    static void set_clean_queued(ScanSession& s, bool on) { s.m_clean_queued = on; }

    // A deletion's progress in items, as the cleaning worker counts it. Any thread.
    static void set_clean_progress(ScanSession& s, int64_t done, int64_t total) {
        s.m_clean_total.store(total);
        s.m_clean_done.store(done);
    }
    static int64_t clean_done(const ScanSession& s) { return s.m_clean_done.load(); }
    static int64_t clean_total(const ScanSession& s) { return s.m_clean_total.load(); }

    // The last deletion's outcome as the status line shows it, and what it set out to free.
    // Takes the lock. Test thread.
    static void set_outcome(ScanSession& s, std::string message, bool failure, int64_t freed = 0) {
        std::lock_guard<std::mutex> lock(s.m_mutex);
        s.m_status_message = std::move(message);
        s.m_status_is_failure = failure;
        s.m_freed_bytes = freed;
    }

    // Whether a deletion reads the free space of its file systems before and after. Test thread,
    // while no deletion runs.
    static void set_reads_free_space(ScanSession& s, bool on) { s.m_clean_reads_free_space = on; }
    // How long one item of a deletion may stall. Test thread, while no deletion runs.
    static void set_item_deadline(ScanSession& s, double seconds) {
        s.m_clean_item_deadline = seconds;
    }

    // The failed paths of a deletion whose dialog the next poll owes, as the cleaning worker
    // leaves them. Takes the lock. Test thread, while no worker runs.
    static void set_failed(ScanSession& s, std::vector<std::string> paths) {
        std::lock_guard<std::mutex> lock(s.m_mutex);
        s.m_failed_paths = std::move(paths);
        s.m_failed_dialog_pending = true;
    }
    // Whether that dialog is still owed, and how many refusals wait for the poll. Takes the lock.
    static bool failed_dialog_pending(const ScanSession& s) {
        std::lock_guard<std::mutex> lock(s.m_mutex);
        return s.m_failed_dialog_pending;
    }
    static size_t refused_count(const ScanSession& s) {
        std::lock_guard<std::mutex> lock(s.m_mutex);
        return s.m_refused.size();
    }

    // Clears the cancel flag that a cancel left set. Test thread, while no worker runs.
    static void clear_cancel(ScanSession& s) { s.m_cancel->store(false); }

    // Runs the scan worker's or the cleaning worker's body on the calling thread, as the worker
    // would. Test thread, while no worker runs.
    static void run_scan(ScanSession& s) { scan_run::scan(s); }
    static void run_clean(ScanSession& s) { clean_run::Run::clean(s); }

    // Starts `body` as the session's worker, a stand-in for a scan or a deletion (the busy flags
    // are the test's to set); worker_running() is true until it returns, and poll() joins it.
    // False when no thread can be started. Test thread, while no worker exists.
    static bool start_worker(ScanSession& s, std::function<void()> body) {
        return s.start_worker(std::move(body));
    }
    // Joins the worker without the poll's bookkeeping. Test thread, once its body can end.
    static void join_worker(ScanSession& s) {
        if (s.m_worker.joinable()) s.m_worker.join();
    }
    // Whether a worker exists that poll() has not joined yet. Test thread.
    static bool worker_exists(const ScanSession& s) { return s.m_worker.joinable(); }

    // Calls `observer` under the lock with the categories after every change of a category's
    // state by a scan (and once as start_scan lays out the waiting list). Test thread, before the
    // scan starts; the observer runs on the scanning threads and must not call the session.
    static void observe(ScanSession& s,
                        std::function<void(const std::vector<CatState>&)> observer) {
        std::lock_guard<std::mutex> lock(s.m_mutex);
        s.m_on_change = std::move(observer);
    }

    // Seeds the model one piece at a time, as replace_model does for all of it: one more
    // category at the end, one more remove-by-hand entry, the whole list of either. Takes the
    // lock and marks a repaint. Test thread, while no worker runs.
    static void add_category(ScanSession& s, CatState c) {
        edit_model(s, [&](std::vector<CatState>& cats, std::vector<Item>&) {
            cats.push_back(std::move(c));
        });
    }
    static void add_manual(ScanSession& s, Item it) {
        edit_model(s, [&](std::vector<CatState>&, std::vector<Item>& manual) {
            manual.push_back(std::move(it));
        });
    }
    static void set_categories(ScanSession& s, std::vector<CatState> cats) {
        edit_model(
            s, [&](std::vector<CatState>& mine, std::vector<Item>&) { mine = std::move(cats); });
    }
    static void set_manual(ScanSession& s, std::vector<Item> manual) {
        edit_model(
            s, [&](std::vector<CatState>&, std::vector<Item>& mine) { mine = std::move(manual); });
    }

    // Changes the model in place under the lock, as a user's tick or a worker's publishing would
    // while a worker may run: `edit` gets the categories and the remove-by-hand list. Test
    // thread; `edit` must not call the session.
    static void edit_model(
        ScanSession& s,
        const std::function<void(std::vector<CatState>&, std::vector<Item>&)>& edit) {
        {
            std::lock_guard<std::mutex> lock(s.m_mutex);
            edit(s.m_cats, s.m_manual);
        }
        s.mark_dirty();
    }
};
