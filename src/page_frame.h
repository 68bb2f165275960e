#pragma once

#include "painter.h"
#include "scan_session.h"
#include "view_state.h"

// The whole window, one paint: the bands, the toolbar, the sidebar, the content page, the footer
// and the open overlay, drawn from the view and the session's model. Reads only; what it lays
// out and registers goes to the painter. Interface thread.
namespace page_frame {

// Paints one frame through `p`. Takes the session's lock while it reads the model.
void draw_all(Painter& p, const ViewState& view, const ScanSession& session);

}  // namespace page_frame
