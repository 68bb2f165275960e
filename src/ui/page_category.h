#pragma once

#include <cstdint>
#include <string>

#include "frame.h"
#include "model.h"

// The pages that list items, and the footer: a category's page with its fixed header and
// scrolling cards, the remove-by-hand page, and the footer with the selection and the deletion
// button. Interface thread, during a paint; each draws from the frame's snapshot.
namespace pages {

// The items of a category page that can show in a window `height` high with the list scrolled
// by `scroll`, for the snapshot to copy: a generous superset, so that a page of thousands of
// items copies only a screenful. Any thread.
ItemWindow category_item_window(double scroll, double height);
// The page of the selected category in the content band: the header with its buttons (Open
// folder; None and Safe ones only when there are items), then the cards scrolled by the view,
// only those overlapping the band drawn and registered; or, without items, the scanning state
// while the category waits and a "Nothing found" note once scanned. Sets the content height. The
// overview instead when the selection names no category of the snapshot.
void draw_category_detail(Frame& f);
// The remove-by-hand page: the explanation and one card per item with its "Show in file manager"
// button (OpenManualItem with the item's position) and the reason it failed. Sets the content
// height.
void draw_manual_list(Frame& f);
// One item card in `r` (96 high), registered as a whole as ToggleItem with `index`; `max_size`
// scales the size bar, `accent` (the group colour) marks a ticked card; its age is told by the
// snapshot's clock.
void draw_item_row(Frame& f, const Item& item, int32_t index, const RectF& r, int64_t max_size,
                   const Rgb& accent);
// The footer band: what the ticked items free, how many there are, the last deletion's outcome
// or the total found, and the deletion button, which registers Clean only while something is
// ticked.
void draw_footer(Frame& f);

}  // namespace pages
