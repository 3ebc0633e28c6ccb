/*
 * Answers raycasts against the enabled colliders and keeps the table of layer names that masks are
 * built from. A query normalises the ray, walks the world's collider list, drops colliders whose
 * layer is not in the mask and asks the rest for their entry point through their own Raycast.
 * Those shape tests rely on the unit direction, which makes the ray parameter a world distance,
 * and they fill the hit only when they return true. A ray that starts inside a collider does not
 * hit it.
 */
#include "engine/physics.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/application.hpp"
#include "engine/class_state.hpp"

namespace engine {
namespace {

// One layer per bit of the 32-bit mask, so a valid index is also a valid shift.
constexpr int kLayers = 32;
// Define hands out slots from here up; the unnamed slots below, 3 and 7, stay unnamed.
constexpr int kFirstUserLayer = 8;

std::array<std::string, kLayers> BuiltInLayers() {
    std::array<std::string, kLayers> names;
    names[0] = "Default";
    names[1] = "TransparentFX";
    names[2] = "Ignore Raycast";
    names[4] = "Water";
    names[5] = "UI";
    return names;
}

std::array<std::string, kLayers>& LayerNames() {
    static std::array<std::string, kLayers> names = BuiltInLayers();
    return names;
}

// Content names its layers again when it is built, so a restart starts from the built-in ones.
ResetOnRestart g_resetLayers([] { LayerNames() = BuiltInLayers(); });

float MaxAbs(const Vector3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

float Axis(const Vector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// Entry distance of a ray into a sphere; false when it misses or starts inside.
bool RaySphere(const Ray& ray, const Vector3& c, float r, float& t) {
    // With a unit direction the hit solves t * t + 2 * b * t + cc = 0, and the smaller root is the
    // entry. From 5 units away towards a radius of 1, b is -5, cc is 24, disc is 1 and t is 4.
    const Vector3 m = ray.origin - c;
    const float b = Vector3::Dot(m, ray.direction);
    const float cc = Vector3::Dot(m, m) - r * r;
    if (cc <= 0.0f) return false;  // inside
    if (b > 0.0f) return false;    // outside and pointing away
    const float disc = b * b - cc;
    if (disc < 0.0f) return false;
    t = -b - std::sqrt(disc);
    return t >= 0.0f;
}

bool Finite(const Ray& ray) {
    return std::isfinite(ray.origin.x) && std::isfinite(ray.origin.y) && std::isfinite(ray.origin.z) &&
           std::isfinite(ray.direction.x) && std::isfinite(ray.direction.y) && std::isfinite(ray.direction.z);
}

bool Hittable(const Collider& c, std::uint32_t mask) {
    const int layer = c.Owner().Layer();
    // Checked before the shift, which is undefined for a negative count or one of 32 and more.
    if (layer < 0 || layer >= kLayers) return false;
    return (mask & (1u << layer)) != 0;
}

}  // namespace

// ---- LayerMask ----

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed slots hold empty strings, so without this an empty name would match slot 3.
    if (name.empty()) return -1;
    const auto& names = LayerNames();
    for (int i = 0; i < kLayers; ++i)
        if (names[static_cast<std::size_t>(i)] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= kLayers) return {};
    return LayerNames()[static_cast<std::size_t>(layer)];
}

int LayerMask::Define(std::string_view name) {
    if (name.empty()) return -1;
    // Defining a known name again returns its slot, built-in names included: "Water" gives 4.
    if (int existing = NameToLayer(name); existing >= 0) return existing;
    auto& names = LayerNames();
    for (int i = kFirstUserLayer; i < kLayers; ++i) {
        if (names[static_cast<std::size_t>(i)].empty()) {
            names[static_cast<std::size_t>(i)] = std::string(name);
            return i;
        }
    }
    return -1;
}

// Names without a layer add nothing, so a list of unknown names gives 0, a mask that matches no
// collider. "Default" and "Water" give 1 | 16 = 17.
std::uint32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    std::uint32_t mask = 0;
    for (auto n : names)
        if (int layer = NameToLayer(n); layer >= 0) mask |= 1u << layer;
    return mask;
}

SceneObject* RaycastHit::GameObject() const {
    Collider* c = collider.Get();
    return c != nullptr ? &c->Owner() : nullptr;
}

// ---- colliders ----

void Collider::OnEnable() {
    // Without an application world_ stays null, which tells OnDisable that there is no list entry
    // to remove.
    if (!Application::HasCurrent()) return;
    world_ = &PhysicsWorld::Current();
    world_->colliders_.Add(this, slot_);
}

void Collider::OnDisable() {
    if (world_ != nullptr) world_->colliders_.Remove(slot_);
    world_ = nullptr;
}

bool BoxCollider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    // In the box's own space the box is axis aligned; the mapping is affine, so distances along the
    // ray stay proportional and a parameter found there is the world distance.
    const Transform& t = GetTransform();
    const Vector3 o = t.InverseTransformPoint(ray.origin) - center;
    // Left unnormalised on purpose of the distances: at scale 2 a ray 5 units from the centre of a
    // unit box becomes o = -2.5, d = 0.5, and (-0.5 + 2.5) / 0.5 gives 4, the world distance to
    // the face.
    const Vector3 d = t.InverseTransformPoint(ray.origin + ray.direction) - center - o;
    const Vector3 h = size * 0.5f;
    float tNear = -Physics::kInfinity, tFar = Physics::kInfinity;
    int nearAxis = -1;
    float nearSign = 0.0f;
    // Each axis gives the stretch of the ray between two opposite faces. The ray hits where all
    // three stretches overlap, from the latest entry to the earliest exit.
    for (int axis = 0; axis < 3; ++axis) {
        const float oa = Axis(o, axis), da = Axis(d, axis), ha = std::fabs(Axis(h, axis));
        // Parallel to this pair of faces: the origin is either outside them, a miss, or between
        // them, where the axis sets no limit. This also avoids dividing by almost zero.
        if (std::fabs(da) < 1e-12f) {
            if (oa < -ha || oa > ha) return false;
            continue;
        }
        float t0 = (-ha - oa) / da, t1 = (ha - oa) / da;
        float sign = -1.0f;  // entering through the face on the negative side
        if (t0 > t1) {
            std::swap(t0, t1);
            sign = 1.0f;
        }
        if (t0 > tNear) {
            tNear = t0;
            nearAxis = axis;
            nearSign = sign;
        }
        tFar = std::min(tFar, t1);
        if (tNear > tFar) return false;
    }
    if (nearAxis < 0 || tNear < 0.0f || tNear > maxDistance) return false;  // behind, inside, or too far
    Vector3 n;
    (nearAxis == 0 ? n.x : (nearAxis == 1 ? n.y : n.z)) = nearSign;
    const Vector3 s = t.LossyScale();
    // Normals scale by the inverse, so a mirrored axis flips the face's normal; a scale of 0
    // contributes 0 instead of a division by zero.
    const Vector3 inv{s.x != 0 ? n.x / s.x : 0, s.y != 0 ? n.y / s.y : 0, s.z != 0 ? n.z / s.z : 0};
    hit.collider = Ref<Collider>(const_cast<BoxCollider*>(this));
    hit.distance = tNear;
    hit.point = ray.GetPoint(tNear);
    hit.normal = (t.Rotation() * inv).normalized();
    return true;
}

