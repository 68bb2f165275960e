#pragma once

#include <functional>

// Follows the desktop's light or dark preference over the session bus. Interface thread only.
namespace desktop_theme {

// True when the desktop prefers dark: the portal's colour scheme (1 dark, 2 light), otherwise
// the toolkit's own settings, as they were before set_toolkit_dark first changed them, so the
// answer never echoes the program's own last choice. Blocks for at most 500 ms.
bool prefers_dark();

// Has the toolkit draw its own parts of the window (the title bar, native dialogs) dark or
// light. The first call keeps the toolkit's own preference for prefers_dark. Does nothing without
// a display.
void set_toolkit_dark(bool dark);

// Calls `on_change` in the current main context each time the portal reports a new colour
// scheme; the same signal from any connection other than the portal name's current owner, or for
// another setting, is ignored. A later call only replaces the callback. Without a session bus
// nothing is stored and `on_change` never runs.
void watch(std::function<void()> on_change);

}  // namespace desktop_theme
