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

// list() behind a deadline: an empty list when the deadline passes first. The late listing keeps
// its own copy of `def` and its share of `cancel`. `cancel` may be null; `started` as for
// with_deadline.
std::vector<ScannedInfo> list_guarded(const CategoryDef& def, double timeout_seconds,
                                      CancelFlag cancel, bool* started = nullptr);

}  // namespace scanner
