// Built by the theme_colour_literals test with LITERAL set to each case: only a "#RRGGBB"
// literal in upper case may build.
#include "theme.h"

constexpr Rgb kColour = rgb_hex(LITERAL);
