#pragma once

#include "painter.h"
#include "snapshot.h"
#include "view_state.h"

// What every page of one paint reads: the painter it draws through, the view (what is shown),
// and the snapshot of the model and the environment taken for this paint. Pages never write
// through it and take no lock; what they lay out and register goes to the painter. Interface
// thread, one paint.
struct Frame {
    Painter& p;
    const ViewState& view;
    const Snapshot& snap;
};
