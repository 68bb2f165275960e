/*
 * Each function returns without drawing; draw_top_consumers leaves y unchanged, and the painter's
 * content height keeps its value.
 */
#include "page_overview.h"

namespace pages {

void draw_overview(Frame&) {}
void draw_hero_card(Frame&, const RectF&) {}
void draw_donut(Frame&, const RectF&) {}
void draw_top_consumers(Frame&, const RectF&, double&) {}
void draw_scanning_state(Frame&, const RectF&) {}
void draw_empty_state(Frame&, const RectF&) {}

}  // namespace pages
