#pragma once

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

// Deletes each display path permanently, after the deletion guard: bottom-up through directory
// descriptors, never following a symbolic link, never entering another mounted file system and
// never leaving the item, with a bounded number of open descriptors however deep the tree is.
// A path that is refused or fails part-way is reported with a translated reason ("The item could
// not be deleted" when the tree changed under the walk or holds a mount); a failure never stops
// the loop. Worker thread; one deletion at a time. Every descriptor is closed before it returns.
// `done`, when given, is called on the deleting thread once after each path, deleted or failed,
// so that a caller can count the progress.
DeleteResult delete_permanently(const std::vector<std::string>& paths,
                                const std::function<void()>& done = {});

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
