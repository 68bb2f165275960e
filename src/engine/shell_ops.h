#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shell_ops {

// The outcome of a permanent deletion. Every input path is in exactly one of deleted and failed.
struct DeleteResult {
    std::vector<std::string> deleted;         // gone, in input order, unchanged
    std::string error;                        // translated reason of the first failure, or empty
    int32_t failed_count = 0;                 // the number of failed paths
    std::vector<std::string> failed;          // the failed paths, in input order
    std::vector<std::string> failed_reasons;  // one translated reason per failed path
};

// How long one item of a deletion may go without a single entry answering before it is given up:
// as long as a measurement may take.
inline constexpr double kItemDeadlineSeconds = 45.0;

// Bounds of one deletion.
struct DeleteLimits {
    double item_deadline = kItemDeadlineSeconds;  // seconds an item may stall, see below
    // When set (by a caller that is going away) at the time an item misses its deadline, the
    // paths after it are not touched and fail with the same reason. May be null.
    const std::atomic<bool>* stop_after_stall = nullptr;
};

// Deletes each display path permanently, after the deletion guard: bottom-up through directory
// descriptors, never following a symbolic link, never entering another mounted file system (one
// the mount table names is not even asked about) and never leaving the item, with a bounded
// number of open descriptors however deep the tree is. A path that is refused or fails part-way
// is reported with a translated reason ("The item could not be deleted" when the tree changed
// under the walk or holds a mount); a failure never stops the loop.
// Each item is deleted on a thread of its own and waited for while it makes progress: when
// `limits.item_deadline` passes without one more entry handled (a file system that stopped
// answering), the item fails with "The folder did not answer in time", its thread is left to
// stop at its next step, and the next path is handled.
// Worker thread; one deletion at a time. Every descriptor of an item that ends in time is closed
// before it returns. `done`, when given, is called on the calling thread once after each path,
// deleted or failed, so that a caller can count the progress.
DeleteResult delete_permanently(const std::vector<std::string>& paths,
                                const std::function<void()>& done = {},
                                const DeleteLimits& limits = {});

namespace test_hooks {

// A seam for tests only; the program never sets it. When set, it is called on the deleting
// thread right after each status query whose answer a later step relies on: with AT_FDCWD and
// the item's folder (su::parent_of of the path) once the guard has identified that folder, and
// with a directory descriptor and an entry name after each entry of the walk has been queried.
// A test changes the tree there to stage a race. Set it only while no deletion runs; an empty
// function (the default) turns it off.
void set_after_status(std::function<void(int dir_fd, const std::string& name)> hook);

}  // namespace test_hooks

}  // namespace shell_ops
