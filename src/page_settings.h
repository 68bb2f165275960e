#pragma once

#include "frame.h"

// The Settings card over the backdrop: theme, projects folder, file-manager command with its
// one-line field, language grid, Close.
namespace pages {

// The card; reads the settings, the catalogue's projects root and the view's field.
void draw_settings(Frame& f);

}  // namespace pages
