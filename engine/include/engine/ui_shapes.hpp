#pragma once
// Drawn shapes for screens made in code: convex outlines (circles, capsules, rounded rectangles) in
// an element's own units, and images that draw them. A picture such as a hand or a cursor arrow is a
// few of these laid over each other; a border is the same outline grown and drawn first.
#include <string>
#include <vector>

#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"

namespace engine::UiShapes {

// Counter-clockwise outlines (y up).
std::vector<Vector2> Circle(Vector2 centre, float radius, int segments = 24);
std::vector<Vector2> Ellipse(Vector2 centre, Vector2 radii, int segments = 24);
// A stroke with round ends from a to b.
std::vector<Vector2> Capsule(Vector2 a, Vector2 b, float radius, int segmentsPerEnd = 8);
// Corners rounded by `radius` (at most half the shorter side).
std::vector<Vector2> RoundedRect(const Rect& rect, float radius, int segmentsPerCorner = 5);
// A convex outline pushed out by `by` (in by if negative) along its corners' bisectors.
std::vector<Vector2> Grow(const std::vector<Vector2>& points, float by);

// An image under `parent` drawing the convex outline `points`, given in the parent's units about its
// `anchor` point (the parent's centre by default). It lets the pointer through.
Image* Add(SceneObject* parent, const std::string& name, const std::vector<Vector2>& points, Color colour,
           Vector2 anchor = {0.5f, 0.5f});

}  // namespace engine::UiShapes
