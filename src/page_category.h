#pragma once

#include <cstdint>
#include <string>

#include "frame.h"
#include "model.h"

// The pages that list items, and the footer: a category's page with its fixed header and
// scrolling cards, the remove-by-hand page, and the footer with the selection and the deletion
// button.
namespace pages {

// The page of the selected category; the overview when the selection names none.
void draw_category_detail(Frame& f);
// The remove-by-hand page.
void draw_manual_list(Frame& f);
// One item card in `r` (96 high); `max_size` scales the size bar, `accent` is the group colour.
// The caller holds the session's lock.
void draw_item_row(Frame& f, const Item& item, int32_t index, const RectF& r, int64_t max_size,
                   const std::string& accent);
// The footer band.
void draw_footer(Frame& f);

}  // namespace pages
