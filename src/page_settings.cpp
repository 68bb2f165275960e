#include "page_settings.h"

namespace pages {

void draw_settings(Frame&) {}

}  // namespace pages
