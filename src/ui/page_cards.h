#pragma once

#include <cstdint>
#include <functional>

#include "painter.h"

// A list of cards that scrolls under a page's fixed header in the content band, as the category
// page and the remove-by-hand page show theirs. Interface thread, during a paint.
namespace pages {

// Where a list's cards stand: card i lies at x, top - scroll + pitch * i, w wide and `height`
// high; `count` cards. `content` is the content band (unmirrored) and `top` where the list
// starts below the header.
struct CardList {
    RectF content;
    double top = 0;
    double scroll = 0;
    double x = 0;
    double w = 0;
    double pitch = 0;
    double height = 0;
    int64_t count = 0;
    Act act = Act::None;  // what a card's place does for the focus
    Role role = Role::Label;
};

// Card i's rectangle, unmirrored.
RectF card_rect(const CardList& list, int64_t i);

// Draws the list clipped below its top: `draw(i, card)` for every card that overlaps the content
// band (even where the header hides it, so that its visible part stays clickable), none after
// the first one below the band. The targets `draw` registers reach only below the top; the cards
// just outside the shown ones and both ends of the list become places the focus can move to, at
// `place_at(i)`; the shown ones get the content band's scroller. Returns the height of the
// whole list from the top of the content band, the margin below it included, whatever the
// scroll.
double draw_card_list(Painter& p, const CardList& list,
                      const std::function<void(int64_t, const RectF&)>& draw,
                      const std::function<RectF(int64_t)>& place_at);

}  // namespace pages
