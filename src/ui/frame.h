#pragma once

#include "painter.h"
#include "snapshot.h"
#include "view_state.h"

// The four bands of a window, unmirrored: the toolbar across the top, the footer across the
// bottom, the sidebar on the start side and the content area between them.
struct Bands {
    RectF toolbar, sidebar, content, footer;
};

// What every page of one paint reads: the painter it draws through, the view (what is shown),
// the snapshot of the model and the environment taken for this paint, and the bands, which the
// frame's layout sets before any page draws. Pages never write through it and take no lock;
// what they register goes to the painter, what they lay out they return. Interface thread, one
// paint.
struct Frame {
    Painter& p;
    const ViewState& view;
    const Snapshot& snap;
    Bands bands{};
};

// What a paint laid out, for the input to scroll and clamp with: each page fills what it laid
// out, and the whole frame all of it. Heights are those of the whole list, from the top of its
// band, whatever the scroll.
struct Laid {
    double content_height = 0;  // the content page
    double sidebar_height = 0;  // the sidebar's list
    Bands bands{};
};
