/*
 * Each function here returns at once, leaving the frame and its targets untouched.
 */
#include "page_category.h"

namespace pages {

void draw_category_detail(Frame&) {}
void draw_manual_list(Frame&) {}
void draw_item_row(Frame&, const Item&, int32_t, const RectF&, int64_t, const std::string&) {}
void draw_footer(Frame&) {}

}  // namespace pages
