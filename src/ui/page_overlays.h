#pragma once

#include "frame.h"

// What covers the window: the dimmed backdrop that makes an overlay modal, the dialog, the About
// card; the Settings card is its own page.
namespace pages {

// Dims the window, discards every earlier target, registers the whole window as CloseOverlay 0
// (first in the list, under the card), then draws the open overlay's card: About, Settings, the
// keyboard shortcuts or the dialog from the view's dialog fields. Interface thread, during a
// paint.
void draw_overlay(Frame& f);
// The About card: the icon, the product, version and build, the Snap line while the snapshot has
// a Snap version, the maker's texts, the website as LinkWebsite 0 exactly
// as wide as its text, and Close. The embedded icon is decoded at the first call and kept for the
// run; when it does not decode, its place stays empty. Interface thread, during a paint.
void draw_about(Frame& f);
// The keyboard shortcuts on a card like the About card's, with a layout of its own (500 wide,
// 28 pixels a row): the title,
// one row per shortcut (its keys as pills on the start side, what they do after them), and
// Close. Interface thread, during a paint.
void draw_shortcuts(Frame& f);

}  // namespace pages
