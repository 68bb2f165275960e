#pragma once

#include <cstdint>

#include "frame.h"

// The overview page and the two full-page states: the hero card with the reclaimable total, the
// donut chart by area with its legend, the ranking of the biggest consumers; the scanning state
// and the empty state shown while nothing reclaimable is known.
namespace pages {

// The overview in the content band, scrolled by the view; sets the painter's content height.
void draw_overview(Frame& f);
// The gradient card in `r` with the total, the safe amount and the selected count.
void draw_hero_card(Frame& f, const RectF& r);
// The chart and its legend inside the card `card` (whose background the caller drew).
void draw_donut(Frame& f, const RectF& card);
// The ranking card at r.x, r.y, r.w (its height follows its rows); `y` becomes the card's bottom,
// and stays as it was when there is nothing to rank.
void draw_top_consumers(Frame& f, const RectF& r, double& y);
// The scanning illustration centred in `r`.
void draw_scanning_state(Frame& f, const RectF& r);
// The empty-state illustration centred in `r`.
void draw_empty_state(Frame& f, const RectF& r);

}  // namespace pages
