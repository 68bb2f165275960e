#pragma once

#include <atomic>
#include <vector>

#include "catalog.h"
#include "deadline.h"
#include "scanned_info.h"

// Listing a category's items, alone or behind a deadline. Plain POSIX; every function may be
// called from any thread.
namespace scanner {

// Lists a category's items by its ListingKind, in directory-read order; paths in the results are
// display paths. Folders that cannot be read are skipped silently. Returns what was found so far
// when `cancel` is set. Any thread; `cancel` may be null.
std::vector<ScannedInfo> list(const CategoryDef& def, const std::atomic<bool>* cancel);

// Whether the open folder `dir_fd` holds a cache tag: a regular file CACHEDIR.TAG (not a link)
// whose first 43 bytes are the convention's signature line without its newline. Reads those
// bytes only. Any thread.
bool has_cache_tag(int dir_fd);

// list() behind a deadline: an empty list when the deadline passes first. The late listing keeps
// its own copy of `def` and its share of `cancel`. `cancel` may be null; `started` as for
// with_deadline.
std::vector<ScannedInfo> list_guarded(const CategoryDef& def, double timeout_seconds,
                                      CancelFlag cancel, bool* started = nullptr);

}  // namespace scanner
