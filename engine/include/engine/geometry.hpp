/*
 * Stores boxes as centre and half size, recomputing the corners whenever a box grows or tests a
 * point.
 */
#pragma once
// Rays and axis-aligned boxes in world space.
#include <algorithm>

#include "engine/math.hpp"

namespace engine {

struct Ray {
    Vector3 origin;
    Vector3 direction{0, 0, 1};  // unit length when made through Make()

    // A direction no longer than 1e-5 becomes zero, so GetPoint then stays at the origin.
    static Ray Make(const Vector3& origin, const Vector3& direction) { return {origin, direction.normalized()}; }
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// An axis-aligned box by centre and half size.
struct Bounds {
    Vector3 center;
    Vector3 extents;

    // Needs min <= max per axis: 2 and 6 give centre 4, extent 2; swapped, extent -2 contains
    // nothing.
    static Bounds MinMax(const Vector3& min, const Vector3& max) { return {(min + max) * 0.5f, (max - min) * 0.5f}; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    Vector3 size() const { return extents * 2.0f; }

    // A default box is the point zero, which stays inside as it grows.
    void Encapsulate(const Vector3& p) {
        const Vector3 lo = min(), hi = max();
        *this = MinMax({std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)},
                       {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)});
    }
    // Points on a face count as inside.
    bool Contains(const Vector3& p) const {
        const Vector3 lo = min(), hi = max();
        return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
    }
};

}  // namespace engine
