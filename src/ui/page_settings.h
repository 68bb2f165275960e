#pragma once

#include "frame.h"

// The Settings card over the backdrop: theme, projects folder, file-manager command with its
// one-line field, language grid, Close.
namespace pages {

// The card over the backdrop, with a target for every choice. Shows the snapshot's stored theme,
// language setting, projects root and whether it runs in a Snap, and the view's field and
// detected file manager; it never runs the detection itself, so it never waits.
// Interface thread, during a paint, after draw_overlay has registered the backdrop.
void draw_settings(Frame& f);

}  // namespace pages
