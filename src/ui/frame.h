#pragma once

#include "painter.h"
#include "scan_session.h"
#include "view_state.h"

// What every page of one paint reads: the painter it draws through, the view (what is shown),
// and the session whose model it reads under the session's lock. Pages never write through it;
// what they lay out and register goes to the painter. Interface thread, one paint.
struct Frame {
    Painter& p;
    const ViewState& view;
    const ScanSession& session;
};