bool SphereCollider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    const Transform& t = GetTransform();
    const Vector3 c = t.TransformPoint(center);
    // The largest axis scale keeps the shape a sphere under uneven scaling: radius 0.5 at scale
    // (1, 3, 2) becomes 1.5.
    const float r = std::fabs(radius) * MaxAbs(t.LossyScale());
    float d = 0.0f;
    if (!RaySphere(ray, c, r, d) || d > maxDistance) return false;
    hit.collider = Ref<Collider>(const_cast<SphereCollider*>(this));
    hit.distance = d;
    hit.point = ray.GetPoint(d);
    hit.normal = (hit.point - c).normalized();
    return true;
}

bool CapsuleCollider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    const Transform& t = GetTransform();
    const int axis = std::clamp(direction, 0, 2);
    const Vector3 s = t.LossyScale();
    const float axisScale = std::fabs(Axis(s, axis));
    const float otherScale = std::max(std::fabs(Axis(s, (axis + 1) % 3)), std::fabs(Axis(s, (axis + 2) % 3)));
    const float r = std::fabs(radius) * otherScale;
    // The height includes both caps: height 2 with radius 0.5 at scale 1 leaves a half segment of
    // 0.5. A height below twice the radius leaves 0, and the capsule becomes a sphere.
    const float halfSegment = std::max(0.0f, std::fabs(height) * axisScale * 0.5f - r);
    Vector3 local;
    (axis == 0 ? local.x : (axis == 1 ? local.y : local.z)) = 1.0f;
    const Vector3 a = (t.Rotation() * local).normalized();
    const Vector3 c = t.TransformPoint(center);
    const Vector3 p0 = c - a * halfSegment, p1 = c + a * halfSegment;

    // Starting inside: no hit.
    const Vector3 m = ray.origin - p0;
    // The nearest point of the segment to the origin, measured from p0; the origin is inside when
    // it lies within r of that point.
    const float along = std::clamp(Vector3::Dot(m, a), 0.0f, 2.0f * halfSegment);
    if ((ray.origin - (p0 + a * along)).sqrMagnitude() <= r * r) return false;

    // The capsule is the union of two spheres and a cylinder, all convex: the ray enters it where it
    // first enters one of them (the cylinder's flat ends lie inside the spheres).
    float best = Physics::kInfinity;
    Vector3 normal;
    float tc = 0.0f;
    for (const Vector3& end : {p0, p1}) {
        if (RaySphere(ray, end, r, tc) && tc < best) {
            best = tc;
            normal = (ray.GetPoint(tc) - end).normalized();
        }
    }
    // Removing the part along the axis turns the cylinder into a circle, solved as a quadratic in
    // the ray parameter. A ray almost parallel to the axis leaves qa near zero and can enter only
    // through the end spheres.
    const Vector3 dPerp = ray.direction - a * Vector3::Dot(ray.direction, a);
    const Vector3 mPerp = m - a * Vector3::Dot(m, a);
    const float qa = Vector3::Dot(dPerp, dPerp);
    if (qa > 1e-12f) {
        const float qb = 2.0f * Vector3::Dot(mPerp, dPerp);
        const float qc = Vector3::Dot(mPerp, mPerp) - r * r;
        const float disc = qb * qb - 4.0f * qa * qc;
        if (disc >= 0.0f) {
            tc = (-qb - std::sqrt(disc)) / (2.0f * qa);
            const float sAxis = Vector3::Dot(m + ray.direction * tc, a);
            // The quadratic describes an endless cylinder, so a root counts only if its point lies
            // between the two sphere centres.
            if (tc >= 0.0f && sAxis >= 0.0f && sAxis <= 2.0f * halfSegment && tc < best) {
                best = tc;
                normal = (ray.GetPoint(tc) - (p0 + a * sAxis)).normalized();
            }
        }
    }
    // A miss leaves best infinite, which an infinite maxDistance would accept, hence the separate
    // test.
    if (best == Physics::kInfinity || !(best <= maxDistance)) return false;
    hit.collider = Ref<Collider>(const_cast<CapsuleCollider*>(this));
    hit.distance = best;
    hit.point = ray.GetPoint(best);
    hit.normal = normal;
    return true;
}

