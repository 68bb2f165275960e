#pragma once

#include <cstdint>

#include "frame.h"

// The overview page and the two full-page states: the hero card with the reclaimable total, the
// donut chart by area with its legend, the ranking of the biggest consumers; the scanning state
// and the empty state shown while nothing reclaimable is known. Interface thread, during a
// paint; everything they show comes from the frame's snapshot.
namespace pages {

// The overview in the content band, scrolled by the view; with nothing reclaimable, the scanning
// state (while a scan runs) or the empty state over the whole band instead. Returns the content
// height. Registers a LegendEntry target per area (index: the GroupKind) and a
// TopConsumer target per ranked category (index: its position in the category list).
Laid draw_overview(Frame& f);
// The gradient card in `r` with the total, the safe amount and the selected count.
void draw_hero_card(Frame& f, const RectF& r);
// The chart and its legend inside the card `card` (whose background the caller drew); the
// snapshot's areas, largest first, the others dimmed while the view highlights a group. An area's
// size stands whole inside its slice, else beside the ring clear of the other sizes and the legend,
// else not at all (the legend gives it). Nothing when nothing counts.
void draw_donut(Frame& f, const RectF& card);
// The snapshot's ranking of the biggest consumers, largest first, as a card at r.x, r.y, r.w (its
// height follows its rows); `y` becomes the card's bottom, and stays as it was when there is
// nothing to rank.
void draw_top_consumers(Frame& f, const RectF& r, double& y);
// The scanning illustration centred in `r`. Reads nothing shared.
void draw_scanning_state(Frame& f, const RectF& r);
// The empty-state illustration centred in `r`. Reads nothing shared.
void draw_empty_state(Frame& f, const RectF& r);
// What stands in for a page whose categories a cancelled scan left unmeasured: "Not scanned"
// over `message` (translated), centred in `r`. Reads nothing shared.
void draw_not_scanned_state(Frame& f, const RectF& r, const std::string& message);

}  // namespace pages
