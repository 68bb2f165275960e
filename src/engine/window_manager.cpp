#include "window_manager.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "paths.h"
#include "text_file.h"

namespace {

constexpr int32_t NONE = -1000000;

// The integer after "key": in the text, or `fallback` when it is missing, not a number or
// outside the 32-bit range.
int32_t read_int(const std::string& content, const char* key, int32_t fallback) {
    const size_t at = text_file::value_start(content, key);
    if (at == std::string::npos) return fallback;
    const char* start = content.c_str() + at;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(start, &end, 10);
    if (end == start || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return fallback;
    return static_cast<int32_t>(v);
}

}  // namespace

namespace normal_geometry {

void observe(NormalGeometry& normal, const WindowRect& current, bool maximized) {
    if (maximized) return;
    const WindowRect& last = normal.last;
    if (normal.known && last.x == current.x && last.y == current.y && last.width == current.width &&
        last.height == current.height) {
        return;
    }
    if (normal.known) {
        normal.before = last;
        normal.two = true;
    }
    normal.last = current;
    normal.known = true;
}

WindowRect to_save(const NormalGeometry& normal, const WindowRect& current, bool maximized) {
    if (!maximized || !normal.known) return current;
    // A window manager may move and resize the window to the whole screen a moment before it
    // marks it maximized: that report then arrived as a normal one, and the geometry before it
    // is the one the window goes back to.
    if (normal.two && normal.last.width == current.width && normal.last.height == current.height) {
        return normal.before;
    }
    return normal.last;
}

}  // namespace normal_geometry

WindowManager& WindowManager::instance() {
    static WindowManager store;
    return store;
}

std::string WindowManager::path() const {
    return config_dir() + "/geometry.json";
}

void WindowManager::save(int32_t x, int32_t y, int32_t width, int32_t height,
                         bool maximized) const {
    if (!((width >= kMinWindowWidth && height >= kMinWindowHeight) || maximized)) return;
    char text[256];
    std::snprintf(text, sizeof text,
                  "{\n  \"width\": %d,\n  \"height\": %d,\n  \"x\": %d,\n  \"y\": %d,\n"
                  "  \"maximized\": %s\n}\n",
                  width, height, x, y, maximized ? "true" : "false");
    text_file::write_atomically(path(), text);
}

WindowGeometry WindowManager::load() const {
    WindowGeometry g;
    std::string content;
    if (!text_file::read_all(path(), content)) return g;
    g.x = read_int(content, "x", NONE);
    g.y = read_int(content, "y", NONE);
    g.width = read_int(content, "width", kMinWindowWidth);
    g.height = read_int(content, "height", kMinWindowHeight);
    g.has_position = g.x != NONE && g.y != NONE;
    g.maximized = content.find("\"maximized\": true") != std::string::npos;
    if (g.width < kMinWindowWidth) g.width = kMinWindowWidth;
    if (g.height < kMinWindowHeight) g.height = kMinWindowHeight;
    g.valid = true;
    return g;
}
