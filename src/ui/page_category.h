#pragma once

#include <cstdint>
#include <string>

#include "frame.h"
#include "model.h"

// A category's page with its fixed header and scrolling item cards. Interface thread, during a
// paint; it draws from the frame's snapshot.
namespace pages {

// The items of a category page that can show in a window `height` high with the list scrolled
// by `scroll`, for the snapshot to copy: a generous superset, so that a page of thousands of
// items copies only a screenful. Any thread.
ItemWindow category_item_window(double scroll, double height);
// The page of the selected category in the content band: the header with its buttons (Open
// folder; None and Safe ones only when there are items), then the cards scrolled by the view,
// only those overlapping the band drawn and registered; or, without items, the scanning state
// while the category waits and a "Nothing found" note once scanned. Returns the content height.
// The overview instead when the selection names no category of the snapshot.
Laid draw_category_detail(Frame& f);
// One item card in `r` (96 high), registered as a whole as ToggleItem with `index`; `max_size`
// scales the size bar, `accent` (the group colour) marks a ticked card; its age is told by the
// snapshot's clock.
void draw_item_row(Frame& f, const Item& item, int32_t index, const RectF& r, int64_t max_size,
                   const Rgb& accent);
}  // namespace pages
