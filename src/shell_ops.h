#pragma once

#include <cstdint>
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
// descriptors, never following a symbolic link and never entering another mounted file system.
// A failure never stops the loop. Worker thread; one deletion at a time.
DeleteResult delete_permanently(const std::vector<std::string>& paths);

}  // namespace shell_ops
