#pragma once

#include "frame.h"

// What covers the window: the dimmed backdrop that makes an overlay modal, the dialog, the About
// card; the Settings card is its own page.
namespace pages {

// Dims the window, discards every earlier target, registers the backdrop, then draws the open
// overlay's card.
void draw_overlay(Frame& f);
// The About card.
void draw_about(Frame& f);

}  // namespace pages
