#pragma once

#include "frame.h"

// The remove-by-hand page. Interface thread, during a paint; it draws from the frame's snapshot.
namespace pages {

// The remove-by-hand page: the explanation and one card per item with its "Show in file manager"
// button (OpenManualItem with the item's position) and the reason it failed. Returns the
// content height.
Laid draw_manual_list(Frame& f);

}  // namespace pages