// ---- queries ----

PhysicsWorld::PhysicsWorld(Application& /*app*/) {}

PhysicsWorld& PhysicsWorld::Current() { return Application::Current().Service<PhysicsWorld>(); }

std::vector<RaycastHit> Physics::RaycastAll(const Ray& input, float maxDistance, std::uint32_t layerMask) {
    std::vector<RaycastHit> hits;
    Ray ray{input.origin, input.direction.normalized()};
    // Written as a negated comparison so that a NaN distance is refused too; an infinite one is
    // allowed.
    if (!Finite(ray) || ray.direction == Vector3::zero() || !(maxDistance >= 0.0f)) return hits;
    for (Collider* c : PhysicsWorld::Current().Colliders()) {
        if (!Hittable(*c, layerMask)) continue;
        RaycastHit h;
        if (c->Raycast(ray, maxDistance, h)) hits.push_back(h);
    }
    // Stable: equal distances keep the colliders' list order, so the answer is the same every run.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit& x, const RaycastHit& y) { return x.distance < y.distance; });
    return hits;
}

bool Physics::Raycast(const Ray& input, RaycastHit& hit, float maxDistance, std::uint32_t layerMask) {
    Ray ray{input.origin, input.direction.normalized()};
    if (!Finite(ray) || ray.direction == Vector3::zero() || !(maxDistance >= 0.0f)) return false;
    bool found = false;
    for (Collider* c : PhysicsWorld::Current().Colliders()) {
        if (!Hittable(*c, layerMask)) continue;
        RaycastHit h;
        // The strict comparison keeps the earlier collider on a tie, the same one RaycastAll puts
        // first. The caller's hit is written only for a collider that was hit, so a miss leaves it
        // as it was.
        if (c->Raycast(ray, maxDistance, h) && (!found || h.distance < hit.distance)) {
            hit = h;
            found = true;
        }
    }
    return found;
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      std::uint32_t layerMask) {
    return Raycast(Ray{origin, direction}, hit, maxDistance, layerMask);
}

}  // namespace engine
