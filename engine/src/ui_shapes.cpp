/*
 * Builds closed outlines as point lists and turns them into UI images. The shape builders go round
 * by increasing angle, counter-clockwise with y up, and leave the edge from the last point to the
 * first implied. An outline can pass through Grow for a larger or smaller copy before Add fits a
 * rectangle round it and stores the points as fractions of that rectangle.
 */
#include "engine/ui_shapes.hpp"

#include <algorithm>
#include <cmath>

namespace engine::UiShapes {

namespace {
constexpr float kPi = 3.14159265358979f;

// Points on an arc about `centre`, from angle a0 to a1 (radians), both ends included.
void Arc(std::vector<Vector2>& out, Vector2 centre, Vector2 radii, float a0, float a1, int segments) {
    // A count of zero would divide by zero below; one segment gives just the two end points.
    segments = std::max(segments, 1);
    for (int i = 0; i <= segments; ++i) {
        const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(segments);
        out.push_back({centre.x + radii.x * std::cos(a), centre.y + radii.y * std::sin(a)});
    }
}

// Shoelace sum, positive for counter-clockwise with y up. The square (0,0), (1,0), (1,1), (0,1)
// sums to 2 and returns 1.
float SignedArea(const std::vector<Vector2>& p) {
    float area = 0.0f;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return area * 0.5f;
}
}  // namespace

std::vector<Vector2> Ellipse(Vector2 centre, Vector2 radii, int segments) {
    std::vector<Vector2> out;
    segments = std::max(segments, 3);
    // Stops short of the full turn, since a point at 2 pi would repeat the first.
    for (int i = 0; i < segments; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        out.push_back({centre.x + radii.x * std::cos(a), centre.y + radii.y * std::sin(a)});
    }
    return out;
}

std::vector<Vector2> Circle(Vector2 centre, float radius, int segments) {
    return Ellipse(centre, {radius, radius}, segments);
}

std::vector<Vector2> Capsule(Vector2 a, Vector2 b, float radius, int segmentsPerEnd) {
    const Vector2 d{b.x - a.x, b.y - a.y};
    // Coincident ends have no direction, so angle 0 is used and the two half turns form a circle.
    const float angle = d.x == 0.0f && d.y == 0.0f ? 0.0f : std::atan2(d.y, d.x);
    std::vector<Vector2> out;
    // Round the far end from its right side to its left, then the near end back round.
    Arc(out, b, {radius, radius}, angle - kPi / 2, angle + kPi / 2, segmentsPerEnd);
    Arc(out, a, {radius, radius}, angle + kPi / 2, angle + 3 * kPi / 2, segmentsPerEnd);
    return out;
}

std::vector<Vector2> RoundedRect(const Rect& rect, float radius, int segmentsPerCorner) {
    // Limited to half the shorter side, or neighbouring corners would overlap: a 100 by 40
    // rectangle asked for radius 30 gets 20.
    radius = std::clamp(radius, 0.0f, 0.5f * std::min(rect.width, rect.height));
    std::vector<Vector2> out;
    const Vector2 r{radius, radius};
    Arc(out, {rect.xMax() - radius, rect.yMin() + radius}, r, -kPi / 2, 0.0f, segmentsPerCorner);
    Arc(out, {rect.xMax() - radius, rect.yMax() - radius}, r, 0.0f, kPi / 2, segmentsPerCorner);
    Arc(out, {rect.xMin() + radius, rect.yMax() - radius}, r, kPi / 2, kPi, segmentsPerCorner);
    Arc(out, {rect.xMin() + radius, rect.yMin() + radius}, r, kPi, 1.5f * kPi, segmentsPerCorner);
    return out;
}

std::vector<Vector2> Grow(const std::vector<Vector2>& points, float by) {
    const std::size_t n = points.size();
    if (n < 3) return points;
    // Outward is to the right of each edge for a counter-clockwise outline.
    const float side = SignedArea(points) >= 0.0f ? 1.0f : -1.0f;
    auto normal = [&](const Vector2& a, const Vector2& b) {
        Vector2 e{b.x - a.x, b.y - a.y};
        const float length = std::sqrt(e.x * e.x + e.y * e.y);
        if (length <= 0.0f) return Vector2{0, 0};
        return Vector2{side * e.y / length, -side * e.x / length};
    };
    std::vector<Vector2> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& prev = points[(i + n - 1) % n];
        const auto& here = points[i];
        const auto& next = points[(i + 1) % n];
        const Vector2 n0 = normal(prev, here);
        const Vector2 n1 = normal(here, next);
        Vector2 m{n0.x + n1.x, n0.y + n1.y};
        const float length = std::sqrt(m.x * m.x + m.y * m.y);
        // The normals cancel where the outline doubles back on itself, which leaves no outward
        // direction, so the point stays put.
        if (length <= 1e-6f) {
            out.push_back(here);
            continue;
        }
        m = {m.x / length, m.y / length};
        // Along the bisector far enough that both edges move by `by`, capped at sharp corners.
        const float cosHalf = std::max(0.3f, m.x * n1.x + m.y * n1.y);
        // At a square corner cosHalf is about 0.707, so growing by 10 moves the point 14.1 along
        // the diagonal, 10 on each axis. The floor of 0.3 limits the move to about 3.3 times `by`.
        out.push_back({here.x + m.x * by / cosHalf, here.y + m.y * by / cosHalf});
    }
    return out;
}

Image* Add(SceneObject* parent, const std::string& name, const std::vector<Vector2>& points, Color colour,
           Vector2 anchor) {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    // The first point seeds the bounds, because starting from zero would stretch the box to the
    // origin. With no points the box has zero size.
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& p = points[i];
        x0 = i == 0 ? p.x : std::min(x0, p.x);
        y0 = i == 0 ? p.y : std::min(y0, p.y);
        x1 = i == 0 ? p.x : std::max(x1, p.x);
        y1 = i == 0 ? p.y : std::max(y1, p.y);
    }
    auto* object = CreateObject(name, parent);
    auto* rect = object->AddComponent<RectTransform>();
    rect->anchorMin = rect->anchorMax = anchor;
    rect->pivot = {0.5f, 0.5f};
    rect->anchoredPosition = {0.5f * (x0 + x1), 0.5f * (y0 + y1)};
    rect->sizeDelta = {x1 - x0, y1 - y0};
    auto* image = object->AddComponent<Image>();
    image->color = colour;
    image->raycastTarget = false;
    const float w = x1 - x0, h = y1 - y0;
    // With x running from 10 to 30, a point at 15 is stored as 0.25. A flat axis stores 0 to avoid
    // dividing by zero.
    for (const auto& p : points)
        image->outline.push_back({w > 0 ? (p.x - x0) / w : 0.0f, h > 0 ? (p.y - y0) / h : 0.0f});
    return image;
}

}  // namespace engine::UiShapes
