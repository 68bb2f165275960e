#pragma once

#include "frame.h"

// The Settings card over the backdrop: theme, projects folder, file-manager command with its
// one-line field, language grid, Close.
namespace pages {

// The card over the backdrop, with a target for every choice. Reads the stored theme, the
// language setting, the catalogue's projects root, the SNAP variable (at each paint), and the
// view's field and detected file manager; it never runs the detection itself, so it never waits.
// Interface thread, during a paint, after draw_overlay has registered the backdrop.
void draw_settings(Frame& f);

}  // namespace pages
