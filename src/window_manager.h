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
