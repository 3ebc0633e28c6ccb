/*
 * Builds triangle meshes, either from given vertex and index data or as ready-made shapes. The
 * shapes feed quads and triangles to a MeshBuilder, whose Finish hands the mesh over as a single
 * sub-mesh. Given data goes through Create, which refuses bad vertices and indices before normals
 * and bounds are computed; FromJson parses first, calls Create, then lays the document's own
 * normals, uvs and sub-meshes over the result. Create and FromJson return null on failure and give
 * the reason through the optional error string.
 */
#include "engine/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>

namespace engine {

// Builds flat-shaded primitives. Each face is oriented by a point inside the shape next to it, so the
// generators need not care about corner order.
class MeshBuilder {
public:
    explicit MeshBuilder(std::string name) : mesh_(std::make_shared<Mesh>()) { mesh_->name_ = std::move(name); }

    // Adds one triangle facing away from inside. The corners end up ordered so that Cross(c - a, b
    // - a) points outwards, the same convention RecalculateNormals uses, so recomputing normals
    // later does not flip a face.
    void Tri(Vector3 a, Vector3 b, Vector3 c, const Vector3& inside, Vector2 ua = {0, 0}, Vector2 ub = {1, 0},
             Vector2 uc = {0, 1}) {
        Vector3 n = Vector3::Cross(c - a, b - a);
        if (n.sqrMagnitude() < 1e-14f) return;  // degenerate (a pole of a sphere): nothing to draw
        const Vector3 centroid = (a + b + c) / 3.0f;
        // The normal points towards the inside, so two corners change places. Their uvs must go
        // with them, or the texture would be mirrored on the flipped triangles.
        if (Vector3::Dot(n, centroid - inside) < 0.0f) {
            std::swap(b, c);
            std::swap(ub, uc);
            n = -n;
        }
        n = n.normalized();
        // Each triangle gets three vertices of its own, since a shared vertex could hold only one
        // normal and the faces would not look flat. A box of 12 triangles thus has 36 vertices.
        auto base = static_cast<std::uint32_t>(mesh_->vertices_.size());
        for (const auto& [p, uv] : {std::pair{a, ua}, std::pair{b, ub}, std::pair{c, uc}}) {
            mesh_->vertices_.push_back(p);
            mesh_->normals_.push_back(n);
            mesh_->uvs_.push_back(uv);
        }
        for (std::uint32_t k = 0; k < 3; ++k) mesh_->indices_.push_back(base + k);
    }
    // Corners in order around the quad.
    void Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, const Vector3& inside) {
        // Both halves share the diagonal from a to c and its uvs, so one texture square covers the
        // quad without a seam.
        Tri(a, b, c, inside, {0, 0}, {1, 0}, {1, 1});
        Tri(a, c, d, inside, {0, 0}, {1, 1}, {0, 1});
    }

    void Round() { mesh_->rounded_ = true; }

    // Call it last and once: the mesh is moved out, and the builder holds none afterwards.
    std::shared_ptr<Mesh> Finish() {
        mesh_->subMeshes_ = {{0, static_cast<std::uint32_t>(mesh_->indices_.size())}};
        mesh_->RecalculateBounds();
        return std::move(mesh_);
    }

    // Replaces all the lists at once and checks nothing; the caller answers for matching sizes and
    // valid indices, and recomputes the bounds.
    static void Set(Mesh& m, std::vector<Vector3> v, std::vector<Vector3> n, std::vector<Vector2> uv,
                    std::vector<std::uint32_t> i, std::vector<SubMesh> s) {
        m.vertices_ = std::move(v);
        m.normals_ = std::move(n);
        m.uvs_ = std::move(uv);
        m.indices_ = std::move(i);
        m.subMeshes_ = std::move(s);
    }

private:
    std::shared_ptr<Mesh> mesh_;
};

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// A point on a level circle around the y axis: angle 0 lies on +x and a quarter turn on +z.
Vector3 Ring(float angle, float radius, float y) { return {radius * std::cos(angle), y, radius * std::sin(angle)}; }

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
}

// A latitude ring of a sphere-like shape: the polar angle runs from the top (0) to the bottom (pi).
// For a capsule the upper half is lifted and the lower one lowered by `shift`: a band of the upper half
// keeps its equator up at +shift too, so the halves end where the straight part begins.
Vector3 SpherePoint(float radius, float polar, float azimuth, float shift) {
    const float r = radius * std::sin(polar);
    return Ring(azimuth, r, radius * std::cos(polar) + shift);
}

