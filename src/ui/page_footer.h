#pragma once

#include "frame.h"

// The footer with the selection and the deletion button. Interface thread, during a paint; it
// draws from the frame's snapshot.
namespace pages {

// The footer band: what the ticked items free, how many there are, the last deletion's outcome
// or the total found, and the deletion button, which registers Clean only while something is
// ticked.
void draw_footer(Frame& f);

}  // namespace pages
