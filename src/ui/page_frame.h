#pragma once

#include "frame.h"

// The window of one paint: four bands (toolbar across the top, footer across the bottom, the
// sidebar on the start side and the content area between them), the toolbar and the sidebar
// drawn here, the content page and the footer by their pages, and the open overlay last.
namespace pages {

// Paints one whole frame: the targets start from nothing and end in the painter. Returns the
// bands and the heights of the content page and the sidebar's list.
Laid draw_all(Frame& f);
// Sets the frame's four bands from the window's size: toolbar 46 high, footer 74, sidebar
// 0.34 x W but at most 268 wide. Before any page draws.
void compute_layout(Frame& f);
// The toolbar: chip, product name, and the About, Settings and Rescan/Cancel buttons from the end
// edge.
void draw_toolbar(Frame& f);
// The sidebar: Overview row, remove-by-hand row, the groups with their categories, scrolled by
// the view, with a scroll thumb at its end edge while the list is longer than the band; targets
// only for rows that show. Returns the sidebar's height (0 without a sidebar).
Laid draw_sidebar(Frame& f);
// The content page for the selection, clipped to the content band, then its scroll indicator.
// Returns the page's content height (0 without a content band).
Laid draw_content(Frame& f);
// The focus ring over the element the view's focus rests on, once the first Tab has shown it;
// nothing while that element is not among those of this paint.
void draw_focus(Frame& f);

}  // namespace pages
