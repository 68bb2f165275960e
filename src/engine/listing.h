#pragma once

#include <atomic>
#include <string>
#include <unordered_map>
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

// The name of the file that keeps every item at or below the folder holding it; its content does
// not matter.
inline constexpr char kKeepMarker[] = ".dustwren-keep";

// Whether folders hold the keep marker, each folder asked of the file system once. One scan's or
// one deletion's own, used on one thread at a time.
class MarkerCache {
  public:
    // Whether the folder at display path `folder` holds a keep marker that is not itself a
    // folder; false when it cannot be asked.
    bool holds(const std::string& folder);

  private:
    std::unordered_map<std::string, bool> m_known;  // by display path
};

// The folder (display path) whose keep marker keeps the item at display path `path`: the item
// itself, then, for an item inside the real home, each folder above it up to the home and the
// home itself, the nearest first. The folders from `read_from` down to the item's parent are
// passed over: a listing read them and found none. Empty when no marker keeps the item. Any
// thread, with a cache of its own.
std::string marker_for(const std::string& path, MarkerCache& cache,
                       const std::string& read_from = {});

// Fills keep_marker of every listed item that its listing left without one, through marker_for.
void find_markers(std::vector<ScannedInfo>& infos, MarkerCache& cache);

}  // namespace scanner
