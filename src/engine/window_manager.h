#pragma once

#include <cstdint>
#include <string>

// The smallest window the program lays out for; also its size at first start. The window cannot
// be made smaller, and a smaller window is never stored.
inline constexpr int32_t kMinWindowWidth = 1100;
inline constexpr int32_t kMinWindowHeight = 720;

// The saved window geometry.
struct WindowGeometry {
    int32_t width = 0;          // at least kMinWindowWidth after loading
    int32_t height = 0;         // at least kMinWindowHeight after loading
    int32_t x = 0;              // left edge
    int32_t y = 0;              // top edge
    bool has_position = false;  // both x and y were in the file
    bool maximized = false;     // the window was maximized
    bool valid = false;         // the file was read; otherwise every field is zero
};

// A window's position and size in pixels, as the toolkit reports them.
struct WindowRect {
    int32_t x = 0;       // left edge
    int32_t y = 0;       // top edge
    int32_t width = 0;   // without the window manager's frame
    int32_t height = 0;  // without the window manager's frame
};

// The geometry a window has when it is not maximized, followed through the toolkit's reports so
// that a maximized window can be saved with the size it goes back to.
struct NormalGeometry {
    WindowRect last;     // the latest geometry reported while not maximized
    WindowRect before;   // the different one reported before `last`
    bool known = false;  // `last` holds a report
    bool two = false;    // `before` holds one too
};

namespace normal_geometry {

// Notes one report of the window's geometry, after a move, a resize or a change of state, with
// whether the window is maximized at that moment; the first report may be the geometry the window
// is built with. Interface thread only.
void observe(NormalGeometry& normal, const WindowRect& current, bool maximized);

// The geometry to save for a window now at `current`: `current` itself unless it is maximized,
// otherwise the last normal geometry reported (or `current` when none was). Interface thread
// only.
WindowRect to_save(const NormalGeometry& normal, const WindowRect& current, bool maximized);

}  // namespace normal_geometry

// Stores the window's geometry in config_dir()/geometry.json. Interface thread only.
class WindowManager {
  public:
    static WindowManager& instance();

    // config_dir() + "/geometry.json" (creating the folder).
    std::string path() const;

    // Writes the seven-line file atomically, unless the window is smaller than 1100 x 720 and not
    // maximized; a failed write leaves the previous file.
    void save(int32_t x, int32_t y, int32_t width, int32_t height, bool maximized) const;

    // Reads the file tolerantly, key by key; `valid` false when it cannot be opened or is not a
    // regular file of at most 64 KiB (a link to one is fine).
    WindowGeometry load() const;

  private:
    WindowManager() = default;
};
