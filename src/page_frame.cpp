#include "page_frame.h"

namespace page_frame {

void draw_all(Painter& p, const ViewState& /*view*/, const ScanSession& /*session*/) {
    p.fill_window(p.palette().window);
}

}  // namespace page_frame