// Makes spheres and capsules alike from bands between two polar angles, with shift 0 for a sphere.
// At the poles one edge of a quad shrinks to a point, and Tri drops the empty half.
std::shared_ptr<Mesh> RoundShape(std::string name, float radius, float shift, int segments, int rings) {
    // Fewer than three segments or two rings would enclose no volume.
    segments = std::max(3, segments);
    rings = std::max(2, rings);
    // The halves split at rings / 2, which lies on the equator only for an even count: 5 rings
    // become 6, three for each half.
    if (rings % 2 != 0 && shift > 0.0f) ++rings;  // the capsule's straight part starts at the equator
    MeshBuilder b(std::move(name));
    b.Round();
    const float pi = std::numbers::pi_v<float>;
    for (int r = 0; r < rings; ++r) {
        const float p0 = pi * static_cast<float>(r) / static_cast<float>(rings);
        const float p1 = pi * static_cast<float>(r + 1) / static_cast<float>(rings);
        for (int s = 0; s < segments; ++s) {
            const float a0 = kTau * static_cast<float>(s) / static_cast<float>(segments);
            const float a1 = kTau * static_cast<float>(s + 1) / static_cast<float>(segments);
            // Bands above the equator go up and the others down. With 6 rings, bands 0 to 2 are
            // lifted and 3 to 5 lowered.
            const float lift = r < rings / 2 ? shift : -shift;
            const Vector3 q00 = SpherePoint(radius, p0, a0, lift), q01 = SpherePoint(radius, p0, a1, lift);
            const Vector3 q10 = SpherePoint(radius, p1, a0, lift), q11 = SpherePoint(radius, p1, a1, lift);
            // The centre of this half's own sphere, so it lies behind the faces of the band.
            const Vector3 inside{0, lift, 0};
            b.Quad(q00, q01, q11, q10, inside);
        }
        // The straight part of a capsule, between the two hemispheres.
        if (shift > 0.0f && r == rings / 2 - 1) {
            // Added once, right after the last upper band. Its edges use the same radius and
            // heights as the equators of the two halves, so the surface closes.
            for (int s = 0; s < segments; ++s) {
                const float a0 = kTau * static_cast<float>(s) / static_cast<float>(segments);
                const float a1 = kTau * static_cast<float>(s + 1) / static_cast<float>(segments);
                b.Quad(Ring(a0, radius, shift), Ring(a1, radius, shift), Ring(a1, radius, -shift),
                       Ring(a0, radius, -shift), Vector3::zero());
            }
        }
    }
    return b.Finish();
}

}  // namespace

// Takes shared vertices as they are, so normals are smoothed across triangles that use the same
// vertex. Empty lists pass and give an empty mesh.
std::shared_ptr<Mesh> Mesh::Create(std::vector<Vector3> vertices, std::vector<std::uint32_t> indices,
                                   std::string* error) {
    if (indices.size() % 3 != 0) {
        Fail(error, "index count " + std::to_string(indices.size()) + " is not a multiple of 3");
        return nullptr;
    }
    for (const auto& v : vertices)
        if (!Finite(v)) {
            Fail(error, "a vertex is not finite");
            return nullptr;
        }
    // Checked here because RecalculateNormals looks up vertices by these indices without a test of
    // its own.
    for (auto i : indices)
        if (i >= vertices.size()) {
            Fail(error, "index " + std::to_string(i) + " is out of range for " + std::to_string(vertices.size()) +
                            " vertices");
            return nullptr;
        }
    auto mesh = std::make_shared<Mesh>();
    // Read before the move below, which empties the list.
    const auto count = static_cast<std::uint32_t>(indices.size());
    MeshBuilder::Set(*mesh, std::move(vertices), {}, {}, std::move(indices), {{0, count}});
    mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    return mesh;
}

