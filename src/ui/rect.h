#pragma once

// A rectangle in window pixels. Layout computes in doubles and narrows to floats when it stores a
// rectangle; a point on any of the four edges counts as inside.
struct RectF {
    float x = 0, y = 0, w = 0, h = 0;

    bool contains(double px, double py) const {
        return px >= x && px <= x + w && py >= y && py <= y + h;
    }
};

// A RectF from four doubles, each narrowed to a float.
inline RectF rect_of(double x, double y, double w, double h) {
    return RectF{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                 static_cast<float>(h)};
}
