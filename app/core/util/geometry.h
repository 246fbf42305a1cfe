// Integer geometry shared by the programs: points and rectangles in screen or image pixels (right
// and bottom exclusive), the 256-step sine table and rotation about a centre, and fitting one
// rectangle into another keeping its aspect ratio.
#pragma once

#include <cstdint>

namespace pexora::core {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    // Empty when it has no area (also when inverted).
    bool isEmpty() const { return right <= left || bottom <= top; }
    // Left above right, top above bottom.
    Rect normalized() const;
    void offset(std::int32_t dx, std::int32_t dy) { left += dx; right += dx; top += dy; bottom += dy; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The intersection; an empty rectangle (0, 0, 0, 0) when the two do not overlap.
Rect Intersect(const Rect& a, const Rect& b);

// A step is 1/256 of a full turn; values are sine and cosine times 256, truncated.
// Any step is taken modulo 256 as the positive remainder.
std::int32_t SineTable256(std::int32_t step);
std::int32_t CosineTable256(std::int32_t step);

// Turns the point about centre; with y growing downward, positive angles turn clockwise on the
// screen. The angle goes to whole steps (truncated toward zero), the products are divided by 256
// truncating toward zero.
void RotatePoint(Point& point, Point centre, std::int32_t degrees);
// Rotates the top-left and bottom-right corners, then normalises.
void RotateRect(Rect& rect, Point centre, std::int32_t degrees);

// The content scaled up or down to the largest size that fits the container, centred.
Rect ScaleRectKeepAspect(const Rect& container, const Rect& content);
// As ScaleRectKeepAspect for content wider or taller than the container; smaller content keeps
// its size and is centred.
Rect FitRectKeepAspect(const Rect& container, const Rect& content);

} // namespace pexora::core