// Needs "vertices" and either "submeshes" or "indices"; with both present, "submeshes" wins and
// "indices" is not read. Types are tested before values are fetched, so a wrong type gives an
// error text and not an exception.
std::shared_ptr<Mesh> Mesh::FromJson(const nlohmann::json& doc, std::string* error) {
    auto vec3s = [&](const char* key, std::vector<Vector3>& out) -> bool {
        // A missing key passes and leaves the list empty, which makes "normals" optional;
        // "vertices" has been checked for above.
        if (!doc.contains(key)) return true;
        const auto& list = doc.at(key);
        if (!list.is_array()) return false;
        for (const auto& e : list) {
            if (!e.is_array() || e.size() != 3 || !e[0].is_number() || !e[1].is_number() || !e[2].is_number())
                return false;
            out.push_back({e[0].get<float>(), e[1].get<float>(), e[2].get<float>()});
        }
        return true;
    };
    auto indexList = [](const nlohmann::json& list, std::vector<std::uint32_t>& out) -> bool {
        if (!list.is_array()) return false;
        for (const auto& e : list) {
            // Whole numbers only: 1.0 is refused although it has no fraction. The range is tested
            // as 64 bits, before the narrowing could wrap a negative or large value into a valid
            // index.
            if (!e.is_number_integer() || e.get<std::int64_t>() < 0 ||
                e.get<std::int64_t>() > std::numeric_limits<std::uint32_t>::max())
                return false;
            out.push_back(e.get<std::uint32_t>());
        }
        return true;
    };
    if (!doc.is_object() || !doc.contains("vertices")) {
        Fail(error, "a mesh needs \"vertices\"");
        return nullptr;
    }
    std::vector<Vector3> vertices, normals;
    if (!vec3s("vertices", vertices) || !vec3s("normals", normals)) {
        Fail(error, "\"vertices\" and \"normals\" must be lists of [x, y, z]");
        return nullptr;
    }
    std::vector<std::uint32_t> indices;
    std::vector<SubMesh> subs;
    if (doc.contains("submeshes")) {
        const auto& list = doc.at("submeshes");
        if (!list.is_array()) {
            Fail(error, "\"submeshes\" must be a list of index lists");
            return nullptr;
        }
        for (const auto& part : list) {
            // The parts are joined into one index list, and each sub-mesh remembers its stretch:
            // lists of 6 and 3 indices become {0, 6} and {6, 3}.
            const auto start = static_cast<std::uint32_t>(indices.size());
            if (!indexList(part, indices)) {
                Fail(error, "\"submeshes\" must be a list of index lists");
                return nullptr;
            }
            subs.push_back({start, static_cast<std::uint32_t>(indices.size()) - start});
        }
    } else if (doc.contains("indices")) {
        if (!indexList(doc.at("indices"), indices)) {
            Fail(error, "\"indices\" must be a list of whole numbers from 0");
            return nullptr;
        }
    } else {
        Fail(error, "a mesh needs \"indices\" or \"submeshes\"");
        return nullptr;
    }
    std::vector<Vector2> uvs;
    if (doc.contains("uv")) {
        const auto& list = doc.at("uv");
        bool ok = list.is_array();
        if (ok)
            for (const auto& e : list) {
                if (!e.is_array() || e.size() != 2 || !e[0].is_number() || !e[1].is_number()) {
                    ok = false;
                    break;
                }
                uvs.push_back({e[0].get<float>(), e[1].get<float>()});
            }
        // The count is compared here, while vertices still holds the list; Create takes it away
        // below.
        if (!ok || uvs.size() != vertices.size()) {
            Fail(error, "\"uv\" must hold one [u, v] per vertex");
            return nullptr;
        }
    }
    // Create only checks the total. Parts of 2 and 4 indices add up to 6 and would pass there,
    // with a triangle split across two sub-meshes.
    for (const auto& s : subs)
        if (s.indexCount % 3 != 0) {
            Fail(error, "every sub-mesh needs whole triangles");
            return nullptr;
        }
    auto mesh = Create(std::move(vertices), std::move(indices), error);
    if (!mesh) return nullptr;
    // The normals Create computed stay unless the document brings its own; an empty list counts as
    // none.
    if (!normals.empty()) {
        if (normals.size() != mesh->vertices_.size()) {
            Fail(error, "\"normals\" must hold one normal per vertex");
            return nullptr;
        }
        for (auto& n : normals) n = n.normalized();
        mesh->normals_ = std::move(normals);
    }
    mesh->uvs_ = std::move(uvs);
    // Replaces the single sub-mesh over all indices that Create made.
    if (!subs.empty()) mesh->subMeshes_ = std::move(subs);
    if (doc.contains("name") && doc.at("name").is_string()) mesh->name_ = doc.at("name").get<std::string>();
    return mesh;
}

std::shared_ptr<Mesh> Mesh::Box(const Vector3& size) {
    MeshBuilder b("Box");
    const Vector3 h = size * 0.5f;
    // Each bit of the number picks the side on one axis, 1 for x, 2 for y and 4 for z: corner 5 is
    // +x, -y, +z.
    auto corner = [&](int i) { return Vector3{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z}; };
    // The six faces as corner numbers around each face.
    constexpr int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces) b.Quad(corner(f[0]), corner(f[1]), corner(f[2]), corner(f[3]), Vector3::zero());
    return b.Finish();
}

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int segments, int rings) {
    return RoundShape("Sphere", radius, 0.0f, segments, rings);
}

