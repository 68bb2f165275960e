#pragma once

#include <cstddef>

// The application icon as a PNG file in memory, rendered from data/dustwren.svg at build time
// (144 x 144 pixels, so that it stays sharp at twice the 72 pixels the About card shows). The
// bytes are constant for the whole run; any thread may read them.
namespace icon_data {

extern const unsigned char PNG[];  // the whole PNG file, signature first
extern const size_t PNG_SIZE;      // its length in bytes

}  // namespace icon_data
