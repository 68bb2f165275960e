/*
 * Clears the painter's hit targets for an overlay and draws nothing itself.
 */
#include "page_overlays.h"

#include "page_settings.h"

namespace pages {

void draw_overlay(Frame& f) {
    f.p.clear_targets();
}
void draw_about(Frame&) {}

}  // namespace pages