std::shared_ptr<Mesh> Mesh::Capsule(float radius, float height, int segments, int rings) {
    // The height includes both caps. Radius 0.5 and height 2 give a shift of 0.5, so the ends lie
    // at +1 and -1; a height below twice the radius gives a plain sphere.
    return RoundShape("Capsule", radius, std::max(0.0f, height * 0.5f - radius), segments, rings);
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments) {
    segments = std::max(3, segments);
    MeshBuilder b("Cylinder");
    b.Round();
    const float h = height * 0.5f;
    for (int s = 0; s < segments; ++s) {
        const float a0 = kTau * static_cast<float>(s) / static_cast<float>(segments);
        const float a1 = kTau * static_cast<float>(s + 1) / static_cast<float>(segments);
        const Vector3 t0 = Ring(a0, radius, h), t1 = Ring(a1, radius, h);
        const Vector3 b0 = Ring(a0, radius, -h), b1 = Ring(a1, radius, -h);
        b.Quad(t0, t1, b1, b0, Vector3::zero());
        // The caps are fans around the axis. The middle of the cylinder is inside for sides and
        // caps alike, so both turn outwards.
        b.Tri({0, h, 0}, t0, t1, {0, 0, 0});
        b.Tri({0, -h, 0}, b0, b1, {0, 0, 0});
    }
    return b.Finish();
}

std::shared_ptr<Mesh> Mesh::Cone(float radius, float height, int segments) {
    segments = std::max(3, segments);
    MeshBuilder b("Cone");
    b.Round();
    const float h = height * 0.5f;
    const Vector3 tip{0, h, 0}, base{0, -h, 0};
    for (int s = 0; s < segments; ++s) {
        const float a0 = kTau * static_cast<float>(s) / static_cast<float>(segments);
        const float a1 = kTau * static_cast<float>(s + 1) / static_cast<float>(segments);
        const Vector3 p0 = Ring(a0, radius, -h), p1 = Ring(a1, radius, -h);
        // The point must lie off the plane of the face it orients: the sides use one on the axis
        // halfway between centre and base, the base the centre above it.
        b.Tri(tip, p0, p1, {0, -h * 0.5f, 0});
        b.Tri(base, p0, p1, {0, 0, 0});
    }
    return b.Finish();
}

std::shared_ptr<Mesh> Mesh::Plane(float width, float depth) {
    MeshBuilder b("Plane");
    const float w = width * 0.5f, d = depth * 0.5f;
    // A flat sheet has no inside, so a point below it stands in and the face looks up. There is no
    // second face for the underside.
    b.Quad({-w, 0, -d}, {w, 0, -d}, {w, 0, d}, {-w, 0, d}, {0, -1, 0});
    return b.Finish();
}

std::shared_ptr<Mesh> Mesh::Torus(float radius, float tube, int segments, int sides) {
    segments = std::max(3, segments);
    sides = std::max(3, sides);
    MeshBuilder b("Torus");
    b.Round();
    // s runs around the ring and k around the tube. The last step asks for s + 1 == segments, a
    // full turn, which lands back on the first ring but for rounding.
    auto point = [&](int s, int k) {
        const float a = kTau * static_cast<float>(s) / static_cast<float>(segments);
        const float t = kTau * static_cast<float>(k) / static_cast<float>(sides);
        return Ring(a, radius + tube * std::cos(t), tube * std::sin(t));
    };
    for (int s = 0; s < segments; ++s) {
        const float mid = kTau * (static_cast<float>(s) + 0.5f) / static_cast<float>(segments);
        // The centre of the torus would not do as the inside: it lies outside the tube, and the
        // faces around the hole would be turned into it.
        const Vector3 inside = Ring(mid, radius, 0.0f);  // on the tube's centre line
        for (int k = 0; k < sides; ++k)
            b.Quad(point(s, k), point(s + 1, k), point(s + 1, k + 1), point(s, k + 1), inside);
    }
    return b.Finish();
}

// Sums the normals of the triangles at each vertex and then normalises. The cross product is twice
// the triangle's area long, so large faces pull more than small ones. Vertices that belong to one
// triangle only, as the builder makes them, keep its flat normal.
void Mesh::RecalculateNormals() {
    normals_.assign(vertices_.size(), Vector3::zero());
    // The test on i + 2 skips an incomplete triangle at the end.
    for (std::size_t i = 0; i + 2 < indices_.size(); i += 3) {
        const Vector3& a = vertices_[indices_[i]];
        const Vector3& b = vertices_[indices_[i + 1]];
        const Vector3& c = vertices_[indices_[i + 2]];
        const Vector3 n = Vector3::Cross(c - a, b - a);  // area-weighted
        for (int k = 0; k < 3; ++k) normals_[indices_[i + static_cast<std::size_t>(k)]] += n;
    }
    for (auto& n : normals_) n = n.normalized();
    ++version_;
}

void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
    } else {
        // Grown from the first vertex and not from the origin: vertices at x 5 and 7 give a box
        // from 5 to 7, not from 0.
        Bounds b{vertices_.front(), Vector3::zero()};
        for (const auto& v : vertices_) b.Encapsulate(v);
        bounds_ = b;
    }
    ++version_;
}

}  // namespace engine
