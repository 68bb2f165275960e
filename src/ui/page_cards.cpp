// The scrolling list of cards below a page's header.

#include "page_cards.h"

#include <algorithm>
#include <vector>

#include "metrics.h"

namespace pages {

namespace {

// A card is drawn and registered while any of it lies inside the content band, even where the
// header hides it, so a card cut by the header stays clickable on the part that still shows.
bool overlaps_band(const RectF& band, const RectF& card) {
    return card.y + card.h >= band.y && card.y <= band.y + band.h;
}

// The card `i` of a list as a place the focus can move to while it lies outside the content band;
// it is named once it shows.
void add_card_place(Painter& p, const RectF& card, Act act, int32_t i, Role role) {
    p.add_element(card, Element{.act = act,
                                .index = i,
                                .role = role,
                                .part = Part::Cards,
                                .shown = false,
                                .list = kListCards});
}

// Places for the cards just outside the shown ones and for both ends of the list: the focus
// moves one card at a time, and Tab or Shift+Tab may enter the list at either end. `first` and
// `last` are the shown range (first > last when none shows).
void add_card_places(Painter& p, const CardList& list, int64_t first, int64_t last,
                     const std::function<RectF(int64_t)>& place_at) {
    const int64_t count = list.count;
    if (count <= 0) return;
    std::vector<int64_t> places = {0, first - 1, last + 1, count - 1};
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    for (const int64_t i : places) {
        if (i < 0 || i >= count || (i >= first && i <= last)) continue;
        add_card_place(p, place_at(i), list.act, static_cast<int32_t>(i), list.role);
    }
}

// Clips to the part of the content band below the fixed header, so the list scrolls under it.
void clip_below(Painter& p, const RectF& content, double top) {
    const RectF list = p.mirror(rect_of(content.x, top, content.w, content.h - (top - content.y)));
    cairo_rectangle(p.cr(), list.x, list.y, list.w, list.h);
    cairo_clip(p.cr());
}

}  // namespace

RectF card_rect(const CardList& list, int64_t i) {
    return rect_of(list.x, list.top - list.scroll + list.pitch * static_cast<double>(i), list.w,
                   list.height);
}

double draw_card_list(Painter& p, const CardList& list,
                      const std::function<void(int64_t, const RectF&)>& draw,
                      const std::function<RectF(int64_t)>& place_at) {
    const RectF& content = list.content;
    const double top = list.top;
    const size_t cards_from = p.elements().size();
    const size_t card_targets_from = p.targets().size();
    int64_t first = list.count, last = -1;
    cairo_save(p.cr());
    clip_below(p, content, top);
    for (int64_t i = 0; i < list.count; ++i) {
        const RectF card = card_rect(list, i);
        // Cards only move down the list, so none after this one can show either.
        if (card.y > content.y + content.h) break;
        if (!overlaps_band(content, card)) continue;
        first = std::min(first, i);
        last = i;
        draw(i, card);
    }
    cairo_restore(p.cr());
    // A card under the header is clipped away there, and so is its reach.
    p.limit_reach(card_targets_from,
                  rect_of(content.x, top, content.w, content.h - (top - content.y)));
    add_card_places(p, list, first, last, place_at);
    p.set_band(cards_from, Scroller::Content, top, content.y + content.h);
    return (top - list.scroll + list.pitch * static_cast<double>(list.count)) + list.scroll -
           content.y + metrics::kPageMargin;
}

}  // namespace pages
